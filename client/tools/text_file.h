#pragma once
#include <QByteArray>
#include <QString>
#include <string>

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
