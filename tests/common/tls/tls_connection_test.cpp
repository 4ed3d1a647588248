// The TLS library on socket pairs: both ends run in this thread, one step at
// a time, so nothing depends on timing.
#include "common/tls/tls_connection.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/temp_dir.h"

namespace {

using Io = TlsConnection::Io;
using amb::test::TempDir;

// A non-blocking pair, so a step that lacks peer data returns WantRead instead of blocking this
// single thread.
struct SocketPair {
    SocketPair() { socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds); }
    ~SocketPair()
    {
        CloseEnd(0);
        CloseEnd(1);
    }
    // An end at -1 counts as closed, so a test may close one end early and the destructor will not
    // close it a second time.
    void CloseEnd(int i)
    {
        if (fds[i] >= 0)
            close(fds[i]);
        fds[i] = -1;
    }
    int fds[2] = {-1, -1};
};

class TlsTest : public ::testing::Test {
protected:
    // Writes a self-signed certificate for "test.local" into the temporary folder and loads it
    // into the server context; the client context gets no certificate.
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(MakeSelfSignedCertificate(dir.path() + "cert.pem", dir.path() + "key.pem", "test.local", error))
            << error;
        ASSERT_TRUE(server.LoadCertificate(dir.path() + "cert.pem", dir.path() + "key.pem", error)) << error;
    }

    // Steps both ends until both handshakes are done or one fails.
    static bool Handshake(TlsConnection &a, TlsConnection &b)
    {
        // Each round advances each end by one step. Either end failing ends at once, and 100
        // rounds without both done count as failure.
        for (int round = 0; round < 100; ++round) {
            const Io x = a.Handshake();
            const Io y = b.Handshake();
            if (x == Io::Failed || y == Io::Failed)
                return false;
            if (x == Io::Done && y == Io::Done)
                return true;
        }
        return false;
    }

    // Alternates a write that may accept only part of the rest (count gives how much) with
    // draining every record the other end can read. It returns what arrived, so any loss shows in
    // the caller's comparison.
    static std::string Transfer(TlsConnection &from, TlsConnection &to, const std::string &bytes)
    {
        std::string received;
        size_t sent = 0;
        char buffer[16384];
        for (int round = 0; round < 10000 && received.size() < bytes.size(); ++round) {
            size_t count = 0;
            if (sent < bytes.size() && from.Write(bytes.data() + sent, bytes.size() - sent, count) == Io::Done)
                sent += count;
            while (to.Read(buffer, sizeof buffer, count) == Io::Done)
                received.append(buffer, count);
        }
        return received;
    }

    TempDir dir;
    TlsContext client = TlsContext::Client();
    TlsContext server = TlsContext::Server();
};

TEST_F(TlsTest, HandshakeCarriesDataBothWaysAndShowsTheCertificate)
{
    SocketPair pair;
    TlsConnection c(client, pair.fds[0]);
    TlsConnection s(server, pair.fds[1]);
    c.SetPeerName("test.local");
    ASSERT_TRUE(Handshake(c, s));

    // 300000 bytes of varying content, more than one write or record can take, so the
    // partial-write path in Transfer runs.
    std::string big(300000, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7919 >> 3);
    EXPECT_EQ(Transfer(c, s, big), big);
    EXPECT_EQ(Transfer(s, c, "220 hello\r\n"), "220 hello\r\n");

    const TlsCertificateInfo info = c.PeerCertificate();
    std::string error;
    // The fingerprint the client sees must equal the one computed from the certificate file the
    // server loaded.
    EXPECT_EQ(info.fingerprint, CertificateFileFingerprint(dir.path() + "cert.pem", error));
    EXPECT_EQ(info.fingerprint.size(), 95u);
    EXPECT_EQ(info.subject, "CN=test.local");
    EXPECT_EQ(info.issuer, "CN=test.local");
    EXPECT_FALSE(info.notBefore.empty());
    EXPECT_FALSE(info.notAfter.empty());
    EXPECT_FALSE(c.Version().empty());
    EXPECT_FALSE(c.Cipher().empty());

    // Self-signed: the CA check fails and says why; the caller decides.
    std::string problem;
    EXPECT_FALSE(c.PeerVerified(problem));
    EXPECT_NE(problem.find("self-signed"), std::string::npos) << problem;
}

TEST_F(TlsTest, EndsOfStreamTellCloseNotifyFromACut)
{
    // Both endings run over fresh pairs: the server's Shutdown for a clean end, or simply closing
    // its socket for a cut.
    for (const bool clean : {true, false}) {
        SocketPair pair;
        TlsConnection c(client, pair.fds[0]);
        TlsConnection s(server, pair.fds[1]);
        ASSERT_TRUE(Handshake(c, s));
        if (clean)
            EXPECT_EQ(s.Shutdown(), Io::Done);
        else
            pair.CloseEnd(1);
        char buffer[100];
        size_t count = 0;
        Io io = Io::WantRead;
        // Reads are retried while they ask to wait; both endings give Closed, and only CleanClose
        // tells them apart.
        for (int round = 0; round < 100 && io == Io::WantRead; ++round)
            io = c.Read(buffer, sizeof buffer, count);
        EXPECT_EQ(io, Io::Closed);
        EXPECT_EQ(c.CleanClose(), clean);
    }
}

