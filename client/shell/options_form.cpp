/*
 * Builds and runs a tabbed options dialog that edits a shared target of settings, connection
 * parameters and main-window actions. The constructor creates eight pages through a table of
 * builder methods, then calls Fill to copy the target's current values into the widgets. Edits
 * stay in the widgets, plus the remembered start folder and charset value, until OK runs
 * ApplySettings, which writes them back, toggles actions and notifies ConnectionChanged. Cancel
 * rejects without touching the target, and the "默认" button reruns Fill.
 */
#include "client/shell/options_form.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "client/core/connection_parameters.h"
#include "client/core/main_settings.h"
#include "client/local/local_folder.h"
#include "client/session/wait_input_connect_form.h"
#include "client/shell/interface_switches.h"
#include "client/shell/switch_table.h"
#include "common/platform/dialogs.h"

namespace {

// Decodes a UTF-8 literal, so the Chinese captions in this file display correctly.
QString Text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// A link-like label that reacts to a click.
class ClickLabel : public QLabel {
public:
    // The click callback is stored by move and runs on mouse release, after the base QLabel
    // handling.
    explicit ClickLabel(std::function<void()> onClick, QWidget *parent) : QLabel(parent), onClick_(std::move(onClick))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        QLabel::mouseReleaseEvent(event);
        onClick_();
    }

private:
    std::function<void()> onClick_;
};

// Item i gets button id i, so checkedId() is the item index, or -1 while nothing is checked. The
// group box is named name, the group nameButtons and each radio nameItemN.
QButtonGroup *RadioGroup(QWidget *page, QVBoxLayout *column, const char *name, const char *title,
                         const std::vector<const char *> &items)
{
    auto *box = new QGroupBox(Text(title), page);
    box->setObjectName(QString::fromLatin1(name));
    auto *layout = new QVBoxLayout(box);
    auto *group = new QButtonGroup(box);
    group->setObjectName(QString::fromLatin1(name) + QStringLiteral("Buttons"));
    for (size_t i = 0; i < items.size(); ++i) {
        auto *radio = new QRadioButton(Text(items[i]), box);
        radio->setObjectName(QString::fromLatin1(name) + QStringLiteral("Item%1").arg(i));
        group->addButton(radio, static_cast<int>(i));
        layout->addWidget(radio);
    }
    column->addWidget(box);
    return group;
}

// Adds a labelled row to the caller's form layout. The caller must still add that form to the page
// column.
QLineEdit *LabelledEdit(QWidget *page, QFormLayout *form, const char *name, const char *label)
{
    auto *edit = new QLineEdit(page);
    edit->setObjectName(QString::fromLatin1(name));
    form->addRow(Text(label), edit);
    return edit;
}

// Installs the page's layout. Box and SwitchBox add to page->layout(), so each builder must call
// this first.
QVBoxLayout *PageColumn(QWidget *page)
{
    return new QVBoxLayout(page);
}

// The dialog's own font, which "使用标准字体" gives back.
QFont StandardFont()
{
    QFont font = QApplication::font();
    // The application font with its pixel size fixed at 12.
    font.setPixelSize(12);
    return font;
}

}  // namespace

