/*
 * Maps the configuration and dialog indexes of the remote character set and the security mode to
 * their enum values and back; an index out of range falls to Auto or None, so a damaged value
 * still loads.
 */
#include "client/core/connection_parameters.h"

TRemoteCharset RemoteCharsetFromIndex(int64_t index)
{
    switch (index) {
    case 1: return TRemoteCharset::Utf8;
    case 2: return TRemoteCharset::Gbk;
    default: return TRemoteCharset::Auto;
    }
}

int RemoteCharsetIndexOf(TRemoteCharset charset)
{
    switch (charset) {
    case TRemoteCharset::Utf8: return 1;
    case TRemoteCharset::Gbk: return 2;
    case TRemoteCharset::Auto: break;
    }
    return 0;
}

TSecurity SecurityFromIndex(int64_t index)
{
    switch (index) {
    case 1: return TSecurity::TlsIfOffered;
    case 2: return TSecurity::TlsRequired;
    default: return TSecurity::None;
    }
}

int SecurityIndexOf(TSecurity security)
{
    // Unlike the other mappings, this returns the enum's own value as the index.
    return static_cast<int>(security);
}
