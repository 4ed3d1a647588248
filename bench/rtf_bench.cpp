// Reading and writing a large rich text document.
// Prints "<step> <bytes> bytes <seconds> s <MB/s> MB/s" (MB = 10^6 bytes).
#include <QGuiApplication>
#include <QTextCursor>
#include <QTextDocument>

#include <chrono>
#include <cstdio>

#include "client/windows/rtf_document.h"

namespace {

double Since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Both steps report the RTF size, so the read rate is measured by its input and the write rate by
// its output.
void Report(const char *step, qsizetype bytes, double seconds)
{
    std::printf("%s %lld bytes %.3f s %.1f MB/s\n", step, static_cast<long long>(bytes), seconds,
                static_cast<double>(bytes) / seconds / 1e6);
}

}  // namespace

int main(int argc, char **argv)
{
    // Keeps any platform that is already set and falls back to offscreen otherwise.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    QTextDocument source;
    QTextCursor cursor(&source);
    QTextCharFormat plain;
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    // Each paragraph is plain mixed Chinese and ASCII text, then a bold run, then a new block.
    for (int paragraph = 0; paragraph < 20000; ++paragraph) {
        cursor.insertText(QStringLiteral("第%1段：这是一段普通的中文文字 with some ASCII text, ").arg(paragraph),
                          plain);
        cursor.insertText(QStringLiteral("还有粗体"), bold);
        cursor.insertBlock();
    }

    auto start = std::chrono::steady_clock::now();
    const QByteArray rtf = WriteRtf(source);
    Report("write", rtf.size(), Since(start));

    QTextDocument back;
    start = std::chrono::steady_clock::now();
    ReadRtf(rtf, back);
    Report("read", rtf.size(), Since(start));
    // The exit status is 0 only if reading back gives the same block count, which serves as a
    // round-trip check.
    return back.blockCount() == source.blockCount() ? 0 : 1;
}
