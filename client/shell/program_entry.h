#pragma once
#include <string>
#include <vector>

#include "client/shell/command_line.h"

#include "common/ini_file.h"

// The configuration file "AMBL2000.INI" in the program folder, the one
// settings object of the process. It holds passwords: created with mode 0600.
IniFile OpenSettingsFile();

// Shows the usage box for the process's command line.
void ShowUsageBox();

// Whether a window can be shown at all: an X or Wayland display, or a Qt
// platform chosen by hand. Without one QApplication cannot start.
bool DisplayAvailable();
// A file-size limit (ulimit -f) makes a write past it fail with its error
// instead of ending the process, so the write's caller reports it and the
// user's files stay as they were. Called first thing at start.
void IgnoreFileSizeSignal();

// Text on standard output, for a request from a terminal; false (and the
// error on standard error) when it could not be written.
bool PrintToTerminal(const std::string &text);
// The usage on standard output.
bool PrintHelp();
// A help request: the usage on standard output and in the usage box.
void ShowHelp();

// Runs the process in its mode on the application that exists: the usage
// box, the about box, the text editor or the web browser as the one window,
// or the FTP client, whose arguments each go to AddCommandLineItem (a
// rejected one shows the usage box). Returns the exit code when the mode's
// window has closed.
int RunStartMode(StartMode mode, const std::vector<std::string> &args, IniFile &ini);