// Creates every page and widget, fills them from the target, and then fixes the dialog size.
TOptionsForm::TOptionsForm(const OptionsTarget &target, QWidget *parent) : QDialog(parent), t_(target)
{
    setObjectName(QStringLiteral("OptionsForm"));
    setWindowTitle(Text("参数配置"));
    // Closing only hides the dialog. The object lives until its parent or owner deletes it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto *column = new QVBoxLayout(this);
    auto *pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("OptionsPageControl"));
    pages->setUsesScrollButtons(false);  // every page's tab in view
    column->addWidget(pages);

    struct Page {
        const char *name;
        const char *caption;
        // Pointer to the member that builds the page's contents.
        void (TOptionsForm::*build)(QWidget *);
    };
    const Page list[] = {
        {"StartTabSheet", "启动参数", &TOptionsForm::BuildStartPage},
        {"ToolBarTabSheet", "工具栏参数", &TOptionsForm::BuildToolBarPage},
        {"FTPTabSheet", "FTP 参数", &TOptionsForm::BuildFtpPage},
        {"ConnectionTabSheet", "连接", &TOptionsForm::BuildConnectionPage},
        {"FirewallTabSheet", "FTP 防火墙", &TOptionsForm::BuildFirewallPage},
        {"ProxyTabSheet", "代理服务器", &TOptionsForm::BuildProxyPage},
        {"AsyncTabSheet", "异步线程", &TOptionsForm::BuildThreadPage},
        {"MiscTabSheet", "杂项", &TOptionsForm::BuildMiscPage},
    };
    for (const Page &p : list) {
        auto *page = new QWidget(pages);
        page->setObjectName(QString::fromLatin1(p.name));
        (this->*p.build)(page);
        // The cast holds because every builder starts with PageColumn. The stretch pushes each
        // page's rows to the top.
        static_cast<QVBoxLayout *>(page->layout())->addStretch(1);
        pages->addTab(page, Text(p.caption));
    }

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(Text("确定"), QDialogButtonBox::AcceptRole);
    QPushButton *cancel = buttons->addButton(Text("放弃"), QDialogButtonBox::RejectRole);
    QPushButton *defaults = buttons->addButton(Text("默认"), QDialogButtonBox::ResetRole);
    ok->setObjectName(QStringLiteral("OKButton"));
    cancel->setObjectName(QStringLiteral("CancelButton"));
    defaults->setObjectName(QStringLiteral("DefaultButton"));
    ok->setDefault(true);
    // Settings are written only here, before accept(). Cancel closes without calling
    // ApplySettings, so the target stays unchanged.
    connect(ok, &QPushButton::clicked, this, [this] {
        ApplySettings();
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Reloads the widgets from the target's current values, which discards edits not yet applied.
    connect(defaults, &QPushButton::clicked, this, &TOptionsForm::Fill);
    column->addWidget(buttons);

    // Fill must run before the size is taken, so the hint covers the filled-in texts such as the
    // elided start-folder label.
    Fill();
    setFixedSize(sizeHint());
}

// Creates a named check box and appends it to the page's layout, which must already exist.
QCheckBox *TOptionsForm::Box(QWidget *page, const char *name, const char *caption)
{
    auto *box = new QCheckBox(Text(caption), page);
    box->setObjectName(QString::fromLatin1(name));
    page->layout()->addWidget(box);
    return box;
}

void TOptionsForm::BuildStartPage(QWidget *page)
{
    QVBoxLayout *column = PageColumn(page);
    autoRunBrowseConnect_ = Box(page, "AutoRunBrowseConnectCheckBox", "启动时自动运行连接地址管理");
    SwitchBox(page, &SwitchActions::HintInfoWindowAction);
    SwitchBox(page, &SwitchActions::AutoSaveCacheAction);
    SwitchBox(page, &SwitchActions::ShowFTPDirTreeAction);
    // Id 1 means the fixed start folder is used, and id 0 means the last directory on exit. Fill
    // and ApplySettings rely on this mapping.
    defaultDirectory_ = RadioGroup(page, column, "DefaultDirectoryRadioGroup", " 启动时的默认目录参数 ",
                                   {"上一次退出时的目录", "每次启动使用同一目录"});
    // The link shows the chosen start folder. Clicking it opens the folder chooser.
    startFolderLink_ = new ClickLabel([this] { ChooseStartFolder(); }, page);
    startFolderLink_->setObjectName(QStringLiteral("DefaultDirectoryEllipsisLabel"));
    startFolderLink_->setToolTip(Text("单机这里改变目录"));
    startFolderLink_->setStyleSheet(QStringLiteral("color: palette(link); text-decoration: underline;"));
    startFolderLink_->setMinimumWidth(300);
    column->addWidget(startFolderLink_);

    auto *fontRow = new QHBoxLayout;
    fontSample_ = new QPlainTextEdit(page);
    fontSample_->setObjectName(QStringLiteral("DefaultFontMemo"));
    fontSample_->setPlainText(Text("配置字体\n1,2,3,4,5,6,7,8,9"));
    fontSample_->setReadOnly(true);
    fontSample_->setFixedHeight(64);
    auto *fontButtons = new QVBoxLayout;
    auto *chooseFont = new QPushButton(Text("设置字体"), page);
    chooseFont->setObjectName(QStringLiteral("SetFontButton"));
    auto *standardFont = new QPushButton(Text("使用标准字体"), page);
    standardFont->setObjectName(QStringLiteral("StandardFontButton"));
    fontButtons->addWidget(chooseFont);
    fontButtons->addWidget(standardFont);
    fontRow->addWidget(fontSample_, 1);
    fontRow->addLayout(fontButtons);
    column->addLayout(fontRow);
    connect(chooseFont, &QPushButton::clicked, this, [this] {
        QFont font = fontSample_->font();
        // The sample font changes only if the chooser returns true. The main form's font is set
        // later, in ApplySettings.
        if (AppDialogs().ChooseFont(Text("设置字体"), font))
            fontSample_->setFont(font);
    });
    connect(standardFont, &QPushButton::clicked, this, [this] {
        fontSample_->setFont(StandardFont());
        // Resets the stored charset together with the font. Choosing a font through the other
        // button leaves sampleCharSet_ as it is.
        sampleCharSet_ = 134;
    });
}

void TOptionsForm::BuildToolBarPage(QWidget *page)
{
    PageColumn(page);
    masterToolBar_ = Box(page, "MasterToolBarCheckBox", "主工具栏开关（最上方的工具栏）");
    switchToolBar_ = Box(page, "SwitchToolBarCheckBox", "快捷开关工具栏");
    shortCutFaceToolBar_ = Box(page, "ShortCutFaceToolBarCheckBox", "快捷界面切换工具栏");
    hostInputPanel_ = Box(page, "HostInputPanelCheckBox", "FTP主机地址，快捷输入条");
    ftpListViewToolBar_ = Box(page, "FTPListViewToolBarCheckBox", "FTP 文件列表工具栏（位于 FTP 文件列表上方）");
    SwitchBox(page, &SwitchActions::FlatTrackInterfaceAction);
    SwitchBox(page, &SwitchActions::AllowClickAction);
    myComputerPanel_ = Box(page, "MyComputerPanelCheckBox", "本机导航器（本机目录与本机文件列表开关）");
    fileListviewToolBar_ = Box(page, "FileListviewToolBarCheckBox", "文件工具栏（位于文件列表上方）");
    dirTreePanel_ = Box(page, "DirTreePanelCheckBox", "目录导航器（位于本机文件列表框的下方）");
    dirTreeToolBar_ = Box(page, "DirTreeToolBarCheckBox", "本机目录列表工具栏（如果本机目录导航必须要打开）");
}

void TOptionsForm::BuildFtpPage(QWidget *page)
{
    QVBoxLayout *column = PageColumn(page);
    SwitchBox(page, &SwitchActions::SoundAction);
    SwitchBox(page, &SwitchActions::DownloadFileMessageAction);
    SwitchBox(page, &SwitchActions::UploadFileMessageAction);
    ftpWizardPanel_ = Box(page, "FTPWizardPanelCheckBox", "FTP 连接状态快速查看器（位与 FTP 文件列表的下方）");
    allowInternalView_ = Box(page, "AllowInternalViewCheckBox", "使用内部查看器查看文本文件");
    allowCase_ = Box(page, "AllowCaseCheckBox", "忽略文件名大小写（对于要区分文件名大小写的服务器）");
    reportLevel_ =
        RadioGroup(page, column, "FTPReportLevelRadioGroup", " FTP 状态信息格式 ",
                   {"无状态信息（只有命令）", "报告信息（操作系统默认）", "基本信息（建议配置数值）",
                    "服务器运行机制信息", "专业调试（建议在做维护时用）", "跟踪（与服务器程序机制实现同步）"});
}

void TOptionsForm::BuildFirewallPage(QWidget *page)
{
    QVBoxLayout *column = PageColumn(page);
    firewallType_ =
        RadioGroup(page, column, "FirewallTypeRadioGroup", " 防火墙类型 ", {"Open", "Site", "User", "None"});
    auto *form = new QFormLayout;
    firewallUser_ = LabelledEdit(page, form, "FirewallUserEdit", "使用者：");
    firewallPassword_ = LabelledEdit(page, form, "FirewallPasswordEdit", "使用者密码：");
    firewallPassword_->setEchoMode(QLineEdit::Password);
    column->addLayout(form);
    // idClicked fires only for user clicks, not for setChecked calls, so Fill refreshes the
    // enabled states itself.
    connect(firewallType_, &QButtonGroup::idClicked, this, [this] { UpdateFieldStates(); });
}

void TOptionsForm::BuildProxyPage(QWidget *page)
{
    QVBoxLayout *column = PageColumn(page);
    useProxy_ = Box(page, "UseProxyCheckBox", "使用代理服务器连接");
    auto *form = new QFormLayout;
    proxyIP_ = LabelledEdit(page, form, "ProxyIPEdit", "代理服务器IP地址：");
    proxyPort_ = LabelledEdit(page, form, "ProxyPortEdit", "代理服务器端口号：");
    column->addLayout(form);
    // toggled also fires when Fill sets the box, so the proxy fields follow both user edits and
    // reloads.
    connect(useProxy_, &QCheckBox::toggled, this, [this] { UpdateFieldStates(); });
}

void TOptionsForm::BuildThreadPage(QWidget *page)
{
    QVBoxLayout *column = PageColumn(page);
    auto *form = new QFormLayout;
    maxAsyncThreads_ = new QSpinBox(page);
    maxAsyncThreads_->setObjectName(QStringLiteral("MaxAsyncThreadCountSpinEdit"));
    maxAsyncThreads_->setRange(2, 100);  // at most three digits
    form->addRow(Text("最大线程数："), maxAsyncThreads_);
    column->addLayout(form);
}

void TOptionsForm::BuildMiscPage(QWidget *page)
{
    PageColumn(page);
    allowDisplayAnimate_ = Box(page, "AllowDisplayAnimateCheckBox", "在 FTP 运做过程中使用动画？");
    allowDisplayFTPStatus_ = Box(page, "AllowDisplayFTPStatusCheckBox", "在 FTP 状态栏中显示工作信息？");
}

// The pointer to member picks one action out of t_.W. Its switch-table row supplies the box's
// object name and caption.
void TOptionsForm::SwitchBox(QWidget *page, QAction *SwitchActions::*action)
{
    QAction *target = t_.W.*action;
    const SwitchRow *row = SwitchRowOf(t_.W, target);
    // Stores the action and box as a pair, so Fill and ApplySettings can sync them without knowing
    // which page holds the box.
    clientSwitchBoxes_.emplace_back(target, Box(page, row->OptionsBox, row->OptionsCaption));
}

void TOptionsForm::BuildConnectionPage(QWidget *page)
{
    QVBoxLayout *column = PageColumn(page);
    passive_ = Box(page, "PassiveCheckBox", "被动模式传输数据（PASV，适用于防火墙或 NAT 之后）");
    remoteCharset_ = RadioGroup(page, column, "RemoteCharsetRadioGroup", " 服务器文件名编码 ", RemoteCharsetCaptions());
    security_ = RadioGroup(page, column, "SecurityRadioGroup", " 加密（FTPS） ", SecurityModeCaptions());
}

// Rebuilt on each call. It pairs main-window menu items with the boxes made on the toolbar and FTP
// pages, and those boxes must already exist.
std::vector<std::pair<QAction *, QCheckBox *>> TOptionsForm::SwitchBoxes() const
{
    const MainWidgets &w = t_.W;
    return {
        {w.ShortCut_ToolBarMenuItem, masterToolBar_},
        {w.ShortCutSwitch_ToolBarMenuItem, switchToolBar_},
        {w.ShortCutFace_ToolBarMenuItem, shortCutFaceToolBar_},
        {w.ShortCutInputBox_ToolBarMenuItem, hostInputPanel_},
        {w.FTPNavigator_ToolBarMenuItem, ftpListViewToolBar_},
        {w.QuickViewTools_PanelMenuItem, ftpWizardPanel_},
        {w.LocalMyComputer_PanelMenuItem, myComputerPanel_},
        {w.LocalFileControl_ToolBarMenuItem, fileListviewToolBar_},
        {w.LocalDirectoryNavigator_PanelMenuItem, dirTreePanel_},
        {w.LocalDirTreeToolBar_ToolBarMenuItem, dirTreeToolBar_},
    };
}

// Maps a report level to its radio index by its position in ReportLevels. A level that is not in
// the table falls back to item 3, so Fill always has a button to check.
int TOptionsForm::ReportLevelItem(int level)
{
    const auto *end = std::end(ReportLevels);
    const auto *it = std::find(std::begin(ReportLevels), end, level);
    return it == end ? 3 : static_cast<int>(it - std::begin(ReportLevels));
}

void TOptionsForm::Fill()
{
    const MainSettings &s = t_.S;
    const MainWidgets &w = t_.W;
    autoRunBrowseConnect_->setChecked(s.AutoRunBrowseConnect);
    // For example, AllowDefaultBootDirectory true checks button 1, and ApplySettings turns
    // checkedId 1 back into true.
    defaultDirectory_->button(s.AllowDefaultBootDirectory ? 1 : 0)->setChecked(true);
    ShowStartFolder(s.StartFolder);
    fontSample_->setFont(w.Form->font());
    sampleCharSet_ = s.FontCharSet;

    for (const auto &[action, box] : clientSwitchBoxes_)
        box->setChecked(action->isChecked());
    for (const auto &[item, box] : SwitchBoxes())
        box->setChecked(item->isChecked());
    allowInternalView_->setChecked(s.AllowInternalView);
    allowCase_->setChecked(s.RemoteIgnoreCase);
    reportLevel_->button(ReportLevelItem(t_.Connection.ReportLevel))->setChecked(true);
    passive_->setChecked(t_.Connection.Passive);
    remoteCharset_->button(RemoteCharsetIndexOf(t_.Connection.RemoteCharset))->setChecked(true);
    security_->button(SecurityIndexOf(t_.Connection.Security))->setChecked(true);

    // When UseFirewall is false, the None item is checked whatever FirewallType holds.
    firewallType_->button(s.UseFirewall ? FirewallIndexOf(s.FirewallType) : FirewallNone)->setChecked(true);
    firewallUser_->setText(QString::fromStdString(s.FirewallUser));
    firewallPassword_->setText(QString::fromStdString(s.FirewallPassword));
    useProxy_->setChecked(s.AllowProxy);
    proxyIP_->setText(QString::fromStdString(s.ProxyHost));
    proxyPort_->setText(QString::fromStdString(s.ProxyPort));

    // Clamped to the spin box range first. For example, a stored 0 shows as 2 and 150 shows as
    // 100.
    maxAsyncThreads_->setValue(std::clamp(s.MaxActiveAsyncThread, 2, 100));
    allowDisplayAnimate_->setChecked(s.AllowDisplayAnimate);
    allowDisplayFTPStatus_->setChecked(s.AllowDisplayFTPStatus);
    // The firewall and proxy field states must match the values just loaded.
    UpdateFieldStates();
}

void TOptionsForm::UpdateFieldStates()
{
    // The user and password fields are editable only while a firewall type other than None is
    // selected.
    const bool firewall = firewallType_->checkedId() != FirewallNone;
    firewallUser_->setEnabled(firewall);
    firewallPassword_->setEnabled(firewall);
    proxyIP_->setEnabled(useProxy_->isChecked());
    proxyPort_->setEnabled(useProxy_->isChecked());
}

// startFolder_ keeps the full path for ApplySettings. The label shows it middle-elided to 300
// pixels, matching the label's minimum width, and its "path" property keeps the full text.
void TOptionsForm::ShowStartFolder(const std::string &path)
{
    startFolder_ = path;
    const QString text = QString::fromStdString(path);
    startFolderLink_->setText(QFontMetrics(startFolderLink_->font()).elidedText(text, Qt::ElideMiddle, 300));
    startFolderLink_->setProperty("path", text);
}

void TOptionsForm::ChooseStartFolder()
{
    // The chooser starts in the local panel's current directory. An empty result means cancel and
    // leaves the previous folder.
    const QString chosen = AppDialogs().ChooseFolder(Text("选择目录"), QString::fromStdString(t_.Local.Directory()));
    if (chosen.isEmpty())
        return;
    std::string path = chosen.toStdString();
    // Ensures a trailing separator, so "/home/u" becomes "/home/u/".
    if (!path.ends_with('/'))
        path += '/';
    ShowStartFolder(path);
}

void TOptionsForm::ApplySettings()
{
    MainSettings &s = t_.S;
    MainWidgets &w = t_.W;
    // The font and charset apply directly to the main form and settings, with no comparison
    // against the old values.
    w.Form->setFont(fontSample_->font());
    s.FontCharSet = sampleCharSet_;
    s.AllowDefaultBootDirectory = defaultDirectory_->checkedId() == 1;
    s.StartFolder = startFolder_;
    s.AutoRunBrowseConnect = autoRunBrowseConnect_->isChecked();

    // Each switch is set against its box, then its own command brings it to
    // the box's state and applies it.
    for (const auto &[action, box] : clientSwitchBoxes_) {
        // trigger() toggles a checkable action back to the box's state and runs its command, so
        // every client switch is re-applied on each OK, even when unchanged.
        action->setChecked(!box->isChecked());
        action->trigger();
    }

    // Only items whose state differs from their box are passed to Invoke, so unchanged toolbars
    // and panels are left alone.
    for (const auto &[item, box] : SwitchBoxes())
        if (item->isChecked() != box->isChecked())
            t_.Switches.Invoke(item);

    s.AllowInternalView = allowInternalView_->isChecked();
    s.RemoteIgnoreCase = allowCase_->isChecked();
    // checkedId is -1 when no item is checked. The max() maps that case to the first table entry
    // instead of indexing before the array.
    t_.Connection.ReportLevel = ReportLevels[std::max(0, reportLevel_->checkedId())];
    t_.Connection.Passive = passive_->isChecked();
    t_.Connection.RemoteCharset = RemoteCharsetFromIndex(remoteCharset_->checkedId());
    t_.Connection.Security = SecurityFromIndex(security_->checkedId());
    // The callback is optional. It runs after all connection fields are written but before the
    // firewall and proxy settings below are updated.
    if (t_.ConnectionChanged)
        t_.ConnectionChanged();

    const int firewall = firewallType_->checkedId();
    s.UseFirewall = firewall != FirewallNone;
    // The type is stored even when None is chosen. UseFirewall alone records that the firewall is
    // off.
    s.FirewallType = FirewallTypeFromIndex(firewall);
    s.FirewallUser = firewallUser_->text().toStdString();
    s.FirewallPassword = firewallPassword_->text().toStdString();

    s.AllowProxy = useProxy_->isChecked();
    s.ProxyHost = proxyIP_->text().toStdString();
    s.ProxyPort = proxyPort_->text().toStdString();

    // The spin box limits this to 2 through 100.
    s.MaxActiveAsyncThread = maxAsyncThreads_->value();
    s.AllowDisplayAnimate = allowDisplayAnimate_->isChecked();
    s.AllowDisplayFTPStatus = allowDisplayFTPStatus_->isChecked();
}
