// Explicit TLS in the server engine, spoken by a small client built on the
// same TLS library: the order of AUTH, PBSZ and PROT, data connections that
// must resume their own control connection's session, and clients that
// break the protocol (plain text after AUTH, garbage, stalls, cut records).
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>
#include <stdexcept>

#include "common/tls/tls_certificate.h"
#include "common/tls/tls_connection.h"
#include "common/tls/tls_context.h"
#include "tests/server/engine/engine_fixture.h"
#include "tests/support/random_bytes.h"

namespace {

using amb::test::readFile;

constexpr int kHangGuardMs = 30000;

using amb::test::RandomBytes;

// Picks POLLOUT only for WantWrite and POLLIN for every other state, then waits once. A timeout or
// a poll error throws, so a server that stops answering fails the test instead of hanging it.
void WaitFor(int fd, TlsConnection::Io io)
{
    pollfd p{fd, static_cast<short>(io == TlsConnection::Io::WantWrite ? POLLOUT : POLLIN), 0};
    if (poll(&p, 1, kHangGuardMs) <= 0)
        throw std::runtime_error("the server did not answer");
}

// One connection, plain or, after StartTls, through TLS. Every wait is
// bounded (a hang guard only).
class TlsPeer {
public:
    // The descriptor is made non-blocking, so every plain or TLS read and write comes back with a
    // want state, and WaitFor bounds each wait. The peer owns the descriptor and closes it.
    explicit TlsPeer(int fd) : fd_(fd) { fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK); }
    ~TlsPeer()
    {
        // The TLS object is destroyed first, while the descriptor it works on is still open.
        tls_.reset();
        close(fd_);
    }
    TlsPeer(const TlsPeer &) = delete;
    TlsPeer &operator=(const TlsPeer &) = delete;

    int Fd() const { return fd_; }
    // Null until StartTls has run; any code that dereferences it needs a handshake first.
    TlsConnection *Tls() { return tls_.get(); }

    // The client side of a handshake, offering `session` when valid; false
    // when the server refused or dropped it.
    bool StartTls(const TlsSession &session = {})
    {
        // Each call replaces any earlier TLS connection on this socket and uses the one shared
        // client context.
        tls_ = std::make_unique<TlsConnection>(Context(), fd_);
        tls_->OfferSession(session);
        std::string error;
        // RunTlsStep drives Handshake through want states within the hang guard. Only Done counts
        // as success, and the error text is dropped.
        return RunTlsStep(*tls_, fd_, kHangGuardMs, &TlsConnection::Handshake, error) == TlsConnection::Io::Done;
    }

    // Loops until every byte is out, so an empty string sends nothing. Plain sends are mapped onto
    // the same Io codes as TLS writes, so both paths share one wait-or-throw step. MSG_NOSIGNAL
    // keeps a closed peer from raising SIGPIPE.
    void Write(const std::string &bytes)
    {
        size_t done = 0;
        while (done < bytes.size()) {
            size_t count = 0;
            TlsConnection::Io io = TlsConnection::Io::Done;
            if (tls_) {
                io = tls_->Write(bytes.data() + done, bytes.size() - done, count);
            } else {
                const ssize_t n = send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
                count = n > 0 ? static_cast<size_t>(n) : 0;
                io = n > 0            ? TlsConnection::Io::Done
                    : errno == EAGAIN ? TlsConnection::Io::WantWrite
                                      : TlsConnection::Io::Failed;
            }
            if (io == TlsConnection::Io::WantRead || io == TlsConnection::Io::WantWrite)
                WaitFor(fd_, io);
            else if (io != TlsConnection::Io::Done)
                throw std::runtime_error("write failed");
            // After a wait, count is zero, so done moves only on real progress.
            done += count;
        }
    }

    // The next bytes; "" at the end of the stream (*clean: with close_notify).
    std::string ReadSome(bool *clean = nullptr)
    {
        // Returns as soon as one read yields data, so a result can be shorter than what the server
        // has sent; callers loop.
        char chunk[65536];
        for (;;) {
            size_t count = 0;
            TlsConnection::Io io = TlsConnection::Io::Done;
            if (tls_) {
                io = tls_->Read(chunk, sizeof chunk, count);
            } else {
                const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
                count = n > 0 ? static_cast<size_t>(n) : 0;
                // In plain mode, recv returning 0 means the peer closed (Closed), EAGAIN means
                // wait, and any other error is Failed.
                io = n > 0            ? TlsConnection::Io::Done
                    : n == 0          ? TlsConnection::Io::Closed
                    : errno == EAGAIN ? TlsConnection::Io::WantRead
                                      : TlsConnection::Io::Failed;
            }
            if (io == TlsConnection::Io::Done)
                return std::string(chunk, count);
            if (io == TlsConnection::Io::WantRead || io == TlsConnection::Io::WantWrite) {
                WaitFor(fd_, io);
                continue;
            }
            if (clean)
                *clean = io == TlsConnection::Io::Closed && (!tls_ || tls_->CleanClose());
            return "";
        }
    }

