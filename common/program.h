#pragma once
#include <string>

// Where the running program lives, and its command line.
//
// The program folder is the folder of the executable with a trailing "/".
// When that folder is not writable it is $XDG_DATA_HOME/<program>/
// (default ~/.local/share/<program>/). The environment variable
// <PROGRAM>_HOME (AMBL2000_HOME, DOCKHAND_HOME) overrides both.

// Called once at start by each program's main(): the program's name
// ("AMBL2000" or "dockhand") and its arguments.
void InitProgram(const std::string &programName, int argc, char **argv);

std::string ProgramFileName();  // full path of the running executable
std::string ProgramPath();      // program folder, with a trailing "/"
std::string ProgramDir();       // RemoveBackslash(ProgramPath())
std::string ParamText(int index);  // argument at index; 0 is the program; "" when out of range
int ParamCount();                  // number of arguments after the program
std::string CommandLine();         // the whole command line, arguments separated by blanks
std::string TempPath();            // the temporary folder, with a trailing "/"
