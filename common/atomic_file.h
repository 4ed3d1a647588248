#pragma once
#include <string>
#include <sys/types.h>

// Replaces a file's contents without ever leaving it half-written: the data
// goes to a temporary file in the same folder, is flushed, and is renamed
// over the old file. Returns false (errno set) when the disk refuses.
bool WriteFileAtomically(const std::string &path, const std::string &contents, mode_t mode = 0644);
// Reads a whole file; false when it cannot be read.
bool ReadWholeFile(const std::string &path, std::string &contents);
