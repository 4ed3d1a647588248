// Explicit FTPS against pyftpdlib's TLS handler on 127.0.0.1: protection
// negotiated or refused, certificates asked about and remembered, and
// transfers over TLS data connections that must resume the control
// connection's session.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>

#include "client/ftp/ftp_engine.h"
#include "client/ftp/trusted_certificates.h"
#include "tests/client/ftp/engine_session.h"
#include "tests/support/child_process.h"
#include "tests/support/random_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

using amb::test::ChildProcess;
using amb::test::readFile;
using amb::test::TempDir;
using amb::test::writeFile;

using amb::test::RandomBytes;

// A throw-away certificate for "localhost".
struct Certificate {
    // Creates a self-signed certificate and key for "localhost" as name-cert.pem and name-key.pem
    // in dir, throwing with the error text if that fails, and keeps the certificate's fingerprint
    // so tests can match it against what the engine reports.
    explicit Certificate(const TempDir &dir, const std::string &name)
        : cert(dir.path() + name + "-cert.pem"), key(dir.path() + name + "-key.pem")
    {
        std::string error;
        if (!MakeSelfSignedCertificate(cert, key, "localhost", error))
            throw std::runtime_error(error);
        fingerprint = CertificateFileFingerprint(cert, error);
    }
    std::string cert;
    std::string key;
    std::string fingerprint;
};

// Starts the same pyftpdlib script as an FTP server with a fixed login over root and reads its
// port from the readiness line.
class Pyftpd {
public:
    // No certificate: a server that knows no TLS.
    explicit Pyftpd(const TempDir &root, const Certificate *certificate = nullptr, bool tlsRequired = false)
    {
        std::vector<std::string> argv = {amb::test::systemPython(),
                                         std::string(AMB_SOURCE_DIR) + "/tests/support/pyftpd_server.py",
                                         "--root",
                                         root.path(),
                                         "--user",
                                         "ann",
                                         "--password",
                                         "s3cret-pw"};
        // With a certificate the server also demands that data connections resume the control
        // connection's TLS session; FtpsReuse shows that a client without resumption is refused.
        if (certificate != nullptr)
            argv.insert(argv.end(),
                        {"--tls-cert", certificate->cert, "--tls-key", certificate->key, "--tls-reuse-required"});
        if (tlsRequired)
            argv.push_back("--tls-required");
        process_ = std::make_unique<ChildProcess>(argv);
        std::string line;
        if (!process_->waitForLine("listening on", &line))
            throw std::runtime_error("pyftpdlib did not start");
        port = std::stoi(line.substr(line.rfind(':') + 1));
    }
    int port = 0;

private:
    std::unique_ptr<ChildProcess> process_;
};

// Sets up an engine for this login with a chosen security mode and collects every status line into
// status, so tests can ask with Said whether a message, or the password, ever appeared.
struct Client {
    Client(int port, TSecurity security)
    {
        // Host is "localhost" because the certificates are made for that name; the certificate
        // test expects questions to carry exactly this host.
        engine.Host = "localhost";
        engine.Port = port;
        engine.UserID = "ann";
        engine.Password = "s3cret-pw";
        engine.Passive = true;
        engine.TimeOut = 30000;  // hang guard only
        engine.Security = security;
        engine.ReportLevel = 4;
        engine.OnStatus = [this](const std::string &text) { status += text + "\n"; };
    }
    bool Said(const std::string &text) const { return status.find(text) != std::string::npos; }

    TFtpEngine engine;
    std::string status;
};

// Against a server without TLS, TlsIfOffered must carry on unprotected and still transfer, while
// TlsRequired must fail Connect with an EFtpError naming "TLS is required", stay disconnected and
// never log a PASS command.
TEST(FtpsPlainServer, TlsIfOfferedGoesOnInPlainTextAndTlsRequiredEnds)
{
    TempDir root;
    root.write("a.txt", "plain");
    Pyftpd server(root);
    {
        Client client(server.port, TSecurity::TlsIfOffered);
        client.engine.Connect();
        EXPECT_TRUE(client.Said("The server does not offer TLS: the session goes on unprotected")) << client.status;
        EXPECT_FALSE(client.engine.ControlProtected());
        TempDir local;
        client.engine.Download("a.txt", local.path() + "a.txt");
        EXPECT_EQ(local.read("a.txt"), "plain");
    }
    {
        Client client(server.port, TSecurity::TlsRequired);
        try {
            client.engine.Connect();
            FAIL() << "connected without TLS";
        } catch (const EFtpError &error) {
            EXPECT_NE(std::string(error.what()).find("TLS is required"), std::string::npos) << error.what();
        }
        EXPECT_FALSE(client.engine.Connected());
        // The password never went out in plain text.
        EXPECT_FALSE(client.Said("PASS")) << client.status;
    }
}

