#pragma once

// dockhand without a window, for scripts and for machines without a
// desktop:
//   dockhand --headless --port N --root DIR [--addr A]
//            [--user NAME --password PW] [--write] [--max-clients N]
// It needs no display: only a QCoreApplication is created.

// Whether the command line asks for the headless mode (checked before any
// application object exists).
bool IsHeadlessCommandLine(int argc, char **argv);

// Runs the headless server until SIGINT or SIGTERM; the process's exit status.
int RunHeadless(int argc, char **argv);
