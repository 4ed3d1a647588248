// Rich text files from anywhere: whatever the bytes, reading yields a
// document, and writing that document again yields RTF that reads back to
// the same text.
#include <QGuiApplication>
#include <QTextDocument>
#include <cstdint>

#include "client/windows/rtf_document.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Fonts and text layout need a GUI application; one for the whole run.
    static int argc = 1;
    static char name[] = "fuzz_rtf";
    static char *argv[] = {name, nullptr};
    static QGuiApplication *app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QGuiApplication(argc, argv);
    }();
    (void)app;

    const QByteArray rtf(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    LooksLikeRtf(rtf);
    QTextDocument document;
    ReadRtf(rtf, document);
    const QByteArray written = WriteRtf(document);
    AMB_FUZZ_CHECK(LooksLikeRtf(written));
    QTextDocument again;
    ReadRtf(written, again);
    AMB_FUZZ_CHECK(again.toPlainText() == document.toPlainText());
    return 0;
}
