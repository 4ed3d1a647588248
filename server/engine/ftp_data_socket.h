#pragma once
#include <sys/types.h>

#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <functional>
#include <memory>
#include <string>

#include "common/tls/tls_connection.h"

class QSocketNotifier;

// A port number or a TCP service name ("ftp", "ftp-data"); -1 when neither.
int PortNumberOf(const std::string &port);

// A listening socket that hands each accepted connection over as a bare
// descriptor (the control listener and the passive data listeners).
class TFtpListenSocket : public QTcpServer {
    Q_OBJECT
public:
    using QTcpServer::QTcpServer;
    std::function<void(qintptr descriptor)> OnIncoming;

protected:
    void incomingConnection(qintptr descriptor) override;
};

// The data connection of a session: a non-blocking TCP socket driven by
// the event loop. It works on its descriptor directly so that downloads
// go from the file to the socket with sendfile(2), without a copy through
// the process and without a write buffer that could grow. After StartTls
// every byte goes through TLS (and SendFile is not used).
class TFtpDataSocket : public QObject {
    Q_OBJECT
public:
    explicit TFtpDataSocket(QObject *parent = nullptr);
    ~TFtpDataSocket() override;
    TFtpDataSocket(const TFtpDataSocket &) = delete;
    TFtpDataSocket &operator=(const TFtpDataSocket &) = delete;

    // Takes over an accepted connection.
    void Adopt(int descriptor);
    // Starts connecting; connected(error) follows from the event loop.
    void ConnectTo(const QHostAddress &host, quint16 port);

    bool IsOpen() const { return fd_ >= 0; }
    bool IsConnected() const { return connected_; }
    QHostAddress PeerAddress() const;

    // Whether the owner wants readable() and writable(); over TLS they
    // come when a Receive or Send can make progress, whichever way the
    // socket must turn for it.
    void WatchRead(bool on);
    void WatchWrite(bool on);

    // Starts the server side of a TLS handshake on the connected socket;
    // secured(ok) follows from the event loop (TlsError says why not).
    void StartTls(const TlsContext &context, const std::string &sessionContext);
    bool Secured() const { return tls_ && tls_->HandshakeDone(); }
    const TlsConnection *Tls() const { return tls_.get(); }
    const std::string &TlsError() const { return tlsError_; }
    // Whether TLS holds received bytes that Receive can return without the
    // socket becoming readable again.
    bool HasPendingInput() const { return tls_ && tls_->HasPending(); }
    // Over TLS: sends close_notify, so that the peer sees a complete end.
    // 0 when done (or nothing to do), EAGAIN to call again when writable().
    int SendCloseNotify();

    // Each returns the bytes moved, 0 at the end, or -1 with errno set
    // (EAGAIN when the socket cannot take or give more now).
    ssize_t SendFile(int fileFd, off_t &offset, size_t count);
    ssize_t Send(const char *data, size_t count);
    ssize_t Receive(char *buffer, size_t count);

    // Holds partial segments back while it lives (TCP_CORK), so that many
    // small writes leave as full segments; does nothing when not `on`.
    class TCork {
    public:
        TCork(TFtpDataSocket &socket, bool on);
        ~TCork();
        TCork(const TCork &) = delete;
        TCork &operator=(const TCork &) = delete;

    private:
        int fd_;
    };

    // Shuts down both directions (the peer sees the end at once).
    void Shutdown();
    // Closes the descriptor; nothing is signalled.
    void Close();

signals:
    void connected(int error);
    void readable();
    void writable();
    void secured(bool ok);

private:
    int fd_ = -1;
    bool connecting_ = false;
    bool connected_ = false;
    std::unique_ptr<QSocketNotifier> readNotifier_;
    std::unique_ptr<QSocketNotifier> writeNotifier_;
    bool wantRead_ = false;  // the owner waits for readable()
    bool wantWrite_ = false;
    std::unique_ptr<TlsConnection> tls_;
    bool handshaking_ = false;
    std::string tlsError_;
    // What the socket must become ready for before the handshake, a
    // Receive or a Send can go on (TLS may need to write to read, and back).
    TlsConnection::Io handshakeNeeds_ = TlsConnection::Io::WantRead;
    TlsConnection::Io receiveNeeds_ = TlsConnection::Io::WantRead;
    TlsConnection::Io sendNeeds_ = TlsConnection::Io::WantWrite;
    void SetUp(int descriptor);
    void OnReadReady();
    void OnWriteReady();
    void OnReady(TlsConnection::Io ready);
    void UpdateNotifiers();
    void StepHandshake();
    ssize_t TlsResult(TlsConnection::Io io, size_t count, TlsConnection::Io &needs, TlsConnection::Io normal);
    void ReportConnected(int error);
};
