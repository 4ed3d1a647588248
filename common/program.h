#pragma once
#include <string>

// Where the running program lives, and its command line.
//
// The program folder is the folder of the executable with a trailing "/".
// When that folder is not writable, or the program is an installed copy
// (its read-only data folder "../share/AMBL2000/" lies beside its bin
// folder), it is $XDG_DATA_HOME/<program>/ (default ~/.local/share/<program>/),
// created when needed. The environment variable <PROGRAM>_HOME (AMBL2000_HOME,
// DOCKHAND_HOME) overrides all of these.
//
// Read-only files that ship with the programs (help page, tips, documents)
// lie in the data folder: "../share/AMBL2000/" beside the bin folder of an
// installed copy, the executable's folder in a build tree.

// Called once at start by each program's main(): the program's name
// ("AMBL2000" or "dockhand") and its arguments. Until then the name is the
// executable's file name and there are no arguments.
void InitProgram(const std::string &programName, int argc, char **argv);

std::string ProgramFileName();  // full path of the running executable
std::string ProgramPath();  // program folder, with a trailing "/"
std::string ProgramDir();  // RemoveBackslash(ProgramPath())
std::string ParamText(int index);  // argument at index; 0 is the program file; "" when out of range
int ParamCount();  // number of arguments after the program
// The whole command line, arguments separated by blanks; an argument that
// holds a blank, or is empty, is shown in double quotes.
std::string CommandLine();
std::string TempPath();  // $TMPDIR or /tmp, with a trailing "/"

// The program folder that ProgramPath() chooses for a program whose
// executable lies in executableFolder.
std::string ProgramPathFor(const std::string &programName, const std::string &executableFolder);

std::string ProgramDataPath();  // the data folder, with a trailing "/"
// The data folder of a program whose executable lies in executableFolder.
std::string ProgramDataPathFor(const std::string &executableFolder);
// A shipped file by its name: the program folder's copy when there is one
// (the user's own), else the data folder's.
std::string ProgramDataFile(const std::string &name);
