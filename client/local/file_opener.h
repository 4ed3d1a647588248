#pragma once
#include <string>

class TextEditors;

// The two ways the client opens a local file by its type: viewing a text
// file and running a file with the program the desktop has for it.
class FileOpener {
public:
    static constexpr const char *kViewerCaption = "Ambrel2000 内部文本查看器";

    explicit FileOpener(const TextEditors &editors) : editors_(editors) { }

    // The main window's setting "AllowInternalView": on, text files are
    // shown read-only in the built-in viewer; off, they open editable in the
    // built-in editor, the way a separate text editor would open them.
    void SetAllowInternalView(bool on) { allowInternalView_ = on; }
    bool AllowInternalView() const { return allowInternalView_; }

    // False when the path is not an absolute path of a plain file with a
    // usable name, or (RunFile) when the desktop cannot open it.
    bool ViewFile(const std::string &path) const;
    bool RunFile(const std::string &path) const;

    // An absolute file path without empty, "." or ".." parts.
    static bool IsUsablePath(const std::string &path);

private:
    const TextEditors &editors_;
    bool allowInternalView_ = true;
};
