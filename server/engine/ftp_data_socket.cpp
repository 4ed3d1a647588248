/*
 * FTP data connection over a raw descriptor, driven by two QSocketNotifiers; this lets SendFile
 * hand the descriptor straight to sendfile. The owner adopts an accepted descriptor or calls
 * ConnectTo, then asks for readable and writable signals with WatchRead and WatchWrite, and moves
 * bytes with Send, Receive and SendFile. After StartTls, TLS runs over the same descriptor.
 * receiveNeeds_ and sendNeeds_ record which readiness each direction waits for, since a TLS read
 * may need writability and a write may need readability. UpdateNotifiers enables the notifiers
 * from these states.
 */
#include "server/engine/ftp_data_socket.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QMetaObject>
#include <QSocketNotifier>
#include <cerrno>
#include <cstdlib>

#include "common/texts.h"

// Decimal text must be between 0 and 65535. Any other text is looked up as a TCP service name, as
// with the default "ftp-data". An out-of-range number or an unknown name gives -1.
int PortNumberOf(const std::string &port)
{
    if (IsNumberText(port)) {
        const long n = std::strtol(port.c_str(), nullptr, 10);
        return n >= 0 && n <= 65535 ? static_cast<int>(n) : -1;
    }
    const servent *service = getservbyname(port.c_str(), "tcp");
    return service ? ntohs(static_cast<uint16_t>(service->s_port)) : -1;
}

// With no OnIncoming handler, the accepted descriptor is closed at once rather than left open.
void TFtpListenSocket::incomingConnection(qintptr descriptor)
{
    if (OnIncoming)
        OnIncoming(descriptor);
    else
        ::close(static_cast<int>(descriptor));
}

TFtpDataSocket::TFtpDataSocket(QObject *parent) : QObject(parent)
{ }

TFtpDataSocket::~TFtpDataSocket()
{
    Close();
}

// The descriptor is made non-blocking because all I/O runs from notifier signals. Both notifiers
// start disabled until UpdateNotifiers or ConnectTo turns them on.
void TFtpDataSocket::SetUp(int descriptor)
{
    fd_ = descriptor;
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    fcntl(fd_, F_SETFD, FD_CLOEXEC);
    // The last small segment of a transfer goes out at once instead of
    // waiting for the peer's delayed acknowledgement.
    const int on = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    readNotifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read, this);
    readNotifier_->setEnabled(false);
    connect(readNotifier_.get(), &QSocketNotifier::activated, this, &TFtpDataSocket::OnReadReady);
    writeNotifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Write, this);
    writeNotifier_->setEnabled(false);
    connect(writeNotifier_.get(), &QSocketNotifier::activated, this, &TFtpDataSocket::OnWriteReady);
}

// Any previous descriptor is closed first. An accepted descriptor counts as connected at once,
// with no connected signal.
void TFtpDataSocket::Adopt(int descriptor)
{
    Close();
    SetUp(descriptor);
    connected_ = true;
}

void TFtpDataSocket::ReportConnected(int error)
{
    // Always from the event loop, never from inside the caller's own handler.
    QMetaObject::invokeMethod(
        this, [this, error] { emit connected(error); }, Qt::QueuedConnection);
}

// Builds an IPv4 or IPv6 address, or reports EDESTADDRREQ for any other protocol. The outcome
// always arrives through the connected signal: queued from ReportConnected, or from OnWriteReady
// once a pending connect completes.
void TFtpDataSocket::ConnectTo(const QHostAddress &host, quint16 port)
{
    Close();
    sockaddr_storage addr{};
    socklen_t len = 0;
    bool ok = false;
    const quint32 v4 = host.toIPv4Address(&ok);
    if (ok) {
        auto *sin = reinterpret_cast<sockaddr_in *>(&addr);
        sin->sin_family = AF_INET;
        sin->sin_port = htons(port);
        sin->sin_addr.s_addr = htonl(v4);
        len = sizeof(sockaddr_in);
    } else if (host.protocol() == QAbstractSocket::IPv6Protocol) {
        auto *sin6 = reinterpret_cast<sockaddr_in6 *>(&addr);
        sin6->sin6_family = AF_INET6;
        sin6->sin6_port = htons(port);
        const Q_IPV6ADDR a = host.toIPv6Address();
        static_assert(sizeof a.c == sizeof sin6->sin6_addr.s6_addr);
        std::copy(std::begin(a.c), std::end(a.c), std::begin(sin6->sin6_addr.s6_addr));
        len = sizeof(sockaddr_in6);
    } else {
        ReportConnected(EDESTADDRREQ);
        return;
    }
    const int fd = ::socket(addr.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        ReportConnected(errno);
        return;
    }
    SetUp(fd);
    if (::connect(fd_, reinterpret_cast<sockaddr *>(&addr), len) == 0) {
        connected_ = true;
        ReportConnected(0);
    } else if (errno == EINPROGRESS) {
        // A non-blocking connect completes when the socket becomes writable. UpdateNotifiers
        // leaves the notifiers alone while connecting_ is set.
        connecting_ = true;
        writeNotifier_->setEnabled(true);
    } else {
        ReportConnected(errno);
    }
}

