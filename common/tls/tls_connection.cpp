/*
 * Runs TLS on top of OpenSSL in one of two modes: over a non-blocking socket through a BIO method
 * that sends without SIGPIPE, or over two memory BIOs that the caller fills with Feed and drains
 * with TakeOutput. Each operation clears errno and the error queue, calls one non-blocking SSL
 * function and passes a failure through Result, which maps it to an Io value and stores error
 * text. RunTlsStep drives one operation to completion with poll and a deadline; Session and
 * OfferSession carry a session from one connection to the next.
 */
#include "common/tls/tls_connection.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "common/tls/tls_certificate_info.h"

namespace {

// OpenSSL's own socket BIO writes with write(), which raises SIGPIPE when the
// peer has gone; this one sends with MSG_NOSIGNAL, so a vanished peer is an
// error of its connection and never ends the program.
int FdOf(BIO *bio)
{
    // The socket descriptor rides in the BIO's data pointer as an integer, stored there by the
    // socket-mode constructor.
    return static_cast<int>(reinterpret_cast<intptr_t>(BIO_get_data(bio)));
}

int SocketWrite(BIO *bio, const char *data, int size)
{
    BIO_clear_retry_flags(bio);
    // A would-block or interrupted send returns -1 with the retry flag set, which SSL_get_error
    // turns into SSL_ERROR_WANT_WRITE instead of a failure.
    const ssize_t n = send(FdOf(bio), data, static_cast<size_t>(size), MSG_NOSIGNAL);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        BIO_set_retry_write(bio);
    return static_cast<int>(n);
}

int SocketRead(BIO *bio, char *data, int size)
{
    BIO_clear_retry_flags(bio);
    // Like SocketWrite but for reading; a return of 0 is the peer's TCP end, recorded in
    // BIO_FLAGS_IN_EOF so SocketControl can report it for BIO_CTRL_EOF.
    const ssize_t n = recv(FdOf(bio), data, static_cast<size_t>(size), 0);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        BIO_set_retry_read(bio);
    else if (n == 0)
        BIO_set_flags(bio, BIO_FLAGS_IN_EOF);
    return static_cast<int>(n);
}

long SocketControl(BIO *bio, int command, long, void *)
{
    switch (command) {
    // send keeps no buffer of its own, so a flush always succeeds; every other control request is
    // answered with 0.
    case BIO_CTRL_FLUSH: return 1;
    case BIO_CTRL_EOF: return BIO_test_flags(bio, BIO_FLAGS_IN_EOF) != 0 ? 1 : 0;
    default: return 0;
    }
}

BIO_METHOD *SocketMethod()
{
    // Built once on first use by a thread-safe static initialiser and shared by every socket-mode
    // connection for the life of the program.
    static BIO_METHOD *const method = [] {
        BIO_METHOD *m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "socket without SIGPIPE");
        BIO_meth_set_write(m, SocketWrite);
        BIO_meth_set_read(m, SocketRead);
        BIO_meth_set_ctrl(m, SocketControl);
        return m;
    }();
    return method;
}

}  // namespace

TlsConnection::TlsConnection(const TlsContext &context, int fd) : ssl_(SSL_new(context.Raw()))
{
    // If SSL_new failed or the BIO cannot be made, error_ is set and the constructor returns; with
    // ssl_ null every operation then returns Failed.
    BIO *bio = ssl_ != nullptr ? BIO_new(SocketMethod()) : nullptr;
    if (bio == nullptr) {
        error_ = TlsErrorText("Cannot set up TLS");
        return;
    }
    BIO_set_data(bio, reinterpret_cast<void *>(static_cast<intptr_t>(fd)));
    BIO_set_init(bio, 1);
    // The one BIO serves both directions and from here belongs to the SSL object, which frees it
    // in SSL_free.
    SSL_set_bio(ssl_, bio, bio);
    if (context.GetRole() == TlsContext::Role::Client)
        SSL_set_connect_state(ssl_);
    else
        SSL_set_accept_state(ssl_);
}

TlsConnection::TlsConnection(const TlsContext &context) : ssl_(SSL_new(context.Raw()))
{
    input_ = ssl_ != nullptr ? BIO_new(BIO_s_mem()) : nullptr;
    output_ = input_ != nullptr ? BIO_new(BIO_s_mem()) : nullptr;
    // output_ is only made when input_ was, so its null covers both failures; input_ is freed here
    // because it has not yet been handed to the SSL object.
    if (output_ == nullptr) {
        BIO_free(input_);
        input_ = nullptr;
        error_ = TlsErrorText("Cannot set up TLS");
        return;
    }
    // An empty input is "more to come", not the end of the stream.
    BIO_set_mem_eof_return(input_, -1);
    // From here the SSL object owns both BIOs; the raw pointers are kept only for Feed and
    // TakeOutput, and the destructor does not free them.
    SSL_set_bio(ssl_, input_, output_);
    if (context.GetRole() == TlsContext::Role::Client)
        SSL_set_connect_state(ssl_);
    else
        SSL_set_accept_state(ssl_);
}

