/*
 * Checks that the main window's settings in the "AMBLForm" section survive a save and a reload.
 * Every key in MainConfiguration::Keys is covered, along with the values an empty file gives and
 * the companion history files. The tests also cover start folder rules, firewall index mapping,
 * rejected values, the maximised state and the settings file's permissions. ConfigurationTest
 * builds a ConfigContext from a form's parts so that a key's Current reader can be called
 * directly. Stored reads the raw value back from the settings object. OptionsFormTest opens the
 * options dialog on a loaded form, works its controls by object name, and checks what OK, Cancel
 * and Default hand back.
 */
#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolBar>
#include <map>
#include <set>
#include <sys/stat.h>

#include "client/shell/configuration.h"
#include "client/shell/interface_switches.h"
#include "client/shell/options_form.h"
#include "client/shell/pane_sizes.h"
#include "client/shell/program_entry.h"
#include "client/shell/switch_table.h"
#include "client/widgets/list_view.h"
#include "common/encoding.h"
#include "form_fixture.h"

namespace {

// A ConfigValue is rendered as text so that expectations print readable values. An int 0, false
// and "0" also render differently and never compare equal. Any alternative other than int64_t or
// bool is read as a string, and std::get throws if it is not one.
std::string Show(const ConfigValue &v)
{
    if (const auto *i = std::get_if<int64_t>(&v))
        return std::to_string(*i);
    if (const auto *b = std::get_if<bool>(&v))
        return *b ? "true" : "false";
    return "\"" + std::get<std::string>(v) + "\"";
}

// A key is looked up by linear search, and a name that is not there throws with that name. A typo
// in a test table therefore fails loudly instead of reading nothing.
const ConfigKey &KeyNamed(const std::string &name)
{
    for (const ConfigKey &key : MainConfiguration::Keys())
        if (key.Name == name)
            return key;
    throw std::out_of_range(name);
}

}  // namespace

class ConfigurationTest : public FormFixture {
protected:
    // The context's fields are listed in the aggregate's declaration order, and the three empty
    // braces are left value-initialised. The form must contain a PaneSizes child, since the
    // pointer is dereferenced unchecked.
    template <typename F> auto WithContext(TAMBLForm &form, F f)
    {
        PaneSizes *sizes = form.findChild<PaneSizes *>();
        ConfigContext ctx{*ini,
                          Widgets(form),
                          Settings(form),
                          Switches(form),
                          *sizes,
                          Local(form),
                          UploadPlan(form),
                          intake(form),
                          Context(form).Connection,
                          {},
                          home.path(),
                          {},
                          {}};
        return f(ctx);
    }

    // Reads a key's current value from a window.
    ConfigValue Current(TAMBLForm &form, const std::string &name)
    {
        return WithContext(form, [&](ConfigContext &ctx) { return KeyNamed(name).Current(ctx); });
    }

    // Reads a key as the settings object holds it.
    ConfigValue Stored(const std::string &name)
    {
        // Each kind is read with a sentinel default (-999, false, "?"), so a key that was never
        // written shows up in the comparison.
        switch (KeyNamed(name).Kind) {
        case ConfigKey::Integer: return ini->ReadInteger("AMBLForm", name, -999);
        case ConfigKey::Boolean: return ini->ReadBool("AMBLForm", name, false);
        case ConfigKey::Text: break;
        }
        return ini->ReadString("AMBLForm", name, "?");
    }

    // Each call makes a new intake on the form's upload plan, with an address sink that does
    // nothing and an icon lookup that always returns 0. The intakes are owned through unique_ptr
    // in a vector, so a reference handed out stays valid as more are added.
    CommandLineIntake &intake(TAMBLForm &form)
    {
        intakes.push_back(std::make_unique<CommandLineIntake>([](const std::string &) {}, UploadPlan(form),
                                                              [](const std::string &) { return 0; }));
        return *intakes.back();
    }

    std::vector<std::unique_ptr<CommandLineIntake>> intakes;
};

