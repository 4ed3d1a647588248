// dockhand --headless against independent clients: Python's ftplib (active
// and passive), curl and lftp, on 127.0.0.1.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <random>

#include "tests/server/app/dockhand_process.h"
#include "tests/support/random_bytes.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using amb::test::readFile;
using amb::test::runCommand;
using amb::test::systemPython;
using amb::test::TempDir;

namespace {

// Drives the headless dockhand binary with independent clients: ftplib_client.py scenarios, curl
// and lftp command lines. The tests check exit codes, the files on disk and the server's console
// and log file. Each test, or each round of a loop, gets its own TempDir and DockhandProcess, so
// rounds share no files or server. RunPeer fails the test on a non-zero exit unless the caller
// asks for the code to check itself. Snapshot compares folder trees before and after, to show a
// session left them untouched.
const std::string kScript = std::string(AMB_SOURCE_DIR) + "/tests/server/app/ftplib_client.py";

using amb::test::RandomBytes;

// Runs the ftplib scenario; its report when it fails.
void RunFtplib(const std::string &scenario, int port, const std::string &root, const std::string &mode = "passive")
{
    std::string out;
    // The script takes scenario, port, root and mode in that order; mode defaults to passive.
    const int status = runCommand({systemPython(), kScript, scenario, std::to_string(port), root, mode}, &out, 300000);
    EXPECT_EQ(status, 0) << scenario << " (" << mode << "): " << out;
}

std::string RunPeer(const std::vector<std::string> &argv, int *status = nullptr)
{
    std::string out;
    // With a status pointer the caller judges the code. Otherwise any non-zero code fails, naming
    // the program and its last argument, which is usually the URL or the lftp command.
    const int rc = runCommand(argv, &out);
    if (status)
        *status = rc;
    else
        EXPECT_EQ(rc, 0) << argv[0] << " " << argv.back() << ": " << out;
    return out;
}

// Every entry below a folder with its contents ("" for folders), links as their target.
std::map<std::string, std::string> Snapshot(const std::string &folder)
{
    std::map<std::string, std::string> tree;
    for (const auto &entry : fs::recursive_directory_iterator(folder)) {
        // Names are relative to folder. Callers pass it without a trailing slash, so ".../outside"
        // with entry ".../outside/secret.txt" yields "/secret.txt".
        const std::string name = entry.path().string().substr(folder.size());
        // Links are tested first because is_regular_file follows them. The iterator does not
        // descend into linked folders, so a link is recorded by its target text only.
        if (entry.is_symlink())
            tree[name] = "-> " + fs::read_symlink(entry.path()).string();
        else
            tree[name] = entry.is_regular_file() ? readFile(entry.path().string()) : "";
    }
    return tree;
}

}  // namespace

TEST(HeadlessServer, StartsLogsAndStopsOnSignal)
{
    // Each signal gets a fresh folder and server, so the second round sees no log rows from the
    // first.
    for (const int signal : {SIGTERM, SIGINT}) {
        TempDir temp;
        temp.write("a.txt", "a");
        DockhandProcess server(temp.path(), {"--user", "alice", "--password", "Tr0ub4dor"});
        const std::string url = "ftp://127.0.0.1:" + std::to_string(server.Port()) + "/";
        EXPECT_EQ(RunPeer({"curl", "-sS", "--user", "alice:Tr0ub4dor", url + "a.txt"}), "a");
        int status = 0;
        RunPeer({"curl", "-sS", url + "a.txt"}, &status);  // anonymous
        EXPECT_EQ(status, 67);  // curl: login denied
        // The rows read as the window's.
        EXPECT_TRUE(server.Logged("用户 用户请求： 127.0.0.1 PASS ****"));
        EXPECT_TRUE(server.Logged("服务器 服务器响应： 127.0.0.1 230 User alice logged in."));
        EXPECT_TRUE(server.Logged("服务器响应： 127.0.0.1 530 Login incorrect."));
        EXPECT_TRUE(server.Logged("用户请求： 127.0.0.1 RETR a.txt"));
        EXPECT_TRUE(server.Logged("服务器响应： 127.0.0.1 226 File sent ok"));
        EXPECT_TRUE(server.Logged("已经断开与服务器的连接"));
        // The console log must never show the password, even though it was sent with PASS.
        EXPECT_EQ(server.Log().find("Tr0ub4dor"), std::string::npos);
        // Stop must see exit code 0 for both SIGTERM and SIGINT.
        EXPECT_EQ(server.Stop(signal), 0);
        EXPECT_TRUE(server.Logged("dockhand stopped"));
        const std::string file = server.LogFile();
        // The log file separates rows with CRLF and opens sections with marker lines; these checks
        // pin that layout.
        for (const char *text : {"-= 启动 =-\r\n服务器响应： Ambrel Beta Edition 1.0b - 服务器已经启动\r\n",
                                 "-= 用户 =-\r\n用户请求： 127.0.0.1 RETR a.txt\r\n", "-= 暂停 =-"})
            EXPECT_NE(file.find(text), std::string::npos) << text;
        EXPECT_EQ(file.find("Tr0ub4dor"), std::string::npos);
    }
}

