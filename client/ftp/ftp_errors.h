#pragma once
#include <stdexcept>
#include <string>

// Failures of the FTP engine and its socket layer. Every one carries a text
// meant for the user's log; catching EFtpError catches them all.
class EFtpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The server refused an operation; the message is the refusing reply line
// (without its line end).
class FTPException : public EFtpError {
public:
    FTPException(const std::string &replyLine, int replyCode) : EFtpError(replyLine), replyCode_(replyCode) { }
    int ReplyCode() const { return replyCode_; }

private:
    int replyCode_;
};

// A socket call or a name lookup failed, or a wait ran out of time.
class ESockError : public EFtpError {
public:
    using EFtpError::EFtpError;
};

// The connection cannot be protected as asked: the server refused TLS
// while it is required, or the user refused its certificate. Trying again
// gives the same result.
class ESecurityError : public EFtpError {
public:
    using EFtpError::EFtpError;
};

// A wait was cancelled by its owner.
class EAbortError : public EFtpError {
public:
    using EFtpError::EFtpError;
};

// A local file could not be opened, read or written.
class EFileError : public EFtpError {
public:
    using EFtpError::EFtpError;
};
