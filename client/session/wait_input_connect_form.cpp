/*
 * Builds and runs the quick-connect dialog. The constructor lays out four tab pages from a table
 * of page builders, restores each box from the ini section, and then sets which boxes take input.
 * FollowBoxes keeps the enabled states in step with the boxes that choose defaults.
 * StartButtonClick turns the boxes into a ConnectRequest, writes the connection parameters and the
 * session switches, and accepts the dialog. Every close passes through done, which saves the boxes
 * under their object names, so Restore and Save rely on those names being set and unique.
 */
#include "client/session/wait_input_connect_form.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "client/core/client_context.h"
#include "client/widgets/main_widgets.h"
#include "common/ini_file.h"
#include "common/platform/dialogs.h"
#include "common/platform/services.h"
#include "common/platform/window_geometry.h"
#include "common/program.h"

namespace {

// One name serves as the ini section for the boxes and as the key under which the window geometry
// is kept.
const char *const kSection = "WaitInputConnectForm";

QString Text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Each widget's object name doubles as its ini key in Restore and Save, so renaming a widget
// abandons its stored value.
template <typename T> T *Named(T *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QLineEdit *Edit(QWidget *parent, const char *name, const char *value)
{
    auto *edit = Named(new QLineEdit(Text(value), parent), name);
    return edit;
}

QCheckBox *Box(QWidget *parent, const char *name, const char *caption, bool on)
{
    auto *box = Named(new QCheckBox(Text(caption), parent), name);
    box->setChecked(on);
    return box;
}

QComboBox *Choice(QWidget *parent, const char *name, const std::vector<const char *> &items, int current)
{
    auto *box = Named(new QComboBox(parent), name);
    for (const char *item : items)
        box->addItem(Text(item));
    box->setCurrentIndex(current);
    return box;
}

// Trims surrounding whitespace; the user and password fields are read without it, so their spaces
// reach the request as typed.
std::string Std(const QLineEdit *edit)
{
    return edit->text().trimmed().toStdString();
}

}  // namespace

// Built once on first call; the returned reference stays valid for the rest of the program.
const std::vector<const char *> &SecurityModeCaptions()
{
    static const std::vector<const char *> captions{"不加密", "如果支持则使用 TLS", "要求 TLS"};
    return captions;
}

const std::vector<const char *> &RemoteCharsetCaptions()
{
    static const std::vector<const char *> captions{"自动识别（UTF-8 或 GBK）", "UTF-8", "GBK"};
    return captions;
}

// Restore has to run after all four pages exist, because it looks up the controls those pages
// create.
TWaitInputConnectForm::TWaitInputConnectForm(ClientContext &context, SwitchActions &switches, QWidget *parent)
    : QDialog(parent), ctx_(context), switches_(switches)
{
    setObjectName(QStringLiteral("WaitInputConnectForm"));
    setWindowTitle(Text("请输入新的连接"));
    setModal(true);
    auto *column = new QVBoxLayout(this);
    auto *pages = Named(new QTabWidget(this), "PageControl");
    // The tabs appear in the order of this table; each entry pairs a tab caption with the member
    // function that fills its page.
    const std::pair<const char *, void (TWaitInputConnectForm::*)(QWidget *)> builders[] = {
        {"基本参数", &TWaitInputConnectForm::BuildBasicPage},
        {"高级参数", &TWaitInputConnectForm::BuildAdvancedPage},
        {"防火墙", &TWaitInputConnectForm::BuildFirewallPage},
        {"代理服务器", &TWaitInputConnectForm::BuildProxyPage},
    };
    // Each page is created as a child of the tab widget before its builder fills it, so the
    // builder's widgets belong to that page.
    for (const auto &[caption, build] : builders) {
        auto *page = new QWidget(pages);
        (this->*build)(page);
        pages->addTab(page, Text(caption));
    }
    column->addWidget(pages);

    auto *buttons = new QHBoxLayout;
    auto *start = Named(new QPushButton(Text("开始连接"), this), "StartButton");
    auto *quit = Named(new QPushButton(Text("退出"), this), "CloseButton");
    auto *help = Named(new QPushButton(Text("帮助"), this), "HelpButton");
    // Enter in any edit field presses the default button; Escape rejects.
    start->setDefault(true);
    buttons->addStretch(1);
    for (QPushButton *button : {start, quit, help})
        buttons->addWidget(button);
    column->addLayout(buttons);
    connect(start, &QPushButton::clicked, this, &TWaitInputConnectForm::StartButtonClick);
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [] { AppServices().ShowHelp(QStringLiteral("ConnectServer")); });

