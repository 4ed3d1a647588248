#pragma once
#include <stdexcept>

// Raised by the server object ("Too many command", listening failures).
class FtpServerException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Raised while a session works on a command; the dispatcher turns the
// message into the command's error answer.
class EFtpCtrlSocketException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
