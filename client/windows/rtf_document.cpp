/*
 * Converts between RTF bytes and a QTextDocument in both directions. RtfReader walks the bytes
 * once and keeps a stack of Group states, pushed at '{' and popped at '}', so character formatting
 * and the current destination end with their group. Control words are dispatched by destination:
 * text, font table, colour table, numbering or skipped. Undecoded 8-bit bytes wait in bytes_ until
 * their encoding changes or a control word, brace or the end of input arrives. They are then
 * decoded into run_, which goes into the document under one character format each time the format
 * changes or a paragraph ends. RtfWriter writes the body first, collecting fonts and colours as
 * fragments use them, and then puts the header tables ahead of it.
 */
#include "client/windows/rtf_document.h"

#include <QColor>
#include <QHash>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Text as the document may hold it. \u escapes give UTF-16 units one by
// one; a unit of a surrogate pair that lacks its partner is no character and
// becomes U+FFFD. Control characters other than the tab (raw bytes, \u0)
// are no text at all, nor are the marks the document keeps for its own
// objects and frames (\u-4, \u-560): as text they would not survive writing.
QString CleanText(QString text)
{
    text.removeIf([](QChar c) {
        return (c.unicode() < 0x20 && c != QLatin1Char('\t')) || c == QChar::ObjectReplacementCharacter ||
            c.unicode() == 0xFDD0 || c.unicode() == 0xFDD1;
    });
    // A high surrogate directly followed by a low one is kept, and i steps over the pair. For
    // example D83D DE00 stays as it is, while a lone DE00, or a D83D at the very end, becomes
    // U+FFFD.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            text[i] = QChar::ReplacementCharacter;
    }
    return text;
}

// Maps an \ansicpg number to a QStringDecoder name. Any page not listed, and not in 1250..1258,
// falls back to windows-1252. For example 1251 gives "windows-1251" and 1260 gives "windows-1252".
QByteArray EncodingForCodePage(int codePage)
{
    switch (codePage) {
    case 936: return "GBK";
    case 950: return "Big5";
    case 932: return "Shift_JIS";
    case 949: return "windows-949";
    case 874: return "windows-874";
    case 437: return "IBM437";
    case 65001: return "UTF-8";
    default:
        if (codePage >= 1250 && codePage <= 1258)
            return "windows-" + QByteArray::number(codePage);
        return "windows-1252";
    }
}

// Font character sets of RTF; "" means the document's code page.
QByteArray EncodingForCharset(int charset)
{
    switch (charset) {
    case 0:
    case 2: return "windows-1252";
    case 128: return "Shift_JIS";
    case 129: return "windows-949";
    case 134: return "GBK";
    case 136: return "Big5";
    case 161: return "windows-1253";
    case 162: return "windows-1254";
    case 163: return "windows-1258";
    case 177: return "windows-1255";
    case 178: return "windows-1256";
    case 186: return "windows-1257";
    case 204: return "windows-1251";
    case 222: return "windows-874";
    case 238: return "windows-1250";
    case 255: return "IBM437";
    default: return QByteArray();
    }
}

// If the decoder does not know the encoding name, each byte is taken as a Latin-1 character, so
// some text always comes out.
QString Decode(const QByteArray &bytes, const QByteArray &encoding)
{
    QStringDecoder decoder(encoding.constData());
    if (!decoder.isValid())
        return QString::fromLatin1(bytes);
    return decoder.decode(bytes);
}

// Character formatting as the reader tracks it. AppendText compares whole states to decide where
// one formatted run ends and the next begins.
struct CharState {
    // Index into fonts_; -1 means no \f was given, and the \deff font is used instead.
    int font = -1;
    int halfPoints = 0;  // 0: not given
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    // Indexes into colors_ for the foreground colour.
    int color = 0;  // 0: automatic
    // Indexes into colors_ for the background; set by both \highlight and \cb.
    int highlight = 0;
    bool operator==(const CharState &) const = default;
};

// What the text of the current group feeds: the document, nothing, the font table, the colour
// table, or bullet detection.
enum class Dest { Text, Skip, FontTable, ColorTable, Numbering };

