#pragma once
#include <string>
#include <sys/types.h>

// Replaces a file's contents without ever leaving it half-written: the data
// goes to a temporary file in the same folder, is flushed, and is renamed
// over the old file. A new file gets `mode` (less the umask); an existing one
// is never given wider permissions than it had, and one that is not writable
// is left alone. Returns false (errno set) when the disk refuses; the
// temporary file is then removed.
bool WriteFileAtomically(const std::string &path, const std::string &contents, mode_t mode = 0644);
// Reads a whole file; false when it cannot be read.
bool ReadWholeFile(const std::string &path, std::string &contents);
// Writes all of `contents` to `fd`, again after a signal; false (errno set)
// when a write fails.
bool WriteFully(int fd, const std::string &contents);
