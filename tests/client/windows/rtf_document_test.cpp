/*
 * Tests the RTF reader and writer for QTextDocument. LooksLikeRtf accepts a document start after
 * leading whitespace. ReadRtf turns old-style RTF into text, character formats, alignment and
 * lists. That RTF may hold GBK hex escapes, font and colour tables, bullet groups, pictures and
 * skipped groups. WriteRtf produces 7-bit RTF that reads back to the same document and writes
 * again byte for byte. Damaged input must still give whatever text could be read and survive the
 * same round trip.
 */
#include "client/windows/rtf_document.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <gtest/gtest.h>

#include "tests/client/windows/qstring_printer.h"

namespace {

// A cursor's charFormat is the format of the character before it, so the cursor goes one past
// position. const_cast is needed because QTextCursor takes a non-const document.
QTextCharFormat FormatAt(const QTextDocument &doc, int position)
{
    QTextCursor cursor(const_cast<QTextDocument *>(&doc));
    cursor.setPosition(position + 1);
    return cursor.charFormat();
}

TEST(RtfDocument, RecognisesRtf)
{
    // Whitespace, CR LF included, may come before the opening brace. Any other text before it, or
    // empty input, is no RTF.
    EXPECT_TRUE(LooksLikeRtf("{\\rtf1\\ansi hello}"));
    EXPECT_TRUE(LooksLikeRtf("\r\n  {\\rtf1}"));
    EXPECT_FALSE(LooksLikeRtf("hello {\\rtf1}"));
    EXPECT_FALSE(LooksLikeRtf(""));
}

// What WordPad writes on a Chinese system: GBK bytes in hex escapes, a font
// table with character sets, a colour table, bullets in the old style,
// pictures and ignorable destinations.
TEST(RtfDocument, ReadsWordPadStyleGbkText)
{
    const QByteArray rtf =
        "{\\rtf1\\ansi\\ansicpg936\\deff0\\deflang1033\\deflangfe2052"
        "{\\fonttbl{\\f0\\fnil\\fprq2\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}{\\f1\\fswiss\\fcharset0 Arial;}}\r\n"
        "{\\colortbl ;\\red255\\green0\\blue0;}\r\n"
        "{\\*\\generator Msftedit 5.41.15.1507;}\\viewkind4\\uc1\\pard\\lang2052\\f0\\fs20 "
        "\\'d6\\'d0\\'ce\\'c4 \\b bold\\b0  \\cf1 red\\cf0\\par\r\n"
        "\\pard\\qc\\i\\f1 centred\\i0\\par\r\n"
        "{\\pntext\\f1\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf1\\pnindent0{\\pntxtb\\'B7}}\\fi-720\\li720 one\\par\r\n"
        "{\\pntext\\f1\\'B7\\tab}two\\par\r\n"
        "\\pard {\\pict\\wmetafile8\\picw100 0123456789abcdef}after \\u20013?\\u25991?\\par\r\n"
        "\\pard\\f0\\'d7\\'ee\\'ba\\'f3\\line next\\tab x\\{y\\}\\\\z\\par\r\n}";
    QTextDocument doc;
    ReadRtf(rtf, doc);
    // Paragraphs and \line breaks both become newlines, so next starts its own seventh line.
    const QStringList lines = doc.toPlainText().split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 6);
    EXPECT_EQ(lines[0], QStringLiteral("中文 bold red"));
    EXPECT_EQ(lines[1], QStringLiteral("centred"));
    EXPECT_EQ(lines[2], QStringLiteral("one"));
    EXPECT_EQ(lines[3], QStringLiteral("two"));
    EXPECT_EQ(lines[4], QStringLiteral("after 中文"));
    EXPECT_EQ(lines[5], QStringLiteral("最后"));
    EXPECT_EQ(lines[6], QStringLiteral("next\tx{y}\\z"));

    // The font comes from the f0 entry in the font table. fs20 counts half points, giving 10.
    EXPECT_EQ(FormatAt(doc, 0).fontFamilies().toStringList(), QStringList{QStringLiteral("宋体")});
    EXPECT_DOUBLE_EQ(FormatAt(doc, 0).fontPointSize(), 10.0);
    EXPECT_LT(FormatAt(doc, 0).fontWeight(), QFont::DemiBold);
    // Position 3 is the b of bold, since the first two characters and a space come before it.
    // Position 8 is the r of red.
    EXPECT_GE(FormatAt(doc, 3).fontWeight(), QFont::DemiBold);  // "bold"
    EXPECT_EQ(FormatAt(doc, 8).foreground().color(), QColor(255, 0, 0));  // "red"

