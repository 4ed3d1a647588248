#include "server/app/option_form.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "common/platform/dialogs.h"
#include "server/app/server_settings.h"

TOptionForm::TOptionForm(const Values &values, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("OptionForm"));
    setWindowTitle(QStringLiteral("系统参数"));

    maxClient_ = new QSpinBox(this);
    maxClient_->setObjectName(QStringLiteral("MaxClientSpinEdit"));
    maxClient_->setRange(1, kMaxClientLimit);
    maxClient_->setValue(values.MaxClients);
    port_ = new QSpinBox(this);
    port_->setObjectName(QStringLiteral("PortSpinEdit"));
    port_->setRange(1, kMaxPort);
    port_->setValue(values.Port);
    confirm_ = new QCheckBox(QStringLiteral("用户登陆时显示确认对话"), this);
    confirm_->setObjectName(QStringLiteral("LoginHintCheckBox"));
    confirm_->setChecked(values.ConfirmLogins);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("最大访问人数："), maxClient_);
    form->addRow(QStringLiteral("FTP 服务器端口："), port_);

    auto *tlsBox = new QGroupBox(QStringLiteral("TLS 加密 (FTPS)"), this);
    auto *tlsForm = new QFormLayout(tlsBox);
    certFile_ = AddFileRow(tlsForm, "CertificateEdit", QStringLiteral("证书文件："), values.TlsCertFile);
    keyFile_ = AddFileRow(tlsForm, "KeyEdit", QStringLiteral("私钥文件："), values.TlsKeyFile);
    certFile_->setPlaceholderText(QStringLiteral("空：使用自动生成的自签名证书"));
    keyFile_->setPlaceholderText(QStringLiteral("空：私钥在证书文件中"));
    fingerprint_ = QString::fromStdString(values.TlsFingerprint);
    auto *fingerprint = new QLabel(fingerprint_.isEmpty() ? QStringLiteral("（TLS 不可用）") : fingerprint_, tlsBox);
    fingerprint->setObjectName(QStringLiteral("FingerprintLabel"));
    fingerprint->setTextInteractionFlags(Qt::TextSelectableByMouse);
    fingerprint->setWordWrap(true);
    tlsForm->addRow(QStringLiteral("证书指纹 (SHA-256)："), fingerprint);
    requireTls_ = new QCheckBox(QStringLiteral("用户登陆前必须使用 TLS 加密"), tlsBox);
    requireTls_->setObjectName(QStringLiteral("RequireTlsCheckBox"));
    requireTls_->setChecked(values.RequireTls);
    tlsForm->addRow(requireTls_);
    tlsReuse_ = new QCheckBox(QStringLiteral("加密的数据连接必须复用控制连接的 TLS 会话"), tlsBox);
    tlsReuse_->setObjectName(QStringLiteral("TlsReuseCheckBox"));
    tlsReuse_->setChecked(values.RequireTlsSessionReuse);
    tlsForm->addRow(tlsReuse_);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("OkButton"));
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("CancelButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(confirm_);
    layout->addWidget(tlsBox);
    layout->addWidget(buttons);
}

QLineEdit *TOptionForm::AddFileRow(QFormLayout *form, const char *name, const QString &label, const std::string &file)
{
    auto *edit = new QLineEdit(QString::fromStdString(file), this);
    edit->setObjectName(QString::fromLatin1(name));
    auto *browse = new QPushButton(QStringLiteral("浏览..."), this);
    browse->setObjectName(QString::fromLatin1(name) + QStringLiteral("Browse"));
    connect(browse, &QPushButton::clicked, this, [this, edit, label] {
        const QString chosen = AppDialogs().ChooseFileToOpen(label, QFileInfo(edit->text()).absolutePath(),
                                                             QStringLiteral("PEM (*.pem *.crt *.key);;* (*)"));
        if (!chosen.isEmpty())
            edit->setText(chosen);
    });
    auto *row = new QHBoxLayout;
    row->addWidget(edit);
    row->addWidget(browse);
    form->addRow(label, row);
    return edit;
}

TOptionForm::Values TOptionForm::Result() const
{
    Values values;
    values.MaxClients = maxClient_->value();
    values.Port = port_->value();
    values.ConfirmLogins = confirm_->isChecked();
    values.TlsCertFile = certFile_->text().trimmed().toStdString();
    values.TlsKeyFile = keyFile_->text().trimmed().toStdString();
    values.RequireTls = requireTls_->isChecked();
    values.RequireTlsSessionReuse = tlsReuse_->isChecked();
    values.TlsFingerprint = fingerprint_.toStdString();
    return values;
}