// One entry of the group stack. It is copied whole at '{', so every change made inside a group is
// undone at its '}'.
struct Group {
    CharState chr;
    Dest dest = Dest::Text;
    int unicodeSkip = 1;  // \uc
    // True until the group's first control word. Only that word can turn the group into a
    // destination.
    bool firstWord = true;
};

// Paragraph settings for the paragraph being read. They live outside the group stack, so only
// \pard resets them and a '}' does not.
struct ParaState {
    Qt::Alignment align = Qt::AlignLeft;
    bool bullet = false;
};

struct FontEntry {
    QString family;
    QByteArray encoding;
};

// Destinations whose content never reaches the document when their name is the first word of a
// group.
bool IsDestinationToSkip(const QByteArray &word)
{
    static const QList<QByteArray> words = {
        "stylesheet",
        "info",
        "pict",
        "object",
        "header",
        "headerl",
        "headerr",
        "headerf",
        "footer",
        "footerl",
        "footerr",
        "footerf",
        "footnote",
        "listtable",
        "listoverridetable",
        "revtbl",
        "rsidtbl",
        "generator",
        "xmlnstbl",
        "filetbl",
        "themedata",
        "colorschememapping",
        "latentstyles",
        "datastore",
        "pntext",
        "listtext",
        "fldinst",
        "nonshppict",
        "annotation",
        "atnid",
        "atnauthor",
        "comment",
        "template",
        "userprops",
        "docvar",
        "pgdsctbl",
        "protusertbl",
        "bkmkstart",
        "bkmkend",
        "mmathPr",
        "txe",
        "xe",
        "tc",
        "private",
        "pgptbl",
        "ftnsep",
        "ftnsepc",
        "ftncn",
        "aftnsep",
    };
    return words.contains(word);
}

class RtfReader {
public:
    // data_ keeps a reference to the caller's bytes, so the reader must not outlive them.
    RtfReader(const QByteArray &rtf, QTextDocument &document) : data_(rtf), doc_(document), cursor_(&document) { }

    void Run()
    {
        doc_.clear();
        cursor_ = QTextCursor(&doc_);
        // This base group stands under the "{\rtf1" group. An extra '}' pops it too, and the loop
        // then stops, ignoring whatever follows.
        groups_.push_back(Group{});
        const qsizetype n = data_.size();
        while (pos_ < n && !groups_.empty()) {
            const char c = data_[pos_];
            if (skipChars_ > 0 && c != '{' && c != '}') {
                SkipOneChar();
                continue;
            }
            ++pos_;
            switch (c) {
            case '{':
                // Pending bytes are decoded under the outer group's state before the new group can
                // change font or encoding.
                FlushBytes();
                skipChars_ = 0;
                groups_.push_back(groups_.back());
                groups_.back().firstWord = true;
                star_ = false;
                break;
            case '}':
                FlushBytes();
                skipChars_ = 0;
                EndGroup();
                break;
            case '\\': Control(); break;
            // Raw line ends in RTF source are layout only and are never text.
            case '\r':
            case '\n': break;
            default: Byte(static_cast<unsigned char>(c)); break;
            }
        }
        FlushBytes();
        FlushRun();
        // Writers end the last paragraph with \par too; that gives no
        // empty paragraph of its own.
        if (paragraphs_ > 0 && cursor_.block().length() == 1)
            cursor_.deletePreviousChar();
        else
            FinishParagraph(false);
    }

private:
    const QByteArray &data_;
    QTextDocument &doc_;
    QTextCursor cursor_;
    qsizetype pos_ = 0;
    std::vector<Group> groups_;
    ParaState para_;
    // Set by the \* symbol and consumed by the next control word, which then opens a destination
    // that is skipped unless it is \pn.
    bool star_ = false;
    int skipChars_ = 0;
    int paragraphs_ = 0;  // ended by \par

    QByteArray docEncoding_ = "windows-1252";
    int defaultFont_ = -1;
    QHash<int, FontEntry> fonts_;
    int fontEntry_ = -1;  // entry being read in the font table
    QString fontName_;
    std::vector<QColor> colors_;
    QColor colorEntry_{0, 0, 0};
    bool colorGiven_ = false;