TEST(HeadlessServer, RefusesWhatItCannotServe)
{
    TempDir temp;
    const std::string home = temp.mkdir("home") + "/";
    const std::string file = temp.write("file.txt", "x");
    // Each run has a program folder of its own, for whatever it writes there.
    const auto dockhand = [&](std::vector<std::string> options, std::string *out = nullptr) {
        // options is taken by value, so the program prefix is added to a copy for each run.
        options.insert(options.begin(),
                       {"env", "DOCKHAND_HOME=" + home, std::string(AMB_BIN_DIR) + "/dockhand", "--headless"});
        return runCommand(options, out);
    };
    // Exit code 2 each time: a user without --root, a root that is a file, --user without
    // --password, and port 70000, which is above 65535.
    EXPECT_EQ(dockhand({"--port", "0", "--user", "a", "--password", "b"}), 2);
    EXPECT_EQ(dockhand({"--port", "0", "--root", file}), 2);
    EXPECT_EQ(dockhand({"--port", "0", "--root", temp.path(), "--user", "a"}), 2);
    EXPECT_EQ(dockhand({"--port", "70000", "--root", temp.path()}), 2);
    DockhandProcess first(temp.path(), {});
    std::string out;
    // first already holds the port, so this run cannot listen and must end with 1.
    EXPECT_EQ(dockhand({"--addr", "127.0.0.1", "--port", std::to_string(first.Port()), "--root", temp.path()}, &out), 1)
        << out;
}

TEST(PythonFtplib, EveryOperationActiveAndPassive)
{
    for (const std::string mode : {"passive", "active"}) {
        TempDir temp;
        DockhandProcess server(temp.path(), {"--write"});
        RunFtplib("session", server.Port(), temp.path(), mode);
    }
}

TEST(PythonFtplib, NothingOutsideTheHomeFolderIsReadOrChanged)
{
    for (const std::string mode : {"passive", "active"}) {
        TempDir temp;
        const std::string home = temp.mkdir("home") + "/";
        temp.write("home/inside.txt", "inside");
        temp.write("outside/secret.txt", "secret");
        temp.mkdir("outside/sub");
        // home/out links to the sibling "outside" folder. The escape scenario must neither change
        // that tree nor show the secret file's contents in the log.
        ASSERT_EQ(symlink((temp.path() + "outside").c_str(), (home + "out").c_str()), 0);
        const auto before = Snapshot(temp.path() + "outside");
        DockhandProcess server(home, {"--write"});
        RunFtplib("escape", server.Port(), home, mode);
        EXPECT_EQ(Snapshot(temp.path() + "outside"), before);
        EXPECT_EQ(server.Log().find("secret\n"), std::string::npos);
    }
}

