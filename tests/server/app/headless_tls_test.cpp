// dockhand --headless over explicit TLS against independent clients (curl
// --ssl-reqd, lftp with ftp:ssl-force, Python's ftplib.FTP_TLS) and against
// our own client engine, on 127.0.0.1; files compared byte for byte.
#include <sys/stat.h>

#include <filesystem>
#include <random>

#include "client/ftp/ftp_engine.h"
#include "common/tls/tls_certificate.h"
#include "tests/server/app/dockhand_process.h"
#include "tests/support/random_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

using amb::test::readFile;
using amb::test::runCommand;
using amb::test::systemPython;
using amb::test::TempDir;

using amb::test::RandomBytes;

// Sizes cover an empty file, a single byte, one byte past 64 KiB (65537) and three MiB plus 17
// (3145745 bytes), so no transfer ends on a power-of-two boundary.
const std::vector<size_t> kSizes = {0, 1, 65537, 3 * 1024 * 1024 + 17};

// Builds an ftp URL on the loopback address with the server's port; an empty name ends the URL in
// a slash, which names the served root for a listing.
std::string Url(const DockhandProcess &server, const std::string &name)
{
    return "ftp://127.0.0.1:" + std::to_string(server.Port()) + "/" + name;
}

// Runs one peer program and returns what it printed. Given a status pointer, the exit code goes to
// the caller unchecked; without one, a nonzero exit is a failed expectation naming the program and
// its output, and the test goes on.
std::string RunPeer(const std::vector<std::string> &argv, int *status = nullptr)
{
    std::string out;
    const int rc = runCommand(argv, &out);
    if (status)
        *status = rc;
    else
        EXPECT_EQ(rc, 0) << argv[0] << ": " << out;
    return out;
}

// Python's ftplib over TLS with PROT P: downloads and uploads `name`
// (active or passive), then prints what the server answered.
const char kFtplibScript[] = R"(
import ftplib, io, ssl, sys
port, name, root, passive = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4] == "passive"
context = ssl.create_default_context()
context.check_hostname = False
context.verify_mode = ssl.CERT_NONE
ftp = ftplib.FTP_TLS(context=context)
ftp.connect("127.0.0.1", port, timeout=60)
ftp.login("alice", "Tr0ub4dor")
ftp.prot_p()
ftp.set_pasv(passive)
data = open(root + name, "rb").read()
try:
    got = bytearray()
    ftp.retrbinary("RETR " + name, got.extend)
    ftp.storbinary("STOR copy-" + name, io.BytesIO(data))
    print("same" if bytes(got) == data and open(root + "copy-" + name, "rb").read() == data else "differs")
except ftplib.error_perm as e:
    print("refused", e)
print(ftp.voidcmd("NOOP"))
ftp.quit()
)";

// Write access and one login without TLS; the engine fixture adds its own certificate and key to
// these options.
const std::vector<std::string> kAccount = {"--write", "--user", "alice", "--password", "Tr0ub4dor"};
// TLS with a certificate made in the program folder.
const std::vector<std::string> kTlsAccount = {"--tls", "--write", "--user", "alice", "--password", "Tr0ub4dor"};

