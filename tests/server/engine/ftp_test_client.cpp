/*
 * Socket helpers and a blocking, line-oriented FTP client for engine tests, where every wait is a
 * poll bounded by a hang guard that throws. ConnectTcp binds a chosen source address and connects
 * to loopback. ReadToEnd and WriteAll move raw bytes. FtpTestClient holds the control socket and
 * at most one data socket, and it splits answers at CR LF from a buffer that keeps bytes read past
 * the current line. Receive and Send each open a fresh PASV connection, send the command, move
 * data only after a 150 answer, close the data socket and then read the closing answer.
 */
#include "tests/server/engine/ftp_test_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>

namespace {

constexpr int kHangGuardMs = 30000;

void WaitReadable(int fd)
{
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, kHangGuardMs) <= 0)
        throw std::runtime_error("no answer from the server");
}

}  // namespace

int ConnectTcp(int port, const std::string &sourceAddress)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in source{};
    source.sin_family = AF_INET;
    // Binding the source address lets tests connect from a loopback address other than 127.0.0.1.
    // The source port stays 0, so the system picks one.
    inet_pton(AF_INET, sourceAddress.c_str(), &source.sin_addr);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &target.sin_addr);
    // On a failed bind or connect, the descriptor is closed before the throw.
    if (bind(fd, reinterpret_cast<sockaddr *>(&source), sizeof source) != 0 ||
        connect(fd, reinterpret_cast<sockaddr *>(&target), sizeof target) != 0) {
        close(fd);
        throw std::runtime_error("cannot connect to port " + std::to_string(port));
    }
    return fd;
}

std::string ReadToEnd(int fd)
{
    std::string all;
    char chunk[65536];
    for (;;) {
        WaitReadable(fd);
        const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        // A close and an error both end the read; whatever arrived before is returned.
        if (n <= 0)
            return all;
        all.append(chunk, static_cast<size_t>(n));
    }
}

void WriteAll(int fd, const std::string &bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        // Short writes loop. A send that returns 0 or an error throws.
        if (n <= 0)
            throw std::runtime_error("send failed");
        sent += static_cast<size_t>(n);
    }
}

FtpTestClient::FtpTestClient(int port, const std::string &sourceAddress) : fd_(ConnectTcp(port, sourceAddress))
{
    // The banner is read here, so the first Command gets its own answer and not the banner.
    banner_ = ReadAnswer();
}

FtpTestClient::~FtpTestClient()
{
    if (dataFd_ >= 0)
        close(dataFd_);
    close(fd_);
}

void FtpTestClient::SendRaw(const std::string &bytes)
{
    WriteAll(fd_, bytes);
}

void FtpTestClient::SendUrgent(const std::string &bytes)
{
    // Only a send that takes every byte as urgent data counts; anything shorter throws.
    if (send(fd_, bytes.data(), bytes.size(), MSG_OOB | MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size()))
        throw std::runtime_error("urgent send failed");
}

std::string FtpTestClient::ReadAnswer()
{
    for (;;) {
        // One line per call. A multi-line answer needs repeated calls, as in the FEAT loop.
        const size_t lf = buffer_.find("\r\n");
        if (lf != std::string::npos) {
            std::string line = buffer_.substr(0, lf);
            buffer_.erase(0, lf + 2);
            return line;
        }
        WaitReadable(fd_);
        char chunk[4096];
        const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
        // A close or error returns "", even if buffer_ still holds part of a line.
        if (n <= 0)
            return "";
        buffer_.append(chunk, static_cast<size_t>(n));
    }
}

bool FtpTestClient::WaitForClose()
{
    char chunk[4096];
    for (;;) {
        WaitReadable(fd_);
        const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
        // Data is drained and discarded. The only result is true; a hang throws instead.
        if (n <= 0)
            return true;
    }
}

std::string FtpTestClient::Command(const std::string &line)
{
    SendRaw(line + "\r\n");
    return ReadAnswer();
}

void FtpTestClient::Login(const std::string &user, const std::string &password)
{
    Command("USER " + user);
    const std::string answer = Command("PASS " + password);
    // The USER answer is not checked; only the PASS answer must start with "230 ".
    if (answer.rfind("230 ", 0) != 0)
        throw std::runtime_error("login refused: " + answer);
}

int FtpTestClient::OpenPassive(const std::string &sourceAddress)
{
    const std::string answer = Command("PASV");
    int h[6] = {};
    const size_t open = answer.find('(');
    if (answer.rfind("227 ", 0) != 0 || open == std::string::npos ||
        std::sscanf(answer.c_str() + open, "(%d,%d,%d,%d,%d,%d)", &h[0], &h[1], &h[2], &h[3], &h[4], &h[5]) != 6)
        throw std::runtime_error("PASV failed: " + answer);
    // The port comes from the last two numbers. For example, (127,0,0,1,195,80) gives 195*256+80 =
    // 50000. The four host numbers are ignored, and the connection always goes to 127.0.0.1.
    const int port = h[4] * 256 + h[5];
    // Any earlier data socket is closed and replaced.
    if (dataFd_ >= 0)
        close(dataFd_);
    dataFd_ = ConnectTcp(port, sourceAddress);
    return port;
}

std::string FtpTestClient::Receive(const std::string &command, std::string *first, std::string *last)
{
    OpenPassive();
    const std::string opening = Command(command);
    if (first)
        *first = opening;
    std::string data;
    // Data is read only after a 150. Otherwise the data socket is closed unread, and the closing
    // answer is "".
    if (opening.rfind("150 ", 0) == 0)
        data = ReadToEnd(dataFd_);
    // The data socket is closed before the closing answer is read. In Send, that close is what
    // ends the upload for the server.
    close(dataFd_);
    dataFd_ = -1;
    const std::string closing = opening.rfind("150 ", 0) == 0 ? ReadAnswer() : "";
    if (last)
        *last = closing;
    return data;
}

std::string FtpTestClient::Send(const std::string &command, const std::string &data, std::string *first)
{
    OpenPassive();
    const std::string opening = Command(command);
    if (first)
        *first = opening;
    if (opening.rfind("150 ", 0) == 0)
        WriteAll(dataFd_, data);
    close(dataFd_);
    dataFd_ = -1;
    return opening.rfind("150 ", 0) == 0 ? ReadAnswer() : "";
}
