#pragma once
#include <cstddef>
#include <memory>
#include <string>

#include "common/tls/tls_certificate.h"
#include "common/tls/tls_context.h"

struct bio_st;
struct ssl_st;
struct ssl_session_st;

// A TLS session that a later connection to the same peer may resume; FTP
// data connections resume their control connection's session.
class TlsSession {
public:
    TlsSession() = default;
    bool Valid() const { return session_ != nullptr; }
    ssl_session_st *Raw() const { return session_.get(); }

private:
    friend class TlsConnection;
    std::shared_ptr<ssl_session_st> session_;
};

// TLS over a connected non-blocking socket that the caller owns and polls,
// or over bytes that the caller moves itself (memory mode). Every operation
// makes what progress it can without blocking and says what the socket
// must become ready for before it is called again.
class TlsConnection {
public:
    enum class Io {
        Done,  // finished (count holds the bytes moved)
        WantRead,  // call again once the socket is readable
        WantWrite,  // ... writable
        Closed,  // the peer ended the TLS stream (see CleanClose)
        Failed,  // the connection is unusable; ErrorText says why
    };

    TlsConnection(const TlsContext &context, int fd);
    // Memory mode, for a socket that another layer reads and writes: the
    // caller hands in what arrives (Feed) and sends what TakeOutput gives;
    // WantRead then means "feed more".
    explicit TlsConnection(const TlsContext &context);
    ~TlsConnection();
    TlsConnection(const TlsConnection &) = delete;
    TlsConnection &operator=(const TlsConnection &) = delete;

    // Client side, before the handshake: the name sent as SNI and checked
    // against the certificate (an IP address is checked as one).
    void SetPeerName(const std::string &name);
    // Client side, before the handshake: offer this session for resumption.
    void OfferSession(const TlsSession &session);

    // Server side, before the handshake: only a connection with the same
    // context may resume a session made here (at most 32 bytes), so that an
    // FTP data connection can be held to its own control connection's session.
    void SetSessionContext(const std::string &context);

    // Memory mode: encrypted bytes from the peer, and those to send to it.
    void Feed(const char *data, size_t size);
    std::string TakeOutput();

    Io Handshake();
    Io Read(char *data, size_t size, size_t &count);
    Io Write(const char *data, size_t size, size_t &count);
    // Sends close_notify once; does not wait for the peer's.
    Io Shutdown();
    // Whether Read can make progress without the socket becoming readable.
    bool HasPending() const;

    bool HandshakeDone() const { return handshakeDone_; }
    bool CleanClose() const { return cleanClose_; }  // Closed came with close_notify
    const std::string &ErrorText() const { return error_; }

    TlsSession Session() const;
    bool SessionReused() const;
    std::string Version() const;  // "TLSv1.3"
    std::string Cipher() const;  // "TLS_AES_256_GCM_SHA384"
    TlsCertificateInfo PeerCertificate() const;
    // Whether the peer's chain and name passed the CA check; problem then
    // names the first fault.
    bool PeerVerified(std::string &problem) const;

private:
    Io Result(int ret, const char *operation);

    ssl_st *ssl_ = nullptr;
    bio_st *input_ = nullptr;  // memory mode
    bio_st *output_ = nullptr;
    bool handshakeDone_ = false;
    bool cleanClose_ = false;
    bool shutdownSent_ = false;
    std::string error_;
};

// Runs one step function of conn until it is Done, polling fd for what it
// wants; limitMs <= 0 means no limit. Returns Done, Closed or Failed; a time
// out is Failed with error "TLS handshake timed out".
TlsConnection::Io RunTlsStep(TlsConnection &conn, int fd, int limitMs, TlsConnection::Io (TlsConnection::*step)(),
                             std::string &error);