TlsConnection::~TlsConnection()
{
    // OpenSSL withdraws the session of a connection freed without a
    // shutdown; a data connection cut short must not cost the next one its
    // resumption, so the shutdown is marked done without sending anything.
    if (ssl_ != nullptr && handshakeDone_ && !shutdownSent_) {
        SSL_set_quiet_shutdown(ssl_, 1);
        SSL_shutdown(ssl_);
    }
    SSL_free(ssl_);
}

void TlsConnection::SetPeerName(const std::string &name)
{
    if (ssl_ == nullptr || name.empty())
        return;
    in6_addr address6;
    in_addr address4;
    const bool numeric =
        inet_pton(AF_INET, name.c_str(), &address4) == 1 || inet_pton(AF_INET6, name.c_str(), &address6) == 1;
    X509_VERIFY_PARAM *param = SSL_get0_param(ssl_);
    // Numeric addresses are checked as IP addresses and not sent as SNI, which carries host names
    // only.
    if (numeric) {
        X509_VERIFY_PARAM_set1_ip_asc(param, name.c_str());
    } else {
        SSL_set_tlsext_host_name(ssl_, name.c_str());
        X509_VERIFY_PARAM_set1_host(param, name.c_str(), 0);
    }
}

void TlsConnection::SetSessionContext(const std::string &context)
{
    if (ssl_ != nullptr)
        SSL_set_session_id_context(ssl_, reinterpret_cast<const unsigned char *>(context.data()),
                                   static_cast<unsigned>(context.size()));
}

void TlsConnection::Feed(const char *data, size_t size)
{
    if (input_ != nullptr && size > 0)
        BIO_write(input_, data, static_cast<int>(size));
}

std::string TlsConnection::TakeOutput()
{
    std::string bytes;
    if (output_ == nullptr)
        return bytes;
    char *data = nullptr;
    const long size = BIO_get_mem_data(output_, &data);
    // Copies all pending bytes, then empties the BIO so each byte is handed out once: after writes
    // of 5 and 7 bytes, one call returns 12 and the next returns none.
    if (size > 0)
        bytes.assign(data, static_cast<size_t>(size));
    (void)BIO_reset(output_);
    return bytes;
}

void TlsConnection::OfferSession(const TlsSession &session)
{
    if (ssl_ == nullptr || !session.Valid())
        return;
    // OpenSSL marks a TLS 1.3 session used up once it is offered; a copy
    // keeps the original for every later data connection.
    SSL_SESSION *copy = SSL_SESSION_dup(session.Raw());
    if (copy == nullptr)
        return;
    SSL_set_session(ssl_, copy);
    SSL_SESSION_free(copy);
}

TlsConnection::Io TlsConnection::Result(int ret, const char *operation)
{
    // Example: the peer closes TCP without close_notify after the handshake; SSL_ERROR_SYSCALL
    // with errno 0 gives Closed while CleanClose stays false, and the same during the handshake
    // gives Failed with "connection closed".
    const int code = SSL_get_error(ssl_, ret);
    switch (code) {
    case SSL_ERROR_WANT_READ: return Io::WantRead;
    case SSL_ERROR_WANT_WRITE: return Io::WantWrite;
    case SSL_ERROR_ZERO_RETURN: cleanClose_ = true; return Io::Closed;
    case SSL_ERROR_SYSCALL:
        // Entered when there is no errno or no queued OpenSSL error; a socket error together with
        // a queued error falls through to the protocol-error text below.
        if (errno == 0 || ERR_peek_error() == 0) {
            // A plain TCP end without close_notify.
            if (errno == 0 && handshakeDone_)
                return Io::Closed;
            error_ = std::string(operation) + ": " + (errno != 0 ? std::strerror(errno) : "connection closed");
            ERR_clear_error();
            return Io::Failed;
        }
        break;
    case SSL_ERROR_SSL:
        // A TCP end without close_notify may also arrive as this reason; after the handshake it
        // counts as Closed, not as a failure.
        if (handshakeDone_ && ERR_GET_REASON(ERR_peek_error()) == SSL_R_UNEXPECTED_EOF_WHILE_READING) {
            ERR_clear_error();
            return Io::Closed;
        }
        break;
    default: break;
    }
    // Any other code, or a fall-through above, fails with the newest queued OpenSSL error, or
    // "protocol error" when none is queued.
    error_ = std::string(operation) + ": " + TlsErrorText("protocol error");
    return Io::Failed;
}

TlsConnection::Io TlsConnection::Handshake()
{
    if (ssl_ == nullptr)
        return Io::Failed;
    if (handshakeDone_)
        return Io::Done;
    // Cleared first so that Result's tests of errno and the error queue see only what this call
    // left.
    errno = 0;
    ERR_clear_error();
    const int ret = SSL_do_handshake(ssl_);
    if (ret == 1) {
        handshakeDone_ = true;
        return Io::Done;
    }
    const Io io = Result(ret, "TLS handshake failed");
    // Closed here can only come from SSL_ERROR_ZERO_RETURN; a stream that ends before its
    // handshake completes is a failure.
    return io == Io::Closed ? Io::Failed : io;
}