void TFtpDataSocket::OnReadReady()
{
    OnReady(TlsConnection::Io::WantRead);
}

// While handshaking, either readiness advances the handshake. Otherwise readable fires if the
// receive side waits for this kind of readiness, and writable likewise. A TLS read waiting on
// writability is therefore woken by the write notifier.
void TFtpDataSocket::OnReady(TlsConnection::Io ready)
{
    if (handshaking_) {
        StepHandshake();
        return;
    }
    // A handler may close this socket: the second signal only while it is open.
    const bool read = wantRead_ && receiveNeeds_ == ready;
    const bool write = wantWrite_ && sendNeeds_ == ready;
    if (read)
        emit readable();
    // fd_ and wantWrite_ are checked again because the readable handler may have closed the socket
    // or stopped watching writes.
    if (write && fd_ >= 0 && wantWrite_)
        emit writable();
}

// The first writability after a pending connect carries the connect's result in SO_ERROR; later
// ones are ordinary write readiness.
void TFtpDataSocket::OnWriteReady()
{
    if (!connecting_) {
        OnReady(TlsConnection::Io::WantWrite);
        return;
    }
    connecting_ = false;
    writeNotifier_->setEnabled(false);
    int error = 0;
    socklen_t len = sizeof error;
    if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &len) != 0)
        error = errno;
    connected_ = error == 0;
    emit connected(error);
}

QHostAddress TFtpDataSocket::PeerAddress() const
{
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    // An empty address when closed or when getpeername fails.
    if (fd_ < 0 || getpeername(fd_, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
        return {};
    return QHostAddress(reinterpret_cast<sockaddr *>(&addr));
}

void TFtpDataSocket::WatchRead(bool on)
{
    wantRead_ = on;
    UpdateNotifiers();
    // Records that TLS read along with the end of its handshake (a client's
    // whole small upload and its close_notify) wait in its buffer, and the
    // socket may never become readable for them.
    if (on && HasPendingInput())
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (wantRead_ && fd_ >= 0)
                    emit readable();
            },
            Qt::QueuedConnection);
}

void TFtpDataSocket::WatchWrite(bool on)
{
    wantWrite_ = on;
    UpdateNotifiers();
}

// Example: a TLS write that needs a record from the peer sets sendNeeds_ to WantRead. With
// wantWrite_ on, the read notifier is then enabled, and the write notifier is disabled unless
// another wait calls for it.
void TFtpDataSocket::UpdateNotifiers()
{
    if (!readNotifier_ || !writeNotifier_ || connecting_)
        return;
    using Io = TlsConnection::Io;
    auto wanted = [this](Io ready) {
        if (handshaking_)
            return handshakeNeeds_ == ready;
        return (wantRead_ && receiveNeeds_ == ready) || (wantWrite_ && sendNeeds_ == ready);
    };
    readNotifier_->setEnabled(wanted(Io::WantRead));
    writeNotifier_->setEnabled(wanted(Io::WantWrite));
}

// The handshake first waits for the client's hello. Its outcome arrives as secured(true or false),
// with the error text kept in tlsError_.
void TFtpDataSocket::StartTls(const TlsContext &context, const std::string &sessionContext)
{
    tls_ = std::make_unique<TlsConnection>(context, fd_);
    tls_->SetSessionContext(sessionContext);
    tlsError_.clear();
    handshaking_ = true;
    handshakeNeeds_ = TlsConnection::Io::WantRead;
    UpdateNotifiers();
    // The client's hello may be there already; never inside the caller's handler.
    QMetaObject::invokeMethod(this, &TFtpDataSocket::StepHandshake, Qt::QueuedConnection);
}

void TFtpDataSocket::StepHandshake()
{
    if (!handshaking_ || !tls_)
        return;
    // WantRead or WantWrite only re-arms the matching notifier. Any other result ends the
    // handshake and emits secured.
    const TlsConnection::Io io = tls_->Handshake();
    if (io == TlsConnection::Io::WantRead || io == TlsConnection::Io::WantWrite) {
        handshakeNeeds_ = io;
        UpdateNotifiers();
        return;
    }
    handshaking_ = false;
    if (io != TlsConnection::Io::Done)
        tlsError_ = tls_->ErrorText();
    UpdateNotifiers();
    emit secured(io == TlsConnection::Io::Done);
}