// A stored value for every key of the section, each different from the
// window's designed state.
TEST_F(ConfigurationTest, EveryKeyWrittenIsReadBackToTheSameState)
{
    // The start folder must exist, or loading would fall back to the program folder.
    const std::string other = home.mkdir("elsewhere") + "/";
    // Each stored value differs from the designed state, except where a key is kept as designed on
    // purpose.
    const std::map<std::string, ConfigValue> stored = {
        {"Font_CharSet", int64_t{0}},
        {"Font_Color", int64_t{0x0000FF}},
        {"Font_Height", int64_t{-15}},
        {"Font_Name", std::string("DejaVu Sans")},
        {"Font_Size", int64_t{11}},
        {"FileListView", int64_t{0}},
        {"FTPListView", int64_t{2}},
        {"LayoutUploadListView", int64_t{1}},
        {"LayoutDownloadListView", int64_t{3}},
        {"ProcessStatusListView", int64_t{2}},
        {"FirewallType", int64_t{0}},
        {"FirewallUser", std::string("fwuser")},
        {"FirewallPassword", std::string("fw secret")},
        {"UseFirewall", true},
        {"AllowProxy", true},
        {"ProxyHost", std::string("gw.example.net")},
        {"ProxyPort", std::string("8021")},
        {"MaxActiveAsyncThread", int64_t{500}},
        {"AllowDisplayAnimate", false},
        {"AllowDisplayFTPStatus", false},
        {"CommandComboBox98", std::string("LIST *")},
        {"MyComputerListFileMask", std::string("*.TXT")},
        {"FTPListFileMask", std::string("*.zip")},
        {"DownloadFileMessageAction", false},
        {"HintInfoWindowAction", true},
        {"UploadFileMessageAction", false},
        {"FlatTrackInterfaceAction", false},
        {"AutoSaveCacheAction", false},
        {"AsyncFTPAction", true},
        {"AllowClickAction", true},
        {"ShowFTPDirTreeAction", false},
        {"SoundAction", false},
        {"MasterToolBarTextView_ToolBarMenuItem", true},
        {"FTPToolBarTextView_ToolBarMenuItem", true},
        {"FileListToolBarTextView_ToolBarMenuItem", true},
        {"DirectoryTreeToolBarTextView_ToolBarMenuItem", true},
        {"ShortCut_ToolBarMenuItem", false},
        {"ShortCutSwitch_ToolBarMenuItem", false},
        {"ShortCutFace_ToolBarMenuItem", false},
        {"ShortCutInputBox_ToolBarMenuItem", false},
        {"LocalMyComputer_PanelMenuItem", true},
        {"QuickViewTools_PanelMenuItem", false},
        {"FTPNavigator_ToolBarMenuItem", false},
        {"LocalFileControl_ToolBarMenuItem", false},
        {"LocalDirectoryNavigator_PanelMenuItem", true},
        {"LocalDirTreeToolBar_ToolBarMenuItem", false},
        {"LocalMyComputerPanel", int64_t{301}},
        {"LocalDirTreePanel", int64_t{150}},
        {"LocalWizardPanel", int64_t{170}},
        {"ProgressBar", int64_t{80}},
        {"DirectInputProxyConnectHostEdit", std::string("gw.example.net")},
        {"DirectInputProxyConnectPortSpinEdit", int64_t{2121}},
        {"DirectInputConnectPortSpinEdit", int64_t{990}},
        {"UserEdit", std::string("bob")},
        {"PasswordEdit", std::string("pa ss=word")},
        {"DirectInputConnectHostComboBox", std::string("ftp://h.example:2121/pub")},
        {"AllowInternalView", false},
        {"AutoRunBrowseConnect", true},
        {"AllowCase", false},
        {"AllowDefaultBootDirectory", true},
        {"DirTree", other},
        {"FTPEngine", int64_t{16}},
        {"FTPEngineAllocate_FTPContrlMenuItem", true},
        {"AntiIdle_ConnectMenuItem", true},
        {"AutoClearProcessStatusAction", false},
        {"Passive", true},
        {"RemoteCharset", int64_t{2}},
        {"Security", int64_t{2}},
        {"DirectInputProxyConnectHostEdit_Width", int64_t{40}},
        {"DirectInputProxyConnectPortSpinEdit_Width", int64_t{41}},
        {"DirectInputConnectPortSpinEdit_Width", int64_t{42}},
        {"UserEdit_Width", int64_t{70}},
        {"PasswordEdit_Width", int64_t{71}},
        {"DirectInputConnectHostComboBox_Width", int64_t{200}},
        {"LocalDirectoryPageControl", std::string("LayoutUploadTabSheet")},
        {"PageControl", std::string("FTPCacheTabSheet")},
    };
    // Keys whose value follows from others: the font height from the size.
    const std::set<std::string> derived = {"Font_Height"};
    // Kept as designed so that the local tree toolbar switch can act.
    const std::set<std::string> designedOnPurpose = {"LocalMyComputer_PanelMenuItem",
                                                     "LocalDirectoryNavigator_PanelMenuItem"};

    // The table covers every key of the section.
    for (const ConfigKey &key : MainConfiguration::Keys())
        EXPECT_TRUE(stored.count(key.Name)) << "no test value for " << key.Name;

    // Each value is written with the writer for its key's kind. std::get throws if the table's
    // type does not match the key.
    for (const auto &[name, value] : stored) {
        const ConfigKey &key = KeyNamed(name);
        switch (key.Kind) {
        case ConfigKey::Integer: ini->WriteInteger("AMBLForm", name, std::get<int64_t>(value)); break;
        case ConfigKey::Boolean: ini->WriteBool("AMBLForm", name, std::get<bool>(value)); break;
        case ConfigKey::Text: ini->WriteString("AMBLForm", name, std::get<std::string>(value)); break;
        }
    }
    // The values are flushed to disk before any form reads them.
    ini->UpdateFile();

    // The first process reads the file: every key shows in its window.
    TAMBLForm &first = NewForm();
    const std::map<std::string, ConfigValue> designed = [&] {
        TAMBLForm &fresh = NewForm();
        std::map<std::string, ConfigValue> values;
        for (const ConfigKey &key : MainConfiguration::Keys())
            values[key.Name] = Current(fresh, key.Name);
        return values;
    }();
    first.LoadConfiguration();
    // Only once shown does the hint switch take its stored value.
    first.show();  // the first show brings the hint switch back
    for (const auto &[name, value] : stored) {
        if (derived.count(name))
            continue;
        EXPECT_EQ(Show(Current(first, name)), Show(value)) << name;
        // Apart from the designed-on-purpose keys, each loaded value must differ from the designed
        // one. That proves the file, not the design, set it.
        if (!designedOnPurpose.count(name)) {
            EXPECT_NE(Show(designed.at(name)), Show(value)) << name << " keeps its designed value";
        }
    }

    // It writes the file again; the next process reads the same state back.
    first.SaveConfiguration();
    // The saved state is flushed before Stored reads it back.
    ini->UpdateFile();
    for (const auto &[name, value] : stored) {
        if (!derived.count(name)) {
            EXPECT_EQ(Show(Stored(name)), Show(value)) << name;
        }
    }
    // Reopening the settings object makes the second form read from disk, as a new process would.
    ReopenIni();
    TAMBLForm &second = NewForm();
    second.LoadConfiguration();
    second.show();
    // Every key, derived ones included, must match the first form after its reload.
    for (const ConfigKey &key : MainConfiguration::Keys())
        EXPECT_EQ(Show(Current(second, key.Name)), Show(Current(first, key.Name))) << key.Name;

    // The plain state that commands read follows: every client switch, and
    // the connection modes reach the engine.
    const ClientContext &ctx = Context(second);
    // Each switch row names a bool member of the switches and a QAction member of the widgets
    // through member pointers. Its object name is a Boolean key, so the stored value, the plain
    // state and the action's check mark must all agree.
    for (const SwitchRow &row : SwitchTable()) {
        EXPECT_EQ(ctx.Switches.*(row.State), std::get<bool>(stored.at(row.ObjectName))) << row.ObjectName;
        EXPECT_EQ((Widgets(second).*(row.Action))->isChecked(), ctx.Switches.*(row.State)) << row.ObjectName;
    }
    EXPECT_TRUE(ctx.Connection.Passive);
    // The stored Passive true, charset 2 and security 2 reach the engine as passive mode, Gbk and
    // TlsRequired.
    const ConnectionParameters modes = PartOf<RemoteSession>(second).ModesInForce();
    EXPECT_TRUE(modes.Passive);
    EXPECT_EQ(modes.RemoteCharset, TRemoteCharset::Gbk);
    EXPECT_EQ(modes.Security, TSecurity::TlsRequired);
}