    QByteArray bytes_;  // undecoded 8-bit text
    QByteArray bytesEncoding_;  // its code page
    QString run_;  // text not yet in the document
    CharState runState_;

    Group &Top() { return groups_.back(); }

    void EndGroup()
    {
        const Dest dest = Top().dest;
        if (dest == Dest::FontTable)
            CompleteFont();
        groups_.pop_back();
        star_ = false;
    }

    // One character of the fallback text after \u.
    void SkipOneChar()
    {
        const char c = data_[pos_++];
        if (c == '\r' || c == '\n')
            return;  // line ends are not text
        --skipChars_;
        if (c != '\\' || pos_ >= data_.size())
            return;
        const char n = data_[pos_];
        if (n == '\'') {
            pos_ = std::min(pos_ + 3, data_.size());
        } else if (std::isalpha(static_cast<unsigned char>(n))) {
            ReadWord();
        } else {
            ++pos_;
        }
    }

    struct Word {
        QByteArray name;
        bool hasParam = false;
        int param = 0;
    };

    // Reads a control word and its optional signed number. For example "\fs24 " gives name "fs"
    // and param 24, and the single space after it is consumed as a delimiter. Digits stop
    // accumulating once the value reaches 100000000, so the result always fits in an int.
    Word ReadWord()
    {
        Word w;
        const qsizetype n = data_.size();
        const qsizetype start = pos_;
        while (pos_ < n && std::isalpha(static_cast<unsigned char>(data_[pos_])))
            ++pos_;
        w.name = data_.mid(start, pos_ - start);
        bool negative = false;
        if (pos_ < n && data_[pos_] == '-' && pos_ + 1 < n &&
            std::isdigit(static_cast<unsigned char>(data_[pos_ + 1]))) {
            negative = true;
            ++pos_;
        }
        long long value = 0;
        while (pos_ < n && std::isdigit(static_cast<unsigned char>(data_[pos_]))) {
            w.hasParam = true;
            if (value < 100000000)
                value = value * 10 + (data_[pos_] - '0');
            ++pos_;
        }
        w.param = static_cast<int>(negative ? -value : value);
        if (pos_ < n && data_[pos_] == ' ')
            ++pos_;
        return w;
    }

    void Control()
    {
        if (pos_ >= data_.size())
            return;
        const char n = data_[pos_];
        if (std::isalpha(static_cast<unsigned char>(n))) {
            const Word w = ReadWord();
            // \bin is followed by param raw bytes that are never text. They are skipped, clamped
            // to the end of the data, and a negative count skips nothing.
            if (w.name == "bin") {
                pos_ = std::min(pos_ + std::max(0, w.param), data_.size());
                return;
            }
            // Bytes read so far are decoded before the word can change font, encoding or
            // formatting, so they keep the state they were read in.
            FlushBytes();
            ControlWord(w);
            // This is cleared after any control word, even an unknown one, so a destination name
            // later in the group no longer counts.
            Top().firstWord = false;
            return;
        }
        ++pos_;
        switch (n) {
        case '\'': {
            const QByteArray hex = data_.mid(pos_, 2);
            pos_ = std::min(pos_ + 2, data_.size());
            // Exactly two hex digits: "\'4" cut short or "\'+1" are no byte.
            const auto isHex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
            // The two hex digits are read in base 16 as one byte of the current code page.
            if (hex.size() == 2 && isHex(hex[0]) && isHex(hex[1]))
                Byte(static_cast<unsigned char>(hex.toInt(nullptr, 16)));
            break;
        }
        case '*': star_ = true; break;
        case '\\':
        case '{':
        // Escaped braces and backslashes go through Byte, so they join the pending bytes like any
        // other character.
        case '}': Byte(static_cast<unsigned char>(n)); break;
        case '~':
            FlushBytes();
            AppendText(QString(QChar(0x00A0)));
            break;
        case '_':
            FlushBytes();
            AppendText(QString(QChar(0x2011)));
            break;
        // A backslash directly before a line end is a paragraph break, the same as \par.
        case '\r':
        case '\n':
            FlushBytes();
            Paragraph();
            break;
        default: break;  // optional hyphen and unknown symbols
        }
    }

