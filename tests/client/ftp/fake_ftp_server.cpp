/*
 * Runs a scripted FTP server on a background thread for client tests. The constructor listens on a
 * free loopback port and starts run, which accepts one control connection at a time. serve greets
 * each client, reads its line-terminated commands and answers each from rules added with on and
 * once, falling back to fixed replies for login, QUIT and data setup. A rule is a list of FakeStep
 * actions that reply, send or receive over a data connection opened in passive or PORT style, or
 * break a connection in a chosen way. mutex_ guards rules_, commands_, uploaded_ and
 * sessionsEnded_, which the test thread also reads.
 */
#include "tests/client/ftp/fake_ftp_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace amb::test {
namespace {

// Hang guard for every wait of the fake server.
constexpr int kWaitMs = 10000;

// True only when poll reports an event; a timeout or an error gives false. The event may be a
// hang-up rather than data, which the following recv then sees as 0.
bool waitReadable(int fd, int timeoutMs)
{
    pollfd entry{fd, POLLIN, 0};
    return poll(&entry, 1, timeoutMs) > 0;
}

void sendAll(int fd, const std::string &bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL stops a closed peer from raising SIGPIPE in the test process; the failure
        // comes back as a return value instead.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;  // the client went away; what it did is the test's to check
        sent += static_cast<size_t>(n);
    }
}

sockaddr_in loopback(const char *host, int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, host, &address.sin_addr);
    return address;
}

int listenOnLoopback(int &port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 0 asks the kernel for a free port, and getsockname reads the chosen one back into port.
    sockaddr_in address = loopback("127.0.0.1", 0);
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || listen(fd, 8) != 0)
        throw std::runtime_error("fake server cannot listen");
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