    std::string ReadToEnd(bool *clean = nullptr)
    {
        std::string all;
        // Stops at the first empty part, so *clean reflects the final ReadSome call, the one that
        // saw the end.
        for (std::string part = ReadSome(clean); !part.empty(); part = ReadSome(clean))
            all += part;
        return all;
    }

    // The next reply, with the lines of a multi-line one; "" when the
    // server closed the connection.
    std::string Reply()
    {
        std::string reply;
        for (;;) {
            // buffer_ keeps bytes read past the current reply, so the start of the next reply is
            // never lost between calls.
            const size_t end = buffer_.find("\r\n");
            if (end == std::string::npos) {
                const std::string more = ReadSome();
                // If the stream ends mid-reply, the partial reply collected so far is returned, or
                // "" if nothing was collected.
                if (more.empty())
                    return reply;
                buffer_ += more;
                continue;
            }
            const std::string line = buffer_.substr(0, end);
            buffer_.erase(0, end + 2);
            reply += line + "\n";
            // A line ends the reply when its fourth character is a space and it is either the
            // first line or repeats the first line's code. For example, "211-Features", " AUTH
            // TLS", "211 End" ends only at "211 End", because " AUTH TLS" has 'T' in that
            // position.
            if (line.size() >= 4 && line[3] == ' ' &&
                (reply.size() == line.size() + 1 || reply.substr(0, 3) == line.substr(0, 3)))
                return reply;
        }
    }

    std::string Command(const std::string &line)
    {
        Write(line + "\r\n");
        return Reply();
    }

    // Built on first use and then shared by every peer in the process.
    static const TlsContext &Context()
    {
        static const TlsContext context = TlsContext::Client();
        return context;
    }

private:
    int fd_;
    std::unique_ptr<TlsConnection> tls_;
    std::string buffer_;
};

// A protected, logged-in control connection with PROT P.
struct ProtectedSession {
    // Fixed order: banner, AUTH TLS and the handshake, then PBSZ, PROT P, login and binary type.
    // Only the AUTH step is checked; the replies to the other five commands are not inspected.
    explicit ProtectedSession(int port) : control(ConnectTcp(port))
    {
        control.Reply();
        if (control.Command("AUTH TLS").rfind("234 ", 0) != 0 || !control.StartTls())
            throw std::runtime_error("AUTH TLS failed");
        for (const char *line : {"PBSZ 0", "PROT P", "USER user", "PASS secret", "TYPE I"})
            control.Command(line);
    }
    int Passive()
    {
        // The EPSV reply carries "(|||port|)". stoi reads the digits after "|||" and stops at the
        // closing bar; for example, "(|||50000|)" gives 50000.
        const std::string reply = control.Command("EPSV");
        const size_t bar = reply.find("|||");
        if (bar == std::string::npos)
            throw std::runtime_error("EPSV: " + reply);
        return std::stoi(reply.substr(bar + 3));
    }
    TlsPeer control;
};

// SetUp writes a self-signed certificate for "localhost" into the temporary directory and loads it
// into a server context. It then installs callbacks that count handshakes and accept only
// user/secret, setting the home directory on every attempt.
class EngineTlsTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        std::string error;
        ASSERT_TRUE(MakeSelfSignedCertificate(temp.path() + "cert.pem", temp.path() + "key.pem", "localhost", error))
            << error;
        TlsContext context = TlsContext::Server();
        ASSERT_TRUE(context.LoadCertificate(temp.path() + "cert.pem", temp.path() + "key.pem", error)) << error;
        server.ServerTls = context;
        server.OnClientSecured = [this](TFtpServer &, TFtpCtrlSocket &, const std::string &error) {
            (error.empty() ? secured : failedHandshakes)++;
        };
        server.OnAuthenticate = [this](TFtpServer &, TFtpCtrlSocket &client, const std::string &user,
                                       const std::string &password, TFtpAuthAnswer &answer) {
            ++logins;
            answer = user == "user" && password == "secret" ? ftpaAccepted : ftpaRefused;
            client.HomeDirectory = home;
        };
    }

    // Tests read these counters only after RunClient has returned.
    int secured = 0;  // counted on the serving thread
    int failedHandshakes = 0;
    int logins = 0;
};

