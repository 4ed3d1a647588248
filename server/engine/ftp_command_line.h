#pragma once
#include <optional>
#include <string>

// One command line split the way the server reads it.
struct TFtpCommandLine {
    std::string Keyword;  // the leading run of letters and digits, upper-cased
    std::string Params;  // the rest of the line, as sent
};

// Drops Telnet IAC sequences: 0xFF and the byte after it; 0xFF 0xFF stands for one 0xFF.
std::string RemoveTelnetCommands(const std::string &line);

// Blanks and tabs before the keyword and between keyword and parameters are skipped.
TFtpCommandLine ParseCommandLine(const std::string &line);

// Drops the control characters and blanks at both ends.
std::string TrimBlanks(const std::string &text);

// The path of a LIST or NLST parameter: leading Unix listing options ("-l",
// "-la", "-a"), as real clients send them, are skipped.
std::string ListingPathParameter(const std::string &params);

// Whether text holds a control character (C0 or DEL).
bool HasControlCharacters(const std::string &text);
// The text with each control character (C0 or DEL) shown as "?".
std::string PrintableText(const std::string &text);

// Names on the wire for clients that use GBK. Each gives none when the
// name cannot be converted exactly (bytes that are no GBK, characters that
// GBK cannot hold): such names are refused, never mangled.
std::optional<std::string> GbkNameToUtf8(const std::string &gbk);
std::optional<std::string> Utf8NameToGbk(const std::string &utf8);

// Whether LIST parameters ask for hidden entries too ("-a", "-la", "-al", ...).
bool ListingShowsHidden(const std::string &params);
