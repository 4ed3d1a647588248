// scripts/run_demo without a display: the dockhand it sets up serves the
// demo folder to Python's ftplib (standing in for the client, which gets the
// same --connect address), and is stopped when the client ends.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Stands in for AMBL2000: reads the demo through the address it is given.
const char *kClientStub = R"(#!/usr/bin/python3
import ftplib, io, sys, urllib.parse
assert sys.argv[1] == "--connect", sys.argv
url = urllib.parse.urlparse(sys.argv[2])
print("port", url.port)
ftp = ftplib.FTP()
ftp.encoding = "utf-8"
ftp.connect(url.hostname, url.port, timeout=30)
ftp.login()
ftp.cwd(url.path or "/")
print("root", sorted(ftp.nlst()))
print("docs", sorted(name.rsplit("/", 1)[-1] for name in ftp.nlst("docs")))
text = io.BytesIO()
ftp.retrbinary("RETR 文档/说明.txt", text.write)
print("text", text.getvalue().decode("utf-8").splitlines()[0])
print("size", ftp.size("pub/one-megabyte.bin"))
ftp.quit()
)";

// Makes a TCP connect to the loopback address: true only if something accepts on the port. The
// socket is closed whatever the outcome.
bool PortAnswers(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool answered = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return answered;
}

TEST(RunDemo, ItsServerServesTheDemoFolderUntilTheClientEnds)
{
    // Builds a tree in which bin/dockhand links to the real server, and bin/AMBL2000 is the Python
    // stub, made executable by its owner, so run_demo starts the stub as its client.
    amb::test::TempDir build;
    fs::create_directories(build.path() + "bin");
    fs::create_symlink(std::string(AMB_BIN_DIR) + "/dockhand", build.path() + "bin/dockhand");
    amb::test::writeFile(build.path() + "bin/AMBL2000", kClientStub);
    fs::permissions(build.path() + "bin/AMBL2000", fs::perms::owner_all);

    std::string out;
    // DOCKHAND_HOME points at the temporary tree. The exit status and all of the stub's printed
    // lines come back through out.
    const int status = amb::test::runCommand({"env", "DOCKHAND_HOME=" + build.path(), "bash",
                                              std::string(AMB_SOURCE_DIR) + "/scripts/run_demo", build.path()},
                                             &out);
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("root ['docs', 'pub', '文档']"), std::string::npos) << out;
    EXPECT_NE(out.find("docs ['old notes', 'read me.txt']"), std::string::npos) << out;
    EXPECT_NE(out.find("text 你好，世界！"), std::string::npos) << out;
    EXPECT_NE(out.find("size 1048576"), std::string::npos) << out;
    // The port is read from the stub's "port N" line, where at+5 skips "port ". Once run_demo has
    // returned, nothing may answer there, which shows the server was stopped when the client
    // ended.
    const size_t at = out.find("port ");
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_FALSE(PortAnswers(std::stoi(out.substr(at + 5))));
}

}  // namespace