    // Restore comes before FollowBoxes so that the enabled states match the restored values rather
    // than the built-in defaults.
    Restore();
    FollowBoxes();
    KeepWindowGeometry(*this, ctx_.Ini, kSection);
}

void TWaitInputConnectForm::BuildBasicPage(QWidget *page)
{
    auto *form = new QFormLayout(page);
    // These initial texts also act as the fallbacks in Restore, which reads each key with the
    // edit's current text as its default.
    IPEdit = Edit(page, "IPEdit", "127.0.0.1");
    PortEdit = Edit(page, "PortEdit", "21");
    TimeOutSpinEdit = Named(new QSpinBox(page), "TimeOutSpinEdit");
    // The timeout is in milliseconds and runs from 1 s to 8,000 s in steps of one second; the
    // default is 30 s.
    TimeOutSpinEdit->setRange(1000, 8000000);
    TimeOutSpinEdit->setSingleStep(1000);
    TimeOutSpinEdit->setValue(30000);
    UserEdit = Edit(page, "UserEdit", "anonymous");
    PasswordEdit = Edit(page, "PasswordEdit", "anonymous");
    PasswordEdit->setEchoMode(QLineEdit::Password);
    InitFTPDirEdit = Edit(page, "InitFTPDirEdit", "/");
    InitLocalDirEdit = Edit(page, "InitLocalDirEdit", "<CURRENT>");
    auto *chooser = Named(new QPushButton(QStringLiteral(".."), page), "InitLocalDirButton");
    // Without this, the chooser could become the button that Enter presses instead of the start
    // button.
    chooser->setAutoDefault(false);
    connect(chooser, &QPushButton::clicked, this, [this] {
        const QString folder =
            AppDialogs().ChooseFolder(Text("初始化本地目录："), QString::fromStdString(ProgramPath()));
        // An empty result means the folder dialog was cancelled, so the edit keeps its text.
        if (!folder.isEmpty())
            InitLocalDirEdit->setText(folder);
    });
    auto *localRow = new QHBoxLayout;
    localRow->addWidget(InitLocalDirEdit, 1);
    localRow->addWidget(chooser);
    LandNameCheckBox = Box(page, "LandNameCheckBox", "允许匿名登陆", false);
    // clicked fires only when the user clicks, so when Restore sets this box programmatically the
    // stored user and password are left alone.
    connect(LandNameCheckBox, &QCheckBox::clicked, this, &TWaitInputConnectForm::LandNameCheckBoxClick);
    AllowAutoConnectCheckBox = Box(page, "AllowAutoConnectCheckBox", "如果自动效验连接失败则重复", true);
    MaxRepConnectSpinEdit = Named(new QSpinBox(page), "MaxRepConnectSpinEdit");
    // The retry count runs from 2 to 2000 attempts, with 20 as the default.
    MaxRepConnectSpinEdit->setRange(2, 2000);
    MaxRepConnectSpinEdit->setValue(20);
    auto *retryRow = new QHBoxLayout;
    retryRow->addWidget(AllowAutoConnectCheckBox);
    retryRow->addWidget(MaxRepConnectSpinEdit);
    retryRow->addWidget(new QLabel(Text("次以后放弃"), page));
    retryRow->addStretch(1);
    AntiIdleCheckBox = Box(page, "AntiIdleCheckBox", "防止被服务器踢掉（反空闲状态）", false);

    form->addRow(Text("主机地址："), IPEdit);
    form->addRow(Text("主机端口号："), PortEdit);
    form->addRow(Text("超时(单位/豪秒)："), TimeOutSpinEdit);
    form->addRow(Text("用户名："), UserEdit);
    form->addRow(Text("口令："), PasswordEdit);
    form->addRow(Text("初始化远程目录："), InitFTPDirEdit);
    form->addRow(Text("初始化本地目录："), localRow);
    form->addRow(LandNameCheckBox);
    form->addRow(retryRow);
    form->addRow(AntiIdleCheckBox);
}