// Without a certificate nothing of TLS is offered, and a client that asks
// for it anyway gets a final refusal and goes on in plain text.
TEST_F(EngineTest, WithoutACertificateTlsIsNeitherOfferedNorStarted)
{
    RunClient([&] {
        FtpTestClient c(port);
        std::string features;
        // Reads the FEAT answer line by line until the final "211 " line, or "" on close. The
        // opening line is collected along with the feature lines.
        for (std::string line = c.Command("FEAT"); !line.empty() && line.rfind("211 ", 0) != 0; line = c.ReadAnswer())
            features += line + "\n";
        for (const char *feature : {"AUTH", "PBSZ", "PROT"})
            EXPECT_EQ(features.find(feature), std::string::npos) << features;
        // Both spellings get the same final 502, and the connection stays usable for the plain
        // login that follows.
        EXPECT_EQ(c.Command("AUTH TLS"), "502 TLS is not offered by this server.");
        EXPECT_EQ(c.Command("AUTH SSL"), "502 TLS is not offered by this server.");
        c.Login();
        EXPECT_EQ(c.Command("PWD"), "257 \"/\" is current directory.");
    });
}

TEST_F(EngineTlsTest, ProtectionIsNegotiatedInOrder)
{
    RunClient([&] {
        TlsPeer c(ConnectTcp(port));
        c.Reply();
        const std::string features = c.Command("FEAT");
        // Each feature is searched with a newline on both sides, so only a whole line of the
        // reply, as Reply joins it with "\n", can match.
        for (const char *feature : {"\n AUTH TLS\n", "\n PBSZ\n", "\n PROT\n"})
            EXPECT_NE(features.find(feature), std::string::npos) << features;
        // Before AUTH, PBSZ and PROT are out of sequence, an unknown mechanism is refused, and
        // USER is still accepted.
        const std::pair<const char *, const char *> plain[] = {
            {"PBSZ 0", "503 "}, {"PROT P", "503 "}, {"AUTH KERBEROS_V4", "504 "}, {"USER user", "331 "}};
        for (const auto &[line, code] : plain)
            EXPECT_EQ(c.Command(line).substr(0, 4), code) << line;
        // AUTH begins the login anew.
        EXPECT_EQ(c.Command("AUTH TLS").substr(0, 4), "234 ");
        ASSERT_TRUE(c.StartTls());
        // After AUTH, the pending USER is gone, so PASS is out of sequence, and PROT before PBSZ
        // is refused. PBSZ 1024 is answered with PBSZ=0, and of the protection levels only C and P
        // are accepted. After the login, a second AUTH is refused.
        const std::pair<const char *, const char *> secure[] = {
            {"PASS secret", "503 "},     {"AUTH TLS", "503 "}, {"PROT P", "503 "},    {"PBSZ x", "501 "},
            {"PBSZ 1024", "200 PBSZ=0"}, {"PROT S", "536 "},   {"PROT Q", "504 "},    {"PROT C", "200 "},
            {"PROT P", "200 "},          {"CCC", "534 "},      {"USER user", "331 "}, {"PASS secret", "230 "},
            {"AUTH TLS", "503 "},        {"PWD", "257 "}};
        for (const auto &[line, code] : secure)
            EXPECT_EQ(c.Command(line).rfind(code, 0), 0u) << line;
        EXPECT_EQ(c.Command("QUIT").substr(0, 4), "221 ");
        bool clean = false;
        // After QUIT, the server's close_notify must come before the TCP close, and no data may
        // arrive.
        EXPECT_EQ(c.ReadToEnd(&clean), "");
        EXPECT_TRUE(clean) << "no close_notify after QUIT";
    });
    // Exactly one handshake, this test's only one, reaches OnClientSecured without an error.
    EXPECT_EQ(secured, 1);
}

