/*
 * Builds the options dialog from a copy of the settings: three tab pages of spin boxes, line
 * edits, check boxes and a combo box, each filled from the settings given. OK runs OkClick, which
 * checks the addresses and the port range with the fault functions the command line also uses, and
 * closes the dialog only when all of them pass; Cancel rejects at once. After acceptance the
 * caller reads Result, which starts from the kept copy and overwrites the fields the dialog shows.
 */
#include "server/app/option_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "common/platform/dialogs.h"

namespace {

// Window title, and the caption of the warnings OkClick shows.
const char kCaption[] = "系统参数";

}  // namespace

TOptionForm::TOptionForm(const TServerSettings &settings, const std::string &tlsFingerprint, QWidget *parent)
    : QDialog(parent), settings_(settings)
{
    setObjectName(QStringLiteral("OptionForm"));
    setWindowTitle(QString::fromUtf8(kCaption));

    // OkClick switches to a failing field's page by the page widget, not by tab index, so the
    // pages may be reordered.
    auto *pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("OptionPages"));
    pages->addTab(CreateGeneralPage(settings), QStringLiteral("常规"));
    pages->addTab(CreateNetworkPage(settings), QStringLiteral("网络"));
    pages->addTab(CreateSecurityPage(settings, tlsFingerprint), QStringLiteral("TLS 加密"));

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("OkButton"));
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("CancelButton"));
    // OK goes through OkClick instead of accept, so an invalid address keeps the dialog open.
    connect(buttons, &QDialogButtonBox::accepted, this, &TOptionForm::OkClick);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pages);
    layout->addWidget(buttons);
}

QWidget *TOptionForm::CreateGeneralPage(const TServerSettings &settings)
{
    auto *page = new QWidget(this);
    maxClient_ = new QSpinBox(page);
    maxClient_->setObjectName(QStringLiteral("MaxClientSpinEdit"));
    // Both ranges start at 1; setValue clamps a setting outside a range to its nearest end.
    maxClient_->setRange(1, kMaxClientLimit);
    maxClient_->setValue(settings.MaxClients);
    port_ = new QSpinBox(page);
    port_->setObjectName(QStringLiteral("PortSpinEdit"));
    port_->setRange(1, kMaxPort);
    port_->setValue(settings.Port);
    confirm_ = new QCheckBox(QStringLiteral("用户登陆时显示确认对话"), page);
    confirm_->setObjectName(QStringLiteral("LoginHintCheckBox"));
    confirm_->setChecked(settings.LoginHint);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("最大访问人数："), maxClient_);
    form->addRow(QStringLiteral("FTP 服务器端口："), port_);
    auto *layout = new QVBoxLayout(page);
    layout->addLayout(form);
    layout->addWidget(confirm_);
    layout->addStretch(1);
    return page;
}

QWidget *TOptionForm::CreateNetworkPage(const TServerSettings &settings)
{
    auto *page = new QWidget(this);
    auto *form = new QFormLayout(page);
    listenAddress_ = AddTextRow(form, "ListenAddressEdit", QStringLiteral("监听地址："), settings.ListenAddress);
    listenAddress_->setToolTip(
        QStringLiteral(":: 接受 IPv6 和 IPv4 的连接，0.0.0.0 只接受 IPv4，127.0.0.1 只接受本机的连接"));
    maxPerAddress_ = new QSpinBox(page);
    maxPerAddress_->setObjectName(QStringLiteral("MaxPerAddressSpinEdit"));
    // 0 is the minimum and shows the special text instead of a number, meaning no limit per
    // address.
    maxPerAddress_->setRange(0, kMaxClientLimit);
    maxPerAddress_->setSpecialValueText(QStringLiteral("不限"));
    maxPerAddress_->setValue(settings.MaxPerAddress);
    form->addRow(QStringLiteral("每个地址最多连接数："), maxPerAddress_);
    passivePorts_ = AddTextRow(form, "PassivePortsEdit", QStringLiteral("被动模式端口范围："), settings.PassivePorts);
    passivePorts_->setPlaceholderText(QStringLiteral("空：任意端口"));
    passivePorts_->setToolTip(QStringLiteral("例如 50000-50100，端口不小于 1024"));
    externalAddress_ =
        AddTextRow(form, "ExternalAddressEdit", QStringLiteral("被动模式公布的地址："), settings.ExternalAddress);
    externalAddress_->setPlaceholderText(QStringLiteral("空：连接本身的地址"));
    externalAddress_->setToolTip(QStringLiteral("服务器在 NAT 之后时，填写客户端看到的公网 IPv4 地址"));
    idleTimeout_ = AddTimeoutRow(form, "IdleTimeoutSpinEdit", QStringLiteral("空闲超时（秒）："), settings.IdleTimeout);
    loginTimeout_ =
        AddTimeoutRow(form, "LoginTimeoutSpinEdit", QStringLiteral("登陆超时（秒）："), settings.LoginTimeout);
    dataTimeout_ =
        AddTimeoutRow(form, "DataTimeoutSpinEdit", QStringLiteral("数据连接超时（秒）："), settings.DataTimeout);
    nameEncoding_ = new QComboBox(page);
    nameEncoding_->setObjectName(QStringLiteral("NameEncodingComboBox"));
    nameEncoding_->addItem(QStringLiteral("UTF-8"));
    nameEncoding_->addItem(QStringLiteral("GBK（中文 Windows 客户端）"));
    // Index 0 is UTF-8 and index 1 GBK; Result reads the choice back by the same index, so the
    // item order must stay.
    nameEncoding_->setCurrentIndex(settings.GbkNames ? 1 : 0);
    form->addRow(QStringLiteral("文件名编码："), nameEncoding_);
    return page;
}