void TWaitInputConnectForm::BuildAdvancedPage(QWidget *page)
{
    auto *form = new QFormLayout(page);
    FileOperationMessageCheckBox = Box(page, "FileOperationMessageCheckBox", "在上载或下载文件时自动提示", true);
    UseCacheCheckBox = Box(page, "UseCacheCheckBox", "允许使用CACHE", true);
    UseAsyncFTPCheckBox = Box(page, "UseAsyncFTPCheckBox", "使用异步线程来上载、下载文件", false);
    // These three settings start from the shared connection parameters rather than the ini
    // section, and Restore and Save leave them out.
    const ConnectionParameters &p = ctx_.Connection;
    PassiveCheckBox = Box(page, "PassiveCheckBox", "被动模式传输数据（PASV，适用于防火墙或 NAT 之后）", p.Passive);
    RemoteCharsetComboBox =
        Choice(page, "RemoteCharsetComboBox", RemoteCharsetCaptions(), RemoteCharsetIndexOf(p.RemoteCharset));
    SecurityComboBox = Choice(page, "SecurityComboBox", SecurityModeCaptions(), SecurityIndexOf(p.Security));
    for (QCheckBox *box : {FileOperationMessageCheckBox, UseCacheCheckBox, UseAsyncFTPCheckBox, PassiveCheckBox})
        form->addRow(box);
    form->addRow(Text("服务器文件名编码："), RemoteCharsetComboBox);
    form->addRow(Text("加密（FTPS）："), SecurityComboBox);
}

void TWaitInputConnectForm::BuildFirewallPage(QWidget *page)
{
    auto *form = new QFormLayout(page);
    UseDefaltFirewallCheckBox = Box(page, "UseDefaltFirewallCheckBox", "使用系统默认的防火墙设置", true);
    auto *group = Named(new QGroupBox(Text(" 防火墙类型 "), page), "FirewallTypeRadioGroup");
    FirewallTypeBox = group;
    auto *radios = new QHBoxLayout(group);
    FirewallTypeRadioGroup = new QButtonGroup(group);
    // The radio ids are 0 to 3 in this order; id 3 ("None") is checked by default and means no
    // firewall login.
    const char *const items[] = {"Open", "Site", "User", "None"};
    for (int i = 0; i < 4; ++i) {
        auto *radio = new QRadioButton(QString::fromLatin1(items[i]), group);
        radio->setObjectName(QStringLiteral("FirewallTypeRadioGroupItem%1").arg(i));
        FirewallTypeRadioGroup->addButton(radio, i);
        radios->addWidget(radio);
    }
    FirewallTypeRadioGroup->button(3)->setChecked(true);
    FirewallUserEdit = Edit(page, "FirewallUserEdit", "");
    FirewallPasswordEdit = Edit(page, "FirewallPasswordEdit", "");
    FirewallPasswordEdit->setEchoMode(QLineEdit::Password);
    form->addRow(UseDefaltFirewallCheckBox);
    form->addRow(group);
    form->addRow(Text("使用者："), FirewallUserEdit);
    form->addRow(Text("使用者密码："), FirewallPasswordEdit);
    connect(UseDefaltFirewallCheckBox, &QCheckBox::toggled, this, &TWaitInputConnectForm::FollowBoxes);
    // idToggled fires for the button being unchecked and again for the one being checked, so
    // FollowBoxes runs twice on each change and ends in the same state.
    connect(FirewallTypeRadioGroup, &QButtonGroup::idToggled, this, &TWaitInputConnectForm::FollowBoxes);
}

void TWaitInputConnectForm::BuildProxyPage(QWidget *page)
{
    auto *form = new QFormLayout(page);
    UseDefaultProxyCheckBox = Box(page, "UseDefaultProxyCheckBox", "使用系统的代理服务器设置", true);
    UseProxyCheckBox = Box(page, "UseProxyCheckBox", "使用代理服务器连接", false);
    ProxyIPEdit = Edit(page, "ProxyIPEdit", "");
    ProxyPortEdit = Edit(page, "ProxyPortEdit", "21");
    form->addRow(UseDefaultProxyCheckBox);
    form->addRow(UseProxyCheckBox);
    form->addRow(Text("代理服务器IP地址："), ProxyIPEdit);
    form->addRow(Text("代理服务器端口号："), ProxyPortEdit);
    connect(UseDefaultProxyCheckBox, &QCheckBox::toggled, this, &TWaitInputConnectForm::FollowBoxes);
    connect(UseProxyCheckBox, &QCheckBox::toggled, this, &TWaitInputConnectForm::FollowBoxes);
}