TEST_F(ConfigurationTest, AnEmptyFileGivesTheDesignedWindow)
{
    // With nothing in the settings file, loading must leave the designed values.
    TAMBLForm &form = NewForm();
    form.LoadConfiguration();
    const std::map<std::string, ConfigValue> defaults = {
        {"Font_CharSet", int64_t{134}},
        {"Font_Color", int64_t{MainSettings::kWindowTextColor}},
        {"FileListView", int64_t{3}},
        {"FTPListView", int64_t{3}},
        {"LayoutUploadListView", int64_t{0}},
        {"LayoutDownloadListView", int64_t{0}},
        {"ProcessStatusListView", int64_t{0}},
        {"FirewallType", int64_t{2}},
        {"FirewallUser", std::string()},
        {"FirewallPassword", std::string()},
        {"UseFirewall", false},
        {"AllowProxy", false},
        {"ProxyHost", std::string()},
        {"ProxyPort", std::string("21")},
        {"MaxActiveAsyncThread", int64_t{20}},
        {"AllowDisplayAnimate", true},
        {"AllowDisplayFTPStatus", true},
        {"CommandComboBox98", std::string("REFRESH")},
        {"MyComputerListFileMask", std::string("*.*")},
        {"FTPListFileMask", std::string("*")},
        {"MasterToolBarTextView_ToolBarMenuItem", false},
        {"FTPToolBarTextView_ToolBarMenuItem", false},
        {"FileListToolBarTextView_ToolBarMenuItem", false},
        {"DirectoryTreeToolBarTextView_ToolBarMenuItem", false},
        {"ShortCut_ToolBarMenuItem", true},
        {"ShortCutSwitch_ToolBarMenuItem", true},
        {"ShortCutFace_ToolBarMenuItem", true},
        {"ShortCutInputBox_ToolBarMenuItem", true},
        {"LocalMyComputer_PanelMenuItem", true},
        {"QuickViewTools_PanelMenuItem", true},
        {"FTPNavigator_ToolBarMenuItem", true},
        {"LocalFileControl_ToolBarMenuItem", true},
        {"LocalDirectoryNavigator_PanelMenuItem", true},
        {"LocalDirTreeToolBar_ToolBarMenuItem", true},
        {"AutoSaveCacheAction", true},
        {"DownloadFileMessageAction", true},
        {"UploadFileMessageAction", true},
        {"FlatTrackInterfaceAction", true},
        {"AsyncFTPAction", false},
        {"SoundAction", true},
        {"AllowClickAction", false},
        {"ShowFTPDirTreeAction", true},
        {"LocalMyComputerPanel", int64_t{273}},
        {"LocalDirTreePanel", int64_t{136}},
        {"LocalWizardPanel", int64_t{136}},
        {"ProgressBar", int64_t{47}},
        {"AllowInternalView", true},
        {"AutoRunBrowseConnect", false},
        {"AllowDefaultBootDirectory", false},
        {"DirTree", home.path()},
        {"PageControl", std::string("FTPLocalDirWizardTabSheet")},
        {"LocalDirectoryPageControl", std::string("LocalDirectoryTabSheet")},
        {"AllowCase", true},
        {"DirectInputProxyConnectHostEdit", std::string("(unknow)")},
        {"DirectInputProxyConnectPortSpinEdit", int64_t{8021}},
        {"DirectInputConnectPortSpinEdit", int64_t{21}},
        {"UserEdit", std::string("anonymous")},
        {"PasswordEdit", std::string("anonymous")},
        {"DirectInputConnectHostComboBox", std::string("localhost")},
        {"FTPEngine", int64_t{4}},
        {"FTPEngineAllocate_FTPContrlMenuItem", false},
        {"AntiIdle_ConnectMenuItem", false},
        {"AutoClearProcessStatusAction", true},
        {"Passive", false},
        {"RemoteCharset", int64_t{0}},
        {"Security", int64_t{0}},
        {"DirectInputProxyConnectHostEdit_Width", int64_t{15}},
        {"DirectInputProxyConnectPortSpinEdit_Width", int64_t{35}},
        {"DirectInputConnectPortSpinEdit_Width", int64_t{35}},
        {"UserEdit_Width", int64_t{60}},
        {"PasswordEdit_Width", int64_t{60}},
        {"DirectInputConnectHostComboBox_Width", int64_t{132}},
    };
    for (const auto &[name, value] : defaults)
        EXPECT_EQ(Show(Current(form, name)), Show(value)) << name;
    form.show();
    // Unlike a stored true, the hint switch stays off after the first show.
    EXPECT_FALSE(Widgets(form).HintInfoWindowAction->isChecked());
    EXPECT_EQ(Local(form).Directory(), home.path());
    // Without a command.IDX file, the command box holds its 78 built-in entries. The host box
    // starts empty.
    EXPECT_EQ(Widgets(form).CommandComboBox98->count(), 78);
    EXPECT_EQ(Widgets(form).DirectInputConnectHostComboBox->count(), 0);
    EXPECT_EQ(Settings(form).FirewallType, TFirewallType::FTUser);
    // The window keeps its designed position when no place was stored.
    EXPECT_EQ(form.pos(), QPoint(7, 7));
    EXPECT_TRUE(Widgets(form).LocalMyComputerPanel->isVisible());
    EXPECT_TRUE(Widgets(form).DirectoryNavigateToolBar->isVisible());
    // Icons only, because every toolbar text switch defaults to false.
    EXPECT_EQ(Widgets(form).SystemToolBar->toolButtonStyle(), Qt::ToolButtonIconOnly);
}

