#pragma once

// dockhand without a window, for scripts and for machines without a
// desktop:
//   dockhand --headless --port N --root DIR [--addr A]
//            [--user NAME --password PW] [--write] [--max-clients N]
// serves one folder; without --root it serves the accounts of the settings
// file "FTPServer.INI" in the program folder with its port and client limit
// (--port, --addr and --max-clients override them) and logs as the window
// does, to standard output and to "FTPServer.log".
// It needs no display: only a QCoreApplication is created.

// Whether the command line asks for the headless mode (checked before any
// application object exists).
bool IsHeadlessCommandLine(int argc, char **argv);

// Runs the headless server until SIGINT or SIGTERM; the process's exit status.
int RunHeadless(int argc, char **argv);
