#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/ftp/socket_address.h"
#include "common/tls/tls_connection.h"

// One TCP connection with blocking-style operations on a non-blocking POSIX
// socket. Every wait polls the socket in 2 ms steps, runs the thread's pump
// hook (pump.h) in between, and ends with an exception when the object is
// cancelled, closed by its owner, or when TimeOut runs out. One 64 KiB
// buffer serves line reading and file data alike.
//
// An object belongs to one thread; only Cancel() may be called from another.
class TSyncSocket {
public:
    static constexpr size_t kBlockSize = 64 * 1024;

    TSyncSocket();
    ~TSyncSocket();
    TSyncSocket(const TSyncSocket &) = delete;
    TSyncSocket &operator=(const TSyncSocket &) = delete;

    // Connect() goes to Proxy:ProxyPort when Proxy is set, else to Host:Port.
    std::string Host;
    int Port = 21;
    std::string Proxy;
    int ProxyPort = 0;
    int TimeOut = 0;  // limit of each wait in milliseconds; 0 means none
    int ReportLevel = 4;  // status messages at or below this level reach OnStatus

    std::function<void(const std::string &text)> OnStatus;
    std::function<void()> OnHostResolved;
    std::function<void(bool &handled)> OnInvalidHost;  // Handled: look the name up once more
    std::function<void()> OnConnectionFailed;
    std::function<void()> OnDisconnect;
    std::function<void(int code, const std::string &text)> OnError;
    std::function<void()> OnPacketSent;
    std::function<void()> OnPacketRecvd;

    bool Connected() const { return connected_; }

    // Resolves the target and opens the connection; every address of the
    // target is tried in turn.
    void Connect();
    // Opens a connection to a known address.
    void ConnectTo(const SocketAddress &address);
    // Closes the socket (raising OnDisconnect when it was connected); the
    // object may connect again afterwards. `orderly` false leaves out TLS's
    // close_notify, so that the peer sees a cut transfer as cut, never as
    // a complete one.
    void Close(bool orderly = true);
    // Makes the running wait (or the next one) end with its cancel error.
    void Cancel();
    bool CancelRequested() const { return cancel_.load(); }
    void ClearCancel() { cancel_.store(false); }
    // A second cancel mark, owned by someone else, that the waits obey too.
    void FollowCancel(const std::atomic<bool> *mark) { followedCancel_ = mark; }
    // A connection whose hang-up ends every wait of this one: a data
    // connection is of no use once its control connection is gone.
    void FollowConnection(const TSyncSocket *control) { followedConnection_ = control; }

    // Sends the text and CR LF.
    void WriteLine(const std::string &text);
    // The next line including its LF; at the end of the stream the rest
    // without LF, then an empty text. A line longer than the buffer comes
    // in buffer-sized pieces.
    std::string ReadLine();
    // The same with its own limit in milliseconds (0: none) instead of TimeOut.
    std::string ReadLine(int limitMs);
    // Whether a byte can be read without waiting (the end of the stream counts).
    bool DataAvailable();
    // Waits for the first byte of a transfer; false when the stream ends
    // without one.
    bool AwaitData();
    // Drops what has arrived so far (at most one buffer).
    void DiscardInput();
    // The peer has ended the stream and every byte before the end was read.
    bool PeerClosed() const { return peerClosed_ && bufferBegin_ == bufferEnd_; }

    // Starts TLS as the client on the open connection, offering session for
    // resumption when it is valid; peerName is sent as SNI and checked
    // against the certificate. Waits like any other wait; a failed
    // handshake closes the connection and raises ESockError.
    void StartTls(const TlsContext &context, const std::string &peerName, const TlsSession &session = {});
    // The TLS layer of the connection; null while it is plain.
    const TlsConnection *Tls() const { return tls_.get(); }

    // Listens on an ephemeral port of the given local address (backlog 1).
    void Listen(const SocketAddress &localAddress);
    // Waits up to limitMs for a connection from allowedPeer's host; it
    // replaces the listening socket. Connections from other hosts are closed
    // and reported through onRefused.
    void Accept(const SocketAddress &allowedPeer, int limitMs,
                const std::function<void(const std::string &peer)> &onRefused);
    SocketAddress LocalAddress() const;
    SocketAddress RemoteAddress() const;

    // Sends a file from offset to its end in blocks; OnPacketSent after every
    // send call. Over TLS the stream is then ended with close_notify, so the
    // peer can tell a complete file from a cut one.
    void SendFile(int fileFd, int64_t offset);
    // Writes everything the peer sends into the file until it closes the
    // stream; OnPacketRecvd after every block.
    void ReceiveFile(int fileFd, const std::string &fileName);
    int64_t BytesSent() const { return bytesSent_; }
    int64_t BytesReceived() const { return bytesReceived_; }

    // Reports a status message when its level is at or below ReportLevel.
    void Status(int level, const std::string &text) const;

private:
    enum class WaitKind { Lookup, Connect, Accept, ReadLine, Transfer };
    using Clock = std::chrono::steady_clock;

    Clock::time_point Deadline(int limitMs) const;
    bool StopRequested() const;
    [[noreturn]] void RaiseStopped(WaitKind kind);
    [[noreturn]] void RaiseTimedOut(WaitKind kind);
    void CheckWait(WaitKind kind, Clock::time_point deadline);
    void WaitFor(short events, WaitKind kind, Clock::time_point deadline);
    [[noreturn]] void RaiseSocketError(int posixErrno);
    [[noreturn]] void FailConnection(int posixErrno);
    std::vector<SocketAddress> ResolveTarget(const std::string &host, int port);
    std::vector<SocketAddress> LookUp(const std::string &host, int port);
    void OpenConnection(const std::function<std::vector<SocketAddress>()> &targetAddresses);
    int TryConnect(const SocketAddress &address);
    void SendAll(const char *data, size_t size, bool reportPackets);
    // One send or receive, through TLS when it is on: the byte count, 0 at
    // the end of the stream, or -1 with errno set; on EAGAIN, wait holds the
    // poll events to wait for. TLS failures close the connection and raise.
    ssize_t SendSome(const char *data, size_t size, short &wait);
    ssize_t ReceiveSome(char *data, size_t size, short &wait);
    // Takes a copy: the text often belongs to the TLS layer that Close() frees.
    [[noreturn]] void FailTls(std::string text);
    void EndTls();
    void FillBuffer(Clock::time_point deadline, WaitKind kind = WaitKind::ReadLine);
    void StoreBlock(int fileFd, const std::string &fileName, const char *data, size_t size);
    char *Buffer();
    void ResetBuffer();

    int fd_ = -1;
    bool connected_ = false;
    bool peerClosed_ = false;
    std::atomic<bool> cancel_{false};
    const std::atomic<bool> *followedCancel_ = nullptr;
    const TSyncSocket *followedConnection_ = nullptr;
    std::unique_ptr<TlsConnection> tls_;
    std::unique_ptr<char[]> buffer_;
    size_t bufferBegin_ = 0;
    size_t bufferEnd_ = 0;
    size_t scanned_ = 0;  // bytes from bufferBegin_ already known to hold no LF
    int64_t bytesSent_ = 0;
    int64_t bytesReceived_ = 0;
};
