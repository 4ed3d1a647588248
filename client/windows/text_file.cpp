/*
 * Converts between editor text and file bytes and moves the bytes to and from disk; decoding drops
 * a byte order mark, picks the character set and normalizes line ends, and encoding puts back the
 * recorded line ends.
 */
#include "client/windows/text_file.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>

#include "common/atomic_file.h"
#include "common/encoding.h"

TextFileContent DecodeTextFile(const QByteArray &bytes)
{
    std::string raw = bytes.toStdString();
    if (raw.starts_with("\xEF\xBB\xBF"))
        raw.erase(0, 3);
    const QString decoded = QString::fromStdString(DecodeLegacyText(raw));
    TextFileContent content;
    // Only the first newline decides: in "a\r\nb\nc" firstEnd is 2 and decoded[1] is '\r', giving
    // CrLf; no newline at all, or one at position 0, leaves Lf.
    const qsizetype firstEnd = decoded.indexOf(QLatin1Char('\n'));
    if (firstEnd > 0 && decoded[firstEnd - 1] == QLatin1Char('\r'))
        content.ends = LineEnds::CrLf;
    content.text = decoded;
    // CR LF pairs are collapsed before lone CRs are replaced, or each pair would become two line
    // breaks.
    content.text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    content.text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return content;
}

QByteArray EncodeTextFile(const QString &text, LineEnds ends)
{
    QByteArray bytes = text.toUtf8();
    if (ends == LineEnds::CrLf)
        bytes.replace("\n", "\r\n");
    return bytes;
}

bool ReadFileBytes(const std::string &path, QByteArray &bytes)
{
    std::string contents;
    if (!ReadWholeFile(path, contents))
        return false;
    bytes = QByteArray::fromStdString(contents);
    return true;
}

bool WriteFileBytes(const std::string &path, const QByteArray &bytes)
{
    std::string target = path;
    char resolved[PATH_MAX];
    struct stat st { };
    // For a symbolic link the resolved target is written, so the link itself stays in place; if
    // realpath fails the path is used as given.
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && realpath(path.c_str(), resolved))
        target = resolved;
    mode_t mode = 0644;
    // A new file gets 0644; an existing one keeps all its permission bits.
    if (stat(target.c_str(), &st) == 0)
        mode = st.st_mode & 07777;
    return WriteFileAtomically(target, bytes.toStdString(), mode);
}

const std::vector<TextFileTemplate> &TextFileTemplates()
{
    static const std::vector<TextFileTemplate> templates = {
        {QStringLiteral("默认文本文件 ( readme.txt )"), DefaultTextFileName},
        {QStringLiteral("JAVA 描述语言 (Script.JAVA)"), "Script.JAVA"},
        {QStringLiteral("CGI 描述语言 (Script.CGI)"), "Script.CGI"},
        {QStringLiteral("Perl 描述语言模块 (Script.PM)"), "Script.PM"},
        {QStringLiteral("Perl 描述语言 (Script.PL)"), "Script.PL"},
        {QStringLiteral("Object Pascal 语言 (Script.PAS)"), "Script.PAS"},
        {QStringLiteral("C++ 语言 (Script.CPP)"), "Script.CPP"},
        {QStringLiteral("C 语言 (Script.C)"), "Script.C"},
        {QStringLiteral("超文本描述 (Index.HTM)"), "Index.htm"},
        {QStringLiteral("超文本描述 (Index.HTML)"), "Index.html"},
    };
    return templates;
}
