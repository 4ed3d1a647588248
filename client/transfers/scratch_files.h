#pragma once
#include <string>

// The scratch files of one client process: the copy of a text file being
// viewed ("view.txt") and the copy of a remote text file being edited
// ("readme.txt"). They live in a folder of this process's own, created with
// a unique name and mode 0700 in the temporary folder, so that processes
// never share or overwrite each other's copies and no other user can plant
// a file or a link there. The folder goes away with everything in it when
// the object is destroyed.
class ScratchFiles {
public:
    ScratchFiles() = default;
    ~ScratchFiles();
    ScratchFiles(const ScratchFiles &) = delete;
    ScratchFiles &operator=(const ScratchFiles &) = delete;

    // Full paths; the folder is created on first use. Empty when it cannot
    // be created (errno set).
    std::string ViewFilePath();
    std::string EditCopyPath();
    // Removes the folder and its files now; later calls create a new one.
    // False when something could not be removed.
    bool RemoveAll();

private:
    std::string Folder();
    std::string folder_;
};