    void ControlWord(const Word &w)
    {
        Group &g = Top();
        const QByteArray &name = w.name;
        // Every word in a skipped group is ignored, and nested groups copy Skip from it, so a
        // whole skipped subtree stays out of the document.
        if (g.dest == Dest::Skip)
            return;
        // Any \* destination is skipped even when unknown, except \pn, which is read for its
        // bullet flag.
        if (g.firstWord && (star_ || IsDestinationToSkip(name))) {
            const bool numbering = name == "pn";
            star_ = false;
            g.dest = numbering ? Dest::Numbering : Dest::Skip;
            return;
        }
        star_ = false;
        if (name == "pn") {
            g.dest = Dest::Numbering;
            return;
        }
        // Inside \pn only \pnlvlblt matters: it marks the current paragraph as a bullet item.
        if (g.dest == Dest::Numbering) {
            if (name == "pnlvlblt")
                para_.bullet = true;
            return;
        }
        if (name == "fonttbl") {
            g.dest = Dest::FontTable;
            return;
        }
        if (name == "colortbl") {
            g.dest = Dest::ColorTable;
            return;
        }
        if (g.dest == Dest::FontTable) {
            FontTableWord(w);
            return;
        }
        if (g.dest == Dest::ColorTable) {
            // Component values are clamped to 0..255; for example \red300 gives 255.
            const int v = std::clamp(w.param, 0, 255);
            if (name == "red")
                colorEntry_.setRed(v), colorGiven_ = true;
            else if (name == "green")
                colorEntry_.setGreen(v), colorGiven_ = true;
            else if (name == "blue")
                colorEntry_.setBlue(v), colorGiven_ = true;
            return;
        }
        TextWord(w);
    }

    void FontTableWord(const Word &w)
    {
        // Each \f starts a new entry and completes the previous one, whose name was gathered in
        // fontName_.
        if (w.name == "f") {
            if (fontEntry_ >= 0)
                CompleteFont();
            fontEntry_ = w.param;
            fonts_[fontEntry_] = FontEntry{};
        } else if (w.name == "fcharset" && fontEntry_ >= 0) {
            fonts_[fontEntry_].encoding = EncodingForCharset(w.param);
        } else if (w.name == "u") {
            AppendUnicode(w.param);
            skipChars_ = Top().unicodeSkip;
        }
    }

    void CompleteFont()
    {
        if (fontEntry_ < 0)
            return;
        // The name text ends with ';'. For example " Arial;" becomes "Arial".
        QString family = fontName_.trimmed();
        if (family.endsWith(';'))
            family.chop(1);
        fonts_[fontEntry_].family = family.trimmed();
        fontEntry_ = -1;
        fontName_.clear();
    }

    void TextWord(const Word &w)
    {
        Group &g = Top();
        CharState &chr = g.chr;
        const QByteArray &name = w.name;
        // A word without a number, or with a nonzero one, switches a flag on. "\b" turns bold on
        // and "\b0" turns it off.
        const bool on = !w.hasParam || w.param != 0;
        // Section and page breaks become ordinary paragraph breaks.
        if (name == "par" || name == "sect" || name == "page")
            Paragraph();
        else if (name == "pard")
            para_ = ParaState{};
        else if (name == "ql")
            para_.align = Qt::AlignLeft;
        else if (name == "qc")
            para_.align = Qt::AlignHCenter;
        else if (name == "qr")
            para_.align = Qt::AlignRight;
        else if (name == "qj")
            para_.align = Qt::AlignJustify;
        else if (name == "ls")
            para_.bullet = w.param > 0;
        else if (name == "plain")
            chr = CharState{};
        else if (name == "b")
            chr.bold = on;
        else if (name == "i")
            chr.italic = on;
        else if (name == "strike")
            chr.strike = on;
        else if (name == "ulnone")
            chr.underline = false;
        else if (name.startsWith("ul") && name != "ulc")
            chr.underline = on;
        else if (name == "fs")
            chr.halfPoints = std::max(0, w.param);
        else if (name == "f")
            chr.font = w.param;
        else if (name == "cf")
            chr.color = w.param;
        else if (name == "highlight" || name == "cb")
            chr.highlight = w.param;
        else if (name == "uc")
            g.unicodeSkip = std::max(0, w.param);
        else if (name == "u") {
            AppendUnicode(w.param);
            skipChars_ = g.unicodeSkip;
        } else if (name == "ansicpg")
            docEncoding_ = EncodingForCodePage(w.param);
        else if (name == "deff")
            defaultFont_ = w.param;
        else if (name == "line")
            AppendText(QString(QChar::LineSeparator));
        else if (name == "tab")
            AppendText(QStringLiteral("\t"));
        else if (name == "emdash")
            AppendText(QString(QChar(0x2014)));
        else if (name == "endash")
            AppendText(QString(QChar(0x2013)));
        else if (name == "bullet")
            AppendText(QString(QChar(0x2022)));
        else if (name == "lquote")
            AppendText(QString(QChar(0x2018)));
        else if (name == "rquote")
            AppendText(QString(QChar(0x2019)));
        else if (name == "ldblquote")
            AppendText(QString(QChar(0x201C)));
        else if (name == "rdblquote")
            AppendText(QString(QChar(0x201D)));
        else if (name == "emspace" || name == "enspace" || name == "qmspace")
            AppendText(QStringLiteral(" "));
    }

