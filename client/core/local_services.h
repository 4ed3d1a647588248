#pragma once
#include <QIcon>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/dostime.h"

// One row of the local file list.
struct TLocalRow {
    std::string Name;
    bool Folder = false;
    int64_t Size = 0;
    DosDateTime Time = 0;
};

// What the local side offers the other faces: its current folder, its
// selection and its tree. The local files fill it in when they are built;
// a member left empty is a service nobody offers (the callers check).
struct LocalFolderService {
    std::function<std::string()> CurrentDirectory;  // with its trailing "/"
    std::function<void(const std::string &folder)> SetCurrentDirectory;
    std::function<int()> RowCount;
    std::function<std::vector<TLocalRow>()> SelectedRows;
    std::function<void()> ReloadLocalTree;
    std::function<bool(std::string &folder)> ChooseDirectory;
    std::function<bool()> NavigatorShown;  // "本机导航器"
};

// The file-type tables, by name.
struct FileTypeService {
    std::function<bool(const std::string &name)> IsTextFile;
    std::function<int(const std::string &name)> FileTypeIcon;
    std::function<QIcon(int index)> IconImage;  // the lists' image of a file-type icon
};