QWidget *TOptionForm::CreateSecurityPage(const TServerSettings &settings, const std::string &tlsFingerprint)
{
    auto *page = new QWidget(this);
    auto *form = new QFormLayout(page);
    certFile_ = AddFileRow(form, "CertificateEdit", QStringLiteral("证书文件："), settings.TlsCertFile);
    keyFile_ = AddFileRow(form, "KeyEdit", QStringLiteral("私钥文件："), settings.TlsKeyFile);
    certFile_->setPlaceholderText(QStringLiteral("空：没有证书文件"));
    keyFile_->setPlaceholderText(QStringLiteral("空：私钥在证书文件中"));
    makeCertificate_ = new QCheckBox(QStringLiteral("没有证书文件时，生成自签名证书并提供 TLS"), page);
    makeCertificate_->setObjectName(QStringLiteral("MakeCertificateCheckBox"));
    makeCertificate_->setChecked(settings.MakeTlsCertificate);
    form->addRow(makeCertificate_);
    const QString fingerprint = QString::fromStdString(tlsFingerprint);
    // An empty fingerprint means TLS is unavailable, and the label says so instead of showing an
    // empty row.
    auto *fingerprintLabel = new QLabel(fingerprint.isEmpty() ? QStringLiteral("（TLS 不可用）") : fingerprint, page);
    fingerprintLabel->setObjectName(QStringLiteral("FingerprintLabel"));
    // Selectable by mouse, so the fingerprint can be copied.
    fingerprintLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    fingerprintLabel->setWordWrap(true);
    form->addRow(QStringLiteral("证书指纹 (SHA-256)："), fingerprintLabel);
    requireTls_ = new QCheckBox(QStringLiteral("用户登陆前必须使用 TLS 加密"), page);
    requireTls_->setObjectName(QStringLiteral("RequireTlsCheckBox"));
    requireTls_->setChecked(settings.RequireTls);
    form->addRow(requireTls_);
    tlsReuse_ = new QCheckBox(QStringLiteral("加密的数据连接必须复用控制连接的 TLS 会话"), page);
    tlsReuse_->setObjectName(QStringLiteral("TlsReuseCheckBox"));
    tlsReuse_->setChecked(settings.RequireTlsSessionReuse);
    form->addRow(tlsReuse_);
    return page;
}

QLineEdit *TOptionForm::AddTextRow(QFormLayout *form, const char *name, const QString &label, const std::string &text)
{
    // Made as a child of the dialog; addRow moves it onto the page that owns the form layout,
    // which OkClick relies on when it finds the page and the label through parentWidget.
    auto *edit = new QLineEdit(QString::fromStdString(text), this);
    edit->setObjectName(QString::fromLatin1(name));
    form->addRow(label, edit);
    return edit;
}

QSpinBox *TOptionForm::AddTimeoutRow(QFormLayout *form, const char *name, const QString &label, int seconds)
{
    auto *spin = new QSpinBox(this);
    spin->setObjectName(QString::fromLatin1(name));
    // The range runs from 0 to kMaxTimeout, one day in seconds; 0 shows the special text.
    spin->setRange(0, kMaxTimeout);
    spin->setSpecialValueText(QStringLiteral("不限"));
    spin->setValue(seconds);
    form->addRow(label, spin);
    return spin;
}