TEST_F(ConfigurationTest, CompanionFilesAreReadAndWrittenWhole)
{
    // An older installation's history in GBK, with CR LF line ends.
    amb::test::writeFile(home.path() + "host.txt", Utf8ToGbk("ftp.one:21/\r\n镜像.example:21/pub\r\n"));
    amb::test::writeFile(home.path() + "command.IDX", "CDUP\nLIST *\n");
    const std::string file = home.write("plan/a.txt", "abc");
    amb::test::writeFile(home.path() + "Layout upload list.cfg", file + "\r\n/no/such/file\r\n");
    ini->WriteString("AMBLForm", "CommandComboBox98", "CDUP");
    ini->WriteString("AMBLForm", "DirectInputConnectHostComboBox", "ftp.one:21/");

    TAMBLForm &form = NewForm();
    form.LoadConfiguration();
    QComboBox *hosts = Widgets(form).DirectInputConnectHostComboBox;
    // The host history is decoded from GBK with its CR LF ends dropped, giving two entries. The
    // current text comes from the settings key.
    ASSERT_EQ(hosts->count(), 2);
    EXPECT_EQ(hosts->itemText(1), "镜像.example:21/pub");
    EXPECT_EQ(hosts->currentText(), "ftp.one:21/");
    QComboBox *commands = Widgets(form).CommandComboBox98;
    // An existing command.IDX replaces the built-in list, so only its two LF-ended lines appear.
    ASSERT_EQ(commands->count(), 2);
    EXPECT_EQ(commands->currentText(), "CDUP");
    // The missing path in the upload list is skipped.
    ASSERT_EQ(UploadPlan(form).Count(), 1);
    EXPECT_EQ(UploadPlan(form).Row(0).Name, "a.txt");

    hosts->clear();
    commands->addItem("NOOP");
    // Saving rewrites each companion file whole from the window. The cleared host box gives an
    // empty file, and the command file gains the new item with CR LF ends.
    form.SaveConfiguration();
    EXPECT_EQ(amb::test::readFile(home.path() + "host.txt"), "");
    EXPECT_EQ(amb::test::readFile(home.path() + "command.IDX"), "CDUP\r\nLIST *\r\nNOOP\r\n");
    // The upload list drops the entry it could not load.
    EXPECT_EQ(amb::test::readFile(home.path() + "Layout upload list.cfg"), file + "\r\n");
}