TlsConnection::Io TlsConnection::Read(char *data, size_t size, size_t &count)
{
    count = 0;
    if (ssl_ == nullptr)
        return Io::Failed;
    errno = 0;
    ERR_clear_error();
    if (SSL_read_ex(ssl_, data, size, &count) == 1)
        return Io::Done;
    return Result(0, "TLS read failed");
}

TlsConnection::Io TlsConnection::Write(const char *data, size_t size, size_t &count)
{
    count = 0;
    if (ssl_ == nullptr)
        return Io::Failed;
    errno = 0;
    ERR_clear_error();
    if (SSL_write_ex(ssl_, data, size, &count) == 1)
        return Io::Done;
    const Io io = Result(0, "TLS write failed");
    // Writing into a stream the peer has ended cannot succeed, so Closed becomes Failed.
    return io == Io::Closed ? Io::Failed : io;
}

TlsConnection::Io TlsConnection::Shutdown()
{
    if (ssl_ == nullptr || !handshakeDone_)
        return Io::Failed;
    if (shutdownSent_)
        return Io::Done;
    errno = 0;
    ERR_clear_error();
    const int ret = SSL_shutdown(ssl_);
    // 0 means close_notify went out but the peer's has not arrived, 1 that both have; as this
    // never waits for the peer's, both count as Done.
    if (ret >= 0) {
        shutdownSent_ = true;
        return Io::Done;
    }
    return Result(ret, "TLS shutdown failed");
}

bool TlsConnection::HasPending() const
{
    return ssl_ != nullptr && SSL_has_pending(ssl_) == 1;
}

TlsSession TlsConnection::Session() const
{
    TlsSession session;
    if (ssl_ == nullptr)
        return session;
    SSL_SESSION *raw = SSL_get1_session(ssl_);
    // SSL_get1_session adds a reference that the shared_ptr releases; a missing or non-resumable
    // session leaves the result invalid.
    if (raw != nullptr && SSL_SESSION_is_resumable(raw) == 1)
        session.session_.reset(raw, SSL_SESSION_free);
    else
        SSL_SESSION_free(raw);
    return session;
}

bool TlsConnection::SessionReused() const
{
    return ssl_ != nullptr && SSL_session_reused(ssl_) == 1;
}

std::string TlsConnection::Version() const
{
    return ssl_ != nullptr ? SSL_get_version(ssl_) : "";
}

std::string TlsConnection::Cipher() const
{
    const char *name = ssl_ != nullptr ? SSL_get_cipher_name(ssl_) : nullptr;
    return name != nullptr ? name : "";
}

TlsCertificateInfo TlsConnection::PeerCertificate() const
{
    if (ssl_ == nullptr)
        return {};
    X509 *certificate = SSL_get1_peer_certificate(ssl_);
    TlsCertificateInfo info = CertificateInfoOf(certificate);
    X509_free(certificate);
    return info;
}

bool TlsConnection::PeerVerified(std::string &problem) const
{
    if (ssl_ == nullptr || !handshakeDone_) {
        problem = "no TLS connection";
        return false;
    }
    X509 *certificate = SSL_get0_peer_certificate(ssl_);
    if (certificate == nullptr) {
        problem = "the server sent no certificate";
        return false;
    }
    // The chain and name check runs during the handshake even though the client context does not
    // abort on failure; X509_V_OK means it passed.
    const long result = SSL_get_verify_result(ssl_);
    if (result != X509_V_OK) {
        problem = X509_verify_cert_error_string(result);
        return false;
    }
    return true;
}

TlsConnection::Io RunTlsStep(TlsConnection &conn, int fd, int limitMs, TlsConnection::Io (TlsConnection::*step)(),
                             std::string &error)
{
    using Clock = std::chrono::steady_clock;
    // No limit is a deadline that never comes, and the poll wait then stays -1, which waits
    // without end.
    const auto deadline = limitMs > 0 ? Clock::now() + std::chrono::milliseconds(limitMs) : Clock::time_point::max();
    for (;;) {
        const TlsConnection::Io io = (conn.*step)();
        if (io == TlsConnection::Io::Done || io == TlsConnection::Io::Closed)
            return io;
        if (io == TlsConnection::Io::Failed) {
            error = conn.ErrorText();
            return io;
        }
        const auto now = Clock::now();
        if (now >= deadline) {
            error = "TLS handshake timed out";
            return TlsConnection::Io::Failed;
        }
        int waitMs = -1;
        if (deadline != Clock::time_point::max())
            waitMs = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count());
        pollfd entry{fd, static_cast<short>(io == TlsConnection::Io::WantRead ? POLLIN : POLLOUT), 0};
        // A poll timeout or EINTR loops back: the step runs once more, and the deadline test then
        // ends the loop.
        if (poll(&entry, 1, waitMs) < 0 && errno != EINTR) {
            error = std::string("poll: ") + std::strerror(errno);
            return TlsConnection::Io::Failed;
        }
    }
}
