/*
 * Keeps the name and arguments that InitProgram sets in file-level globals, and works out the
 * folders the program uses. ProgramFileName reads /proc/self/exe. ProgramPath chooses the writable
 * folder: the <NAME>_HOME override first, then the executable's folder when that is no installed
 * copy and is writable, then the XDG data folder. ProgramDataPath chooses the folder of shipped
 * files, and ProgramDataFile prefers the user's copy of a file over the shipped one. Everything is
 * recomputed from the environment and the file system on each call.
 */
#include "common/program.h"

#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>
#include <vector>

#include "common/paths.h"
#include "common/texts.h"

namespace {

// Empty until InitProgram runs; until then ProgramName falls back to the executable's file name.
std::string g_programName;
std::vector<std::string> g_arguments;  // without the program itself

// An unset variable and an empty one both give "".
std::string Environment(const char *name)
{
    const char *value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

std::string ProgramName()
{
    return g_programName.empty() ? ExtractFileName(ProgramFileName()) : g_programName;
}

bool IsWritableFolder(const std::string &folder)
{
    // Needs write and search permission, checked with the effective ids (AT_EACCESS), as creating
    // a file there would be.
    return DirectoryExistsAt(folder) && ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

std::string HomeFolder()
{
    // HOME wins over the password entry. "/" is used only when neither gives a folder.
    std::string home = Environment("HOME");
    if (!home.empty())
        return home;
    if (const passwd *entry = ::getpwuid(::getuid()))
        return entry->pw_dir;
    return "/";
}

std::string DataHomeFolder()
{
    const std::string configured = Environment("XDG_DATA_HOME");
    // Relative values are invalid for XDG variables and are ignored.
    if (!configured.empty() && configured[0] == '/')
        return AddBackslash(configured);
    // Example: HOME=/home/u with no usable XDG_DATA_HOME gives /home/u/.local/share/.
    return AddBackslash(HomeFolder()) + ".local/share/";
}

// Where `cmake --install` puts the shipped files, relative to the bin folder.
const char *const kInstalledDataFolder = "../share/AMBL2000/";

std::string InstalledDataFolder(const std::string &executableFolder)
{
    // An empty result means the folder is missing, which is how a build tree is told from an
    // installed copy.
    const std::string folder = AddBackslash(executableFolder) + kInstalledDataFolder;
    return DirectoryExistsAt(folder) ? folder : std::string();
}

std::string QuoteArgument(const std::string &argument)
{
    // Only blanks cause quoting, and quotes inside an argument are not escaped. Example: a b
    // becomes "a b", and an empty argument becomes "".
    if (!argument.empty() && argument.find(' ') == std::string::npos)
        return argument;
    return "\"" + argument + "\"";
}

}  // namespace

void InitProgram(const std::string &programName, int argc, char **argv)
{
    g_programName = programName;
    // Cleared first, so a second call replaces the arguments instead of appending; argv[0] is
    // skipped.
    g_arguments.clear();
    for (int index = 1; index < argc; ++index)
        g_arguments.emplace_back(argv[index]);
}

std::string ProgramFileName()
{
    std::vector<char> buffer(256);
    for (;;) {
        // readlink neither terminates its result nor reports truncation. A length equal to the
        // buffer size may therefore be cut, so the buffer doubles (256, 512, …) until the length
        // fits with room to spare. Any error gives "".
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            return {};
        if (static_cast<size_t>(length) < buffer.size())
            return std::string(buffer.data(), static_cast<size_t>(length));
        buffer.resize(buffer.size() * 2);
    }
}

// A folder that cannot be created is still answered: the first file written
// there fails and is reported by its writer.
std::string ProgramPathFor(const std::string &programName, const std::string &executableFolder)
{
    // Example: programName dockhand reads DOCKHAND_HOME. A non-empty value wins even when it is
    // relative.
    const std::string override = Environment((UpperAscii(programName) + "_HOME").c_str());
    if (!override.empty()) {
        const std::string folder = AddBackslash(override);
        EnsureDirectory(folder);
        return folder;
    }
    // An installed copy never writes beside itself, also when run as root.
    if (InstalledDataFolder(executableFolder).empty() && IsWritableFolder(executableFolder))
        return AddBackslash(executableFolder);
    // Example: dockhand with HOME=/home/u gives /home/u/.local/share/dockhand/.
    const std::string folder = DataHomeFolder() + programName + "/";
    EnsureDirectory(folder);
    return folder;
}

std::string ProgramPath()
{
    return ProgramPathFor(ProgramName(), ExtractFilePath(ProgramFileName()));
}

std::string ProgramDataPathFor(const std::string &executableFolder)
{
    const std::string installed = InstalledDataFolder(executableFolder);
    return installed.empty() ? AddBackslash(executableFolder) : installed;
}

std::string ProgramDataPath()
{
    return ProgramDataPathFor(ExtractFilePath(ProgramFileName()));
}

std::string ProgramDataFile(const std::string &name)
{
    const std::string own = ProgramPath() + name;
    // access checks with the real ids. When the user's copy is unreadable, the data folder's path
    // is returned even if no file exists there.
    return ::access(own.c_str(), R_OK) == 0 ? own : ProgramDataPath() + name;
}

std::string ProgramDir()
{
    return RemoveBackslash(ProgramPath());
}

std::string ParamText(int index)
{
    if (index == 0)
        return ProgramFileName();
    // Valid indexes are 0..ParamCount(), and index 1 maps to g_arguments[0].
    if (index < 0 || index > ParamCount())
        return {};
    return g_arguments[static_cast<size_t>(index - 1)];
}

int ParamCount()
{
    return static_cast<int>(g_arguments.size());
}

std::string CommandLine()
{
    // The program part comes from /proc/self/exe, not from argv[0].
    std::string line = QuoteArgument(ProgramFileName());
    for (const std::string &argument : g_arguments)
        line += " " + QuoteArgument(argument);
    return line;
}

std::string TempPath()
{
    const std::string configured = Environment("TMPDIR");
    // An empty TMPDIR counts as unset.
    return AddBackslash(configured.empty() ? std::string("/tmp") : configured);
}
