#pragma once
#include <QByteArray>
#include <QString>
#include <string>
#include <vector>

// Text files as the built-in editor reads and writes them: read as UTF-8,
// or as GBK when the bytes are not valid UTF-8; written as UTF-8 with the
// line ends the file had.
enum class LineEnds { Lf, CrLf };

struct TextFileContent {
    QString text;  // lines separated by "\n"
    LineEnds ends = LineEnds::Lf;
};

// The text of the bytes; a UTF-8 byte order mark is dropped and CR LF or
// lone CR line ends become "\n" (the first line end found decides `ends`).
TextFileContent DecodeTextFile(const QByteArray &bytes);
QByteArray EncodeTextFile(const QString &text, LineEnds ends);

bool ReadFileBytes(const std::string &path, QByteArray &bytes);
// Replaces the file atomically, keeping the permissions of the file it
// replaces; a symbolic link is followed so that its target is written.
// False with errno set when the disk refuses.
bool WriteFileBytes(const std::string &path, const QByteArray &bytes);

// The name templates of the "建立文本文件" menus, in menu order: a caption
// and the file name a new text file gets.
struct TextFileTemplate {
    QString Caption;
    std::string FileName;
};
const std::vector<TextFileTemplate> &TextFileTemplates();
// The template of the "新文本文件" buttons and the main menu's entry.
inline const char *const DefaultTextFileName = "readme.txt";
