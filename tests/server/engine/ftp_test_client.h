#pragma once
#include <string>

// A blocking FTP client for exact protocol exchanges with the server under
// test: one line out, one answer line back. Every wait is bounded (a hang
// guard, never a timing condition of a test); a failed wait throws.
class FtpTestClient {
public:
    explicit FtpTestClient(int port, const std::string &sourceAddress = "127.0.0.1");
    ~FtpTestClient();
    FtpTestClient(const FtpTestClient &) = delete;
    FtpTestClient &operator=(const FtpTestClient &) = delete;

    const std::string &Banner() const { return banner_; }
    // Sends one command line (CR LF added) and returns the answer line.
    std::string Command(const std::string &line);
    void SendRaw(const std::string &bytes);
    // Sends bytes as TCP urgent data, as some clients send ABOR.
    void SendUrgent(const std::string &bytes);
    // The next answer line; "" when the server closed the connection.
    std::string ReadAnswer();
    // True when the server has closed the connection (after what it sent).
    bool WaitForClose();
    void Login(const std::string &user = "user", const std::string &password = "secret");

    // PASV, then a data connection to the port it names (from `sourceAddress`).
    int OpenPassive(const std::string &sourceAddress = "127.0.0.1");
    // The data connection opened by OpenPassive.
    int DataDescriptor() const { return dataFd_; }
    // A transfer command over a fresh passive connection: the 150 answer in
    // *first, the data received, the closing answer in *last.
    std::string Receive(const std::string &command, std::string *first = nullptr, std::string *last = nullptr);
    // An upload over a fresh passive connection; returns the closing answer.
    std::string Send(const std::string &command, const std::string &data, std::string *first = nullptr);

private:
    int fd_ = -1;
    int dataFd_ = -1;
    std::string buffer_;
    std::string banner_;
};

// A connection to 127.0.0.1:port from sourceAddress; throws when refused.
int ConnectTcp(int port, const std::string &sourceAddress = "127.0.0.1");
// Reads until the peer closes; throws on a hang.
std::string ReadToEnd(int fd);
void WriteAll(int fd, const std::string &bytes);