// One TLS-only server that demands session resumption serves every test of the suite; dir_ holds
// the certificate files and root_ the served folder. Teardown deletes in reverse order of
// creation, so the server goes before the folders it uses.
class FtpsTransfer : public ::testing::TestWithParam<bool> {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new TempDir();
        certificate_ = new Certificate(*dir_, "server");
        root_ = new TempDir();
        server_ = new Pyftpd(*root_, certificate_, true);
    }
    static void TearDownTestSuite()
    {
        delete server_;
        delete root_;
        delete certificate_;
        delete dir_;
    }
    void SetUp() override
    {
        // Client's constructor sets Passive to true; the parameter overrides it here, before
        // Connect.
        client.engine.Passive = GetParam();
        // Answers Once to every certificate question so the self-signed certificate lets the
        // connection proceed; the certificate test shows Once is not remembered, so each test is
        // asked again.
        client.engine.OnVerifyCertificate = [](const TCertificateQuestion &) { return TCertificateAnswer::Once; };
        client.engine.Connect();
        client.engine.SetTransferType(2);
    }
    static std::string Remote(const std::string &name) { return root_->path() + name; }

    static TempDir *dir_;
    static Certificate *certificate_;
    static TempDir *root_;
    static Pyftpd *server_;
    // The initializer reads server_->port, which is set because SetUpTestSuite runs before
    // googletest creates any test object of the suite.
    Client client{server_->port, TSecurity::TlsRequired};
    TempDir local;
};

TempDir *FtpsTransfer::dir_ = nullptr;
Certificate *FtpsTransfer::certificate_ = nullptr;
TempDir *FtpsTransfer::root_ = nullptr;
Pyftpd *FtpsTransfer::server_ = nullptr;

TEST_P(FtpsTransfer, ProtectedSessionMovesFilesByteForByte)
{
    TFtpEngine &engine = client.engine;
    EXPECT_TRUE(engine.ControlProtected());
    EXPECT_TRUE(engine.DataProtected());
    // The match on "TLSv1." accepts any TLS 1.x version; the password must never appear in the
    // status log.
    EXPECT_TRUE(client.Said("Connection protected: TLSv1.")) << client.status;
    EXPECT_FALSE(client.Said("s3cret-pw"));
    // The certificate seen over the control connection must be the one the server was started
    // with.
    EXPECT_EQ(engine.PeerCertificate().fingerprint, certificate_->fingerprint);

    const std::string tag = GetParam() ? "passive" : "active";
    const std::string big = RandomBytes(3 * 1024 * 1024 + 17, 5);
    // Each size is uploaded, checked on the server's disk, downloaded and checked again.
    // EXPECT_TRUE over == reports a mismatch without printing megabytes of binary text, which
    // EXPECT_EQ would.
    for (const auto &[name, contents] : std::map<std::string, std::string>{
             {"empty", ""}, {"one", "x"}, {"block", RandomBytes(65537, 6)}, {"big", big}}) {
        const std::string source = local.write(tag + "-" + name + ".up", contents);
        engine.Upload(source, tag + "-" + name);
        EXPECT_TRUE(readFile(Remote(tag + "-" + name)) == contents) << name;
        engine.Download(tag + "-" + name, local.path() + tag + "-" + name + ".down");
        EXPECT_TRUE(readFile(local.path() + tag + "-" + name + ".down") == contents) << name;
    }
    // Every data connection resumed the session: the server refuses others.
    EXPECT_TRUE(client.Said("Data connection protected (TLS session resumed)")) << client.status;
    EXPECT_FALSE(client.Said("new TLS session")) << client.status;

    std::vector<std::string> lines;
    engine.OnListItem = [&](const std::string &line) { lines.push_back(line); };
    engine.List();
    EXPECT_GE(lines.size(), 4u);
}

