#pragma once
#include <sys/types.h>

#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <functional>
#include <memory>
#include <string>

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
// the process and without a write buffer that could grow.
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

    void WatchRead(bool on);
    void WatchWrite(bool on);

    // Each returns the bytes moved, 0 at the end, or -1 with errno set
    // (EAGAIN when the socket cannot take or give more now).
    ssize_t SendFile(int fileFd, off_t &offset, size_t count);
    ssize_t Send(const char *data, size_t count);
    ssize_t Receive(char *buffer, size_t count);

    // Shuts down both directions (the peer sees the end at once).
    void Shutdown();
    // Closes the descriptor; nothing is signalled.
    void Close();

signals:
    void connected(int error);
    void readable();
    void writable();

private:
    int fd_ = -1;
    bool connecting_ = false;
    bool connected_ = false;
    std::unique_ptr<QSocketNotifier> readNotifier_;
    std::unique_ptr<QSocketNotifier> writeNotifier_;
    void SetUp(int descriptor);
    void OnWriteReady();
    void ReportConnected(int error);
};
