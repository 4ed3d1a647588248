#pragma once
#include <string>

// Remote directory paths as the session stores and compares them: "/"-separated,
// absolute when the server says so. Servers that answer PWD in the form of a
// Windows path ("C:\ftp\pub") get it turned into "/" form.

// "" and a bare drive ("C:\", "C:/") become "/"; a path that begins with "/"
// is kept exactly as it is; otherwise a drive prefix up to the first run of
// ":" is dropped and "\" separators become "/".
std::string NormalizeRemotePath(const std::string &path);
// "\", a drive root and "" give "/"; otherwise the "\"-separated components
// without a drive, joined with "/" ('C:\ftp\pub' gives 'ftp/pub').
std::string BackslashToSlashPath(const std::string &path);
// "\" and "" give ""; "/" stays "/"; otherwise the components joined with "\".
std::string SlashToBackslashPath(const std::string &path);
// The same directory after normalising, ignoring ASCII case and a final "/".
// The texts are compared as they are, never as wildcard masks.
bool SameRemoteDir(const std::string &a, const std::string &b);
// "/", "" or a drive root ("C:\").
bool IsRemoteRootPath(const std::string &dir);
// The path of an entry of dir: "/" + name at the root, else dir + "/" + name
// (no doubled "/"), always with a leading "/".
std::string RemoteEntryPath(const std::string &dir, const std::string &name);
