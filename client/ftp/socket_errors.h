#pragma once
#include <string>

// Socket errors are reported with the historical numbering of the client's
// socket layer (10004 .. 11004) and its fixed texts, so that logs and
// messages read the same on every platform.

// The socket error number for a POSIX errno value; errno values without a
// counterpart are returned unchanged.
int SocketErrorCode(int posixErrno);

// The error number for a getaddrinfo() result (EAI_*).
int LookupErrorCode(int gaiError);

// "<code>:<description>", or "Unknown Error No. <code>".
std::string SocketErrorText(int code);