    void AppendUnicode(int code)
    {
        const auto unit = static_cast<char16_t>(code < 0 ? code + 65536 : code);
        AppendText(QString(QChar(unit)));
    }

    QByteArray CurrentEncoding() const
    {
        // The group's own \f wins, then \deff. A font without a charset, or not in the table, uses
        // the \ansicpg encoding.
        const int font = groups_.back().chr.font >= 0 ? groups_.back().chr.font : defaultFont_;
        const auto it = fonts_.constFind(font);
        if (it != fonts_.constEnd() && !it->encoding.isEmpty())
            return it->encoding;
        return docEncoding_;
    }

    void Byte(unsigned char b)
    {
        const Dest dest = groups_.back().dest;
        // Text of numbering and skipped destinations is dropped before it is buffered.
        if (dest == Dest::Skip || dest == Dest::Numbering)
            return;
        if (dest == Dest::ColorTable) {
            // Each ';' ends one colour entry. An entry with no component, like the usual leading
            // ";", stores an invalid colour that Format reads as automatic.
            if (b == ';') {
                colors_.push_back(colorGiven_ ? colorEntry_ : QColor());
                colorEntry_ = QColor(0, 0, 0);
                colorGiven_ = false;
            }
            return;
        }
        // Inside the font table, bytes of a name use that entry's own charset if it has one,
        // otherwise the document code page. Everywhere else they use the current font's encoding.
        const QByteArray encoding = dest == Dest::FontTable && fontEntry_ >= 0 && !fonts_[fontEntry_].encoding.isEmpty()
            ? fonts_[fontEntry_].encoding
            : (dest == Dest::FontTable ? docEncoding_ : CurrentEncoding());
        // Bytes of one encoding are kept together, so a multi-byte character split over two \'hh
        // escapes reaches the decoder as one sequence.
        if (!bytes_.isEmpty() && encoding != bytesEncoding_)
            FlushBytes();
        bytesEncoding_ = encoding;
        bytes_.append(static_cast<char>(b));
    }

    void FlushBytes()
    {
        if (bytes_.isEmpty())
            return;
        const QString text = Decode(bytes_, bytesEncoding_);
        bytes_.clear();
        AppendText(text);
    }

    void AppendText(const QString &text)
    {
        const Group &g = groups_.back();
        if (g.dest == Dest::FontTable) {
            fontName_ += text;
            return;
        }
        if (g.dest != Dest::Text)
            return;
        // A run holds text of a single CharState. A state change closes the run before the new
        // text is added.
        if (!run_.isEmpty() && !(g.chr == runState_))
            FlushRun();
        if (run_.isEmpty())
            runState_ = g.chr;
        run_ += text;
    }

