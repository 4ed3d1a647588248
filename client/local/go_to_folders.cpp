/*
 * Lists the pane's go-to commands with their captions and maps each command to a folder path.
 * Subfolder names are appended straight onto programPath, so programPath is expected to end with
 * "/". With "/opt/app/", Cache gives "/opt/app/cache/" when that folder exists and "/opt/app/"
 * otherwise.
 */
#include "client/local/go_to_folders.h"

#include "common/paths.h"
#include "common/program.h"

const std::vector<GoToEntry> &GoToEntries()
{
    // Built once; this order is the order the entries are listed in.
    static const std::vector<GoToEntry> entries = {
        {GoToFolder::System, QStringLiteral("系统目录")},
        {GoToFolder::Temp, QStringLiteral("临时目录")},
        {GoToFolder::Startup, QStringLiteral("启动目录")},
        {GoToFolder::Default, QStringLiteral("默认目录")},
        {GoToFolder::Cache, QStringLiteral("缓存目录")},
        {GoToFolder::Download, QStringLiteral("默认下载目录")},
        {GoToFolder::Games, QStringLiteral("游戏下载目录")},
        {GoToFolder::Music, QStringLiteral("音乐下载目录")},
        {GoToFolder::Software, QStringLiteral("常用软件下载目录")},
    };
    return entries;
}

std::string GoToFolderPath(GoToFolder folder, const std::string &programPath, const std::string &defaultFolder)
{
    const auto inProgram = [&](const char *sub) {
        const std::string path = programPath + sub;
        return DirectoryExistsAt(path) ? path : programPath;
    };
    switch (folder) {
    case GoToFolder::System: return "/";
    case GoToFolder::Temp: return TempPath();
    case GoToFolder::Startup: return programPath;
    // An unset default folder falls back to the program folder; a set one gains a trailing slash.
    case GoToFolder::Default: return defaultFolder.empty() ? programPath : AddBackslash(defaultFolder);
    case GoToFolder::Cache: return inProgram("cache/");
    case GoToFolder::Download: return inProgram("Download/");
    case GoToFolder::Games: return inProgram("Download/Games/");
    case GoToFolder::Music: return inProgram("Download/Music/");
    case GoToFolder::Software: return inProgram("Download/Software/");
    }
    // Reached only for a value outside the enum's named members.
    return programPath;
}