// Each size goes up and back down through curl and again through lftp, each copy compared with the
// random source; all sessions use one server, so the files of earlier sizes stay in the root.
TEST(HeadlessTls, CurlAndLftpMoveFilesByteForByte)
{
    TempDir root;
    TempDir local;
    DockhandProcess server(root.path(), kTlsAccount);
    for (const size_t size : kSizes) {
        const std::string name = std::to_string(size) + ".bin";
        const std::string contents = RandomBytes(size);
        const std::string source = local.write(name, contents);
        // --ssl-reqd makes curl fail instead of falling back to plain text, and -k accepts the
        // server's certificate without verifying it; -T uploads under the curl- prefix.
        RunPeer({"curl", "-sS", "--ssl-reqd", "-k", "--user", "alice:Tr0ub4dor", "-T", source,
                 Url(server, "curl-" + name)});
        EXPECT_TRUE(readFile(root.path() + "curl-" + name) == contents) << name;
        // Downloads the uploaded copy back; curl.down is overwritten for every size.
        RunPeer({"curl", "-sS", "--ssl-reqd", "-k", "--user", "alice:Tr0ub4dor", "-o", local.path() + "curl.down",
                 Url(server, "curl-" + name)});
        EXPECT_TRUE(readFile(local.path() + "curl.down") == contents) << name;

        // ftp:ssl-force refuses to log in without TLS, certificate checks are off, and a single
        // retry keeps a failure from stalling the loop; put and get use the lftp- prefix and a
        // .lftp local name.
        const std::string script = "set ftp:ssl-force true; set ssl:verify-certificate no; set net:max-retries 1; "
                                   "put " +
            source + " -o lftp-" + name + "; get lftp-" + name + " -o " + local.path() + name + ".lftp; quit";
        RunPeer({"lftp", "-u", "alice,Tr0ub4dor", "-e", script, "127.0.0.1:" + std::to_string(server.Port())});
        EXPECT_TRUE(readFile(root.path() + "lftp-" + name) == contents) << name;
        EXPECT_TRUE(readFile(local.path() + name + ".lftp") == contents) << name;
    }
    // After the loop the root holds the curl- and lftp- copies of every size, so a name-only
    // listing must include one of them.
    const std::string listing =
        RunPeer({"curl", "-sS", "--ssl-reqd", "-k", "--user", "alice:Tr0ub4dor", "--list-only", Url(server, "")});
    EXPECT_NE(listing.find("lftp-65537.bin"), std::string::npos) << listing;

    // The log says how each connection is protected, never the password.
    EXPECT_TRUE(server.Logged("控制连接已加密 (TLSv1."));
    // The password is on every client's command line and crosses the control connection in PASS,
    // yet it must not reach the log.
    EXPECT_EQ(server.Log().find("Tr0ub4dor"), std::string::npos);
}

// Without a certificate or --tls nothing of TLS is offered: clients that
// follow FEAT stay in plain text, and one that insists on TLS is told no at
// once. With either, FEAT offers it.
TEST(HeadlessTls, OfferedOnlyWhenAsked)
{
    TempDir root;
    root.write("a.txt", "plain text");
    TempDir keys;
    std::string error;
    // The key pair for the case that names its certificate files; a failure stops the test with
    // the error text.
    ASSERT_TRUE(MakeSelfSignedCertificate(keys.path() + "c.pem", keys.path() + "k.pem", "localhost", error)) << error;
    // A plain ftplib client that sends FEAT before any login and prints the reply.
    const char kFeatures[] = "import ftplib,sys\nf=ftplib.FTP(); f.connect('127.0.0.1',int(sys.argv[1]))\n"
                             "print(f.sendcmd('FEAT'))\nf.quit()\n";
    // Each case pairs server options with whether TLS should be offered: no options, --tls alone,
    // or a named certificate and key.
    const std::pair<std::vector<std::string>, bool> cases[] = {
        {{}, false},
        {{"--tls"}, true},
        {{"--tls-cert", keys.path() + "c.pem", "--tls-key", keys.path() + "k.pem"}, true},
    };
    for (const auto &[options, offered] : cases) {
        // A fresh program folder per case, so a certificate made under --tls cannot carry into
        // another case, and the plain case can check that none was written.
        TempDir programFolder;
        DockhandProcess server(root.path(), options, programFolder.path());
        const std::string features = RunPeer({systemPython(), "-c", kFeatures, std::to_string(server.Port())});
        // Feature lines in a FEAT reply start with a space, so ' AUTH TLS' matches only a listed
        // feature.
        EXPECT_EQ(features.find(" AUTH TLS") != std::string::npos, offered) << features;
        // The fingerprint row appears exactly when TLS is offered.
        EXPECT_EQ(server.Logged("SHA-256 指纹 "), offered);
        if (offered) {
            // With TLS offered, curl insisting on it fetches the file without --user, and the case
            // ends here.
            EXPECT_EQ(RunPeer({"curl", "-sS", "--ssl-reqd", "-k", Url(server, "a.txt")}), "plain text");
            continue;
        }
        EXPECT_FALSE(std::filesystem::exists(programFolder.path() + "dockhand-cert.pem"));
        EXPECT_EQ(RunPeer({"curl", "-sS", Url(server, "a.txt")}), "plain text");
        int status = 0;
        const std::string refused = RunPeer({"curl", "-sS", "--ssl-reqd", Url(server, "a.txt")}, &status);
        EXPECT_EQ(status, 64) << refused;  // the requested TLS level failed
        // The server answered curl's AUTH request with 502, which is what made curl give up.
        EXPECT_TRUE(server.Logged("502 TLS is not offered by this server."));
    }
}

