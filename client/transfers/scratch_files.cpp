/*
 * Keeps one private scratch folder, created on first request, and builds the two fixed file paths
 * inside it; RemoveAll forgets the folder so that the next request creates a new one.
 */
#include "client/transfers/scratch_files.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "common/program.h"

ScratchFiles::~ScratchFiles()
{
    // Copied first because RemoveAll clears folder_, and the message still needs the name.
    const std::string folder = folder_;
    if (!RemoveAll())
        std::fprintf(stderr, "AMBL2000: cannot remove the scratch folder %s\n", folder.c_str());
}

std::string ScratchFiles::Folder()
{
    if (folder_.empty()) {
        std::string pattern = TempPath() + "AMBL2000-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        // On failure folder_ stays empty, so both paths come back empty and the next call tries
        // again.
        if (mkdtemp(buffer.data()))
            folder_ = std::string(buffer.data()) + "/";
    }
    return folder_;
}

std::string ScratchFiles::ViewFilePath()
{
    const std::string folder = Folder();
    return folder.empty() ? folder : folder + "view.txt";
}

std::string ScratchFiles::EditCopyPath()
{
    const std::string folder = Folder();
    return folder.empty() ? folder : folder + "readme.txt";
}

bool ScratchFiles::RemoveAll()
{
    if (folder_.empty())
        return true;
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
    folder_.clear();
    return !ec;
}