TEST_F(TlsTest, SecondConnectionResumesTheFirstOnesSession)
{
    TlsSession session;
    {
        SocketPair pair;
        TlsConnection c(client, pair.fds[0]);
        TlsConnection s(server, pair.fds[1]);
        ASSERT_TRUE(Handshake(c, s));
        // TLS 1.3 sends the session ticket after the handshake.
        EXPECT_EQ(Transfer(s, c, "234 go\r\n"), "234 go\r\n");
        EXPECT_FALSE(s.SessionReused());
        // Taken only after data has been read, so that the ticket sent after the handshake has
        // arrived.
        session = c.Session();
        ASSERT_TRUE(session.Valid());
    }
    // The same saved session is offered to two new connections, and both resume it.
    for (int i = 0; i < 2; ++i) {
        SocketPair pair;
        TlsConnection c(client, pair.fds[0]);
        TlsConnection s(server, pair.fds[1]);
        c.OfferSession(session);
        ASSERT_TRUE(Handshake(c, s));
        EXPECT_TRUE(s.SessionReused()) << "data connection " << i;
        EXPECT_TRUE(c.SessionReused());
        // A resumed session still shows the server's certificate.
        EXPECT_FALSE(c.PeerCertificate().Empty());
    }
}

TEST_F(TlsTest, GarbageOrSilenceEndTheHandshakeWithAnError)
{
    {
        SocketPair pair;
        TlsConnection s(server, pair.fds[1]);
        // Plain command text followed by non-handshake bytes must make the server's handshake fail
        // with an error message.
        const std::string garbage = "USER anonymous\r\n" + std::string(5000, '\x16');
        ASSERT_EQ(write(pair.fds[0], garbage.data(), garbage.size()), ssize_t(garbage.size()));
        std::string error;
        // RunTlsStep repeats the step until it finishes or the wait bound in the fourth argument
        // runs out. With 150 and a silent peer, the error reads "TLS handshake timed out".
        EXPECT_EQ(RunTlsStep(s, pair.fds[1], 5000, &TlsConnection::Handshake, error), Io::Failed);
        EXPECT_FALSE(error.empty());
    }
    {
        SocketPair pair;  // the server end never answers
        TlsConnection c(client, pair.fds[0]);
        std::string error;
        EXPECT_EQ(RunTlsStep(c, pair.fds[0], 150, &TlsConnection::Handshake, error), Io::Failed);
        EXPECT_EQ(error, "TLS handshake timed out");
    }
    {
        SocketPair pair;  // the peer hangs up at once
        TlsConnection c(client, pair.fds[0]);
        // A peer that closes at once ends the handshake with a failure and a non-empty error.
        pair.CloseEnd(1);
        std::string error;
        EXPECT_EQ(RunTlsStep(c, pair.fds[0], 5000, &TlsConnection::Handshake, error), Io::Failed);
        EXPECT_FALSE(error.empty());
    }
}

TEST_F(TlsTest, CertificateFilesArePrivateAndMustMatchTheirKey)
{
    struct stat info { };
    ASSERT_EQ(stat((dir.path() + "key.pem").c_str(), &info), 0);
    // Both files written by MakeSelfSignedCertificate are readable and writable by the owner only.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(stat((dir.path() + "cert.pem").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    std::string error;
    ASSERT_TRUE(MakeSelfSignedCertificate(dir.path() + "other.pem", dir.path() + "otherkey.pem", "x", error));
    EXPECT_NE(CertificateFileFingerprint(dir.path() + "other.pem", error),
              CertificateFileFingerprint(dir.path() + "cert.pem", error));
    TlsContext context = TlsContext::Server();
    // A key that does not belong to the certificate is refused, and the error names the key file.
    EXPECT_FALSE(context.LoadCertificate(dir.path() + "cert.pem", dir.path() + "otherkey.pem", error));
    EXPECT_NE(error.find("otherkey.pem"), std::string::npos) << error;
    EXPECT_FALSE(context.LoadCertificate(dir.path() + "missing.pem", dir.path() + "key.pem", error));
    dir.write("junk.pem", "not a certificate");
    error.clear();
    // A file that holds no certificate gives an empty fingerprint and fills the error.
    EXPECT_TRUE(CertificateFileFingerprint(dir.path() + "junk.pem", error).empty());
    EXPECT_FALSE(error.empty());
}

}  // namespace