    QTextCharFormat Format(const CharState &s) const
    {
        QTextCharFormat f;
        // This resolves the font the same way as CurrentEncoding. A font with an empty family name
        // sets no family, leaving the document default in place.
        const int font = s.font >= 0 ? s.font : defaultFont_;
        const auto it = fonts_.constFind(font);
        if (it != fonts_.constEnd() && !it->family.isEmpty())
            f.setFontFamilies({it->family});
        // Half-points become points, so \fs21 gives 10.5. A size of 0 leaves the size unset.
        if (s.halfPoints > 0)
            f.setFontPointSize(s.halfPoints / 2.0);
        f.setFontWeight(s.bold ? QFont::Bold : QFont::Normal);
        f.setFontItalic(s.italic);
        f.setFontUnderline(s.underline);
        f.setFontStrikeOut(s.strike);
        // Index 0, indexes past the table and invalid entries leave the colour unset.
        if (s.color > 0 && s.color < static_cast<int>(colors_.size()) && colors_[s.color].isValid())
            f.setForeground(colors_[s.color]);
        if (s.highlight > 0 && s.highlight < static_cast<int>(colors_.size()) && colors_[s.highlight].isValid())
            f.setBackground(colors_[s.highlight]);
        return f;
    }

    void FlushRun()
    {
        if (run_.isEmpty())
            return;
        // Text is cleaned per run, just before it enters the document.
        cursor_.insertText(CleanText(run_), Format(runState_));
        run_.clear();
    }

    void Paragraph()
    {
        FlushRun();
        FinishParagraph(true);
        ++paragraphs_;
    }

    // Gives the current block its paragraph format and list membership;
    // a new block inherits both, so both are always set explicitly.
    void FinishParagraph(bool startNext)
    {
        // The alignment is applied to the block the paragraph's text went into.
        QTextBlockFormat format = cursor_.blockFormat();
        format.setAlignment(para_.align);
        cursor_.setBlockFormat(format);
        QTextList *list = cursor_.currentList();
        // A following bullet paragraph already belongs to this list through insertBlock, so it is
        // not given a list of its own.
        if (para_.bullet && !list) {
            cursor_.createList(QTextListFormat::ListDisc);
        } else if (!para_.bullet && list) {
            list->remove(cursor_.block());
            QTextBlockFormat unlisted = cursor_.blockFormat();  // the old format still names the list
            unlisted.setIndent(0);
            cursor_.setBlockFormat(unlisted);
        }
        if (startNext)
            cursor_.insertBlock();
    }
};

// RTF writer -----------------------------------------------------------------

void AppendEscaped(QByteArray &out, const QString &text)
{
    // Escapes document text into RTF; the output is ASCII only.
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += static_cast<char>(u);
        } else if (u == '\t') {
            out += "\\tab ";
        } else if (u == QChar::LineSeparator || u == '\n') {
            // Both line separators and newlines are written as \line, which the reader turns back
            // into U+2028.
            out += "\\line ";
        } else if (u == QChar::ObjectReplacementCharacter) {
            continue;
        } else if (u >= 0x20 && u < 0x7F) {
            out += static_cast<char>(u);
        } else if (u < 0x20) {
            continue;
        } else {
            out += "\\u" + QByteArray::number(static_cast<int16_t>(u)) + '?';
        }
    }
}

class RtfWriter {
public:
    // Registering the default family first makes it font 0, which is what the header's \deff0
    // refers to.
    explicit RtfWriter(const QTextDocument &document) : doc_(document) { FontIndex(doc_.defaultFont().family()); }

    QByteArray Run()
    {
        // The body is built first because writing it fills fonts_ and colors_, and the tables must
        // come before it.
        QByteArray body;
        for (QTextBlock block = doc_.begin(); block.isValid(); block = block.next()) {
            WriteBlock(body, block);
            // Every block, the last one included, ends with \par. ReadRtf drops the empty
            // paragraph this leaves at the end, so a round trip keeps the block count.
            body += "\\par\n";
        }
        QByteArray out = "{\\rtf1\\ansi\\ansicpg936\\deff0\\uc1{\\fonttbl";
        for (int i = 0; i < fonts_.size(); ++i) {
            out += "{\\f" + QByteArray::number(i) + "\\fnil\\fcharset134 ";
            AppendEscaped(out, fonts_[i]);
            out += ";}";
        }
        // The leading ";" writes the automatic entry 0, which is why ColorIndex adds one.
        out += "}\n{\\colortbl ;";
        for (const QColor &c : colors_)
            out += "\\red" + QByteArray::number(c.red()) + "\\green" + QByteArray::number(c.green()) + "\\blue" +
                QByteArray::number(c.blue()) + ';';
        out += "}\n";
        out += body;
        out += "}\n";
        return out;
    }

private:
    const QTextDocument &doc_;
    QStringList fonts_;
    QList<QColor> colors_;