TEST_F(EngineTlsTest, LoginsWaitForTlsWhenRequired)
{
    server.RequireTlsLogin = true;
    RunClient([&] {
        TlsPeer c(ConnectTcp(port));
        c.Reply();
        // With RequireTlsLogin, a plain USER is refused, so the following PASS has no pending
        // user.
        EXPECT_EQ(c.Command("USER user").rfind("530 This server requires TLS", 0), 0u);
        EXPECT_EQ(c.Command("PASS secret").substr(0, 4), "503 ");
        c.Command("AUTH TLS");
        ASSERT_TRUE(c.StartTls());
        EXPECT_EQ(c.Command("USER user").substr(0, 4), "331 ");
        EXPECT_EQ(c.Command("PASS secret").substr(0, 4), "230 ");
    });
    // Only the login made inside TLS reaches OnAuthenticate.
    EXPECT_EQ(logins, 1);
}

TEST_F(EngineTlsTest, DataConnectionsResumeTheirOwnControlSession)
{
    // Slightly over 3 MiB of random bytes, so the download spans many reads and TLS records and a
    // truncation shows.
    const std::string contents = RandomBytes(3 * 1024 * 1024 + 5);
    amb::test::writeFile(home + "big.bin", contents);
    RunClient([&] {
        ProtectedSession a(port);
        ProtectedSession b(port);
        // Both sessions are taken after each control handshake. b's session is the one b's data
        // connections must resume.
        const TlsSession own = b.control.Tls()->Session();
        const TlsSession foreign = a.control.Tls()->Session();
        ASSERT_TRUE(own.Valid() && foreign.Valid());
        // Another connection's session and a fresh one are refused.
        for (const TlsSession *offer : {&foreign, static_cast<const TlsSession *>(nullptr)}) {
            // The data socket is connected before RETR. The 150 comes first, and the data
            // handshake follows it.
            TlsPeer data(ConnectTcp(b.Passive()));
            EXPECT_EQ(b.control.Command("RETR big.bin").substr(0, 4), "150 ");
            // The handshake result is ignored: the server may refuse it or end the connection just
            // after. ReadToEnd only drains until the end.
            data.StartTls(offer ? *offer : TlsSession());
            data.ReadToEnd();
            EXPECT_EQ(b.control.Reply().rfind("522 TLS session reuse required", 0), 0u);
        }
        // Its own session: the file byte for byte, ended by close_notify.
        {
            TlsPeer data(ConnectTcp(b.Passive()));
            EXPECT_EQ(b.control.Command("RETR big.bin").substr(0, 4), "150 ");
            ASSERT_TRUE(data.StartTls(own));
            // An abbreviated handshake must have taken place, not just a successful one.
            EXPECT_TRUE(data.Tls()->SessionReused());
            bool clean = false;
            // Using == inside EXPECT_TRUE means a mismatch prints no 3 MiB dump.
            EXPECT_TRUE(data.ReadToEnd(&clean) == contents);
            EXPECT_TRUE(clean);
            EXPECT_EQ(b.control.Reply().substr(0, 4), "226 ");
        }
        // An upload ended with close_notify is stored (an empty one too,
        // whose close_notify comes with the end of the handshake); one cut
        // without it leaves the old file as it was.
        for (const auto &[payload, cut] :
             {std::pair<std::string, bool>{"", false}, {contents, false}, {contents.substr(0, 100000), true}}) {
            TlsPeer data(ConnectTcp(b.Passive()));
            EXPECT_EQ(b.control.Command("STOR up.bin").substr(0, 4), "150 ");
            // Corked, the client's Finished and close_notify go out together.
            int cork = payload.empty() ? 1 : 0;
            // For the empty upload, the cork holds the Finished message until the uncork after
            // Shutdown, so it leaves together with the close_notify.
            setsockopt(data.Fd(), IPPROTO_TCP, TCP_CORK, &cork, sizeof cork);
            ASSERT_TRUE(data.StartTls(own));
            data.Write(payload);
            if (!cut) {
                std::string error;
                // Shutdown sends the client's close_notify. The uncork then flushes anything held,
                // and ReadToEnd waits for the server's close_notify.
                RunTlsStep(*data.Tls(), data.Fd(), kHangGuardMs, &TlsConnection::Shutdown, error);
                cork = 0;
                setsockopt(data.Fd(), IPPROTO_TCP, TCP_CORK, &cork, sizeof cork);
                bool clean = false;
                data.ReadToEnd(&clean);
                EXPECT_TRUE(clean) << "the server's close_notify";
            }
            // The half-close ends the TCP stream. In the cut case it arrives without any
            // close_notify, which the server must answer with 426.
            shutdown(data.Fd(), SHUT_WR);
            EXPECT_EQ(b.control.Reply().substr(0, 4), cut ? "426 " : "226 ");
            EXPECT_TRUE(readFile(home + "up.bin") == (cut ? contents : payload)) << cut;
        }
        // Plain data after PROT C; the other session was never disturbed.
        EXPECT_EQ(a.control.Command("PROT C").substr(0, 4), "200 ");
        TlsPeer data(ConnectTcp(a.Passive()));
        EXPECT_EQ(a.control.Command("NLST").substr(0, 4), "150 ");
        EXPECT_NE(data.ReadToEnd().find("big.bin"), std::string::npos);
        EXPECT_EQ(a.control.Reply().substr(0, 4), "226 ");
    });
}

