/*
 * Gives blocking connect, accept, line and file I/O on top of non-blocking descriptors. Every wait
 * polls in short steps, checks the cancel flags, a closed socket and its deadline, and runs the
 * thread's pump hook between polls. Received bytes collect in one block-sized buffer between
 * bufferBegin_ and bufferEnd_; ReadLine cuts it into lines and ReceiveFile drains it before
 * reading on, while all sending goes through SendAll. Once StartTls has set tls_, SendSome and
 * ReceiveSome route through it and turn its want-read or want-write answers into the poll event to
 * wait for.
 */
#include "client/ftp/sync_socket.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "client/ftp/ftp_errors.h"
#include "client/ftp/host_lookup.h"
#include "client/ftp/pump.h"
#include "client/ftp/socket_errors.h"

namespace {

// Waits poll the socket for this long between two runs of the pump hook, so
// an idle wait sleeps instead of spinning.
constexpr int kPollStepMs = 2;
constexpr int kDefaultFtpPort = 21;

struct WaitTexts {
    const char *cancelled;
    const char *timedOut;
    bool cancelIsAbort;  // EAbortError rather than ESockError
};

WaitTexts TextsOf(int kind)
{
    // Rows are picked by the numeric value of WaitKind, so their order must follow that
    // enumeration; only the last two turn a cancel into EAbortError.
    static const WaitTexts texts[] = {
        {"Host Lookup Canceled", "Host Lookup Timed Out", false},
        {"Connection Canceled", "Connection Timed out", false},
        {"Accepting Canceled", "Accepting Timed out", false},
        {"Socket readln aborted", "Connection Timed out", true},
        {"Socket send aborted", "Connection Timed out", true},
    };
    return texts[kind];
}

void SleepOneStep()
{
    poll(nullptr, 0, kPollStepMs);
}

}  // namespace

TSyncSocket::TSyncSocket() = default;

TSyncSocket::~TSyncSocket()
{
    // The TLS state goes first, while the descriptor it was built on is still open.
    tls_.reset();
    if (fd_ >= 0)
        ::close(fd_);
}

void TSyncSocket::Status(int level, const std::string &text) const
{
    // Lower numbers are the more important messages: with ReportLevel 4, levels 1 and 4 are
    // reported and level 8 is not.
    if (level <= ReportLevel && OnStatus)
        OnStatus(text);
}

char *TSyncSocket::Buffer()
{
    if (!buffer_)
        buffer_ = std::make_unique<char[]>(kBlockSize);
    return buffer_.get();
}

void TSyncSocket::ResetBuffer()
{
    // scanned_ counts the pending bytes that ReadLine has already searched for a line feed.
    bufferBegin_ = bufferEnd_ = scanned_ = 0;
    peerClosed_ = false;
}

void TSyncSocket::Cancel()
{
    // Atomic so another thread may cancel; the next wait or transfer step raises the stop, and
    // RaiseStopped clears the flag.
    cancel_.store(true);
}

TSyncSocket::Clock::time_point TSyncSocket::Deadline(int limitMs) const
{
    // A limit of zero or less means no deadline.
    if (limitMs <= 0)
        return Clock::time_point::max();
    return Clock::now() + std::chrono::milliseconds(limitMs);
}

bool TSyncSocket::StopRequested() const
{
    // A followed flag, when set, stops this socket's waits just as its own flag does.
    return cancel_.load() || (followedCancel_ != nullptr && followedCancel_->load());
}

void TSyncSocket::RaiseStopped(WaitKind kind)
{
    // Only the own flag is cleared, so the next operation may run; a followed flag stays set.
    cancel_.store(false);
    Status(8, "Canceling");
    const WaitTexts texts = TextsOf(static_cast<int>(kind));
    if (texts.cancelIsAbort)
        throw EAbortError(texts.cancelled);
    throw ESockError(texts.cancelled);
}

void TSyncSocket::RaiseTimedOut(WaitKind kind)
{
    Status(8, "Timer Triggered");
    throw ESockError(TextsOf(static_cast<int>(kind)).timedOut);
}

