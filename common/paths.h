#pragma once
#include <string>

// Shaping of local ("/"-separated) and remote paths. The names are the
// historical ones; "backslash" means the local separator, here "/".

std::string AddBackslash(const std::string &path);  // "/tmp" -> "/tmp/"; "" and "/" unchanged
std::string RemoveBackslash(const std::string &path);  // "/tmp/" -> "/tmp"; "/" unchanged
std::string RemoveTrailingSlash(const std::string &path);  // remote: "" -> "/", "/" -> "", "/pub/" -> "/pub"
bool IsDriveRoot(const std::string &path);  // the one local root, "/"
unsigned char DriveNumberOf(const std::string &path);  // always 3 here (one drive)
bool DirectoryExistsAt(const std::string &path);
bool EnsureDirectory(const std::string &path);  // creates missing parents too
std::string ExtractFileName(const std::string &path);  // text after the last "/"
std::string ExtractFilePath(const std::string &path);  // text up to and including the last "/"
// An absolute path as it is; a relative one after the current folder.
std::string AbsolutePath(const std::string &path);
// A name that came from a peer may become a local file name only when this
// holds: not empty, no "/" or "\", not "." or "..", no NUL.
bool IsSafeLocalName(const std::string &name);
