#include <QApplication>
#include <cstdio>
#include <exception>

#include "client/shell/program_entry.h"
#include "common/ini_file.h"
#include "common/platform/chinese_ui.h"
#include "common/program.h"

int main(int argc, char **argv)
{
    IgnoreFileSizeSignal();
    if (argc == 2 && IsVersionSwitch(argv[1]))
        return PrintToTerminal(VersionText(AMB_VERSION)) ? 0 : 1;
    // "--help" is for the terminal alone; "/Help" also shows the usage box,
    // except from a terminal without a display, where QApplication could not start.
    if (argc == 2 && (IsTerminalHelpSwitch(argv[1]) || (IsHelpSwitch(argv[1]) && !DisplayAvailable())))
        return PrintHelp() ? 0 : 1;
    // Qt takes its own options off the command line first.
    QApplication app(argc, argv);
    QApplication::setApplicationVersion(QStringLiteral(AMB_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.ambl2000.AMBL2000"));
    InitProgram("AMBL2000", argc, argv);
    SetUpChineseInterface(app);

    std::vector<std::string> args;
    for (int i = 1; i <= ParamCount(); ++i)
        args.push_back(ParamText(i));
    const StartMode mode = ParseStartMode(args);
    if (mode == StartMode::Help) {
        ShowHelp();
        return 0;
    }

    IniFile ini = OpenSettingsFile();
    const int code = RunStartMode(mode, args, ini);
    try {
        ini.UpdateFile();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "AMBL2000: %s\n", e.what());
        return code == 0 ? 1 : code;
    }
    return code;
}
