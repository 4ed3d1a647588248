/*
 * Checks and stores the current local folder with a trailing "/". It signals only on a real
 * change, so an unchanged path never triggers listeners.
 */
#include "client/local/local_folder.h"

#include <stdexcept>

#include "common/paths.h"

void LocalFolder::SetDirectory(const std::string &path)
{
    if (path.empty())
        throw std::runtime_error("Invalid Directory Name");
    const std::string folder = AddBackslash(path);
    if (!DirectoryExistsAt(folder))
        throw std::runtime_error("Directory not found: " + folder);
    if (folder == directory_)
        return;
    directory_ = folder;
    emit directoryChanged(QString::fromStdString(directory_));
}