// Two server runs share one program folder: the first makes the certificate, the second must reuse
// it, and both leave the certificate and key readable by the owner only.
TEST(HeadlessTls, SelfSignedCertificateIsMadeOnceKeptPrivateAndLogged)
{
    TempDir root;
    TempDir programFolder;
    std::string fingerprint;
    for (const bool first : {true, false}) {
        DockhandProcess server(root.path(), {"--tls", "--write"}, programFolder.path());
        // The fingerprint row follows the one of a certificate made now.
        ASSERT_TRUE(server.Logged("SHA-256 指纹 "));
        // The row about a certificate made now appears only on the first run.
        EXPECT_EQ(server.Log().find("已生成自签名证书") != std::string::npos, first);
        const std::string cert = programFolder.path() + "dockhand-cert.pem";
        std::string error;
        // The fingerprint is read from the certificate file itself, apart from the log, and must
        // match on both runs.
        const std::string now = CertificateFileFingerprint(cert, error);
        ASSERT_FALSE(now.empty()) << error;
        if (!first) {
            EXPECT_EQ(now, fingerprint) << "made again";
        }
        fingerprint = now;
        EXPECT_TRUE(server.Logged("SHA-256 指纹 " + fingerprint));
        for (const char *file : {"dockhand-cert.pem", "dockhand-key.pem"}) {
            struct stat info { };
            // Masking with 0777 drops the file-type bits, so 0600 means owner read and write and
            // nothing for group or others.
            ASSERT_EQ(stat((programFolder.path() + file).c_str(), &info), 0) << file;
            EXPECT_EQ(info.st_mode & 0777, 0600u) << file;
        }
    }
}

// Without --no-tls-reuse the server refuses ftplib's protected data connections with 522 while the
// control session still answers NOOP; with it, passive and active transfers both compare equal.
TEST(HeadlessTls, FtplibDataConnectionsNeedReuseSwitchedOff)
{
    TempDir root;
    // The script reads this 200000-byte file straight from the root to compare what it downloaded
    // and what it stored as copy-f.bin.
    root.write("f.bin", RandomBytes(200000));
    for (const bool reuse : {true, false}) {
        std::vector<std::string> options = kTlsAccount;
        if (!reuse)
            options.push_back("--no-tls-reuse");
        DockhandProcess server(root.path(), options);
        for (const char *mode : {"passive", "active"}) {
            // The script takes port, file name, root path and mode as its arguments.
            const std::string out = RunPeer(
                {systemPython(), "-c", kFtplibScript, std::to_string(server.Port()), "f.bin", root.path(), mode});
            // Refused cleanly: the session goes on.
            EXPECT_NE(out.find(reuse ? "refused 522 TLS session reuse required" : "same\n"), std::string::npos)
                << mode << ": " << out;
            // The NOOP reply is printed last, so '200 ' shows the control connection outlived the
            // refusal or the transfers.
            EXPECT_NE(out.find("200 "), std::string::npos) << out;
            if (reuse)
                break;  // the refusal does not depend on the mode
        }
    }
}