int connectFrom(const char *source, const std::string &host, int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local = loopback(source, 0);
    if (bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0) {
        close(fd);
        return -1;
    }
    sockaddr_in target = loopback(host.c_str(), port);
    if (connect(fd, reinterpret_cast<sockaddr *>(&target), sizeof target) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

std::string portArgument(int port)
{
    // PASV form of the address, with the port split into high and low bytes: 2121 gives
    // "127,0,0,1,8,73".
    return "127,0,0,1," + std::to_string(port / 256) + "," + std::to_string(port % 256);
}

}  // namespace

FakeFtpServer::FakeFtpServer(std::string greeting) : greeting_(std::move(greeting))
{
    listener_ = listenOnLoopback(port_);
    // The thread starts last, after listener_ and port_ are set, because run uses them at once.
    thread_ = std::thread([this] { run(); });
}

FakeFtpServer::~FakeFtpServer()
{
    // run and readCommand check stop_ every 20 ms, so join returns soon even while a session waits
    // for a command. A step waiting on a data connection can hold it for up to kWaitMs.
    stop_ = true;
    thread_.join();
    close(listener_);
    if (dataListener_ >= 0)
        close(dataListener_);
}

void FakeFtpServer::on(const std::string &prefix, std::vector<FakeStep> steps)
{
    std::lock_guard lock(mutex_);
    // An on rule stays and answers every matching command; a once rule is removed after its first
    // match.
    rules_.push_back({prefix, std::move(steps), false});
}

void FakeFtpServer::once(const std::string &prefix, std::vector<FakeStep> steps)
{
    std::lock_guard lock(mutex_);
    rules_.push_back({prefix, std::move(steps), true});
}

std::vector<std::string> FakeFtpServer::commands() const
{
    std::lock_guard lock(mutex_);
    return commands_;
}

std::string FakeFtpServer::uploaded() const
{
    std::lock_guard lock(mutex_);
    return uploaded_;
}

bool FakeFtpServer::waitForSessionEnd()
{
    // Checks every 5 ms, for up to kWaitMs, and returns true as soon as at least one control
    // connection has been served and closed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (std::chrono::steady_clock::now() < deadline) {
        {
            std::lock_guard lock(mutex_);
            if (sessionsEnded_ > 0)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

void FakeFtpServer::run()
{
    while (!stop_) {
        // The 20 ms poll lets the loop notice stop_ instead of blocking in accept.
        if (!waitReadable(listener_, 20))
            continue;
        const int control = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (control < 0)
            continue;
        // Sessions are served one after another on this thread, so a second client is not accepted
        // until the first session ends.
        serve(control);
        close(control);
        std::lock_guard lock(mutex_);
        ++sessionsEnded_;
    }
}

void FakeFtpServer::serve(int control)
{
    bool open = true;
    // The greeting is sent as a Reply step, so a multi-line greeting is split and CRLF-terminated
    // like any reply.
    perform(control, FakeStep::Reply(greeting_), open);
    std::string pending;
    std::string line;
    while (open && !stop_ && readCommand(control, pending, line)) {
        {
            std::lock_guard lock(mutex_);
            // The command is recorded before it is answered, so a test sees it even when its
            // answer closes the connection.
            commands_.push_back(line);
        }
        answer(control, line, open);
    }
}

bool FakeFtpServer::readCommand(int control, std::string &pending, std::string &line)
{
    for (;;) {
        // Returns one line from pending, dropping the LF and one CR before it; bytes after that
        // line stay in pending for the next call. Returns false on stop_, on peer close or on a
        // recv error, leaving any unterminated text unread.
        const size_t lf = pending.find('\n');
        if (lf != std::string::npos) {
            line = pending.substr(0, lf);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            pending.erase(0, lf + 1);
            return true;
        }
        if (stop_)
            return false;
        if (!waitReadable(control, 20))
            continue;
        char chunk[4096];
        const ssize_t n = recv(control, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        pending.append(chunk, static_cast<size_t>(n));
    }
}

std::vector<FakeStep> FakeFtpServer::stepsFor(const std::string &line)
{
    std::lock_guard lock(mutex_);
    // once rules are tried in the first pass, so a once rule overrides a standing on rule for its
    // first match. Within a pass the earliest added matching rule wins. Matching is a
    // case-sensitive prefix test on the raw line.
    for (int pass = 0; pass < 2; ++pass) {
        const bool wantOnce = pass == 0;
        for (auto it = rules_.begin(); it != rules_.end(); ++it) {
            if (it->once != wantOnce || line.compare(0, it->prefix.size(), it->prefix) != 0)
                continue;
            // The steps are copied before erase because erasing invalidates it.
            std::vector<FakeStep> steps = it->steps;
            if (it->once)
                rules_.erase(it);
            return steps;
        }
    }
    // Without a matching rule, the first word picks a default reply; a line with no space is taken
    // whole as the word.
    const std::string word = line.substr(0, line.find(' '));
    if (word == "USER")
        return {FakeStep::Reply("331 Password required.")};
    if (word == "PASS")
        return {FakeStep::Reply("230 Logged in.")};
    if (word == "QUIT")
        return {FakeStep::Reply("221 Goodbye."), FakeStep::CloseControl()};
    if (word == "PORT" || word == "EPRT" || word == "TYPE" || word == "NOOP")
        return {FakeStep::Reply("200 OK.")};
    if (word == "PASV")
        return {FakeStep::Reply("227 Entering Passive Mode (" + portArgument(portPort_) + ").")};
    if (word == "EPSV")
        return {FakeStep::Reply("229 Entering Extended Passive Mode (|||" + std::to_string(portPort_) + "|)")};
    return {FakeStep::Reply("502 Command not implemented.")};
}

void FakeFtpServer::setUpData(const std::string &line)
{
    const std::string word = line.substr(0, line.find(' '));
    if (word == "PORT") {
        int h[4] = {};
        int p[2] = {};
        // line + 5 skips "PORT ". A malformed argument keeps the previous address, but any passive
        // listener is still dropped, so later data connections are made outward.
        if (std::sscanf(line.c_str() + 5, "%d,%d,%d,%d,%d,%d", &h[0], &h[1], &h[2], &h[3], &p[0], &p[1]) == 6) {
            portHost_ = std::to_string(h[0]) + "." + std::to_string(h[1]) + "." + std::to_string(h[2]) + "." +
                std::to_string(h[3]);
            portPort_ = p[0] * 256 + p[1];
        }
        if (dataListener_ >= 0)
            close(dataListener_);
        dataListener_ = -1;
    } else if (word == "PASV" || word == "EPSV") {
        if (dataListener_ >= 0)
            close(dataListener_);
        // The passive port is kept in portPort_ for the default replies.
        dataListener_ = listenOnLoopback(portPort_);
        portHost_.clear();
    }
}

void FakeFtpServer::answer(int control, const std::string &line, bool &open)
{
    // Data setup runs for every command, even one a rule answers, so a scripted PASV reply still
    // has a listener behind it.
    setUpData(line);
    for (const FakeStep &step : stepsFor(line)) {
        perform(control, step, open);
        // The remaining steps of the rule are not run once the control connection has been shut
        // down.
        if (!open)
            return;
    }
}

int FakeFtpServer::openData()
{
    if (dataListener_ >= 0) {
        if (!waitReadable(dataListener_, kWaitMs))
            return -1;
        return accept4(dataListener_, nullptr, nullptr, SOCK_CLOEXEC);
    }
    return connectFrom("127.0.0.1", portHost_, portPort_);
}

void FakeFtpServer::perform(int control, const FakeStep &step, bool &open)
{
    switch (step.kind) {
    case FakeStep::Kind::Reply: {
        std::string bytes;
        size_t start = 0;
        for (;;) {
            const size_t lf = step.text.find('\n', start);
            // Each LF ends one reply line and every line is sent with CRLF. At npos, substr takes
            // the rest of the text, so "a\nb" goes out as "a\r\nb\r\n".
            bytes += step.text.substr(start, lf - start) + "\r\n";
            if (lf == std::string::npos)
                break;
            start = lf + 1;
        }
        sendAll(control, bytes);
        break;
    }
    // Raw sends the text exactly as given, with no CRLF added.
    case FakeStep::Kind::Raw: sendAll(control, step.text); break;
    case FakeStep::Kind::SendData: {
        const int data = openData();
        if (data >= 0) {
            sendAll(data, step.text);
            close(data);
        }
        break;
    }
    // Reads until the client closes the data connection or kWaitMs passes with nothing to read,
    // then stores everything in uploaded_, replacing any earlier upload.
    case FakeStep::Kind::ReceiveData: {
        const int data = openData();
        std::string received;
        while (data >= 0 && waitReadable(data, kWaitMs)) {
            char chunk[65536];
            const ssize_t n = recv(data, chunk, sizeof chunk, 0);
            if (n <= 0)
                break;
            received.append(chunk, static_cast<size_t>(n));
        }
        if (data >= 0)
            close(data);
        std::lock_guard lock(mutex_);
        uploaded_ = received;
        break;
    }
    case FakeStep::Kind::ReceivePart: {
        const int data = openData();
        // The step text is the byte count to accept, such as "100". Each recv asks for at most
        // what is still wanted, so no more than that is read.
        const size_t wanted = std::stoul(step.text);
        std::string received;
        while (data >= 0 && received.size() < wanted && waitReadable(data, kWaitMs)) {
            char chunk[65536];
            const ssize_t n = recv(data, chunk, std::min(sizeof chunk, wanted - received.size()), 0);
            if (n <= 0)
                break;
            received.append(chunk, static_cast<size_t>(n));
        }
        if (data >= 0)
            close(data);  // with unread data: a reset
        std::lock_guard lock(mutex_);
        uploaded_ = received;
        break;
    }
    case FakeStep::Kind::ResetData: {
        const int data = openData();
        if (data >= 0) {
            sendAll(data, step.text);
            // Linger on with a zero timeout makes close send RST instead of FIN after the text, so
            // the client sees the data connection reset.
            const linger reset{1, 0};
            setsockopt(data, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            close(data);
        }
        break;
    }
    case FakeStep::Kind::HangUpDuringData: {
        const int data = openData();
        if (data >= 0)
            sendAll(data, step.text);
        // The control connection is shut down while the data connection is still open, and the
        // data side is then drained until the client closes it. The client therefore meets the
        // hang-up in the middle of a transfer.
        shutdown(control, SHUT_RDWR);
        open = false;
        while (data >= 0 && waitReadable(data, kWaitMs)) {
            char chunk[65536];
            if (recv(data, chunk, sizeof chunk, 0) <= 0)
                break;
        }
        if (data >= 0)
            close(data);
        break;
    }
    // The step text gives the pause in milliseconds.
    case FakeStep::Kind::Pause: std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(step.text))); break;
    case FakeStep::Kind::ForeignConnect: {
        const int data = connectFrom("127.0.0.2", portHost_, portPort_);
        if (data >= 0) {
            sendAll(data, step.text);
            close(data);
        }
        break;
    }
    case FakeStep::Kind::CloseControl:
        // shutdown instead of close because run closes the descriptor once serve returns. Setting
        // open to false ends serve's command loop.
        shutdown(control, SHUT_RDWR);
        open = false;
        break;
    }
}

}  // namespace amb::test