TEST_F(ConfigurationTest, StartFolderFollowsTheBootDirectorySetting)
{
    const std::string fixed = home.mkdir("fixed") + "/";
    const std::string visited = home.mkdir("visited") + "/";
    ini->WriteString("AMBLForm", "DirTree", fixed);
    TAMBLForm &form = NewForm();
    form.LoadConfiguration();
    // With the boot folder switch off by default, the stored DirTree still opens at load.
    EXPECT_EQ(Local(form).Directory(), fixed);
    Local(form).SetDirectory(visited);

    // Off: the folder open at exit is the next start's folder.
    form.SaveConfiguration();
    EXPECT_EQ(ini->ReadString("AMBLForm", "DirTree", ""), visited);
    // On: the fixed folder stays.
    Settings(form).AllowDefaultBootDirectory = true;
    Settings(form).StartFolder = fixed;
    form.SaveConfiguration();
    EXPECT_EQ(ini->ReadString("AMBLForm", "DirTree", ""), fixed);
}

TEST_F(ConfigurationTest, AVanishedStartFolderFallsBackToTheProgramFolder)
{
    ini->WriteString("AMBLForm", "DirTree", home.path() + "gone/");
    TAMBLForm &form = NewForm();
    form.LoadConfiguration();
    // When the stored folder is gone, both the view and StartFolder fall back to the home path.
    EXPECT_EQ(Local(form).Directory(), home.path());
    EXPECT_EQ(Settings(form).StartFolder, home.path());
}

