#pragma once
#include <cstdint>
#include <string>

// Texts of the session's status displays and clipboard commands.

// "HH:MM:SS" of a duration; the hours go on past 24 ("26:03:07").
std::string ElapsedText(int64_t milliseconds);

// Bytes per second since a transfer started, "12.5 KB/s" style; an elapsed
// time under a millisecond counts as one.
std::string BandwidthText(int64_t bytes, int64_t elapsedMilliseconds);

// "FTP://host[:port]" + path; the port is written unless it is 21, so the
// URL names the same server. A path without a leading "/" gets one.
std::string FtpUrl(const std::string &host, int port, const std::string &path);