QLineEdit *TOptionForm::AddFileRow(QFormLayout *form, const char *name, const QString &label, const std::string &file)
{
    auto *edit = new QLineEdit(QString::fromStdString(file), this);
    edit->setObjectName(QString::fromLatin1(name));
    auto *browse = new QPushButton(QStringLiteral("浏览..."), this);
    browse->setObjectName(QString::fromLatin1(name) + QStringLiteral("Browse"));
    // The row's label doubles as the file dialog's title.
    connect(browse, &QPushButton::clicked, this, [this, edit, label] {
        // The file dialog opens in the folder of the path already typed.
        const QString chosen = AppDialogs().ChooseFileToOpen(label, QFileInfo(edit->text()).absolutePath(),
                                                             QStringLiteral("PEM (*.pem *.crt *.key);;* (*)"));
        // An empty result, as from a cancelled dialog, leaves the field as it was.
        if (!chosen.isEmpty())
            edit->setText(chosen);
    });
    auto *row = new QHBoxLayout;
    row->addWidget(edit);
    row->addWidget(browse);
    // The form's field for this row is the nested layout, not the edit.
    form->addRow(label, row);
    return edit;
}

void TOptionForm::OkClick()
{
    // A field to check: whether an empty text passes, and the shared function that names what is
    // wrong with it.
    struct Check {
        QLineEdit *edit;
        bool mayBeEmpty;
        std::string (*fault)(const std::string &);
    };
    // Listed in the page's order, so the first faulty field reported is the topmost one; the
    // listen address has no empty form, since an empty text is no address and fails
    // ListenAddressFault.
    const Check checks[] = {
        {listenAddress_, false, ListenAddressFault},
        {passivePorts_, true, PassivePortsFault},
        {externalAddress_, true, ExternalAddressFault},
    };
    for (const Check &check : checks) {
        // Trimmed as Result trims it, so the value checked is the value saved.
        const std::string text = check.edit->text().trimmed().toStdString();
        // Example: passive ports left empty pass at once, while "1000-2000" gets the
        // PassivePortsFault text, since 1000 is below 1024.
        const std::string fault = text.empty() && check.mayBeEmpty ? std::string() : check.fault(text);
        if (fault.empty())
            continue;
        // The field's own label, then the command line's words for the fault.
        QWidget *page = check.edit->parentWidget();
        // This needs each checked edit to be a field of its own in its page's QFormLayout, which
        // AddTextRow makes it; then its parent is the page and labelForField gives its QLabel.
        const auto *label =
            qobject_cast<QLabel *>(static_cast<QFormLayout *>(page->layout())->labelForField(check.edit));
        // The message reads as the field's label followed by the command line's text of the fault,
        // e.g. the passive ports label and then "--passive-ports needs LO-HI ...".
        AppDialogs().Inform(MessageKind::Warning, QString::fromUtf8(kCaption),
                            label->text() + QString::fromStdString(fault));
        // Shows the failing page, then focuses the field and selects its text so it can be typed
        // over; the dialog stays open.
        findChild<QTabWidget *>()->setCurrentWidget(page);
        check.edit->setFocus();
        check.edit->selectAll();
        return;
    }
    // Reached only when every check passed.
    accept();
}

TServerSettings TOptionForm::Result() const
{
    // Starting from the kept copy returns Active and DisplayMessage, which have no control here,
    // as they were given.
    TServerSettings s = settings_;
    s.MaxClients = maxClient_->value();
    s.Port = port_->value();
    s.LoginHint = confirm_->isChecked();
    // Text fields are trimmed as in OkClick.
    s.ListenAddress = listenAddress_->text().trimmed().toStdString();
    s.MaxPerAddress = maxPerAddress_->value();
    s.PassivePorts = passivePorts_->text().trimmed().toStdString();
    s.ExternalAddress = externalAddress_->text().trimmed().toStdString();
    s.IdleTimeout = idleTimeout_->value();
    s.LoginTimeout = loginTimeout_->value();
    s.DataTimeout = dataTimeout_->value();
    s.GbkNames = nameEncoding_->currentIndex() == 1;
    s.TlsCertFile = certFile_->text().trimmed().toStdString();
    s.TlsKeyFile = keyFile_->text().trimmed().toStdString();
    s.MakeTlsCertificate = makeCertificate_->isChecked();
    s.RequireTls = requireTls_->isChecked();
    s.RequireTlsSessionReuse = tlsReuse_->isChecked();
    return s;
}