TEST_F(ConfigurationTest, FirewallIndexIsNotTheTypeValue)
{
    struct Case {
        int64_t stored;
        TFirewallType type;
    } cases[] = {{0, TFirewallType::FtOpen}, {1, TFirewallType::FtSite},  {2, TFirewallType::FTUser},
                 {3, TFirewallType::FTUser}, {-1, TFirewallType::FTUser}, {99, TFirewallType::FTUser}};
    for (const Case &c : cases) {
        ini->WriteInteger("AMBLForm", "FirewallType", c.stored);
        TAMBLForm &form = NewForm();
        form.LoadConfiguration();
        EXPECT_EQ(Settings(form).FirewallType, c.type) << c.stored;
        form.SaveConfiguration();
        // Saving writes the type's index, not the number read, so 3, -1 and 99 come back as
        // FTUser's index.
        EXPECT_EQ(ini->ReadInteger("AMBLForm", "FirewallType", -1), FirewallIndexOf(c.type));
    }
}

TEST_F(ConfigurationTest, UnusableValuesKeepTheDesignedState)
{
    // The values are out of range (7), non-numeric, an unknown tab, and a bool that is not true or
    // false.
    ini->WriteString("AMBLForm", "FileListView", "7");
    ini->WriteString("AMBLForm", "FTPListView", "x");
    ini->WriteString("AMBLForm", "PageControl", "NoSuchTabSheet");
    ini->WriteString("AMBLForm", "AllowCase", "yes");
    // The hex text is read as 31, the one value here that is applied.
    ini->WriteString("AMBLForm", "MaxActiveAsyncThread", "0x1F");
    TAMBLForm &form = NewForm();
    form.LoadConfiguration();
    EXPECT_EQ(Widgets(form).FileListView->viewStyle(), TListView::List);
    EXPECT_EQ(Widgets(form).FTPListView->viewStyle(), TListView::List);
    EXPECT_EQ(Widgets(form).PageControl->currentWidget(), Widgets(form).FTPLocalDirWizardTabSheet);
    // The unreadable "yes" leaves case-insensitive matching at its designed setting.
    EXPECT_TRUE(Settings(form).RemoteIgnoreCase);
    EXPECT_EQ(Settings(form).MaxActiveAsyncThread, 31);
}

TEST_F(ConfigurationTest, MaximisedWindowIsStoredAndRestoredMaximised)
{
    TAMBLForm &form = NewForm();
    form.LoadConfiguration();
    form.showMaximized();
    form.SaveConfiguration();
    // A maximised window is saved as WindowStyle 2.
    EXPECT_EQ(ini->ReadInteger("AMBLForm", "WindowStyle", -1), 2);
    TAMBLForm &next = NewForm();
    next.LoadConfiguration();
    next.show();
    // The next form is maximised once it is shown.
    EXPECT_TRUE(next.isMaximized());
}