TEST_F(EngineTlsTest, FreshDataSessionsPassWhenReuseIsNotRequired)
{
    // With reuse not required, a data handshake that offers no session must be accepted.
    server.RequireTlsSessionReuse = false;
    amb::test::writeFile(home + "a.txt", "protected");
    RunClient([&] {
        ProtectedSession s(port);
        TlsPeer data(ConnectTcp(s.Passive()));
        EXPECT_EQ(s.control.Command("RETR a.txt").substr(0, 4), "150 ");
        ASSERT_TRUE(data.StartTls());
        // A full handshake, since nothing was offered.
        EXPECT_FALSE(data.Tls()->SessionReused());
        EXPECT_EQ(data.ReadToEnd(), "protected");
        EXPECT_EQ(s.control.Reply().substr(0, 4), "226 ");
    });
}

// Clients that break TLS: each connection ends, no login happens, and the
// server goes on serving the next client.
TEST_F(EngineTlsTest, BrokenHandshakesEndOnlyTheirConnection)
{
    // A short login timeout lets the server end the stall case, where nothing follows AUTH, within
    // the hang guard.
    server.LoginTimeout = 1;
    RunClient([&] {
        struct Case {
            const char *name;
            std::string afterAuth;  // sent right after AUTH TLS, in the same write
            bool handshake;  // a real handshake follows
            std::string afterHandshake;  // raw bytes after it
        };
        const Case cases[] = {
            {"plain commands slipped in after AUTH", "USER user\r\nPASS secret\r\n", false, ""},
            {"garbage instead of a hello", std::string(300, '\x16') + "junk\r\n", false, ""},
            {"a stall in the handshake", "", false, ""},
            {"half a record after the handshake", "", true, std::string("\x17\x03\x03\x40\x00", 5) + "abc"},
            {"a record of garbage", "", true, std::string("\x17\x03\x03\x00\x20", 5) + std::string(32, 'x')},
        };
        for (const Case &c : cases) {
            TlsPeer peer(ConnectTcp(port));
            peer.Reply();
            // AUTH and the extra bytes leave in one write, so the extra bytes are already waiting
            // when the server answers 234.
            peer.Write("AUTH TLS\r\n" + c.afterAuth);
            EXPECT_EQ(peer.Reply().substr(0, 4), "234 ") << c.name;
            if (c.handshake) {
                ASSERT_TRUE(peer.StartTls()) << c.name;
                // The raw bytes go straight to the socket and bypass the TLS layer.
                send(peer.Fd(), c.afterHandshake.data(), c.afterHandshake.size(), MSG_NOSIGNAL);
                // Only the 8-byte case is half-closed, so the server sees the stream end partway
                // through it. The 37-byte case is left for the server to reject on its own.
                if (c.afterHandshake.size() < 10)
                    shutdown(peer.Fd(), SHUT_WR);
                peer.ReadToEnd();
            } else {
                // Whatever comes back is an alert or nothing; then the end.
                char buffer[4096];
                // Reads raw bytes and throws them away until the server closes. If the server
                // neither sends nor closes within the hang guard, WaitFor throws.
                for (;;) {
                    WaitFor(peer.Fd(), TlsConnection::Io::WantRead);
                    if (recv(peer.Fd(), buffer, sizeof buffer, 0) <= 0)
                        break;
                }
            }
        }
        // A full protected session after all broken clients shows that the server still accepts
        // and serves.
        ProtectedSession healthy(port);
        EXPECT_EQ(healthy.control.Command("PWD").substr(0, 4), "257 ");
    });
    // The USER and PASS slipped in after AUTH must never reach OnAuthenticate; only the healthy
    // login counts.
    EXPECT_EQ(logins, 1);
    // At least two of the broken handshakes must be reported to OnClientSecured with an error.
    EXPECT_GE(failedHandshakes, 2);
}

}  // namespace
