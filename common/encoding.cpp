#include "common/encoding.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <stdexcept>

namespace {

const char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

bool IsContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

struct SequenceStart {
    size_t matched;  // bytes from the lead on that fit a well-formed sequence
    size_t expected;  // length that the lead byte announces; 0 for a bad lead
};

// Compares the bytes at s[i] with the well-formed UTF-8 sequences: no
// overlong forms, no surrogates, nothing above U+10FFFF.
SequenceStart ScanSequence(const unsigned char *s, size_t i, size_t n)
{
    const unsigned char c = s[i];
    if (c < 0x80)
        return {1, 1};
    size_t expected = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // range of the first continuation byte
    if (c >= 0xC2 && c <= 0xDF) {
        expected = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        expected = 3;
        lo = (c == 0xE0) ? 0xA0 : 0x80;
        hi = (c == 0xED) ? 0x9F : 0xBF;
    } else if (c >= 0xF0 && c <= 0xF4) {
        expected = 4;
        lo = (c == 0xF0) ? 0x90 : 0x80;
        hi = (c == 0xF4) ? 0x8F : 0xBF;
    } else {
        return {0, 0};
    }
    size_t matched = 1;
    if (i + 1 < n && s[i + 1] >= lo && s[i + 1] <= hi) {
        ++matched;
        while (matched < expected && i + matched < n && IsContinuation(s[i + matched]))
            ++matched;
    }
    return {matched, expected};
}

// Length of the valid sequence at s[i], or 0 when there is none.
size_t ValidSequenceLength(const unsigned char *s, size_t i, size_t n)
{
    const SequenceStart start = ScanSequence(s, i, n);
    return start.matched == start.expected ? start.expected : 0;
}

// Bytes at s[i] that count as one character: a valid sequence, or the
// longest start of one that is cut short, or else a single bad byte.
size_t Utf8UnitLength(const unsigned char *s, size_t i, size_t n)
{
    return std::max<size_t>(ScanSequence(s, i, n).matched, 1);
}

bool IsAscii(const std::string &s)
{
    for (unsigned char c : s)
        if (c >= 0x80)
            return false;
    return true;
}

struct Replacement {
    size_t skip;  // input bytes passed over
    const char *text;  // written in their place
};

// One conversion descriptor per thread and direction, opened on first use;
// iconv_open is far too slow to pay for on every short string.
class Converter {
public:
    Converter(const char *to, const char *from) : cd_(iconv_open(to, from))
    {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("iconv cannot convert from ") + from + " to " + to);
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    // Converts the whole input. At bytes that cannot be converted, `replace`
    // tells how many input bytes to skip and what to write instead.
    template <typename Replace> std::string Convert(const std::string &in, Replace replace)
    {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // reset the shift state
        std::string out;
        out.resize(in.size() * 2 + 16);
        char *src = const_cast<char *>(in.data());
        size_t srcLeft = in.size();
        size_t used = 0;
        while (srcLeft > 0) {
            char *dst = out.data() + used;
            size_t dstLeft = out.size() - used;
            const size_t rc = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            used = out.size() - dstLeft;
            if (rc != static_cast<size_t>(-1))
                break;
            if (errno == E2BIG) {
                out.resize(out.size() * 2);
                continue;
            }
            // EILSEQ (invalid or unmappable) or EINVAL (cut short at the end).
            const size_t offset = static_cast<size_t>(src - in.data());
            const Replacement r = replace(in, offset);
            const size_t replacementLength = std::strlen(r.text);
            if (out.size() - used < replacementLength)
                out.resize(out.size() * 2 + replacementLength);
            std::memcpy(out.data() + used, r.text, replacementLength);
            used += replacementLength;
            src += r.skip;
            srcLeft -= r.skip;
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        out.resize(used);
        return out;
    }

private:
    iconv_t cd_;
};

}  // namespace

bool IsValidUtf8(const std::string &bytes)
{
    const auto *s = reinterpret_cast<const unsigned char *>(bytes.data());
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        const size_t len = ValidSequenceLength(s, i, n);
        if (len == 0)
            return false;
        i += len;
    }
    return true;
}

std::string GbkToUtf8(const std::string &gbk)
{
    if (IsAscii(gbk))
        return gbk;
    // GB18030 decodes every GBK byte pair and more. The single byte 0x80 is
    // the euro sign of the Windows code page, which GB18030 writes otherwise.
    // A bad byte is skipped alone so that an ASCII byte behind it is still
    // read as itself.
    thread_local Converter converter("UTF-8", "GB18030");
    return converter.Convert(gbk, [](const std::string &in, size_t offset) {
        return Replacement{1, in[offset] == '\x80' ? "\xE2\x82\xAC" : kReplacement};
    });
}

std::string Utf8ToGbk(const std::string &utf8)
{
    if (IsAscii(utf8))
        return utf8;
    // The same table as GbkToUtf8, so that every character read from GBK
    // goes back as the bytes it came as (glibc's GBK table lacks some pairs
    // that its GB18030 table decodes). GB18030's four-byte codes are no GBK.
    thread_local Converter converter("GB18030", "UTF-8");
    const std::string gb18030 = converter.Convert(utf8, [](const std::string &in, size_t offset) {
        return Replacement{Utf8UnitLength(reinterpret_cast<const unsigned char *>(in.data()), offset, in.size()), "?"};
    });
    std::string gbk;
    gbk.reserve(gb18030.size());
    for (size_t i = 0; i < gb18030.size();) {
        const auto c = static_cast<unsigned char>(gb18030[i]);
        if (c < 0x80) {
            gbk += gb18030[i++];
        } else if (i + 1 < gb18030.size() && gb18030[i + 1] >= '0' && gb18030[i + 1] <= '9') {
            gbk += '?';
            i += 4;
        } else {
            gbk.append(gb18030, i, 2);
            i += 2;
        }
    }
    return gbk;
}

std::string DecodeLegacyText(const std::string &bytes)
{
    return IsValidUtf8(bytes) ? bytes : GbkToUtf8(bytes);
}

std::string CutUtf8(const std::string &utf8, size_t maxBytes)
{
    if (utf8.size() <= maxBytes)
        return utf8;
    const auto *s = reinterpret_cast<const unsigned char *>(utf8.data());
    // Find the lead byte of the character that the cut would enter; cut in
    // front of it when its sequence reaches past the limit. Stray bytes of
    // invalid text are not characters and are cut where the limit falls.
    size_t start = maxBytes;
    while (start > 0 && maxBytes - start < 3 && IsContinuation(s[start]))
        --start;
    if (start < maxBytes && ValidSequenceLength(s, start, utf8.size()) > maxBytes - start)
        return utf8.substr(0, start);
    return utf8.substr(0, maxBytes);
}
