#pragma once
#include <cstdint>
#include <string>

// Reading FTP reply lines.

// The three-digit code that starts a reply line; 0 when the line does not
// start with exactly three digits.
int ReplyCodeOf(const std::string &line);

// "220-Welcome" opens a multi-line reply, which ends with the next line
// that starts with a code and a blank ("220 Ready"). Some servers close
// with another code than they opened with ("211-..." then "214 End"); the
// reply still ends there and keeps the code of its first line.
bool OpensMultiLineReply(const std::string &line);
bool ClosesMultiLineReply(const std::string &line);

// The line without its CR LF or LF.
std::string WithoutLineEnd(const std::string &line);

// The size announced in a reply such as
// "150 Opening data connection for a.zip (48213 bytes)": the number closest
// before the first "BYTE" in any letter case; 0 when there is none (the
// reply code does not count).
int64_t ParseSizeFromReply(const std::string &line);

// The path that a 257 reply names between double quotes, with doubled
// quotes inside it read as one; empty when the reply holds no quotes.
std::string QuotedPathOfReply(const std::string &line);

// The port of a "227 Entering Passive Mode (h1,h2,h3,h4,p1,p2)" reply.
bool ParsePassiveReply(const std::string &line, int &port);
// The port of a "229 Entering Extended Passive Mode (|||port|)" reply.
bool ParseExtendedPassiveReply(const std::string &line, int &port);