// With --require-tls a plain login is refused both to curl and to ftplib, while curl over TLS
// reads the file.
TEST(HeadlessTls, RequireTlsRefusesPlainLogins)
{
    TempDir root;
    root.write("a.txt", "secret text");
    std::vector<std::string> options = kTlsAccount;
    options.push_back("--require-tls");
    DockhandProcess server(root.path(), options);
    int status = 0;
    const std::string plain = RunPeer({"curl", "-sS", "--user", "alice:Tr0ub4dor", Url(server, "a.txt")}, &status);
    EXPECT_EQ(status, 67) << plain;  // login denied
    // ftplib prints the text that error_perm carries, which holds the 530 reply.
    const std::string out =
        RunPeer({systemPython(), "-c",
                 "import ftplib,sys\nf=ftplib.FTP(); f.connect('127.0.0.1'," + std::to_string(server.Port()) +
                     ")\ntry: f.login('alice','Tr0ub4dor')\nexcept ftplib.error_perm as e: print(e)\n"});
    EXPECT_NE(out.find("530 This server requires TLS"), std::string::npos) << out;
    EXPECT_EQ(RunPeer({"curl", "-sS", "--ssl-reqd", "-k", "--user", "alice:Tr0ub4dor", Url(server, "a.txt")}),
              "secret text");
}

// Our client engine, with TLS required, against dockhand with a configured
// certificate: every data connection resumes the session, and a cut
// transfer resumes byte for byte.
class HeadlessTlsEngine : public ::testing::TestWithParam<bool> {
protected:
    // Makes a certificate, starts the server with it, then connects the engine with TLS required,
    // so each test begins on a protected, connected session.
    void SetUp() override
    {
        std::string error;
        // A fatal failure here leaves SetUp early, and the test body is then skipped.
        ASSERT_TRUE(MakeSelfSignedCertificate(keys.path() + "c.pem", keys.path() + "k.pem", "localhost", error));
        // The expected fingerprint, compared with the one the engine offered for a decision.
        fingerprint = CertificateFileFingerprint(keys.path() + "c.pem", error);
        std::vector<std::string> options = kAccount;
        options.insert(options.end(), {"--tls-cert", keys.path() + "c.pem", "--tls-key", keys.path() + "k.pem"});
        server = std::make_unique<DockhandProcess>(root.path(), options);
        engine.Host = "127.0.0.1";
        engine.Port = server->Port();
        engine.UserID = "alice";
        engine.Password = "Tr0ub4dor";
        // The test parameter picks passive (true) or active (false) data connections.
        engine.Passive = GetParam();
        engine.TimeOut = 30000;  // hang guard only
        engine.Security = TSecurity::TlsRequired;
        engine.ReportLevel = 4;
        // Collects every status line, searched afterwards for how data connections were protected.
        engine.OnStatus = [this](const std::string &text) { status += text + "\n"; };
        // Records the fingerprint of the certificate the engine asks about and accepts it once, so
        // connecting does not stop at the self-signed certificate.
        engine.OnVerifyCertificate = [this](const TCertificateQuestion &question) {
            asked = question.certificate.fingerprint;
            return TCertificateAnswer::Once;
        };
        engine.Connect();
        engine.SetTransferType(2);
    }

    // Members are destroyed in reverse order: the engine first, then the server, and last the
    // folders it serves and reads its certificate from.
    TempDir keys;
    TempDir root;
    TempDir local;
    std::string fingerprint;
    // Held by pointer because the server can start only after SetUp has made the certificate.
    std::unique_ptr<DockhandProcess> server;
    TFtpEngine engine;
    std::string status;
    std::string asked;
};

