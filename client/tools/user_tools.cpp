/*
 * Lists the programs behind the Tools menu and finds the one to run. Each entry names candidate
 * programs in order of preference. LocateUserTool first checks the entry's required companion
 * program on PATH, then returns the first candidate found, either on PATH through QStandardPaths
 * or in the client's own folder.
 */
#include "client/tools/user_tools.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

const std::vector<UserTool> &UserTools()
{
    // The fields are the menu item, the candidates, the arguments, the required program and
    // whether the program lies beside the client. The telnet entry starts a terminal with "-e
    // telnet" and needs telnet on PATH. Only the last two entries are looked for beside the
    // client.
    static const std::vector<UserTool> tools = {
        {"WindowsFileManager_UserToolMenuItem",
         {"nautilus", "dolphin", "thunar", "nemo", "caja", "pcmanfm-qt", "pcmanfm"},
         {},
         {},
         false},
        {"Pbrush_UserToolMenuItem", {"kolourpaint", "pinta", "drawing", "mtpaint", "gimp"}, {}, {}, false},
        {"RegisterEditor_UserToolMenuItem", {"dconf-editor"}, {}, {}, false},
        {"Calc_UserToolMenuItem",
         {"gnome-calculator", "kcalc", "galculator", "mate-calc", "qalculate-gtk", "xcalc"},
         {},
         {},
         false},
        {"MediaPlayer_UserToolMenuItem", {"vlc", "mpv", "totem", "celluloid", "smplayer", "mplayer"}, {}, {}, false},
        {"Telnet_UserToolMenuItem",
         {"x-terminal-emulator", "gnome-terminal", "konsole", "xfce4-terminal", "xterm"},
         {QStringLiteral("-e"), QStringLiteral("telnet")},
         "telnet",
         false},
        {"TaskManager_UserToolMenuItem",
         {"gnome-system-monitor", "plasma-systemmonitor", "ksysguard", "xfce4-taskmanager", "mate-system-monitor",
          "lxtask"},
         {},
         {},
         false},
        {"Control_UserToolMenuItem",
         {"gnome-control-center", "systemsettings", "xfce4-settings-manager", "mate-control-center", "lxqt-config"},
         {},
         {},
         false},
        {"WindowsIPConfigView_UserToolMenuItem", {"nm-connection-editor"}, {}, {}, false},
        {"HostResolved_UserToolMenuItem", {"TcpIPDebug", "TcpIPDebug.EXE"}, {}, {}, true},
        {"AmbrelServer_UserToolMenuItem", {"dockhand"}, {}, {}, true},
    };
    return tools;
}

std::string FindOnPath(const std::string &name)
{
    return QStandardPaths::findExecutable(QString::fromStdString(name)).toStdString();
}

namespace {

// A program beside the client, its name matched without regard to case.
std::string FindBeside(const std::string &folder, const std::string &name)
{
    const QDir dir(QString::fromStdString(folder));
    // Only executable regular files are considered, and the first listed one whose name matches
    // ignoring case is returned.
    for (const QFileInfo &entry : dir.entryInfoList(QDir::Files | QDir::Executable)) {
        if (entry.fileName().compare(QString::fromStdString(name), Qt::CaseInsensitive) == 0)
            return entry.absoluteFilePath().toStdString();
    }
    return {};
}

}  // namespace

std::string LocateUserTool(const UserTool &tool, const std::string &clientFolder)
{
    // A missing required program hides the tool even when a candidate exists; for telnet, a
    // terminal without telnet counts as nothing found.
    if (!tool.Requires.empty() && FindOnPath(tool.Requires).empty())
        return {};
    for (const std::string &program : tool.Programs) {
        // On a system without gnome-calculator but with kcalc, the calculator entry resolves to
        // kcalc's path.
        const std::string found = tool.BesideClient ? FindBeside(clientFolder, program) : FindOnPath(program);
        if (!found.empty())
            return found;
    }
    return {};
}