// Maps a TLS result to send/recv conventions: the count on Done, -1 with EAGAIN on WantRead or
// WantWrite, 0 on Closed, and -1 with ECONNRESET on Failed. needs goes back to normal unless TLS
// asked for other readiness, and the notifiers are updated only when needs changed.
ssize_t TFtpDataSocket::TlsResult(TlsConnection::Io io, size_t count, TlsConnection::Io &needs,
                                  TlsConnection::Io normal)
{
    using Io = TlsConnection::Io;
    const Io before = needs;
    ssize_t result = 0;
    needs = normal;
    switch (io) {
    case Io::Done: result = static_cast<ssize_t>(count); break;
    case Io::WantRead:
    case Io::WantWrite:
        needs = io;
        errno = EAGAIN;
        result = -1;
        break;
    case Io::Closed: result = 0; break;
    case Io::Failed:
        tlsError_ = tls_->ErrorText();
        errno = ECONNRESET;
        result = -1;
        break;
    }
    if (needs != before)
        UpdateNotifiers();
    return result;
}

ssize_t TFtpDataSocket::SendFile(int fileFd, off_t &offset, size_t count)
{
    // Writes straight to the descriptor, bypassing tls_; sendfile advances offset by the bytes
    // sent.
    return ::sendfile(fd_, fileFd, &offset, count);
}

ssize_t TFtpDataSocket::Send(const char *data, size_t count)
{
    if (!tls_)
        return ::send(fd_, data, count, MSG_NOSIGNAL);
    size_t sent = 0;
    const TlsConnection::Io io = tls_->Write(data, count, sent);
    return TlsResult(io, sent, sendNeeds_, TlsConnection::Io::WantWrite);
}

ssize_t TFtpDataSocket::Receive(char *buffer, size_t count)
{
    if (!tls_)
        return ::recv(fd_, buffer, count, 0);
    size_t received = 0;
    const TlsConnection::Io io = tls_->Read(buffer, count, received);
    if (io == TlsConnection::Io::Closed && !tls_->CleanClose()) {
        // An end without close_notify may be a cut: what came is not taken as whole.
        tlsError_ = "the TLS data connection ended without close_notify";
        errno = ECONNRESET;
        return -1;
    }
    return TlsResult(io, received, receiveNeeds_, TlsConnection::Io::WantRead);
}

// Returns 0 when there is no TLS, no finished handshake, or the shutdown is done or failed.
// Returns EAGAIN when it must be called again; TlsResult has then set sendNeeds_ to the readiness
// to wait for.
int TFtpDataSocket::SendCloseNotify()
{
    if (!tls_ || !tls_->HandshakeDone())
        return 0;
    const TlsConnection::Io io = tls_->Shutdown();
    if (io == TlsConnection::Io::WantWrite || io == TlsConnection::Io::WantRead) {
        TlsResult(io, 0, sendNeeds_, TlsConnection::Io::WantWrite);
        return EAGAIN;
    }
    return 0;
}

// Corks the descriptor for the object's lifetime and uncorks it in the destructor. With on false,
// fd_ is -1 and neither step does anything.
TFtpDataSocket::TCork::TCork(TFtpDataSocket &socket, bool on) : fd_(on ? socket.fd_ : -1)
{
    const int cork = 1;
    if (fd_ >= 0)
        setsockopt(fd_, IPPROTO_TCP, TCP_CORK, &cork, sizeof cork);
}

TFtpDataSocket::TCork::~TCork()
{
    const int cork = 0;
    if (fd_ >= 0)
        setsockopt(fd_, IPPROTO_TCP, TCP_CORK, &cork, sizeof cork);
}

void TFtpDataSocket::Shutdown()
{
    // Ends both directions but keeps the descriptor; only Close releases it.
    if (fd_ >= 0)
        ::shutdown(fd_, SHUT_RDWR);
}

void TFtpDataSocket::Close()
{
    // Close may run inside a notifier's own signal (the last block sent):
    // the notifiers go once the event loop has left them.
    for (std::unique_ptr<QSocketNotifier> *notifier : {&readNotifier_, &writeNotifier_}) {
        if (*notifier) {
            (*notifier)->setEnabled(false);
            // release() hands the notifier to deleteLater, so a notifier whose signal is running
            // is not destroyed under it.
            notifier->release()->deleteLater();
        }
    }
    tls_.reset();
    handshaking_ = false;
    wantRead_ = wantWrite_ = false;
    // The waits go back to plain read and write, so a reused object starts like a new one.
    receiveNeeds_ = TlsConnection::Io::WantRead;
    sendNeeds_ = TlsConnection::Io::WantWrite;
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    connecting_ = false;
    connected_ = false;
}