TEST_F(ConfigurationTest, SettingsFileHoldsPasswordsAndIsPrivate)
{
    IniFile settings = OpenSettingsFile();
    // The settings file lives in the home folder under a fixed name.
    EXPECT_EQ(settings.FileName(), home.path() + "AMBL2000.INI");
    settings.WriteString("AMBLForm", "PasswordEdit", "secret");
    settings.UpdateFile();
    struct stat st { };
    ASSERT_EQ(stat(settings.FileName().c_str(), &st), 0);
    // After the write, only the owner can read or write the file, because it holds passwords.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

class OptionsFormTest : public ConfigurationTest {
protected:
    // Each call replaces the previous dialog, which the unique_ptr destroys. The dialog edits the
    // target of the form's WindowConfiguration part.
    TOptionsForm &Open(TAMBLForm &form)
    {
        options = std::make_unique<TOptionsForm>(PartOf<WindowConfiguration>(form).Target(), &form);
        return *options;
    }
    template <typename T> T *Control(const char *name)
    {
        // A control is found by object name. A missing one records a failure but is still returned
        // as null.
        T *control = options->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    QAbstractButton *Radio(const char *group, int item)
    {
        // Radio items are named as the group followed by "Item" and the index.
        return Control<QAbstractButton>((std::string(group) + "Item" + std::to_string(item)).c_str());
    }
    void Press(const char *button) { Control<QPushButton>(button)->click(); }

    std::unique_ptr<TOptionsForm> options;
};

TEST_F(OptionsFormTest, FirewallAndGatewayFieldsFollowTheirSwitches)
{
    ini->WriteInteger("AMBLForm", "FirewallType", 3);
    ini->WriteBool("AMBLForm", "UseFirewall", true);
    TAMBLForm &form = NewForm();
    form.LoadConfiguration();
    // Stored index 3 loads as FTUser, which the dialog shows as radio item 2. The user fields are
    // enabled because UseFirewall is on, and the gateway fields stay disabled because the proxy is
    // off.
    EXPECT_EQ(Settings(form).FirewallType, TFirewallType::FTUser);
    EXPECT_TRUE(Settings(form).UseFirewall);
    Open(form);
    EXPECT_TRUE(Radio("FirewallTypeRadioGroup", 2)->isChecked());  // "User"
    EXPECT_TRUE(Control<QLineEdit>("FirewallUserEdit")->isEnabled());
    EXPECT_FALSE(Control<QLineEdit>("ProxyIPEdit")->isEnabled());

    // Choosing the "None" item disables the firewall user and password fields.
    Radio("FirewallTypeRadioGroup", 3)->click();  // "None"
    EXPECT_FALSE(Control<QLineEdit>("FirewallUserEdit")->isEnabled());
    EXPECT_FALSE(Control<QLineEdit>("FirewallPasswordEdit")->isEnabled());
    Control<QCheckBox>("UseProxyCheckBox")->click();
    EXPECT_TRUE(Control<QLineEdit>("ProxyIPEdit")->isEnabled());
    EXPECT_TRUE(Control<QLineEdit>("ProxyPortEdit")->isEnabled());
    Control<QLineEdit>("ProxyIPEdit")->setText("gw.example.net");
    Press("OKButton");

    // After OK, "None" is kept as UseFirewall off while the type stays FTUser, so the saved index
    // is still 2.
    EXPECT_FALSE(Settings(form).UseFirewall);
    EXPECT_EQ(Settings(form).FirewallType, TFirewallType::FTUser);
    EXPECT_TRUE(Settings(form).AllowProxy);
    EXPECT_EQ(Settings(form).ProxyHost, "gw.example.net");
    form.SaveConfiguration();
    EXPECT_FALSE(ini->ReadBool("AMBLForm", "UseFirewall", true));
    EXPECT_EQ(ini->ReadInteger("AMBLForm", "FirewallType", -1), 2);
}

TEST_F(OptionsFormTest, ReportLevelsAndThreadLimitChangeOnlyWhenConfirmed)
{
    ini->WriteInteger("AMBLForm", "FTPEngine", 3);
    ini->WriteInteger("AMBLForm", "MaxActiveAsyncThread", 500);
    TAMBLForm &form = NewForm();
    form.LoadConfiguration();
    // The FTPEngine key sets the connection's report level.
    EXPECT_EQ(Context(form).Connection.ReportLevel, 3);
    EXPECT_EQ(Settings(form).MaxActiveAsyncThread, 500);

    Open(form);
    EXPECT_TRUE(Radio("FTPReportLevelRadioGroup", 3)->isChecked());
    EXPECT_EQ(Radio("FTPReportLevelRadioGroup", 3)->text(), "服务器运行机制信息");
    // For a stored limit of 500 the spin box shows 100, and confirming stores that 100.
    EXPECT_EQ(Control<QSpinBox>("MaxAsyncThreadCountSpinEdit")->value(), 100);
    // Rejecting the dialog leaves both the report level and the thread limit untouched.
    options->reject();  // "放弃"
    EXPECT_EQ(Context(form).Connection.ReportLevel, 3);
    EXPECT_EQ(Settings(form).MaxActiveAsyncThread, 500);

    Open(form);
    Press("OKButton");
    // Confirming with radio 3 still checked sets the report level to 4, not the stored 3.
    EXPECT_EQ(Context(form).Connection.ReportLevel, 4);
    EXPECT_EQ(Settings(form).MaxActiveAsyncThread, 100);

    // Each of the six radio items maps to its entry in ReportLevels once confirmed.
    for (int item = 0; item < 6; ++item) {
        Open(form);
        Radio("FTPReportLevelRadioGroup", item)->click();
        Press("OKButton");
        EXPECT_EQ(Context(form).Connection.ReportLevel, TOptionsForm::ReportLevels[item]);
    }
}

TEST_F(OptionsFormTest, ConnectionPageSetsPassiveModeTheRemoteCharsetAndTheSecurityMode)
{
    TAMBLForm &form = NewForm();
    form.LoadConfiguration();
    Open(form);
    EXPECT_FALSE(Control<QCheckBox>("PassiveCheckBox")->isChecked());
    EXPECT_TRUE(Radio("RemoteCharsetRadioGroup", 0)->isChecked());
    Control<QCheckBox>("PassiveCheckBox")->click();
    Radio("RemoteCharsetRadioGroup", 1)->click();
    // The changes made before reject must not reach the engine.
    options->reject();
    EXPECT_FALSE(PartOf<RemoteSession>(form).ModesInForce().Passive);

    Open(form);
    Control<QCheckBox>("PassiveCheckBox")->click();
    Radio("RemoteCharsetRadioGroup", 1)->click();
    EXPECT_TRUE(Radio("SecurityRadioGroup", 0)->isChecked());
    Radio("SecurityRadioGroup", 1)->click();
    Press("OKButton");
    // After OK, passive mode, charset item 1 (Utf8) and security item 1 (TlsIfOffered) reach both
    // the context and the engine. They are saved as index 1.
    EXPECT_TRUE(Context(form).Connection.Passive);
    EXPECT_TRUE(PartOf<RemoteSession>(form).ModesInForce().Passive);
    EXPECT_EQ(PartOf<RemoteSession>(form).ModesInForce().RemoteCharset, TRemoteCharset::Utf8);
    EXPECT_EQ(PartOf<RemoteSession>(form).ModesInForce().Security, TSecurity::TlsIfOffered);
    form.SaveConfiguration();
    EXPECT_TRUE(ini->ReadBool("AMBLForm", "Passive", false));
    EXPECT_EQ(ini->ReadInteger("AMBLForm", "RemoteCharset", -1), 1);
    EXPECT_EQ(ini->ReadInteger("AMBLForm", "Security", -1), 1);
}

TEST_F(OptionsFormTest, DefaultButtonShowsTheSettingsOfTheMomentItWasOpened)
{
    TAMBLForm &form = NewForm();
    form.LoadConfiguration();
    // Changed after loading, so Default must go back to the moment the dialog opened, not to the
    // file.
    Settings(form).ProxyHost = "before";
    Open(form);
    Control<QLineEdit>("ProxyIPEdit")->setText("edited");
    Control<QCheckBox>("SoundCheckBox")->click();
    Radio("DefaultDirectoryRadioGroup", 1)->click();
    Press("DefaultButton");
    // Default also restores the sound check box and the first default directory radio item.
    EXPECT_EQ(Control<QLineEdit>("ProxyIPEdit")->text(), "before");
    EXPECT_TRUE(Control<QCheckBox>("SoundCheckBox")->isChecked());
    EXPECT_TRUE(Radio("DefaultDirectoryRadioGroup", 0)->isChecked());
    Press("CancelButton");
    // Cancel after Default still leaves the setting as it was.
    EXPECT_EQ(Settings(form).ProxyHost, "before");
}

TEST_F(OptionsFormTest, SwitchesAndStartFolderAreApplied)
{
    TAMBLForm &form = NewForm();
    form.LoadConfiguration();
    form.show();
    const std::string chosen = home.mkdir("start") + "/";
    Open(form);
    // The ellipsis label holds the current start folder in its "path" property.
    EXPECT_EQ(Control<QLabel>("DefaultDirectoryEllipsisLabel")->property("path").toString().toStdString(), home.path());
    // The folder chooser is given its answer before the click that opens it.
    dialogs.AnswerFolder(QString::fromStdString(chosen));
    QMouseEvent click(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // A left button release on the label opens the folder chooser.
    QApplication::sendEvent(Control<QLabel>("DefaultDirectoryEllipsisLabel"), &click);
    Radio("DefaultDirectoryRadioGroup", 1)->click();
    Control<QCheckBox>("FlatButtonCheckBox")->click();
    Control<QCheckBox>("MyComputerPanelCheckBox")->click();
    Control<QCheckBox>("AllowDisplayFTPStatusCheckBox")->click();
    Control<QCheckBox>("AutoRunHintCheckBox")->click();
    Press("OKButton");

    MainWidgets &w = Widgets(form);
    EXPECT_TRUE(Settings(form).AllowDefaultBootDirectory);
    EXPECT_EQ(Settings(form).StartFolder, chosen);
    EXPECT_FALSE(w.FlatTrackInterfaceAction->isChecked());
    // Unchecking the My Computer panel hides it and disables the local tree toolbar switch.
    EXPECT_FALSE(w.LocalMyComputer_PanelMenuItem->isChecked());
    EXPECT_FALSE(w.LocalMyComputerPanel->isVisible());
    EXPECT_FALSE(w.LocalDirTreeToolBar_ToolBarMenuItem->isEnabled());
    EXPECT_FALSE(Settings(form).AllowDisplayFTPStatus);
    // Turning the hint option on also shows the hint window.
    EXPECT_TRUE(w.HintInfoWindowAction->isChecked());
    ASSERT_NE(HintForm(form), nullptr);
    EXPECT_TRUE(HintForm(form)->isVisible());
}