TEST_P(FtpsTransfer, CutTransferResumesByteForByte)
{
    TFtpEngine &engine = client.engine;
    const std::string tag = GetParam() ? "passive" : "active";
    // The file is written directly into the served folder. The cancel fires once more than 1000000
    // bytes have arrived, so the local file is a strict prefix, which DownloadRestore must then
    // complete on a server that accepts only resumed data sessions.
    const std::string contents = RandomBytes(4 * 1024 * 1024 + 3, 7);
    writeFile(Remote(tag + "-cut.bin"), contents);
    engine.OnPacketRecvd = [&] {
        if (engine.BytesReceived() > 1000000)
            engine.Cancel();
    };
    EXPECT_THROW(engine.Download(tag + "-cut.bin", local.path() + "cut.bin"), EAbortError);
    engine.OnPacketRecvd = nullptr;
    const std::string partial = readFile(local.path() + "cut.bin");
    ASSERT_LT(partial.size(), contents.size());
    EXPECT_TRUE(partial == contents.substr(0, partial.size()));

    engine.DownloadRestore(tag + "-cut.bin", local.path() + "cut.bin");
    EXPECT_TRUE(readFile(local.path() + "cut.bin") == contents);

    // An upload cut short and resumed from what arrived.
    const std::string source = local.write("up.bin", contents);
    // The upload is aborted past 1000000 sent bytes and resumed from what the server actually
    // stored, which can be less than was sent, so the offset comes from the server's file and not
    // from BytesSent.
    engine.OnPacketSent = [&] {
        if (engine.BytesSent() > 1000000)
            engine.Abort();
    };
    EXPECT_THROW(engine.Upload(source, tag + "-up.bin"), EAbortError);
    engine.OnPacketSent = nullptr;
    const std::string stored = readFile(Remote(tag + "-up.bin"));
    ASSERT_TRUE(stored == contents.substr(0, stored.size()));
    engine.UploadRestore(source, tag + "-up.bin", static_cast<int64_t>(stored.size()));
    EXPECT_TRUE(readFile(Remote(tag + "-up.bin")) == contents);
}

INSTANTIATE_TEST_SUITE_P(Modes, FtpsTransfer, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Passive" : "Active"; });

// Runs Python's ftplib against a fresh server with certificate checks switched off; the script
// prints "refused" when the protected download fails, and that word must appear in its output.
TEST(FtpsReuse, TheTestServerRefusesADataConnectionWithoutResumption)
{
    // Python's ftplib opens data connections with fresh sessions; the
    // server's refusal shows that our resumption is what lets transfers pass.
    TempDir dir;
    Certificate certificate(dir, "server");
    TempDir root;
    root.write("a.txt", "x");
    Pyftpd server(root, &certificate, true);
    const std::string script = "import ftplib,ssl\n"
                               "c=ssl.create_default_context(); c.check_hostname=False; c.verify_mode=ssl.CERT_NONE\n"
                               "f=ftplib.FTP_TLS(context=c); f.connect('127.0.0.1'," +
        std::to_string(server.port) +
        ")\n"
        "f.login('ann','s3cret-pw'); f.prot_p()\n"
        "try:\n  f.retrbinary('RETR a.txt', lambda b: None)\n"
        "except ftplib.all_errors as e: print('refused', e)\n";
    std::string out;
    amb::test::runCommand({amb::test::systemPython(), "-c", script}, &out);
    EXPECT_NE(out.find("refused"), std::string::npos) << out;
}

// Walks one host through the certificate life cycle with a shared trust file: a rejected
// self-signed certificate fails after one question; Once and Trust each connect after asking; once
// trusted, no question comes and even a Reject answer connects. A new certificate on the same host
// is then asked about with the known fingerprint, reported as changed and rejected, while the file
// keeps trusting the first.
TEST(FtpsCertificate, SelfSignedIsAskedTrustedThenAChangeIsLoud)
{
    TempDir dir;
    const std::string trustFile = dir.path() + "trusted.txt";
    TempDir root;
    Certificate first(dir, "first");
    std::vector<TCertificateQuestion> questions;
    // Each call builds a fresh Client so nothing carries over but the trust file and questions; it
    // returns whether Connect succeeded and checks that Connected agrees.
    auto connect = [&](int port, TCertificateAnswer answer, std::string *status = nullptr) {
        Client client(port, TSecurity::TlsIfOffered);
        client.engine.TrustFile = trustFile;
        client.engine.OnVerifyCertificate = [&](const TCertificateQuestion &question) {
            questions.push_back(question);
            return answer;
        };
        bool connected = true;
        try {
            client.engine.Connect();
        } catch (const EFtpError &) {
            connected = false;
        }
        EXPECT_EQ(client.engine.Connected(), connected);
        if (status != nullptr)
            *status = client.status;
        return connected;
    };
    {
        Pyftpd server(root, &first);
        EXPECT_FALSE(connect(server.port, TCertificateAnswer::Reject));
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0].host, "localhost");
        EXPECT_EQ(questions[0].certificate.fingerprint, first.fingerprint);
        EXPECT_EQ(questions[0].certificate.subject, "CN=localhost");
        // A self-signed certificate must come with a stated problem and, on first contact, no
        // known fingerprint.
        EXPECT_FALSE(questions[0].problem.empty());
        EXPECT_TRUE(questions[0].knownFingerprint.empty());

        EXPECT_TRUE(connect(server.port, TCertificateAnswer::Once));
        EXPECT_TRUE(connect(server.port, TCertificateAnswer::Trust));
        EXPECT_EQ(questions.size(), 3u);
        struct stat info { };
        ASSERT_EQ(stat(trustFile.c_str(), &info), 0);
        // The trust file must exist after a Trust answer and be readable and writable by its owner
        // only.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        // Trusted now: no more questions.
        EXPECT_TRUE(connect(server.port, TCertificateAnswer::Reject));
        EXPECT_EQ(questions.size(), 3u);
    }
    Certificate second(dir, "second");
    Pyftpd changed(root, &second);
    std::string status;
    EXPECT_FALSE(connect(changed.port, TCertificateAnswer::Reject, &status));
    ASSERT_EQ(questions.size(), 4u);
    EXPECT_EQ(questions[3].knownFingerprint, first.fingerprint);
    EXPECT_EQ(questions[3].certificate.fingerprint, second.fingerprint);
    EXPECT_NE(status.find("has CHANGED"), std::string::npos) << status;
    // Looking up the host in capitals still finds the first fingerprint: hosts match without
    // regard to case, and the rejected change did not replace the entry.
    EXPECT_EQ(TTrustedCertificates(trustFile).Check("LOCALHOST", first.fingerprint),
              TTrustedCertificates::Verdict::Trusted);
}