    int FontIndex(const QString &family)
    {
        int index = fonts_.indexOf(family);
        if (index < 0) {
            fonts_.append(family);
            index = static_cast<int>(fonts_.size()) - 1;
        }
        return index;
    }

    int ColorIndex(const QColor &color)
    {
        int index = static_cast<int>(colors_.indexOf(color));
        if (index < 0) {
            colors_.append(color);
            index = static_cast<int>(colors_.size()) - 1;
        }
        // For example, the first colour used is stored at position 0 and written as \cf1.
        return index + 1;  // entry 0 is "automatic"
    }

    QString FamilyOf(const QTextCharFormat &f) const
    {
        // A fragment without its own family uses the document's default family, which is font 0.
        if (f.hasProperty(QTextFormat::FontFamilies)) {
            const QStringList families = f.fontFamilies().toStringList();
            if (!families.isEmpty() && !families.first().isEmpty())
                return families.first();
        }
        return doc_.defaultFont().family();
    }

    void WriteBlock(QByteArray &out, const QTextBlock &block)
    {
        // \pard resets paragraph settings, so alignment and bullets never carry over from the
        // previous block.
        out += "\\pard";
        const Qt::Alignment align = block.blockFormat().alignment();
        if (align & Qt::AlignHCenter)
            out += "\\qc";
        else if (align & Qt::AlignRight)
            out += "\\qr";
        else if (align & Qt::AlignJustify)
            out += "\\qj";
        // Only membership in a list is written, never its style. The reader drops the \pntext
        // fallback and reads \pnlvlblt as a bullet.
        if (block.textList())
            out +=
                "\\fi-360\\li360{\\pntext\\f0 \\u8226?\\tab}{\\*\\pn\\pnlvlblt\\pnf0\\pnindent360{\\pntxtb\\u8226?}}";
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid())
                WriteFragment(out, fragment);
        }
    }

    void WriteFragment(QByteArray &out, const QTextFragment &fragment)
    {
        const QTextCharFormat f = fragment.charFormat();
        // Sizes are written in half-points and rounded, so 10.5 pt gives \fs21. A non-positive
        // size writes no \fs.
        const qreal points =
            f.hasProperty(QTextFormat::FontPointSize) ? f.fontPointSize() : doc_.defaultFont().pointSizeF();
        // Each fragment is its own group, so its formatting ends with it and needs no switching
        // off.
        out += "{\\f" + QByteArray::number(FontIndex(FamilyOf(f)));
        if (points > 0)
            out += "\\fs" + QByteArray::number(static_cast<int>(std::lround(points * 2)));
        if (f.fontWeight() >= QFont::DemiBold)
            out += "\\b";
        if (f.fontItalic())
            out += "\\i";
        if (f.fontUnderline())
            out += "\\ul";
        if (f.fontStrikeOut())
            out += "\\strike";
        // A brush of NoBrush means the format sets no colour, and nothing is written for it.
        if (f.foreground().style() != Qt::NoBrush)
            out += "\\cf" + QByteArray::number(ColorIndex(f.foreground().color()));
        if (f.background().style() != Qt::NoBrush)
            out += "\\highlight" + QByteArray::number(ColorIndex(f.background().color()));
        out += ' ';
        AppendEscaped(out, fragment.text());
        out += '}';
    }
};

}  // namespace

bool LooksLikeRtf(const QByteArray &bytes)
{
    qsizetype i = 0;
    while (i < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[i])))
        ++i;
    // Leading whitespace is skipped first; empty or all-blank input gives false.
    return QByteArrayView(bytes).sliced(i).startsWith("{\\rtf");
}

void ReadRtf(const QByteArray &rtf, QTextDocument &document)
{
    RtfReader(rtf, document).Run();
}

QByteArray WriteRtf(const QTextDocument &document)
{
    return RtfWriter(document).Run();
}
