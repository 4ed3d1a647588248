#pragma once
#include <string>
#include <vector>

// Text files that hold one entry per line (histories, tables, lists).
// Reading accepts CR LF, LF or CR line ends and decodes a file that is not
// UTF-8 as GBK; false when the file does not exist or cannot be read.
bool ReadTextLines(const std::string &fileName, std::vector<std::string> &lines);
// Writes every line followed by CR LF, replacing the file atomically;
// false (errno set) when the disk refuses.
bool WriteTextLines(const std::string &fileName, const std::vector<std::string> &lines);

// Splits the bytes of a text file at CR LF, LF and lone CR (a final line
// break ends the last line) and decodes each line on its own: a line that is
// valid UTF-8 is kept, any other is read as GBK. Files that older versions
// or other programs appended to hold both, and one legacy line must not turn
// the others into mojibake.
std::vector<std::string> DecodeTextLines(const std::string &bytes);