// Trust keeps one fingerprint per host: trusting a.example again with CC replaces AA, after which
// AA is reported as Changed with CC as the known one. Hosts match without regard to case.
TEST(TrustedCertificates, KeepsOneFingerprintPerHostAndSurvivesDamage)
{
    TempDir dir;
    const std::string path = dir.path() + "trusted.txt";
    TTrustedCertificates store(path);
    EXPECT_EQ(store.Check("a.example", "AA"), TTrustedCertificates::Verdict::Unknown);
    std::string error;
    ASSERT_TRUE(store.Trust("A.example", "AA", error));
    ASSERT_TRUE(store.Trust("b.example", "BB", error));
    ASSERT_TRUE(store.Trust("a.example", "CC", error));
    std::string known;
    EXPECT_EQ(store.Check("a.example", "AA", &known), TTrustedCertificates::Verdict::Changed);
    EXPECT_EQ(known, "CC");
    EXPECT_EQ(store.Check("B.EXAMPLE", "BB"), TTrustedCertificates::Verdict::Trusted);
    // Hosts that are empty or hold a space or a line break are refused; each entry is stored as
    // one "host fingerprint" line, as the file written below shows.
    for (const std::string host : {"", "two words", "line\nbreak"})
        EXPECT_FALSE(store.Trust(host, "DD", error)) << host;

    // Damages the file behind the store's back: a line without a fingerprint, control bytes, a
    // line with leading space and CRLF ends. The readable c.example entry must still be found, and
    // a later Trust must keep it when it writes the file.
    writeFile(path, "garbage\n\x01\x02 \n b.example XX\r\nc.example CC\r\n");
    EXPECT_EQ(store.Check("c.example", "CC"), TTrustedCertificates::Verdict::Trusted);
    EXPECT_EQ(store.Check("garbage", ""), TTrustedCertificates::Verdict::Unknown);
    ASSERT_TRUE(store.Trust("d.example", "DD", error));
    EXPECT_EQ(store.Check("c.example", "CC"), TTrustedCertificates::Verdict::Trusted);
}

}  // namespace

namespace {

// A server that accepts AUTH TLS and then answers the handshake with
// nonsense, or not at all: the connection ends with a clear error, and the
// login never goes out.
TEST(FtpsBrokenHandshake, GarbageOrSilenceEndTheConnection)
{
    // Runs twice: the server answers AUTH with 234 and then either sends 300 repeated bytes
    // followed by junk, or nothing. The short timeout keeps the silent case quick. Either way
    // Connect must throw an error beginning "TLS handshake", leave the engine disconnected and
    // never send USER.
    for (const bool silent : {false, true}) {
        amb::test::EngineSession session;
        session.engine.Security = TSecurity::TlsRequired;
        session.engine.TimeOut = silent ? 500 : 20000;
        session.server->on("AUTH", {amb::test::FakeStep::Reply("234 Go ahead")});
        if (silent)
            session.server->on("", {});
        else
            session.server->on("", {amb::test::FakeStep::Raw(std::string(300, '\x15') + "junk\r\n")});
        try {
            session.engine.Connect();
            ADD_FAILURE() << "connected over a broken handshake";
        } catch (const EFtpError &error) {
            EXPECT_EQ(std::string(error.what()).rfind("TLS handshake", 0), 0u)
                << silent << " " << testing::PrintToString(std::string(error.what()));
        }
        EXPECT_FALSE(session.engine.Connected());
        for (const std::string &command : session.server->commands())
            EXPECT_NE(command.rfind("USER", 0), 0u) << command;
    }
}

}  // namespace