TEST(PythonFtplib, WithoutWriteNothingChanges)
{
    TempDir temp;
    temp.write("inside.txt", "inside");
    temp.mkdir("sub");
    DockhandProcess server(temp.path(), {});
    RunFtplib("readonly", server.Port(), temp.path());
}

TEST(PythonFtplib, TwoHundredSimultaneousDownloads)
{
    TempDir temp;
    // 2 << 20 is 2,097,152 bytes for each of the simultaneous downloads.
    temp.write("many.bin", RandomBytes(2 << 20));
    DockhandProcess server(temp.path(), {});
    RunFtplib("many", server.Port(), temp.path());
    // The server must still stop cleanly after the burst of connections.
    EXPECT_EQ(server.Stop(SIGTERM), 0);
}

TEST(Curl, EveryOperation)
{
    TempDir temp;
    const std::string root = temp.mkdir("root") + "/";
    const std::string local = temp.mkdir("local") + "/";
    // (5 << 20) + 3 is 5,242,883 bytes; the odd size means the last block of every transfer is a
    // partial one.
    const std::string payload = RandomBytes((5 << 20) + 3);
    temp.write("root/big.bin", payload);
    temp.write("local/up.bin", payload);
    DockhandProcess server(root, {"--write"});
    const std::string url = "ftp://127.0.0.1:" + std::to_string(server.Port()) + "/";

    EXPECT_NE(RunPeer({"curl", "-sS", url}).find(" big.bin\n"), std::string::npos) << server.Log();
    for (const char *active : {"", "127.0.0.1"}) {
        const std::vector<std::string> mode =
            *active ? std::vector<std::string>{"-P", active} : std::vector<std::string>{};
        std::vector<std::string> get = {"curl", "-sS", "-o", local + "got.bin"};
        get.insert(get.end(), mode.begin(), mode.end());
        get.push_back(url + "big.bin");
        RunPeer(get);
        EXPECT_TRUE(readFile(local + "got.bin") == payload) << "download " << active;
    }
    // The first 1,234,567 bytes are already local; -C - resumes from the local size, and the
    // result must equal the whole payload.
    amb::test::writeFile(local + "partial.bin", payload.substr(0, 1234567));
    RunPeer({"curl", "-sS", "-C", "-", "-o", local + "partial.bin", url + "big.bin"});
    EXPECT_TRUE(readFile(local + "partial.bin") == payload) << "resumed download";

    RunPeer({"curl", "-sS", "-T", local + "up.bin", url + "up.bin"});
    EXPECT_TRUE(readFile(root + "up.bin") == payload) << "upload";
    // The server already holds 2,000,000 bytes; curl asks for their size and sends only the rest.
    amb::test::writeFile(root + "resumed.bin", payload.substr(0, 2000000));
    RunPeer({"curl", "-sS", "-C", "-", "-T", local + "up.bin", url + "resumed.bin"});
    EXPECT_TRUE(readFile(root + "resumed.bin") == payload) << "resumed upload";
    amb::test::writeFile(root + "appended.bin", "head:");
    RunPeer({"curl", "-sS", "--append", "-T", local + "up.bin", url + "appended.bin"});
    EXPECT_TRUE(readFile(root + "appended.bin") == "head:" + payload) << "append";
    RunPeer({"curl", "-sS", "--ftp-create-dirs", "-T", local + "up.bin", url + "d1/d2/in.bin"});
    EXPECT_TRUE(readFile(root + "d1/d2/in.bin") == payload) << "upload into new folders";

    // For FTP, -I makes curl report the file size and modification time as header lines.
    const std::string head = RunPeer({"curl", "-sS", "-I", url + "big.bin"});
    EXPECT_NE(head.find("Content-Length: " + std::to_string(payload.size())), std::string::npos) << head;
    EXPECT_NE(head.find("Last-Modified: "), std::string::npos) << head;

    // The -Q commands run in order before the listing. up.bin is renamed and deleted, the nested
    // file and d1/d2 are removed while d1 stays, and "made" is created.
    RunPeer({"curl", "-sS", "-Q", "RNFR up.bin", "-Q", "RNTO moved.bin", "-Q", "DELE moved.bin", "-Q",
             "DELE d1/d2/in.bin", "-Q", "RMD d1/d2", "-Q", "MKD made", url});
    EXPECT_FALSE(fs::exists(root + "up.bin"));
    EXPECT_FALSE(fs::exists(root + "moved.bin"));
    EXPECT_FALSE(fs::exists(root + "d1/d2"));
    EXPECT_TRUE(fs::is_directory(root + "made"));

    int status = 0;
    // %2e%2e is an encoded "..", twice. The download must fail and leave no non-empty file behind.
    RunPeer({"curl", "-sS", "-o", local + "x", url + "%2e%2e/%2e%2e/etc/passwd"}, &status);
    EXPECT_NE(status, 0) << "a path above the root";
    EXPECT_FALSE(fs::exists(local + "x") && !readFile(local + "x").empty());
}

