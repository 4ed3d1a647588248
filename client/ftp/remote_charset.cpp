/*
 * Explicit charsets convert the same way every time; only Auto decoding inspects the bytes, and
 * its first non-UTF-8 line switches the session's Auto encoding to GBK.
 */
#include "client/ftp/remote_charset.h"

#include "common/encoding.h"

std::string TRemoteTextCodec::Decode(const std::string &wire, TRemoteCharset charset)
{
    switch (charset) {
    case TRemoteCharset::Utf8: return wire;
    case TRemoteCharset::Gbk: return GbkToUtf8(wire);
    case TRemoteCharset::Auto: break;
    }
    if (IsValidUtf8(wire))
        return wire;
    gbkSeen_ = true;
    return GbkToUtf8(wire);
}

std::string TRemoteTextCodec::Encode(const std::string &utf8, TRemoteCharset charset) const
{
    if (charset == TRemoteCharset::Gbk || (charset == TRemoteCharset::Auto && gbkSeen_))
        return Utf8ToGbk(utf8);
    return utf8;
}
