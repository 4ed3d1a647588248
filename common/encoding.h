#pragma once
#include <cstddef>
#include <string>

// Text is UTF-8 inside the programs. Older files and some servers use GBK.
bool IsValidUtf8(const std::string &bytes);
std::string GbkToUtf8(const std::string &gbk);  // undecodable bytes become U+FFFD
std::string Utf8ToGbk(const std::string &utf8);  // unmappable characters become "?"
// Text read from a file or a stored string: kept when valid UTF-8, else decoded as GBK.
std::string DecodeLegacyText(const std::string &bytes);
// The longest prefix of at most maxBytes bytes that does not split a UTF-8 sequence.
std::string CutUtf8(const std::string &utf8, size_t maxBytes);