// Which boxes take input follows from the boxes that choose defaults.
void TWaitInputConnectForm::FollowBoxes()
{
    const bool ownFirewall = !UseDefaltFirewallCheckBox->isChecked();
    FirewallTypeBox->setEnabled(ownFirewall);
    // The firewall user fields follow only the radio choice, whether or not the type group itself
    // is enabled.
    const bool firewallLogin = FirewallTypeRadioGroup->checkedId() != 3;
    FirewallUserEdit->setEnabled(firewallLogin);
    FirewallPasswordEdit->setEnabled(firewallLogin);
    // While the default proxy is chosen, the proxy box is disabled but keeps its checked state,
    // and that state still decides whether the address fields take input.
    UseProxyCheckBox->setEnabled(!UseDefaultProxyCheckBox->isChecked());
    const bool ownProxy = UseProxyCheckBox->isChecked();
    ProxyIPEdit->setEnabled(ownProxy);
    ProxyPortEdit->setEnabled(ownProxy);
    const bool anonymous = LandNameCheckBox->isChecked();
    UserEdit->setEnabled(!anonymous);
    PasswordEdit->setEnabled(!anonymous);
}

// Checking the box fills both the user and password with "anonymous"; unchecking it empties both
// fields rather than bringing back the earlier values.
void TWaitInputConnectForm::LandNameCheckBoxClick(bool on)
{
    const QString login = on ? QStringLiteral("anonymous") : QString();
    UserEdit->setText(login);
    PasswordEdit->setText(login);
    FollowBoxes();
}

// Each stored value falls back to the control's current value, so a missing key leaves the
// built-in default in place.
void TWaitInputConnectForm::Restore()
{
    const IniFile &ini = ctx_.Ini;
    // The line edits that Qt builds inside other widgets, such as spin boxes, have names beginning
    // with "qt_"; these are skipped so that only the form's own edits get keys.
    for (QLineEdit *edit : findChildren<QLineEdit *>()) {
        const std::string key = edit->objectName().toStdString();
        if (!key.empty() && !edit->objectName().startsWith(QLatin1String("qt_")))
            edit->setText(QString::fromStdString(ini.ReadString(kSection, key, edit->text().toStdString())));
    }
    for (QSpinBox *spin : {TimeOutSpinEdit, MaxRepConnectSpinEdit})
        spin->setValue(static_cast<int>(ini.ReadInteger(kSection, spin->objectName().toStdString(), spin->value())));
    for (QCheckBox *box :
         {LandNameCheckBox, AllowAutoConnectCheckBox, AntiIdleCheckBox, FileOperationMessageCheckBox, UseCacheCheckBox,
          UseAsyncFTPCheckBox, UseDefaltFirewallCheckBox, UseDefaultProxyCheckBox, UseProxyCheckBox})
        box->setChecked(ini.ReadBool(kSection, box->objectName().toStdString(), box->isChecked()));
    const int64_t firewall = ini.ReadInteger(kSection, "FirewallTypeRadioGroup", FirewallTypeRadioGroup->checkedId());
    // A stored id outside 0 to 3 has no button, so the default choice stays checked.
    if (QAbstractButton *radio = FirewallTypeRadioGroup->button(static_cast<int>(firewall)))
        radio->setChecked(true);
}

void TWaitInputConnectForm::Save()
{
    IniFile &ini = ctx_.Ini;
    for (QLineEdit *edit : findChildren<QLineEdit *>()) {
        if (!edit->objectName().isEmpty() && !edit->objectName().startsWith(QLatin1String("qt_")))
            ini.WriteString(kSection, edit->objectName().toStdString(), edit->text().toStdString());
    }
    for (QSpinBox *spin : {TimeOutSpinEdit, MaxRepConnectSpinEdit})
        ini.WriteInteger(kSection, spin->objectName().toStdString(), spin->value());
    for (QCheckBox *box :
         {LandNameCheckBox, AllowAutoConnectCheckBox, AntiIdleCheckBox, FileOperationMessageCheckBox, UseCacheCheckBox,
          UseAsyncFTPCheckBox, UseDefaltFirewallCheckBox, UseDefaultProxyCheckBox, UseProxyCheckBox})
        ini.WriteBool(kSection, box->objectName().toStdString(), box->isChecked());
    ini.WriteInteger(kSection, "FirewallTypeRadioGroup", FirewallTypeRadioGroup->checkedId());
}

