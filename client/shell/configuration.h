#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include <QObject>

#include "client/shell/options_form.h"
#include "client/widgets/main_widgets.h"

class CommandLineIntake;
class IniFile;
class InterfaceSwitches;
class LocalFolder;
class PaneSizes;
class TransferPlanModel;
struct ConnectionParameters;
struct MainSettings;

// What the configuration moves into and out of the file: the main window's
// controls, switches and settings, and the companion files.
struct ConfigContext {
    IniFile &Ini;
    MainWidgets &W;
    MainSettings &S;
    InterfaceSwitches &Switches;
    PaneSizes &Sizes;
    LocalFolder &Local;
    TransferPlanModel &UploadPlan;
    CommandLineIntake &Intake;
    ConnectionParameters &Connection;
    // The connection record changed: the remote session follows it.
    std::function<void()> ConnectionChanged;
    std::string Folder;  // where the companion files live, with "/"
    // Creates the floating hint window, hidden.
    std::function<void()> CreateHintWindow;
    // Input bar widths read but not yet applied (they are applied together).
    std::array<int, 6> PendingWidths{};
};

using ConfigValue = std::variant<int64_t, bool, std::string>;

// One key of the main window's section: how its value is read from the
// window and put back into it.
struct ConfigKey {
    enum Type { Integer, Boolean, Text };
    std::string Name;
    Type Kind;
    std::function<ConfigValue(const ConfigContext &)> Current;
    std::function<void(ConfigContext &, const ConfigValue &)> Apply;
    // The value to store when it differs from Current (the start folder).
    std::function<ConfigValue(const ConfigContext &)> Stored;
};

class MainConfiguration {
public:
    static constexpr const char *Section = "AMBLForm";
    static constexpr const char *HostHistoryFile = "host.txt";
    static constexpr const char *CommandHistoryFile = "command.IDX";
    static constexpr const char *UploadPlanFile = "Layout upload list.cfg";

    // Every key of the section besides the window placement, in the order
    // in which LoadConfiguration reads them.
    static const std::vector<ConfigKey> &Keys();

    // LoadConfiguration: the window placement, then every key (a missing or
    // unusable value keeps what the window has), the companion files, the
    // start folder and the upload plan.
    static void Load(ConfigContext &ctx);
    // SaveConfiguration: every key into the settings object and the
    // companion files to disk. Throws std::runtime_error "Unable to write to
    // <file>" when a companion file cannot be written (the others are still
    // written); the settings object itself reaches the disk when flushed.
    static void Save(ConfigContext &ctx);
};

// The configuration of one main window: the context it moves into and out
// of the file, kept from the window's creation on.
class WindowConfiguration : public QObject {
    Q_OBJECT
public:
    WindowConfiguration(const ConfigContext &context, QObject *parent = nullptr);

    void Load() { MainConfiguration::Load(ctx_); }
    void Save() { MainConfiguration::Save(ctx_); }
    ConfigContext &Context() { return ctx_; }
    // What the options dialog edits.
    OptionsTarget Target()
    {
        return {ctx_.S, ctx_.W, ctx_.Switches, ctx_.Local, ctx_.Connection, ctx_.ConnectionChanged};
    }

private:
    ConfigContext ctx_;
};
