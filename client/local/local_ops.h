#pragma once
#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "client/core/local_services.h"
#include "common/dostime.h"

// Operations of the local file pane on files and folders, free of widgets.
// Local file errors never stop the user with an error box: a file that
// cannot be handled beeps (through the process's Services) and the rest
// goes on.

// Copies one file byte for byte. dest is made absolute; when it names an
// existing folder the source's name is used inside it. The data goes to a
// temporary file beside the destination that replaces it only once every
// byte arrived, so a failed copy never leaves a file that looks complete and
// never harms an existing destination. A destination that is the source
// itself (under any name) is refused and the source stays intact. The copy
// gets the source's permission bits (under the umask) and a new time.
// False with error set ("Cannot open file ...", "Cannot create file ...",
// or what went wrong) when the file was not copied.
bool CopyFile(const std::string &source, const std::string &dest, std::string &error);

// How a CopyTree ended.
enum class CopyTreeResult {
    Copied,  // at least one item was handled (single items may have failed with a beep)
    Nothing,  // the source held nothing to copy
    Refused,  // the target lies inside the source folder, or cannot be created
};

// Copies one file, or one folder with everything below it, into target
// (created with its parents). Below the copied folder, links are recreated
// as links and never walked into, and named pipes are recreated as pipes.
// Every item that fails beeps and the copy goes on.
CopyTreeResult CopyTree(const std::string &source, const std::string &target);

// The texts the pane shows while copying a selection.
using CopyMessageSink = std::function<void(const QString &message)>;

// Copies the rows of folder `current` into target after the user confirmed
// it. True when every row was copied and "拷贝完成！" was shown; a row that
// cannot be copied at all ends the run without that text.
bool CopySelection(const std::string &current, const std::vector<TLocalRow> &rows, const std::string &target,
                   bool sound, const CopyMessageSink &showMessage);

// Renames the entry `oldName` of folder to newName without ever replacing an
// existing entry. False (nothing changed) for an empty name, ".", "..", a
// name holding "/", an existing target or any failure.
bool RenameLocalEntry(const std::string &folder, const std::string &oldName, const std::string &newName);

// Deletes the rows of folder in list order: a folder row only when it is
// empty (a link to a folder loses the link), silently otherwise; a file row
// through DeleteFileSpec, beeping when sound is on.
void DeleteRows(const std::string &folder, const std::vector<TLocalRow> &rows, bool sound);

// The folder that the new-folder box names: an absolute path as it is, a
// relative one inside the current folder. Creates it with its parents.
bool CreateLocalFolder(const std::string &current, const std::string &typed);

// Every bit of attr is set in the entry's attributes (the faXxx bits of a
// search); false when the entry does not exist.
bool HasAttr(const std::string &path, int32_t attr);

// Runs an executable file with its parameters (split like a shell command
// line) in folder dir, or opens any other file or folder with the program
// the desktop has for it. False when neither could be done.
bool ExecuteFile(const std::string &file, const std::string &params, const std::string &dir);

// Opens the desktop's file manager on a folder.
bool OpenExplorer(const std::string &dir);

// The total of the selected file rows (folders are skipped) in 64 bits, and
// the message the pane shows for it.
struct TSelectionTotal {
    int Count = 0;
    int64_t Total = 0;
    QString Names;  // each name in double quotes followed by "; ", the last one first
};
TSelectionTotal SelectionTotal(const std::vector<TLocalRow> &rows);
QString SelectionTotalText(const TSelectionTotal &total);
