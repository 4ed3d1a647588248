#pragma once
#include <string>

// How names travel on a server's control and listing connections. Inside
// the programs all text is UTF-8.
enum class TRemoteCharset {
    Auto,  // a line that is valid UTF-8 is UTF-8, any other is GBK; once the
           // server has sent GBK, names go to it in GBK too
    Utf8,  // bytes pass unchanged both ways
    Gbk,
};

// The conversion at the wire for one session.
class TRemoteTextCodec {
public:
    // Forgets what the previous session's server sent.
    void StartSession() { gbkSeen_ = false; }
    // A reply or listing line from the server, as UTF-8.
    std::string Decode(const std::string &wire, TRemoteCharset charset);
    // A command line for the server.
    std::string Encode(const std::string &utf8, TRemoteCharset charset) const;

private:
    bool gbkSeen_ = false;
};