void TWaitInputConnectForm::done(int result)
{
    // Saving happens on every close, accepted or rejected (Escape or "退出"), so a cancelled dialog
    // keeps what was typed.
    Save();
    QDialog::done(result);
}

void TWaitInputConnectForm::StartButtonClick()
{
    // The check uses the trimmed text, so a host made only of spaces is refused and focus returns
    // to the host field.
    if (Std(IPEdit).empty()) {
        AppDialogs().Inform(MessageKind::Warning, windowTitle(), Text("请输入主机地址。"));
        IPEdit->setFocus();
        return;
    }
    const MainSettings &s = ctx_.Settings;
    ConnectRequest r;
    r.Host = Std(IPEdit);
    r.Port = Std(PortEdit);
    r.User = UserEdit->text().toStdString();
    r.Password = PasswordEdit->text().toStdString();
    r.WaitLimit = TimeOutSpinEdit->value();
    r.InitialRemoteDir = Std(InitFTPDirEdit);
    r.InitialLocalDir = Std(InitLocalDirEdit);
    r.MaxAttempts = MaxRepConnectSpinEdit->value();
    r.RetryAsAnonymous = AllowAutoConnectCheckBox->isChecked();
    // With the default proxy chosen, the program settings decide the gateway whatever the proxy
    // boxes here say.
    if (UseDefaultProxyCheckBox->isChecked()) {
        r.UseGateway = s.AllowProxy;
        r.GatewayHost = s.ProxyHost;
        r.GatewayPort = s.ProxyPort;
    } else {
        r.UseGateway = UseProxyCheckBox->isChecked();
        if (r.UseGateway) {
            r.GatewayHost = Std(ProxyIPEdit);
            // An empty proxy port falls back to "21".
            r.GatewayPort = Std(ProxyPortEdit).empty() ? "21" : Std(ProxyPortEdit);
        }
    }
    if (UseDefaltFirewallCheckBox->isChecked()) {
        r.FwType = s.FirewallType;
        r.FwAuthenticate = s.UseFirewall;
        r.FwUser = s.FirewallUser;
        r.FwPassword = s.FirewallPassword;
    } else {
        const int type = FirewallTypeRadioGroup->checkedId();
        // Ids 0 and 1 map to Open and Site; every other id, including 3 ("None"), maps to FTUser,
        // and for id 3 it is FwAuthenticate = false that turns the firewall login off.
        r.FwType = type == 0 ? TFirewallType::FtOpen : type == 1 ? TFirewallType::FtSite : TFirewallType::FTUser;
        r.FwAuthenticate = type != 3;
        r.FwUser = FirewallUserEdit->text().toStdString();
        r.FwPassword = FirewallPasswordEdit->text().toStdString();
    }
    request_ = r;

    // The connection parameters change and are applied at once, before the dialog closes.
    ConnectionParameters &p = ctx_.Connection;
    p.Passive = PassiveCheckBox->isChecked();
    p.RemoteCharset = RemoteCharsetFromIndex(RemoteCharsetComboBox->currentIndex());
    p.Security = SecurityFromIndex(SecurityComboBox->currentIndex());
    ctx_.ApplyConnection();

    // Through the switches' own actions, so that their buttons follow.
    const std::pair<QAction *, bool> states[] = {
        {switches_.DownloadFileMessageAction, FileOperationMessageCheckBox->isChecked()},
        {switches_.UploadFileMessageAction, FileOperationMessageCheckBox->isChecked()},
        {switches_.AutoSaveCacheAction, UseCacheCheckBox->isChecked()},
        {switches_.AsyncFTPAction, UseAsyncFTPCheckBox->isChecked()},
        {switches_.AntiIdle_ConnectMenuItem, AntiIdleCheckBox->isChecked()},
    };
    // A switch whose action is null is skipped.
    for (const auto &[action, on] : states)
        if (action)
            action->setChecked(on);
    accept();
}
