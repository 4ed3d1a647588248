#pragma once
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace amb::test {

// One thing the fake server does in answer to a command.
struct FakeStep {
    enum class Kind {
        Reply,
        Raw,
        SendData,
        ReceiveData,
        ReceivePart,
        ResetData,
        HangUpDuringData,
        ForeignConnect,
        CloseControl,
        Pause
    };
    Kind kind;
    std::string text;

    // Lines separated by "\n", each sent with CR LF.
    static FakeStep Reply(const std::string &lines) { return {Kind::Reply, lines}; }
    // Bytes sent exactly as given.
    static FakeStep Raw(const std::string &bytes) { return {Kind::Raw, bytes}; }
    // Opens the data connection (to the PORT address, or by accepting the
    // client's connection after PASV/EPSV), sends the bytes and closes it.
    static FakeStep SendData(const std::string &bytes) { return {Kind::SendData, bytes}; }
    // Opens the data connection and reads it to its end (see uploaded()).
    static FakeStep ReceiveData() { return {Kind::ReceiveData, {}}; }
    // Opens the data connection, reads about the given number of bytes and
    // closes it while the client still sends (see uploaded()).
    static FakeStep ReceivePart(size_t bytes) { return {Kind::ReceivePart, std::to_string(bytes)}; }
    // Opens the data connection, sends the bytes and resets the connection.
    static FakeStep ResetData(const std::string &bytes) { return {Kind::ResetData, bytes}; }
    // Opens the data connection, sends the bytes, closes the control
    // connection and keeps the data connection open until the client
    // closes it.
    static FakeStep HangUpDuringData(const std::string &bytes) { return {Kind::HangUpDuringData, bytes}; }
    // Waits before the next step, as a slow server does.
    static FakeStep Pause(int ms) { return {Kind::Pause, std::to_string(ms)}; }
    // Connects to the PORT address from another loopback address (127.0.0.2)
    // and sends the bytes, as a stranger would.
    static FakeStep ForeignConnect(const std::string &bytes) { return {Kind::ForeignConnect, bytes}; }
    static FakeStep CloseControl() { return {Kind::CloseControl, {}}; }
};

// A scripted FTP server on 127.0.0.1 with a port the system picks, for
// exact exchanges. It serves one session after the other. A command is
// answered by the first rule whose prefix it starts with (one-shot rules
// first, in the order given); without a rule it gets a default answer
// (USER 331, PASS 230, QUIT 221 and close, PORT/PASV/EPSV/TYPE/NOOP success,
// anything else "502 Command not implemented."). A rule with no steps
// leaves the command unanswered. PORT, PASV and EPSV always set up the
// data side, whatever the rule answers.
class FakeFtpServer {
public:
    explicit FakeFtpServer(std::string greeting = "220 Fake server ready.");
    ~FakeFtpServer();
    FakeFtpServer(const FakeFtpServer &) = delete;
    FakeFtpServer &operator=(const FakeFtpServer &) = delete;

    int port() const { return port_; }
    void on(const std::string &prefix, std::vector<FakeStep> steps);
    void once(const std::string &prefix, std::vector<FakeStep> steps);
    // Every command line received so far, without line ends, as sent.
    std::vector<std::string> commands() const;
    // What the last ReceiveData step read.
    std::string uploaded() const;
    // Waits (a hang guard of some seconds) until a session has ended.
    bool waitForSessionEnd();

private:
    struct Rule {
        std::string prefix;
        std::vector<FakeStep> steps;
        bool once;
    };
    void run();
    void serve(int control);
    bool readCommand(int control, std::string &pending, std::string &line);
    void answer(int control, const std::string &line, bool &open);
    void setUpData(const std::string &line);
    int openData();
    void perform(int control, const FakeStep &step, bool &open);
    std::vector<FakeStep> stepsFor(const std::string &line);

    std::string greeting_;
    int listener_ = -1;
    int port_ = 0;
    int dataListener_ = -1;
    std::string portHost_;
    int portPort_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<Rule> rules_;
    std::vector<std::string> commands_;
    std::string uploaded_;
    int sessionsEnded_ = 0;
    std::thread thread_;
};

}  // namespace amb::test