// A wait ends when the owner cancels it, when the owner closed the socket
// underneath it (from an event handler run by the pump), or at its deadline.
void TSyncSocket::CheckWait(WaitKind kind, Clock::time_point deadline)
{
    // Lookups are exempt from the closed-socket test because OpenConnection closes the socket
    // before resolving, so fd_ is -1 during a lookup.
    if (StopRequested() || (kind != WaitKind::Lookup && fd_ < 0))
        RaiseStopped(kind);
    if (Clock::now() >= deadline)
        RaiseTimedOut(kind);
}

void TSyncSocket::WaitFor(short events, WaitKind kind, Clock::time_point deadline)
{
    for (;;) {
        CheckWait(kind, deadline);
        const int followed = followedConnection_ != nullptr ? followedConnection_->fd_ : -1;
        // The second entry watches the followed connection for a hang-up; with none, poll gets
        // only the first entry. Readiness of this socket is checked first, so data wins over a
        // hang-up seen in the same poll.
        pollfd entries[2] = {{fd_, events, 0}, {followed, POLLRDHUP, 0}};
        const int ready = poll(entries, followed >= 0 ? 2 : 1, kPollStepMs);
        if (ready > 0 && entries[0].revents != 0)
            return;
        if (ready > 0 && (entries[1].revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0)
            throw ESockError("Connection closed by the server");
        if (ready < 0 && errno != EINTR)
            RaiseSocketError(errno);
        // Handlers run here may cancel or close this socket; the CheckWait at the top of the next
        // pass notices.
        PumpThreadEvents();
    }
}

void TSyncSocket::RaiseSocketError(int posixErrno)
{
    const int code = SocketErrorCode(posixErrno);
    const std::string text = SocketErrorText(code);
    if (OnError)
        OnError(code, text);
    throw ESockError(text);
}

// A failed send or receive leaves the stream unusable: close it first, so
// the owner learns of the disconnection, then report the error.
void TSyncSocket::FailConnection(int posixErrno)
{
    const int code = SocketErrorCode(posixErrno);
    const std::string text = SocketErrorText(code);
    if (OnError)
        OnError(code, text);
    Close();
    throw ESockError(text);
}

std::vector<SocketAddress> TSyncSocket::LookUp(const std::string &host, int port)
{
    const Clock::time_point deadline = Deadline(TimeOut);
    HostLookup lookup(host, port);
    // The lookup is polled instead of waited on, so cancel, the time-out and the pump keep working
    // while it runs.
    while (!lookup.Done()) {
        CheckWait(WaitKind::Lookup, deadline);
        SleepOneStep();
        PumpThreadEvents();
    }
    if (lookup.Error() != 0) {
        Status(1, "Host Lookup Failed: " + SocketErrorText(LookupErrorCode(lookup.Error())));
        return {};
    }
    return lookup.Addresses();
}

std::vector<SocketAddress> TSyncSocket::ResolveTarget(const std::string &host, int port)
{
    Status(8, "Resolve Host");
    // A numeric host needs no lookup and never reaches OnInvalidHost.
    std::vector<SocketAddress> addresses = NumericHostAddresses(host, port);
    if (!addresses.empty())
        return addresses;
    addresses = LookUp(host, port);
    if (addresses.empty() && OnInvalidHost) {
        // OnInvalidHost may set handled to ask for one more lookup of the same host and port;
        // there is no second retry.
        bool handled = false;
        OnInvalidHost(handled);
        if (handled)
            addresses = LookUp(host, port);
    }
    if (addresses.empty())
        throw ESockError("Null Remote Address");
    if (OnHostResolved)
        OnHostResolved();
    return addresses;
}

// Returns 0 once connected, or the errno of a refused attempt; cancels and
// time-outs end the whole connect with their exception.
int TSyncSocket::TryConnect(const SocketAddress &address)
{
    fd_ = socket(address.Family(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        return errno;
    int error = 0;
    if (::connect(fd_, address.Raw(), address.length) != 0) {
        error = errno;
        // A non-blocking connect normally answers EINPROGRESS, and its result is read from
        // SO_ERROR once the socket is writable. Each address gets a whole TimeOut of its own.
        if (error == EINPROGRESS || error == EINTR) {
            WaitFor(POLLOUT, WaitKind::Connect, Deadline(TimeOut));
            socklen_t length = sizeof error;
            if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                error = errno;
        }
    }
    // A refused attempt is closed here, so the next address starts on a fresh socket and fd_ is -1
    // between tries.
    if (error != 0) {
        ::close(fd_);
        fd_ = -1;
    }
    return error;
}

void TSyncSocket::OpenConnection(const std::function<std::vector<SocketAddress>()> &targetAddresses)
{
    Close();
    Status(8, "Connecting");
    ResetBuffer();
    try {
        int error = 0;
        // targetAddresses runs inside the try, so a failed resolution also closes up and calls
        // OnConnectionFailed.
        for (const SocketAddress &address : targetAddresses()) {
            error = TryConnect(address);
            if (error == 0) {
                connected_ = true;
                return;
            }
        }
        RaiseSocketError(error);
    } catch (...) {
        // A cancel or time-out inside TryConnect leaves its socket open. It is closed directly
        // rather than through Close, because connected_ was never set and there is nothing to
        // disconnect.
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
        if (OnConnectionFailed)
            OnConnectionFailed();
        throw;
    }
}

void TSyncSocket::ConnectTo(const SocketAddress &address)
{
    OpenConnection([&address] { return std::vector<SocketAddress>{address}; });
}

void TSyncSocket::Connect()
{
    const bool viaProxy = !Proxy.empty();
    const std::string target = viaProxy ? Proxy : Host;
    // For example, with Proxy set and ProxyPort 0 the connection goes to the proxy on port 21;
    // without a proxy, Port is used as given.
    const int port = viaProxy ? (ProxyPort > 0 ? ProxyPort : kDefaultFtpPort) : Port;
    OpenConnection([&] { return ResolveTarget(target, port); });
}

void TSyncSocket::Close(bool orderly)
{
    if (fd_ < 0)
        return;
    Status(4, "Request Close Socket");
    Status(8, "Disconnecting");
    if (tls_) {
        if (orderly)
            tls_->Shutdown();  // one try: a peer that no longer reads must not hold the close
        tls_.reset();
    }
    ::close(fd_);
    fd_ = -1;
    ResetBuffer();
    // OnDisconnect fires only for a connected stream, after all state is reset, so closing a
    // listener or a failed attempt stays silent.
    const bool wasConnected = connected_;
    connected_ = false;
    if (wasConnected && OnDisconnect)
        OnDisconnect();
}

void TSyncSocket::SendAll(const char *data, size_t size, bool reportPackets)
{
    // SendSome may turn the wait into POLLIN when TLS must read first. Every stall gets a fresh
    // TimeOut, so the limit applies to each wait, not to the whole send.
    size_t sent = 0;
    while (sent < size) {
        if (fd_ < 0 || StopRequested())
            RaiseStopped(WaitKind::Transfer);
        short wait = POLLOUT;
        const ssize_t n = SendSome(data + sent, size - sent, wait);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            bytesSent_ += n;
            // One OnPacketSent per accepted chunk, and only when the caller asks for it.
            if (reportPackets && OnPacketSent)
                OnPacketSent();
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            WaitFor(wait, WaitKind::Transfer, Deadline(TimeOut));
        } else if (n < 0 && errno != EINTR) {
            FailConnection(errno);
        }
    }
}

void TSyncSocket::WriteLine(const std::string &text)
{
    Status(8, "Writeln");
    const std::string line = text + "\r\n";
    SendAll(line.data(), line.size(), false);
}

// Reads more bytes behind those already buffered; at the end of the stream
// it marks the peer as closed instead.
void TSyncSocket::FillBuffer(Clock::time_point deadline, WaitKind kind)
{
    char *buffer = Buffer();
    // The unread tail moves to the front only when the block is filled to its end: with
    // bufferBegin_ at 100, the kBlockSize - 100 unread bytes move to offset 0 and bufferEnd_
    // becomes kBlockSize - 100.
    if (bufferBegin_ > 0 && bufferEnd_ == kBlockSize) {
        std::memmove(buffer, buffer + bufferBegin_, bufferEnd_ - bufferBegin_);
        bufferEnd_ -= bufferBegin_;
        bufferBegin_ = 0;
    }
    for (;;) {
        if (fd_ < 0 || StopRequested())
            RaiseStopped(kind);
        short wait = POLLIN;
        // ReadLine returns a full block as a line and AwaitData fills only an empty buffer, so
        // this is not reached with a block full from its start.
        const ssize_t n = ReceiveSome(buffer + bufferEnd_, kBlockSize - bufferEnd_, wait);
        if (n > 0) {
            bufferEnd_ += static_cast<size_t>(n);
            return;
        }
        if (n == 0) {
            peerClosed_ = true;
            return;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            WaitFor(wait, kind, deadline);
        else if (errno != EINTR)
            FailConnection(errno);
    }
}

std::string TSyncSocket::ReadLine()
{
    return ReadLine(TimeOut);
}

std::string TSyncSocket::ReadLine(int limitMs)
{
    Status(8, "ReadLn");
    const Clock::time_point deadline = Deadline(limitMs);
    for (;;) {
        const size_t pending = bufferEnd_ - bufferBegin_;
        const char *start = Buffer() + bufferBegin_;
        // The search starts at scanned_, skipping bytes already searched in earlier passes.
        const void *lf = std::memchr(start + scanned_, '\n', pending - scanned_);
        size_t length = 0;
        // The line keeps its \n and any \r before it. A line longer than the block comes back in
        // block-sized pieces, and at the end of the stream the rest comes back without a line
        // feed.
        if (lf != nullptr)
            length = static_cast<size_t>(static_cast<const char *>(lf) - start) + 1;
        else if (pending == kBlockSize || peerClosed_)
            length = pending;
        // Once the peer has closed and nothing is left, each call returns an empty string.
        if (length > 0 || peerClosed_) {
            std::string line(start, length);
            bufferBegin_ += length;
            scanned_ = 0;
            if (bufferBegin_ == bufferEnd_)
                bufferBegin_ = bufferEnd_ = 0;
            return line;
        }
        scanned_ = pending;
        FillBuffer(deadline);
    }
}

bool TSyncSocket::DataAvailable()
{
    Status(8, "Data Available");
    // Buffered bytes, a seen end of stream and bytes that TLS has already decrypted count as
    // available without polling; otherwise a zero-timeout poll answers.
    if (bufferBegin_ != bufferEnd_ || peerClosed_ || (tls_ && tls_->HasPending()))
        return true;
    if (fd_ < 0)
        return false;
    pollfd entry{fd_, POLLIN, 0};
    return poll(&entry, 1, 0) > 0;
}

bool TSyncSocket::AwaitData()
{
    if (bufferBegin_ == bufferEnd_ && !peerClosed_)
        FillBuffer(Deadline(TimeOut), WaitKind::Transfer);
    // False only when the stream has ended and nothing is buffered.
    return bufferBegin_ != bufferEnd_;
}

void TSyncSocket::DiscardInput()
{
    Status(8, "Clearing Input");
    // Buffered bytes are dropped, then the socket is read without waiting until it would block, up
    // to one block in all; later bytes stay queued.
    bufferBegin_ = bufferEnd_ = scanned_ = 0;
    if (fd_ < 0 || peerClosed_)
        return;
    char *buffer = Buffer();
    size_t dropped = 0;
    while (dropped < kBlockSize) {
        short wait = POLLIN;
        const ssize_t n = ReceiveSome(buffer, kBlockSize - dropped, wait);
        if (n > 0) {
            dropped += static_cast<size_t>(n);
            continue;
        }
        if (n == 0)
            peerClosed_ = true;
        else if (errno == EINTR)
            continue;
        else if (errno != EAGAIN && errno != EWOULDBLOCK)
            FailConnection(errno);
        return;
    }
}

void TSyncSocket::Listen(const SocketAddress &localAddress)
{
    Close();
    Status(8, "Listening");
    SocketAddress address = localAddress;
    // Port 0 lets the system choose one, and LocalAddress tells which. The backlog of one admits a
    // single pending connection.
    address.SetPort(0);
    fd_ = socket(address.Family(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        RaiseSocketError(errno);
    if (::bind(fd_, address.Raw(), address.length) != 0 || ::listen(fd_, 1) != 0) {
        const int error = errno;
        ::close(fd_);
        fd_ = -1;
        RaiseSocketError(error);
    }
}

void TSyncSocket::Accept(const SocketAddress &allowedPeer, int limitMs,
                         const std::function<void(const std::string &peer)> &onRefused)
{
    Status(8, "Accepting");
    const Clock::time_point deadline = Deadline(limitMs);
    for (;;) {
        // All passes share one deadline, so refused peers do not extend the wait.
        WaitFor(POLLIN, WaitKind::Accept, deadline);
        SocketAddress peer;
        peer.length = sizeof peer.storage;
        const int accepted =
            accept4(fd_, reinterpret_cast<sockaddr *>(&peer.storage), &peer.length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (accepted < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED)
                continue;
            RaiseSocketError(errno);
        }
        // Only the allowed peer's host may connect, from any port. Any other peer is closed and
        // reported with its numeric address, and the wait goes on.
        if (!peer.SameHost(allowedPeer)) {
            ::close(accepted);
            if (onRefused)
                onRefused(peer.HostText());
            continue;
        }
        ::close(fd_);
        // The listening socket gives way to the accepted stream, so this object now carries the
        // data connection.
        fd_ = accepted;
        connected_ = true;
        ResetBuffer();
        return;
    }
}

SocketAddress TSyncSocket::LocalAddress() const
{
    return fd_ >= 0 ? LocalAddressOf(fd_) : SocketAddress();
}

SocketAddress TSyncSocket::RemoteAddress() const
{
    return fd_ >= 0 ? PeerAddressOf(fd_) : SocketAddress();
}

void TSyncSocket::SendFile(int fileFd, int64_t offset)
{
    Status(8, "SendFile");
    char *buffer = Buffer();
    for (;;) {
        if (fd_ < 0 || StopRequested())
            RaiseStopped(WaitKind::Transfer);
        // pread leaves the file's own offset untouched; offset advances by each block sent.
        const ssize_t n = pread(fileFd, buffer, kBlockSize, offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw EFileError(std::string("Cannot read the local file: ") + std::strerror(errno));
        }
        if (n == 0) {
            // At the end of the file TLS is closed in order, while the socket itself stays open.
            EndTls();
            return;
        }
        offset += n;
        SendAll(buffer, static_cast<size_t>(n), true);
        PumpThreadEvents();
    }
}

void TSyncSocket::StoreBlock(int fileFd, const std::string &fileName, const char *data, size_t size)
{
    size_t written = 0;
    while (written < size) {
        const ssize_t n = ::write(fileFd, data + written, size - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw EFileError("Cannot write \"" + fileName + "\": " + std::strerror(n < 0 ? errno : EIO));
        written += static_cast<size_t>(n);
    }
    bytesReceived_ += static_cast<int64_t>(size);
    if (OnPacketRecvd)
        OnPacketRecvd();
    PumpThreadEvents();
}

void TSyncSocket::ReceiveFile(int fileFd, const std::string &fileName)
{
    Status(8, "CaptureFile");
    char *buffer = Buffer();
    // Bytes already buffered by ReadLine or AwaitData belong to the file and are written first.
    if (bufferBegin_ != bufferEnd_) {
        StoreBlock(fileFd, fileName, buffer + bufferBegin_, bufferEnd_ - bufferBegin_);
        bufferBegin_ = bufferEnd_ = scanned_ = 0;
    }
    while (!peerClosed_) {
        if (fd_ < 0 || StopRequested())
            RaiseStopped(WaitKind::Transfer);
        short wait = POLLIN;
        const ssize_t n = ReceiveSome(buffer, kBlockSize, wait);
        if (n > 0)
            StoreBlock(fileFd, fileName, buffer, static_cast<size_t>(n));
        else if (n == 0 || errno == ENOTCONN)
            peerClosed_ = true;
        else if (errno == EAGAIN || errno == EWOULDBLOCK)
            WaitFor(wait, WaitKind::Transfer, Deadline(TimeOut));
        else if (errno != EINTR)
            FailConnection(errno);
    }
}

ssize_t TSyncSocket::SendSome(const char *data, size_t size, short &wait)
{
    // MSG_NOSIGNAL turns a send to a closed peer into an EPIPE error instead of a SIGPIPE.
    if (!tls_)
        return ::send(fd_, data, size, MSG_NOSIGNAL);
    size_t count = 0;
    switch (tls_->Write(data, size, count)) {
    case TlsConnection::Io::Done: return static_cast<ssize_t>(count);
    case TlsConnection::Io::WantRead: wait = POLLIN; break;
    case TlsConnection::Io::WantWrite: wait = POLLOUT; break;
    default: FailTls(tls_->ErrorText());
    }
    // A TLS stall is passed on as EAGAIN, with wait set to the event TLS needs, so callers take
    // their normal wait path.
    errno = EAGAIN;
    return -1;
}

ssize_t TSyncSocket::ReceiveSome(char *data, size_t size, short &wait)
{
    if (!tls_)
        return ::recv(fd_, data, size, 0);
    size_t count = 0;
    switch (tls_->Read(data, size, count)) {
    case TlsConnection::Io::Done: return static_cast<ssize_t>(count);
    case TlsConnection::Io::Closed:
        // A stream that ends without close_notify is logged at level 4 but is still read as the
        // end.
        if (!tls_->CleanClose())
            Status(4, "The TLS stream ended without close_notify");
        return 0;
    case TlsConnection::Io::WantRead: wait = POLLIN; break;
    case TlsConnection::Io::WantWrite: wait = POLLOUT; break;
    default: FailTls(tls_->ErrorText());
    }
    errno = EAGAIN;
    return -1;
}

void TSyncSocket::FailTls(std::string text)
{
    if (OnError)
        OnError(0, text);
    Close();
    throw ESockError(text);
}

void TSyncSocket::StartTls(const TlsContext &context, const std::string &peerName, const TlsSession &session)
{
    Status(8, "TLS Handshake");
    if (fd_ < 0)
        RaiseStopped(WaitKind::Connect);
    tls_ = std::make_unique<TlsConnection>(context, fd_);
    tls_->SetPeerName(peerName);
    tls_->OfferSession(session);
    const Clock::time_point deadline = Deadline(TimeOut);
    try {
        for (;;) {
            const TlsConnection::Io io = tls_->Handshake();
            if (io == TlsConnection::Io::Done)
                return;
            // Any other answer leaves the loop and ends in FailTls with the library's error text.
            if (io != TlsConnection::Io::WantRead && io != TlsConnection::Io::WantWrite)
                break;
            WaitFor(io == TlsConnection::Io::WantRead ? POLLIN : POLLOUT, WaitKind::Connect, deadline);
        }
    } catch (const ESockError &error) {
        // A stalled or cancelled handshake leaves the stream in no usable state.
        Close();
        throw ESockError(std::string("TLS handshake: ") + error.what());
    }
    // This call sits after the try, so its ESockError is not caught and prefixed a second time.
    FailTls(tls_->ErrorText());
}

// Sends close_notify, then reads until the peer ends its side too: closing
// with unread bytes (a TLS 1.3 server's session tickets) would reset the
// connection, and the peer could lose the end of the file still unread.
void TSyncSocket::EndTls()
{
    if (!tls_)
        return;
    const Clock::time_point deadline = Deadline(TimeOut);
    char scrap[4096];
    try {
        for (;;) {
            TlsConnection::Io io = tls_->Shutdown();
            size_t count = 0;
            // After close_notify has gone out, reads only wait for the peer's own close; any data
            // they return is thrown away.
            if (io == TlsConnection::Io::Done)
                io = tls_->Read(scrap, sizeof scrap, count);
            if (io == TlsConnection::Io::WantRead || io == TlsConnection::Io::WantWrite)
                WaitFor(io == TlsConnection::Io::WantRead ? POLLIN : POLLOUT, WaitKind::Transfer, deadline);
            else if (io != TlsConnection::Io::Done)
                return;  // closed by the peer, or gone: the data is out either way
        }
    } catch (const ESockError &error) {
        Status(4, std::string("No end of the TLS stream from the peer: ") + error.what());
    }
}
