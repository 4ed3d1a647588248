/*
 * Checks that a path is absolute and that each of its names passes IsSafeLocalName. A path that
 * passes is then shown in the text viewer or editor, or opened with the platform's default
 * program.
 */
#include "client/local/file_opener.h"

#include <QString>

#include "client/windows/text_browse_form.h"
#include "common/paths.h"
#include "common/platform/services.h"

bool FileOpener::IsUsablePath(const std::string &path)
{
    if (path.empty() || path.front() != '/')
        return false;
    size_t start = 1;
    for (;;) {
        // Each name between slashes is checked: "/a//b" checks "a", "", "b".
        const size_t end = path.find('/', start);
        if (!IsSafeLocalName(path.substr(start, end == std::string::npos ? std::string::npos : end - start)))
            return false;
        if (end == std::string::npos)
            return true;
        start = end + 1;
    }
}

bool FileOpener::ViewFile(const std::string &path) const
{
    if (!IsUsablePath(path))
        return false;
    // The flag picks the internal viewer; otherwise the editor opens, captioned with the file
    // name.
    if (allowInternalView_) {
        editors_.ViewTextFile(path, kViewerCaption);
        return true;
    }
    editors_.EditTextFile(path, ExtractFileName(path) + " - 文本编辑器");
    return true;
}

bool FileOpener::RunFile(const std::string &path) const
{
    return IsUsablePath(path) && AppServices().OpenWithDefaultProgram(QString::fromStdString(path));
}
