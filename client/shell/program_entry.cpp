/*
 * Holds the process start-up helpers and dispatches a start mode to its window. The helpers open
 * the settings file, check for a display, ignore the file-size signal and print help. RunStartMode
 * first sets the application title from the mode. The about box, the editor and the web browser
 * each run as a modal dialog and return 0; a help request prints the usage and shows the usage
 * box. Client mode builds the data module and the main form, feeds them the arguments, loads the
 * configuration, shows the form and stays in the Qt event loop until it ends. A QApplication must
 * already exist.
 */
#include "client/shell/program_entry.h"

#include <QApplication>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

#include "client/shell/amb_form.h"
#include "client/widgets/data_module.h"
#include "client/windows/about_box.h"
#include "client/windows/text_browse_form.h"
#include "client/windows/web_browse_form.h"
#include "common/platform/dialogs.h"
#include "common/program.h"

IniFile OpenSettingsFile()
{
    return IniFile(ProgramPath() + "AMBL2000.INI", 0600);
}

void ShowUsageBox()
{
    AppDialogs().Ask(MessageKind::Error, QStringLiteral("AMBL2000"), QString::fromStdString(UsageText(CommandLine())),
                     DialogButton::Yes);
}

bool DisplayAvailable()
{
    // Any one of the three variables is enough; a variable that is set but empty counts as absent.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char *value = std::getenv(name);
        if (value && *value)
            return true;
    }
    return false;
}

void IgnoreFileSizeSignal()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

bool PrintToTerminal(const std::string &text)
{
    // Both steps must succeed. If fputs fails, fflush is not called, and perror reports the errno
    // left by the failing call.
    const bool written = std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0;
    if (!written)
        std::perror("AMBL2000");
    return written;
}

bool PrintHelp()
{
    return PrintToTerminal(HelpText());
}

void ShowHelp()
{
    PrintHelp();
    ShowUsageBox();
}

namespace {

int RunClient(const std::vector<std::string> &args, IniFile &ini)
{
    // The data module is declared before the form, so the form is destroyed first; the form holds
    // a reference to *images.
    std::unique_ptr<TAMBLDataModule> images;
    std::unique_ptr<TAMBLForm> form;
    try {
        images = std::make_unique<TAMBLDataModule>();
        form = std::make_unique<TAMBLForm>(*images, ini);
    } catch (const std::exception &e) {
        // The process ends without a window or a message box.
        std::fprintf(stderr, "AMBL2000: %s\n", e.what());
        return 1;
    }
    // Only exactly two arguments starting with "--connect" request a connection. Any other list,
    // including "--connect" with one or three arguments, goes item by item to AddCommandLineItem,
    // and each rejected item shows the usage box again.
    if (args.size() == 2 && args[0] == "--connect") {
        form->ConnectAfterFirstShow(args[1]);
    } else {
        for (const std::string &arg : args)
            if (!form->AddCommandLineItem(arg))
                ShowUsageBox();
    }
    // The configuration is loaded after the command-line items are added and before the window
    // first shows.
    form->LoadConfiguration();
    form->show();
    return QApplication::exec();
}

}  // namespace

int RunStartMode(StartMode mode, const std::vector<std::string> &args, IniFile &ini)
{
    TAMBLForm::SetApplicationTitle(QString::fromStdString(StartModeTitle(mode)));
    switch (mode) {
    case StartMode::About: {
        TAboutBox about;
        about.exec();
        return 0;
    }
    case StartMode::Edit: {
        TTextBrowseForm editor(ini, EditorMode::Standalone);
        editor.exec();
        return 0;
    }
    case StartMode::WebBrowse: {
        // The data module lives for the whole of the browser's exec and is destroyed after the
        // browser.
        TAMBLDataModule images;
        TWebBrowseForm browser(ini, ProgramPath() + "URL.txt");
        browser.exec();
        return 0;
    }
    case StartMode::Help: ShowHelp(); return 0;
    // Only the client mode leaves the switch; it continues to RunClient.
    case StartMode::Client: break;
    }
    return RunClient(args, ini);
}