TEST(Lftp, EveryOperationAndMirrors)
{
    TempDir temp;
    const std::string root = temp.mkdir("root") + "/";
    const std::string local = temp.mkdir("local") + "/";
    const std::string payload = RandomBytes((3 << 20) + 11);
    temp.write("root/big.bin", payload);
    temp.write("local/tree/a.txt", "a");
    temp.write("local/tree/sub/b.bin", RandomBytes(700000));
    temp.write("local/tree/sub/deeper/c.txt", "c");
    temp.write("local/tree/empty.txt", "");
    DockhandProcess server(root, {"--write"});
    // Plain FTP here, whatever the server offers.
    const std::string open = "set cmd:fail-exit yes; set net:max-retries 1; set net:timeout 30; "
                             "set ftp:ssl-allow no; open -u anonymous,guest -p " +
        std::to_string(server.Port()) + " 127.0.0.1; ";
    // lftp's passive mode is on in the first round and off in the second, so both data-connection
    // directions are checked.
    for (const std::string passive : {"on", "off"}) {
        fs::remove(local + "got.bin");
        const std::string out = RunPeer({"lftp", "-c",
                                         open + "set ftp:passive-mode " + passive + "; ls; get big.bin -o " + local +
                                             "got.bin; quote SIZE big.bin; quote MDTM big.bin"});
        EXPECT_NE(out.find(" big.bin"), std::string::npos) << out;
        // The raw SIZE reply must be 213 followed by the exact byte count.
        EXPECT_NE(out.find("213 " + std::to_string(payload.size())), std::string::npos) << out;
        EXPECT_TRUE(readFile(local + "got.bin") == payload) << "download, passive " << passive;
    }
    // The local copy stops at 999,999 bytes and the server copy at 1,500,000; get -c and put -c
    // must complete both.
    amb::test::writeFile(local + "partial.bin", payload.substr(0, 999999));
    amb::test::writeFile(root + "half.bin", payload.substr(0, 1500000));
    amb::test::writeFile(local + "full.bin", payload);
    RunPeer({"lftp", "-c",
             open + "get -c big.bin -o " + local + "partial.bin; put -c " + local + "full.bin -o half.bin; put " +
                 local + "full.bin -o put.bin; mkdir made; mv put.bin made/moved.bin; rm made/moved.bin; rmdir made"});
    EXPECT_TRUE(readFile(local + "partial.bin") == payload) << "resumed download";
    EXPECT_TRUE(readFile(root + "half.bin") == payload) << "resumed upload";
    EXPECT_FALSE(fs::exists(root + "made"));

    // Uploads the tree with mirror -R into "up", then mirrors it back down. An empty diff both
    // ways shows that the nested folders and the empty file survive the round trip.
    RunPeer({"lftp", "-c", open + "mirror -R " + local + "tree up; mirror up " + local + "back"});
    const std::string diff = RunPeer({"diff", "-r", local + "tree", local + "back"});
    EXPECT_EQ(diff, "");
    EXPECT_EQ(RunPeer({"diff", "-r", local + "tree", root + "up"}), "");
}
