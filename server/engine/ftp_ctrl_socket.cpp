/*
 * Low-level side of an FTP control connection. Received bytes are buffered in input_ up to
 * rcvSize_ and cut into command lines. When TLS is active, the bytes pass through a TlsConnection
 * in memory mode that this socket feeds and drains. PeekLine and DropLine work as a pair: PeekLine
 * leaves the line in input_ and records lineEnd_, and DropLine removes it. SendWire is the way
 * replies reach the client.
 */
#include "server/engine/ftp_ctrl_socket.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "server/engine/ftp_errors.h"
#include "server/engine/ftp_server.h"

TFtpCtrlSocket::TFtpCtrlSocket(TFtpServer &server, quint32 number) : server_(server), number_(number)
{
    setObjectName(QStringLiteral("ClientSocket%1").arg(number));
    // Qt keeps no more than this unread; a client whose commands wait is
    // held back by TCP instead of filling memory.
    setReadBufferSize(rcvSize_);
}

TFtpCtrlSocket::~TFtpCtrlSocket()
{
    CloseFile();
}

// Refused while bytes are buffered, because PeekLine's scan position and its too-long test depend
// on the size. Sizes below the minimum are raised: 1000 becomes 4352.
void TFtpCtrlSocket::SetRcvSize(int size)
{
    if (!input_.empty())
        throw EFtpCtrlSocketException("Data in buffer, can't change size");
    rcvSize_ = std::max(size, kMinimumRcvSize);
    setReadBufferSize(rcvSize_);
}

void TFtpCtrlSocket::AnswerAuthentication(bool accepted)
{
    // Only the first answer to a pending login counts, and none counts once the connection is
    // closing or closed.
    if (!authenticationPending_ || closeRequested_ || closedHandled_)
        return;
    authenticationPending_ = false;
    server_.FinishLogin(*this, accepted);
}

// Reads at most the room left, so input_ never grows past rcvSize_. Returns true only when bytes
// were added. Once TLS is set up it decrypts instead, even while the handshake is still running.
bool TFtpCtrlSocket::Fill()
{
    const size_t room = static_cast<size_t>(rcvSize_) - input_.size();
    if (room > 0 && tls_)
        return FillFromTls(room);
    if (room == 0 || bytesAvailable() <= 0)
        return false;
    const size_t held = input_.size();
    input_.resize(held + room);
    const qint64 n = read(input_.data() + held, static_cast<qint64>(room));
    // A failed read returns -1; it is counted as zero so input_ keeps its old size.
    input_.resize(held + static_cast<size_t>(std::max<qint64>(n, 0)));
    return n > 0;
}

bool TFtpCtrlSocket::FeedTls()
{
    // One TLS record and its header at most: what is fed stays bounded.
    char buffer[16 * 1024 + 512];
    const qint64 n = bytesAvailable() > 0 ? read(buffer, sizeof buffer) : 0;
    if (n <= 0)
        return false;
    tls_->Feed(buffer, static_cast<size_t>(n));
    return true;
}

void TFtpCtrlSocket::SendTlsOutput()
{
    const std::string bytes = tls_->TakeOutput();
    if (!bytes.empty())
        write(bytes.data(), static_cast<qint64>(bytes.size()));
}

// Loop: decrypt into the room left. On WantRead, hand the socket's raw bytes to TLS and try again;
// on Done, report whether plaintext came. Output is flushed after every read because the TLS layer
// may produce bytes to send while reading.
bool TFtpCtrlSocket::FillFromTls(size_t room)
{
    if (!tls_->HandshakeDone() || closeRequested_)
        return false;
    for (;;) {
        const size_t held = input_.size();
        input_.resize(held + room);
        size_t count = 0;
        const TlsConnection::Io io = tls_->Read(input_.data() + held, room, count);
        input_.resize(held + count);
        SendTlsOutput();
        if (io == TlsConnection::Io::Done)
            return count > 0;
        if (io == TlsConnection::Io::WantRead) {
            if (!FeedTls())
                return false;
            continue;
        }
        // The client ended TLS (close_notify) or sent what is not TLS.
        server_.ControlTlsEnded(*this, io == TlsConnection::Io::Failed ? tls_->ErrorText() : std::string());
        return false;
    }
}

void TFtpCtrlSocket::SendWire(const std::string &bytes)
{
    if (!tls_) {
        write(bytes.data(), static_cast<qint64>(bytes.size()));
        return;
    }
    if (!tls_->HandshakeDone())
        return;
    // Writes until everything is taken or a write does not finish. Whatever the TLS layer produced
    // is sent either way.
    size_t done = 0;
    while (done < bytes.size()) {
        size_t count = 0;
        // Memory mode: a write takes everything or fails.
        if (tls_->Write(bytes.data() + done, bytes.size() - done, count) != TlsConnection::Io::Done)
            break;
        done += count;
    }
    SendTlsOutput();
}

std::string TFtpCtrlSocket::TlsSessionContext() const
{
    // Unique among the sessions of every server of the process (32 bytes at most).
    char context[32];
    // The server object's address in hex plus the connection number: distinct across servers in
    // the process and across connections of one server.
    std::snprintf(context, sizeof context, "dh/%llx/%u",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(&server_)), number_);
    return context;
}

// scanned_ remembers how far earlier calls searched, so bytes already searched are not searched
// again after a refill. In discarding mode, bytes up to and including the next LF are dropped
// before normal scanning resumes. Example: input "NOOP\r\n" gives line "NOOP" and lineEnd_ 6.
TFtpCtrlSocket::TLineStatus TFtpCtrlSocket::PeekLine(std::string &line)
{
    for (;;) {
        if (discarding_) {
            const size_t lf = input_.find('\n');
            if (lf != std::string::npos) {
                input_.erase(0, lf + 1);
                discarding_ = false;
            } else {
                input_.clear();
            }
            scanned_ = 0;
            if (discarding_ && !Fill())
                return TLineStatus::None;
            continue;
        }
        const size_t lf = input_.find('\n', scanned_);
        if (lf != std::string::npos) {
            lineEnd_ = lf + 1;
            // A bare LF also ends a line; a CR just before it is not part of the line.
            const size_t end = lf > 0 && input_[lf - 1] == '\r' ? lf - 1 : lf;
            line.assign(input_, 0, end);
            return TLineStatus::Line;
        }
        scanned_ = input_.size();
        // A full buffer with no LF means the line cannot fit. The caller must DropLine(TooLong),
        // which switches to discarding mode.
        if (input_.size() >= static_cast<size_t>(rcvSize_))
            return TLineStatus::TooLong;
        if (!Fill())
            return TLineStatus::None;
    }
}

void TFtpCtrlSocket::DropLine(TLineStatus status)
{
    if (status == TLineStatus::TooLong) {
        input_.clear();
        discarding_ = true;
    } else {
        input_.erase(0, lineEnd_);
    }
    scanned_ = 0;
    lineEnd_ = 0;
}

// Resetting the descriptor to -1 makes repeated calls, including the destructor's, harmless.
void TFtpCtrlSocket::CloseFile()
{
    if (transfer_.FileFd >= 0)
        ::close(transfer_.FileFd);
    transfer_.FileFd = -1;
}