    const QTextBlock centred = doc.findBlockByNumber(1);
    // \pard resets the paragraph, then \qc centres it, while \i and \f1 apply to its text.
    EXPECT_EQ(centred.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_TRUE(FormatAt(doc, centred.position()).fontItalic());
    EXPECT_EQ(FormatAt(doc, centred.position()).fontFamilies().toStringList(), QStringList{QStringLiteral("Arial")});
    // The pn bullet groups put one and two in a single disc list. The \pard before the picture
    // ends that list.
    EXPECT_EQ(centred.textList(), nullptr);
    const QTextBlock one = doc.findBlockByNumber(2);
    const QTextBlock two = doc.findBlockByNumber(3);
    ASSERT_NE(one.textList(), nullptr);
    EXPECT_EQ(one.textList(), two.textList());
    EXPECT_EQ(one.textList()->format().style(), QTextListFormat::ListDisc);
    EXPECT_EQ(doc.findBlockByNumber(4).textList(), nullptr);
}

TEST(RtfDocument, WrittenDocumentsReadBackTheSame)
{
    QTextDocument doc;
    QTextCursor cursor(&doc);
    QTextCharFormat plain;
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    bold.setFontPointSize(16);
    QTextCharFormat marked;
    marked.setFontItalic(true);
    marked.setFontUnderline(true);
    marked.setFontStrikeOut(true);
    marked.setForeground(QColor(0, 128, 0));
    marked.setBackground(QColor(255, 255, 0));
    marked.setFontFamilies({QStringLiteral("WenQuanYi Micro Hei")});
    // The text holds RTF's brace and backslash and a character outside the BMP, all of which must
    // survive the 7-bit output.
    cursor.insertText(QStringLiteral("普通 {braces} \\ 𝄞"), plain);
    cursor.insertText(QStringLiteral(" 粗体"), bold);
    cursor.insertText(QStringLiteral(" marked"), marked);
    cursor.insertBlock();
    QTextBlockFormat right;
    right.setAlignment(Qt::AlignRight);
    cursor.setBlockFormat(right);
    cursor.insertText(QStringLiteral("right\ttab"), plain);
    cursor.insertText(QString(QChar::LineSeparator) + QStringLiteral("second line"), plain);
    cursor.insertBlock(QTextBlockFormat());
    cursor.createList(QTextListFormat::ListDisc);
    cursor.insertText(QStringLiteral("item 1"));
    cursor.insertBlock();
    cursor.insertText(QStringLiteral("item 2"));

    const QByteArray rtf = WriteRtf(doc);
    EXPECT_TRUE(LooksLikeRtf(rtf));
    for (const char c : rtf)
        ASSERT_LT(static_cast<unsigned char>(c), 0x80) << "RTF is 7-bit text";

    QTextDocument back;
    ReadRtf(rtf, back);
    EXPECT_EQ(back.toPlainText(), doc.toPlainText());
    ASSERT_EQ(back.blockCount(), doc.blockCount());
    // Both documents have the same plain text, so offsets taken from doc also index back.
    const int boldAt = static_cast<int>(doc.toPlainText().indexOf(QStringLiteral("粗")));
    EXPECT_GE(FormatAt(back, boldAt).fontWeight(), QFont::DemiBold);
    EXPECT_DOUBLE_EQ(FormatAt(back, boldAt).fontPointSize(), 16.0);
    const int markedAt = static_cast<int>(doc.toPlainText().indexOf(QStringLiteral("marked")));
    const QTextCharFormat m = FormatAt(back, markedAt);
    EXPECT_TRUE(m.fontItalic());
    EXPECT_TRUE(m.fontUnderline());
    EXPECT_TRUE(m.fontStrikeOut());
    EXPECT_EQ(m.foreground().color(), QColor(0, 128, 0));
    EXPECT_EQ(m.background().color(), QColor(255, 255, 0));
    EXPECT_EQ(m.fontFamilies().toStringList(), QStringList{QStringLiteral("WenQuanYi Micro Hei")});
    EXPECT_FALSE(FormatAt(back, 0).fontItalic());
    EXPECT_EQ(back.findBlockByNumber(1).blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(back.findBlockByNumber(1).textList(), nullptr);
    ASSERT_NE(back.findBlockByNumber(2).textList(), nullptr);
    EXPECT_EQ(back.findBlockByNumber(2).textList(), back.findBlockByNumber(3).textList());

    // Writing what was read gives the same RTF again.
    EXPECT_EQ(WriteRtf(back), rtf);
}

TEST(RtfDocument, DamagedInputGivesWhatCouldBeRead)
{
    // \bin99999 asks for more bytes than remain, so nothing is read. \bin3 skips abc and leaves
    // de. 200000 open braces check that deep nesting still yields the text. A stray closing brace
    // ends the document.
    const std::pair<QByteArray, QString> cases[] = {
        {"{\\rtf1 unterminated \\b bold", QStringLiteral("unterminated bold")},
        {"{\\rtf1 a}}}} b", QStringLiteral("a")},
        {"{\\rtf1 x\\'zz\\'+1\\'4", QStringLiteral("x")},  // no byte from a broken hex escape
        {"{\\rtf1 x\\u", QStringLiteral("x")},
        {"{\\rtf1 x\\u0?y}", QStringLiteral("xy")},
        {QByteArray("{\\rtf1 x\0y\1\x1fz\\tab}", 18), QStringLiteral("xyz\t")},  // no control characters
        {"{\\rtf1 \\bin99999 x}", QString()},
        {"{\\rtf1 \\bin3 abcde}", QStringLiteral("de")},
        // An unpaired half of a surrogate pair is no character; a pair is one.
        {"{\\rtf1 \\fs-5 \\u-10000?z}", QStringLiteral("\uFFFDz")},
        {"{\\rtf1 \\u-10179?\\u-8704?}", QStringLiteral("\U0001F600")},
        {"{\\rtf1 \\u-8704?\\u-10179?}", QStringLiteral("\uFFFD\uFFFD")},
        {"}{\\", QString()},
        {QByteArray(200000, '{') + "deep", QStringLiteral("deep")},
        // The document's own marks for objects and frames are no text.
        {"{\\rtf1 a\\u-4?b\\u-560?c\\u-559?d}", QStringLiteral("abcd")},
    };
    for (const auto &[rtf, text] : cases) {
        QTextDocument doc;
        ReadRtf(rtf, doc);
        EXPECT_EQ(doc.toPlainText(), text) << rtf.left(40).toStdString();
        // Whatever was read is written so that it reads back the same.
        QTextDocument again;
        ReadRtf(WriteRtf(doc), again);
        EXPECT_EQ(again.toPlainText(), doc.toPlainText()) << rtf.left(40).toStdString();
    }
}

}  // namespace
