/*
 * Binds the main window's settings to one ini section through a table of keys, each holding a
 * name, a value kind, a getter for the current value, an applier and an optional getter for the
 * stored value. Load restores the window geometry, then walks the table in order, reading each key
 * with its current value as the default and applying the result; the companion history files, the
 * start folder and the input bar widths take their turns at fixed keys, and the upload plan is
 * read last. Save writes the geometry and every key, then the three companion files, and throws
 * one runtime_error naming every file that could not be written. The table order therefore
 * matters: later keys override earlier ones and some rely on state set before them.
 */
#include "client/shell/configuration.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFontInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QPalette>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "client/core/connection_parameters.h"
#include "client/core/main_settings.h"
#include "client/local/local_folder.h"
#include "client/shell/command_line.h"
#include "client/shell/interface_switches.h"
#include "client/shell/pane_sizes.h"
#include "client/shell/switch_table.h"
#include "client/transfers/plan_model.h"
#include "client/widgets/list_view.h"
#include "common/ini_file.h"
#include "common/platform/window_geometry.h"
#include "common/text_lines.h"

namespace {

using Ctx = ConfigContext;

void ConnectionChanged(Ctx &c)
{
    // The callback is optional; when none is set, connection changes are only stored.
    if (c.ConnectionChanged)
        c.ConnectionChanged();
}

int64_t Int(const ConfigValue &v)
{
    // std::get throws bad_variant_access on a kind mismatch; the key builders below keep each
    // key's Kind and its value type together, so Read and Write never hit a mismatch.
    return std::get<int64_t>(v);
}
bool Bool(const ConfigValue &v)
{
    return std::get<bool>(v);
}
const std::string &Str(const ConfigValue &v)
{
    return std::get<std::string>(v);
}

int ClampInt(int64_t v)
{
    // Stored integers are 64-bit; clamping keeps an out-of-range value from wrapping, so
    // 5000000000 becomes INT_MAX instead of a negative number.
    return static_cast<int>(std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

QString Q(const std::string &s)
{
    return QString::fromStdString(s);
}
std::string S(const QString &s)
{
    return s.toStdString();
}

// --- keys bound to fields -------------------------------------------------

ConfigKey IntKey(std::string name, std::function<int64_t(const Ctx &)> get, std::function<void(Ctx &, int64_t)> set)
{
    // Wraps typed getters and setters into the variant form that the table stores; the trailing
    // empty member leaves Stored unset, so Save writes the current value.
    return {std::move(name),
            ConfigKey::Integer,
            [get](const Ctx &c) -> ConfigValue { return get(c); },
            [set](Ctx &c, const ConfigValue &v) { set(c, Int(v)); },
            {}};
}

ConfigKey BoolKey(std::string name, std::function<bool(const Ctx &)> get, std::function<void(Ctx &, bool)> set)
{
    return {std::move(name),
            ConfigKey::Boolean,
            [get](const Ctx &c) -> ConfigValue { return get(c); },
            [set](Ctx &c, const ConfigValue &v) { set(c, Bool(v)); },
            {}};
}

ConfigKey TextKey(std::string name, std::function<std::string(const Ctx &)> get,
                  std::function<void(Ctx &, const std::string &)> set)
{
    return {std::move(name),
            ConfigKey::Text,
            [get](const Ctx &c) -> ConfigValue { return get(c); },
            [set](Ctx &c, const ConfigValue &v) { set(c, Str(v)); },
            {}};
}

ConfigKey SettingBool(std::string name, bool MainSettings::*member)
{
    // The lambdas capture only the member pointer, so one key works with whatever context it is
    // handed, including the single static table.
    return BoolKey(
        std::move(name), [member](const Ctx &c) { return c.S.*member; }, [member](Ctx &c, bool v) { c.S.*member = v; });
}

ConfigKey SettingText(std::string name, std::string MainSettings::*member)
{
    return TextKey(
        std::move(name), [member](const Ctx &c) { return c.S.*member; },
        [member](Ctx &c, const std::string &v) { c.S.*member = v; });
}

// --- font ------------------------------------------------------------------

QFont FormFont(const Ctx &c)
{
    return c.W.Form->font();
}

void SetFormFont(Ctx &c, const QFont &font)
{
    c.W.Form->setFont(font);
}

// Font units of the stored height: the negative character height in pixels.
int FontHeightOf(const QFont &font)
{
    // An explicit pixel size is used as is; a point-sized font is measured with QFontInfo, so 12
    // pixels are stored as -12.
    if (font.pixelSize() > 0)
        return -font.pixelSize();
    return -static_cast<int>(std::lround(QFontInfo(font).pixelSize()));
}

void ApplyFontColor(Ctx &c)
{
    QPalette palette = QApplication::palette(c.W.Form);
    // A negative colour keeps the application palette unchanged; otherwise the low byte is red,
    // the next green and the third blue, so 0x0000FF gives pure red for window, text and button
    // text.
    if (c.S.FontColor >= 0) {
        const auto v = static_cast<uint32_t>(c.S.FontColor);
        const QColor color(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                           static_cast<int>((v >> 16) & 0xFF));
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            palette.setColor(role, color);
    }
    c.W.Form->setPalette(palette);
}

// --- view styles -------------------------------------------------------------

// The list's own menu command for the code, so that the menu follows.
ConfigKey ViewStyleKey(std::string name, TListView *MainWidgets::*list, bool viaCommand)
{
    return IntKey(
        std::move(name), [list](const Ctx &c) { return (c.W.*list)->viewStyle(); },
        [list, viaCommand](Ctx &c, int64_t v) {
            TListView *view = c.W.*list;
            // Values outside Report to List are ignored, so a damaged entry leaves the current
            // style.
            if (v < TListView::Report || v > TListView::List)
                return;
            // Going through the menu action keeps the list's own menu check marks in step with its
            // style.
            if (viaCommand)
                view->viewStyleAction(static_cast<int>(v))->trigger();
            else
                view->setViewStyle(static_cast<int>(v));
        });
}

// --- switches ----------------------------------------------------------------

ConfigKey ActionSwitchKey(std::string name, QAction *MainWidgets::*member)
{
    return BoolKey(
        std::move(name), [member](const Ctx &c) { return (c.W.*member)->isChecked(); },
        [member](Ctx &c, bool v) {
            QAction *action = c.W.*member;
            // The hint window switch is left inverted without firing its command; the window is
            // created here and the state is settled once the window is first shown.
            if (action == c.W.HintInfoWindowAction) {
                // Brought back and applied when the window is first shown.
                const QSignalBlocker quiet(action);
                action->setChecked(!v);
                if (c.CreateHintWindow)
                    c.CreateHintWindow();
                return;
            }
            // The opposite, then the switch's own command back to the stored state.
            action->setChecked(!v);
            action->trigger();
        });
}

ConfigKey LayoutSwitchKey(std::string name, QAction *MainWidgets::*member)
{
    return BoolKey(
        std::move(name), [member](const Ctx &c) { return (c.W.*member)->isChecked(); },
        [member](Ctx &c, bool v) {
            QAction *action = c.W.*member;
            // Invoking only on a difference avoids toggling a layout switch that already matches
            // the stored state.
            if (action->isChecked() != v)
                c.Switches.Invoke(action);
        });
}

ConfigKey CheckMarkKey(std::string name, QAction *MainWidgets::*member)
{
    return BoolKey(
        std::move(name), [member](const Ctx &c) { return (c.W.*member)->isChecked(); },
        [member](Ctx &c, bool v) { (c.W.*member)->setChecked(v); });
}

// --- pages ---------------------------------------------------------------------

ConfigKey ActivePageKey(std::string name, QTabWidget *MainWidgets::*member)
{
    return TextKey(
        std::move(name),
        [member](const Ctx &c) {
            const QWidget *page = (c.W.*member)->currentWidget();
            // A tab widget without pages stores an empty name.
            return page ? S(page->objectName()) : std::string();
        },
        [member](Ctx &c, const std::string &v) {
            QTabWidget *pages = c.W.*member;
            // Pages are matched by object name, so an unknown or empty name leaves the current
            // page selected.
            for (int i = 0; i < pages->count(); ++i)
                if (pages->widget(i)->objectName() == Q(v))
                    pages->setCurrentIndex(i);
        });
}

// --- input bar -------------------------------------------------------------------

ConfigKey SpinKey(std::string name, QSpinBox *MainWidgets::*member)
{
    return IntKey(
        std::move(name), [member](const Ctx &c) { return (c.W.*member)->value(); },
        [member](Ctx &c, int64_t v) { (c.W.*member)->setValue(ClampInt(v)); });
}

ConfigKey EditKey(std::string name, QLineEdit *MainWidgets::*member)
{
    return TextKey(
        std::move(name), [member](const Ctx &c) { return S((c.W.*member)->text()); },
        [member](Ctx &c, const std::string &v) { (c.W.*member)->setText(Q(v)); });
}

ConfigKey ComboTextKey(std::string name, QComboBox *MainWidgets::*member)
{
    return TextKey(
        std::move(name), [member](const Ctx &c) { return S((c.W.*member)->currentText()); },
        [member](Ctx &c, const std::string &v) { (c.W.*member)->setEditText(Q(v)); });
}

// The order here is the index order of the input widths held by PaneSizes; Load applies them all
// once the last of these keys is read.
const char *const kWidthKeys[PaneSizes::InputFieldCount] = {
    "DirectInputProxyConnectHostEdit_Width",
    "DirectInputProxyConnectPortSpinEdit_Width",
    "DirectInputConnectPortSpinEdit_Width",
    "UserEdit_Width",
    "PasswordEdit_Width",
    "DirectInputConnectHostComboBox_Width",
};

std::vector<ConfigKey> BuildKeys()
{
    using W = MainWidgets;
    std::vector<ConfigKey> keys;

    // Font; the size applied last decides the final size.
    keys.push_back(IntKey(
        "Font_CharSet", [](const Ctx &c) { return c.S.FontCharSet; },
        [](Ctx &c, int64_t v) { c.S.FontCharSet = ClampInt(v); }));
    keys.push_back(IntKey(
        "Font_Color", [](const Ctx &c) { return c.S.FontColor; },
        [](Ctx &c, int64_t v) {
            c.S.FontColor = ClampInt(v);
            ApplyFontColor(c);
        }));
    keys.push_back(IntKey(
        "Font_Height", [](const Ctx &c) { return FontHeightOf(FormFont(c)); },
        [](Ctx &c, int64_t v) {
            // Zero means no stored height; any other value is taken by its magnitude, so -12 and
            // 12 both give 12 pixels, clamped to 1..500.
            if (v == 0)
                return;
            QFont font = FormFont(c);
            font.setPixelSize(std::clamp(ClampInt(v < 0 ? -v : v), 1, 500));
            SetFormFont(c, font);
        }));
    keys.push_back(TextKey(
        "Font_Name", [](const Ctx &c) { return S(FormFont(c).family()); },
        [](Ctx &c, const std::string &v) {
            // An empty name keeps the current family.
            if (v.empty())
                return;
            QFont font = FormFont(c);
            font.setFamily(Q(v));
            SetFormFont(c, font);
        }));
    keys.push_back(IntKey(
        "Font_Size",
        [](const Ctx &c) {
            const QFont font = FormFont(c);
            // A pixel-sized font has no point size, so the size is measured and rounded instead.
            return font.pointSize() > 0 ? font.pointSize()
                                        : static_cast<int>(std::lround(QFontInfo(font).pointSizeF()));
        },
        [](Ctx &c, int64_t v) {
            // Because Font_Size is applied after Font_Height, a positive point size replaces the
            // pixel size just set, capped at 500.
            if (v <= 0)
                return;
            QFont font = FormFont(c);
            font.setPointSize(std::min(ClampInt(v), 500));
            SetFormFont(c, font);
        }));

    // View styles.
    keys.push_back(ViewStyleKey("FileListView", &W::FileListView, true));
    keys.push_back(ViewStyleKey("FTPListView", &W::FTPListView, true));
    keys.push_back(ViewStyleKey("LayoutUploadListView", &W::LayoutUploadListView, true));
    keys.push_back(ViewStyleKey("LayoutDownloadListView", &W::LayoutDownloadListView, true));
    // The status list changes its style directly instead of through a menu command.
    keys.push_back(ViewStyleKey("ProcessStatusListView", &W::ProcessStatusListView, false));

    // Firewall, gateway and thread defaults.
    keys.push_back(IntKey(
        "FirewallType", [](const Ctx &c) { return FirewallIndexOf(c.S.FirewallType); },
        [](Ctx &c, int64_t v) { c.S.FirewallType = FirewallTypeFromIndex(v); }));
    keys.push_back(SettingText("FirewallUser", &MainSettings::FirewallUser));
    keys.push_back(SettingText("FirewallPassword", &MainSettings::FirewallPassword));
    keys.push_back(SettingBool("UseFirewall", &MainSettings::UseFirewall));
    keys.push_back(SettingBool("AllowProxy", &MainSettings::AllowProxy));
    keys.push_back(SettingText("ProxyHost", &MainSettings::ProxyHost));
    keys.push_back(SettingText("ProxyPort", &MainSettings::ProxyPort));
    keys.push_back(IntKey(
        "MaxActiveAsyncThread", [](const Ctx &c) { return c.S.MaxActiveAsyncThread; },
        [](Ctx &c, int64_t v) { c.S.MaxActiveAsyncThread = ClampInt(v); }));
    keys.push_back(SettingBool("AllowDisplayAnimate", &MainSettings::AllowDisplayAnimate));
    keys.push_back(SettingBool("AllowDisplayFTPStatus", &MainSettings::AllowDisplayFTPStatus));

    // Raw command box and list masks.
    keys.push_back(ComboTextKey("CommandComboBox98", &W::CommandComboBox98));
    keys.push_back(SettingText("MyComputerListFileMask", &MainSettings::LocalListMask));
    keys.push_back(SettingText("FTPListFileMask", &MainSettings::RemoteListMask));

    // Client switches restored by their own command.
    for (const SwitchRow &row : SwitchTable())
        if (row.RestoreByCommand)
            keys.push_back(ActionSwitchKey(row.ObjectName, row.Action));

    // Toolbar and panel switches.
    keys.push_back(LayoutSwitchKey("MasterToolBarTextView_ToolBarMenuItem", &W::MasterToolBarTextView_ToolBarMenuItem));
    keys.push_back(LayoutSwitchKey("FTPToolBarTextView_ToolBarMenuItem", &W::FTPToolBarTextView_ToolBarMenuItem));
    keys.push_back(
        LayoutSwitchKey("FileListToolBarTextView_ToolBarMenuItem", &W::FileListToolBarTextView_ToolBarMenuItem));
    keys.push_back(LayoutSwitchKey("DirectoryTreeToolBarTextView_ToolBarMenuItem",
                                   &W::DirectoryTreeToolBarTextView_ToolBarMenuItem));
    keys.push_back(LayoutSwitchKey("ShortCut_ToolBarMenuItem", &W::ShortCut_ToolBarMenuItem));
    keys.push_back(LayoutSwitchKey("ShortCutSwitch_ToolBarMenuItem", &W::ShortCutSwitch_ToolBarMenuItem));
    keys.push_back(LayoutSwitchKey("ShortCutFace_ToolBarMenuItem", &W::ShortCutFace_ToolBarMenuItem));
    keys.push_back(LayoutSwitchKey("ShortCutInputBox_ToolBarMenuItem", &W::ShortCutInputBox_ToolBarMenuItem));
    keys.push_back(LayoutSwitchKey("LocalMyComputer_PanelMenuItem", &W::LocalMyComputer_PanelMenuItem));
    keys.push_back(LayoutSwitchKey("QuickViewTools_PanelMenuItem", &W::QuickViewTools_PanelMenuItem));
    keys.push_back(LayoutSwitchKey("FTPNavigator_ToolBarMenuItem", &W::FTPNavigator_ToolBarMenuItem));
    keys.push_back(LayoutSwitchKey("LocalFileControl_ToolBarMenuItem", &W::LocalFileControl_ToolBarMenuItem));
    keys.push_back(LayoutSwitchKey("LocalDirectoryNavigator_PanelMenuItem", &W::LocalDirectoryNavigator_PanelMenuItem));
    keys.push_back(LayoutSwitchKey("LocalDirTreeToolBar_ToolBarMenuItem", &W::LocalDirTreeToolBar_ToolBarMenuItem));

    // Panel sizes.
    keys.push_back(IntKey(
        "LocalMyComputerPanel", [](const Ctx &c) { return c.Sizes.LocalPanelWidth(); },
        [](Ctx &c, int64_t v) { c.Sizes.SetLocalPanelWidth(ClampInt(v)); }));
    keys.push_back(IntKey(
        "LocalDirTreePanel", [](const Ctx &c) { return c.Sizes.LocalTreeHeight(); },
        [](Ctx &c, int64_t v) { c.Sizes.SetLocalTreeHeight(ClampInt(v)); }));
    keys.push_back(IntKey(
        "LocalWizardPanel", [](const Ctx &c) { return c.Sizes.WizardHeight(); },
        [](Ctx &c, int64_t v) { c.Sizes.SetWizardHeight(ClampInt(v)); }));
    keys.push_back(IntKey(
        "ProgressBar", [](const Ctx &c) { return c.Sizes.ProgressBarWidth(); },
        [](Ctx &c, int64_t v) { c.Sizes.SetProgressBarWidth(ClampInt(v)); }));

    // Input bar.
    keys.push_back(EditKey("DirectInputProxyConnectHostEdit", &W::DirectInputProxyConnectHostEdit));
    keys.push_back(SpinKey("DirectInputProxyConnectPortSpinEdit", &W::DirectInputProxyConnectPortSpinEdit));
    keys.push_back(SpinKey("DirectInputConnectPortSpinEdit", &W::DirectInputConnectPortSpinEdit));
    keys.push_back(EditKey("UserEdit", &W::UserEdit));
    keys.push_back(EditKey("PasswordEdit", &W::PasswordEdit));
    keys.push_back(ComboTextKey("DirectInputConnectHostComboBox", &W::DirectInputConnectHostComboBox));

    keys.push_back(SettingBool("AllowInternalView", &MainSettings::AllowInternalView));
    keys.push_back(SettingBool("AutoRunBrowseConnect", &MainSettings::AutoRunBrowseConnect));
    keys.push_back(SettingBool("AllowCase", &MainSettings::RemoteIgnoreCase));
    keys.push_back(SettingBool("AllowDefaultBootDirectory", &MainSettings::AllowDefaultBootDirectory));

    // The start folder: the fixed one, or the folder open at exit.
    ConfigKey dirTree = SettingText("DirTree", &MainSettings::StartFolder);
    // Save uses this instead of the current value: with AllowDefaultBootDirectory set, or when no
    // local folder is open, the fixed StartFolder is kept, otherwise the folder open at exit is
    // saved.
    dirTree.Stored = [](const Ctx &c) -> ConfigValue {
        if (c.S.AllowDefaultBootDirectory || c.Local.Directory().empty())
            return c.S.StartFolder;
        return c.Local.Directory();
    };
    keys.push_back(dirTree);

    keys.push_back(IntKey(
        "FTPEngine", [](const Ctx &c) { return c.Connection.ReportLevel; },
        [](Ctx &c, int64_t v) {
            c.Connection.ReportLevel = ClampInt(v);
            // Each engine setting notifies the connection so the change takes effect.
            ConnectionChanged(c);
        }));
    // Client switches whose check mark alone is restored.
    for (const SwitchRow &row : SwitchTable())
        if (!row.RestoreByCommand)
            keys.push_back(CheckMarkKey(row.ObjectName, row.Action));

    // How the engine connects.
    keys.push_back(BoolKey(
        "Passive", [](const Ctx &c) { return c.Connection.Passive; },
        [](Ctx &c, bool v) {
            c.Connection.Passive = v;
            ConnectionChanged(c);
        }));
    keys.push_back(IntKey(
        "RemoteCharset", [](const Ctx &c) { return RemoteCharsetIndexOf(c.Connection.RemoteCharset); },
        [](Ctx &c, int64_t v) {
            c.Connection.RemoteCharset = RemoteCharsetFromIndex(v);
            ConnectionChanged(c);
        }));
    keys.push_back(IntKey(
        "Security", [](const Ctx &c) { return SecurityIndexOf(c.Connection.Security); },
        [](Ctx &c, int64_t v) {
            c.Connection.Security = SecurityFromIndex(v);
            ConnectionChanged(c);
        }));

    // Input bar widths, applied together once all are read.
    for (int i = 0; i < PaneSizes::InputFieldCount; ++i)
        keys.push_back(IntKey(
            kWidthKeys[i], [i](const Ctx &c) { return c.Sizes.InputWidth(i); },
            [i](Ctx &c, int64_t v) { c.PendingWidths[static_cast<size_t>(i)] = ClampInt(v); }));

    keys.push_back(ActivePageKey("LocalDirectoryPageControl", &W::LocalDirectoryPageControl));
    keys.push_back(ActivePageKey("PageControl", &W::PageControl));
    return keys;
}

ConfigValue Read(const IniFile &ini, const ConfigKey &key, const ConfigValue &def)
{
    // Every key lives in the single MainConfiguration section.
    const std::string section = MainConfiguration::Section;
    switch (key.Kind) {
    // The caller passes the current value as the default, so a missing entry applies the current
    // state again.
    case ConfigKey::Integer: return ini.ReadInteger(section, key.Name, Int(def));
    case ConfigKey::Boolean: return ini.ReadBool(section, key.Name, Bool(def));
    case ConfigKey::Text: return ini.ReadString(section, key.Name, Str(def));
    }
    return def;
}

void Write(IniFile &ini, const ConfigKey &key, const ConfigValue &value)
{
    const std::string section = MainConfiguration::Section;
    switch (key.Kind) {
    case ConfigKey::Integer: ini.WriteInteger(section, key.Name, Int(value)); break;
    case ConfigKey::Boolean: ini.WriteBool(section, key.Name, Bool(value)); break;
    case ConfigKey::Text: ini.WriteString(section, key.Name, Str(value)); break;
    }
}

// Replaces a combo box's items, keeping its text.
void SetItems(QComboBox *box, const std::vector<std::string> &lines)
{
    const QString text = box->currentText();
    QStringList items;
    items.reserve(static_cast<qsizetype>(lines.size()));
    for (const std::string &line : lines)
        items.append(Q(line));
    // Signals are blocked so refilling the list fires no change notifications, and the typed text
    // is put back afterwards.
    const QSignalBlocker quiet(box);
    box->clear();
    box->addItems(items);
    box->setEditText(text);
}

std::vector<std::string> ItemsOf(const QComboBox *box)
{
    std::vector<std::string> lines;
    lines.reserve(static_cast<size_t>(box->count()));
    for (int i = 0; i < box->count(); ++i)
        lines.push_back(S(box->itemText(i)));
    return lines;
}

void LoadItems(const std::string &file, QComboBox *box)
{
    std::vector<std::string> lines;
    // A missing or unreadable history file leaves the box as it was.
    if (ReadTextLines(file, lines))
        SetItems(box, lines);
}

}  // namespace

const std::vector<ConfigKey> &MainConfiguration::Keys()
{
    // Built once on first use and shared by Load and Save, so both walk the same keys in the same
    // order.
    static const std::vector<ConfigKey> keys = BuildKeys();
    return keys;
}

void MainConfiguration::Load(ConfigContext &ctx)
{
    // The geometry is restored before any key, so widths and sizes apply to the restored window.
    LoadWindowGeometry(ctx.Ini, Section, *ctx.W.Form);
    for (const ConfigKey &key : Keys()) {
        // The companion files take their turns between the keys.
        if (key.Name == "CommandComboBox98")
            LoadItems(ctx.Folder + HostHistoryFile, ctx.W.DirectInputConnectHostComboBox);
        // Just before the first input width, the local pane opens the start folder that the
        // earlier keys have set.
        if (key.Name == kWidthKeys[0]) {
            // The start folder, or the program folder when it cannot be shown.
            try {
                ctx.Local.SetDirectory(ctx.S.StartFolder);
            } catch (const std::runtime_error &) {
                // When the start folder cannot be opened, the program folder is shown and becomes
                // the start folder.
                ctx.Local.SetDirectory(ctx.Folder);
                ctx.S.StartFolder = ctx.Folder;
            }
        }
        key.Apply(ctx, Read(ctx.Ini, key, key.Current(ctx)));
        if (key.Name == "CommandComboBox98")
            LoadItems(ctx.Folder + CommandHistoryFile, ctx.W.CommandComboBox98);
        if (key.Name == kWidthKeys[PaneSizes::InputFieldCount - 1])
            ctx.Sizes.SetInputWidths(ctx.PendingWidths);
    }
    // The plan comes last, so its items reach the intake after every switch and size is in place.
    LoadUploadPlan(ctx.Folder + UploadPlanFile, ctx.Intake);
}

void MainConfiguration::Save(ConfigContext &ctx)
{
    SaveWindowGeometry(ctx.Ini, Section, *ctx.W.Form);
    for (const ConfigKey &key : Keys())
        Write(ctx.Ini, key, key.Stored ? key.Stored(ctx) : key.Current(ctx));

    // Every file is tried even after a failure, so one unwritable file does not block the others.
    std::vector<std::string> failed;
    const std::string hosts = ctx.Folder + HostHistoryFile;
    if (!WriteTextLines(hosts, ItemsOf(ctx.W.DirectInputConnectHostComboBox)))
        failed.push_back(hosts);
    const std::string commands = ctx.Folder + CommandHistoryFile;
    if (!WriteTextLines(commands, ItemsOf(ctx.W.CommandComboBox98)))
        failed.push_back(commands);
    const std::string plan = ctx.Folder + UploadPlanFile;
    if (!SaveUploadPlan(plan, ctx.UploadPlan))
        failed.push_back(plan);
    if (!failed.empty()) {
        std::string names;
        for (const std::string &f : failed)
            names += (names.empty() ? "" : ", ") + f;
        // The message lists every failed path separated by commas; the key values above have
        // already been written to the ini object by then.
        throw std::runtime_error("Unable to write to " + names);
    }
}

WindowConfiguration::WindowConfiguration(const ConfigContext &context, QObject *parent) : QObject(parent), ctx_(context)
{
    // A fixed object name lets the window find this child by name.
    setObjectName(QStringLiteral("WindowConfiguration"));
}
