#pragma once
#include <QString>
#include <string>
#include <vector>

// The folders of the pane's "go to" commands.
enum class GoToFolder {
    System,  // "系统目录": "/"
    Temp,  // "临时目录"
    Startup,  // "启动目录": the program folder
    Default,  // "默认目录": the default start folder
    Cache,  // "缓存目录"
    Download,  // "默认下载目录"
    Games,  // "游戏下载目录"
    Music,  // "音乐下载目录"
    Software,  // "常用软件下载目录"
};

struct GoToEntry {
    GoToFolder Folder;
    QString Caption;
};
const std::vector<GoToEntry> &GoToEntries();

// The folder a command goes to. The program's own subfolders fall back to
// the program folder when they do not exist.
std::string GoToFolderPath(GoToFolder folder, const std::string &programPath, const std::string &defaultFolder);