// Every size goes up and comes back; the listing then holds exactly the four uploaded files, since
// downloads land in the local folder.
TEST_P(HeadlessTlsEngine, ProtectedTransfersResumeTheControlSession)
{
    EXPECT_TRUE(engine.ControlProtected());
    EXPECT_TRUE(engine.DataProtected());
    EXPECT_EQ(asked, fingerprint);
    for (const size_t size : kSizes) {
        const std::string name = std::to_string(size) + ".bin";
        const std::string contents = RandomBytes(size);
        engine.Upload(local.write(name, contents), name);
        EXPECT_TRUE(readFile(root.path() + name) == contents) << name;
        engine.Download(name, local.path() + name + ".down");
        EXPECT_TRUE(readFile(local.path() + name + ".down") == contents) << name;
    }
    std::vector<std::string> lines;
    engine.OnListItem = [&](const std::string &line) { lines.push_back(line); };
    engine.List();
    EXPECT_EQ(lines.size(), kSizes.size());
    // Every data connection must report a resumed session; a single 'new TLS session' line fails
    // the test.
    EXPECT_NE(status.find("Data connection protected (TLS session resumed)"), std::string::npos) << status;
    EXPECT_EQ(status.find("new TLS session"), std::string::npos) << status;
}

// A download cut after a million bytes keeps a prefix that DownloadRestore completes; uploads are
// cut, then one is resumed from a given offset.
TEST_P(HeadlessTlsEngine, CutTransfersResumeByteForByte)
{
    const std::string contents = RandomBytes(6 * 1024 * 1024 + 3);
    root.write("cut.bin", contents);
    // The abort comes from inside the receive callback, which makes Download throw EAbortError.
    engine.OnPacketRecvd = [&] {
        if (engine.BytesReceived() > 1000000)
            engine.Abort();
    };
    EXPECT_THROW(engine.Download("cut.bin", local.path() + "cut.bin"), EAbortError);
    // Cleared so the restore that follows is not aborted too.
    engine.OnPacketRecvd = nullptr;
    const std::string partial = readFile(local.path() + "cut.bin");
    ASSERT_LT(partial.size(), contents.size());
    // The partial file must be an exact prefix of the source before resuming.
    EXPECT_TRUE(partial == contents.substr(0, partial.size()));
    engine.DownloadRestore("cut.bin", local.path() + "cut.bin");
    EXPECT_TRUE(readFile(local.path() + "cut.bin") == contents);

    // An upload cut short: a fresh one leaves nothing half-written, a
    // resumed one keeps what arrived and completes it. Cut after its first
    // block, the data connection has room for a close_notify, which would
    // tell the server that the file is complete: a cut never sends one.
    const std::string source = local.write("up.bin", contents);
    // int64_t literals give both values one type; 0 aborts on the first packet sent, 1000000 once
    // more than a million bytes have gone.
    for (const int64_t cutAfter : {int64_t{0}, int64_t{1000000}}) {
        SCOPED_TRACE(cutAfter);
        engine.OnPacketSent = [&] {
            if (engine.BytesSent() > cutAfter)
                engine.Abort();
        };
        EXPECT_THROW(engine.Upload(source, "up.bin"), EAbortError);
        engine.OnPacketSent = nullptr;
        // remove returns false when no file exists, so the cut upload must have left nothing in
        // the root.
        EXPECT_FALSE(std::filesystem::remove(root.path() + "up.bin"));
    }
    // A partial copy of 1234567 bytes is placed in the root by hand, and UploadRestore sends the
    // rest from that offset.
    root.write("up.bin", contents.substr(0, 1234567));
    engine.UploadRestore(source, "up.bin", 1234567);
    EXPECT_TRUE(readFile(root.path() + "up.bin") == contents);
}

// Runs each engine test once per mode, named Active for false and Passive for true.
INSTANTIATE_TEST_SUITE_P(Modes, HeadlessTlsEngine, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Passive" : "Active"; });

}  // namespace
