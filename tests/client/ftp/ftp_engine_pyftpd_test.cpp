// Real transfers against pyftpdlib on 127.0.0.1, in active and in passive
// mode, every file compared byte for byte.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>

#include <map>
#include <random>
#include <thread>

#include "client/ftp/ftp_engine.h"
#include "client/ftp/listing_parser.h"
#include "tests/support/child_process.h"
#include "tests/support/random_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

using amb::test::ChildProcess;
using amb::test::readFile;
using amb::test::TempDir;
using amb::test::writeFile;

using amb::test::RandomBytes;

// Runs the pyftpdlib script as a child process that serves the temporary folder root with a fixed
// login, and learns the port from the line the script prints once it listens. Members are
// destroyed in reverse order of declaration, so process_ goes before root.
class PyftpdServer {
public:
    PyftpdServer()
    {
        const std::string script = std::string(AMB_SOURCE_DIR) + "/tests/support/pyftpd_server.py";
        process_ = std::make_unique<ChildProcess>(std::vector<std::string>{
            amb::test::systemPython(), script, "--root", root.path(), "--user", "ann", "--password", "pw"});
        std::string line;
        if (!process_->waitForLine("listening on", &line))
            throw std::runtime_error("pyftpdlib did not start");
        port = std::stoi(line.substr(line.rfind(':') + 1));
    }
    TempDir root;
    int port = 0;

private:
    std::unique_ptr<ChildProcess> process_;
};

// Runs every test twice, with the parameter false for active and true for passive mode, as
// Configure passes it to Passive. The server and the file set live in static members built once
// per suite; each test gets its own connected engine and its own local TempDir.
class PyftpdTransfer : public ::testing::TestWithParam<bool> {
protected:
    static void SetUpTestSuite()
    {
        server_ = new PyftpdServer();
        // Sizes sit on edges: no bytes, one byte, exactly 65536, one past it and a little over 3
        // MiB. The non-ASCII name with CRLF contents catches transfers that alter names or line
        // ends.
        files_ = new std::map<std::string, std::string>{
            {"empty.bin", ""},
            {"one.bin", "x"},
            {"block.bin", RandomBytes(65536, 1)},
            {"block1.bin", RandomBytes(65537, 2)},
            {"big.bin", RandomBytes(3 * 1024 * 1024 + 17, 3)},
            {"中文.txt", "汉字内容\r\n"},
        };
        // Writes straight into the served folder before any test, so every test can rely on these
        // files and the single folder "sub" being there.
        for (const auto &[name, contents] : *files_)
            server_->root.write(name, contents);
        server_->root.mkdir("sub");
    }
    static void TearDownTestSuite()
    {
        delete files_;
        delete server_;
    }

    void SetUp() override { Configure(engine, GetParam()); }

    // Static so the MLSD and worker-thread tests can set up further engines the same way. It
    // connects, so fields such as UseMlsd must be set before calling it.
    static void Configure(TFtpEngine &engine, bool passive)
    {
        engine.Host = "127.0.0.1";
        engine.Port = server_->port;
        engine.UserID = "ann";
        engine.Password = "pw";
        engine.Passive = passive;
        engine.TimeOut = 30000;  // hang guard only
        engine.Connect();
        engine.SetTransferType(2);
    }

    // Gives the path of a file on the server's disk, for checks that bypass FTP. It joins by plain
    // concatenation, as local.path() + name does elsewhere, so path() is expected to end with a
    // separator.
    static std::string Remote(const std::string &name) { return server_->root.path() + name; }
    static const std::string &Contents(const std::string &name) { return files_->at(name); }

    static PyftpdServer *server_;
    static std::map<std::string, std::string> *files_;
    TFtpEngine engine;
    TempDir local;
};

PyftpdServer *PyftpdTransfer::server_ = nullptr;
std::map<std::string, std::string> *PyftpdTransfer::files_ = nullptr;

// Parses each LIST line with the listing parser; lines AcceptListingLine rejects are skipped, and
// a repeated name keeps the last entry. Every seeded file must show as a file of its exact size,
// and "sub" as a folder.
TEST_P(PyftpdTransfer, ListingShowsTheFolder)
{
    std::map<std::string, TFTP_FileData> entries;
    engine.OnListItem = [&](const std::string &line) {
        if (!AcceptListingLine(line))
            return;
        TFTP_FileData entry;
        ParseListingLine(line, entry);
        entries[entry.Name] = entry;
    };
    engine.List();
    for (const auto &[name, contents] : *files_) {
        ASSERT_TRUE(entries.count(name)) << name;
        EXPECT_EQ(entries[name].Kind, kEntryFile) << name;
        EXPECT_EQ(entries[name].Size, static_cast<int64_t>(contents.size())) << name;
    }
    ASSERT_TRUE(entries.count("sub"));
    EXPECT_EQ(entries["sub"].Kind, kEntryDirectory);
}

// pyftpdlib offers MLSD: its listing must name the same entries as LIST,
// with exact sizes and the files' own times.
TEST_P(PyftpdTransfer, MlsdListingAgreesWithListAndTheFolder)
{
    const auto collect = [](TFtpEngine &e) {
        std::map<std::string, TFTP_FileData> entries;
        e.OnListItem = [&entries](const std::string &line) {
            if (!AcceptListingLine(line))
                return;
            TFTP_FileData entry;
            ParseListingLine(line, entry);
            entries[entry.Name] = entry;
        };
        e.List();
        return entries;
    };
    // engine does not set UseMlsd here and must see MLSD offered; the second engine switches MLSD
    // off before connecting and must then report it not offered, so it lists with LIST.
    ASSERT_TRUE(engine.MlsdOffered());
    std::map<std::string, TFTP_FileData> viaMlsd = collect(engine);
    TFtpEngine plain;
    plain.UseMlsd = false;
    Configure(plain, GetParam());
    EXPECT_FALSE(plain.MlsdOffered());
    const std::map<std::string, TFTP_FileData> viaList = collect(plain);
    ASSERT_EQ(viaMlsd.size(), viaList.size());
    for (const auto &[name, entry] : viaList) {
        ASSERT_TRUE(viaMlsd.count(name)) << name;
        EXPECT_EQ(viaMlsd[name].Kind, entry.Kind) << name;
    }
    for (const auto &[name, contents] : *files_) {
        EXPECT_EQ(viaMlsd[name].Size, static_cast<int64_t>(contents.size())) << name;
        // Times are compared at minute precision against the file's modification time on disk, in
        // local time; tm_year counts from 1900 and tm_mon from 0, hence the +1900 and +1.
        struct stat info { };
        ASSERT_EQ(stat(Remote(name).c_str(), &info), 0);
        tm local{};
        localtime_r(&info.st_mtime, &local);
        EXPECT_EQ(viaMlsd[name].DateTime,
                  (TListingTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min}))
            << name;
    }
}

TEST_P(PyftpdTransfer, DownloadsMatchByteForByte)
{
    for (const auto &[name, contents] : *files_) {
        engine.Download(name, local.path() + name);
        EXPECT_EQ(readFile(local.path() + name), contents) << name;
        // TransferSize must equal the byte count after each download, including 0 for the empty
        // file.
        EXPECT_EQ(engine.TransferSize(), static_cast<int64_t>(contents.size())) << name;
    }
}

TEST_P(PyftpdTransfer, DownloadResumesAPartialFile)
{
    const std::string &contents = Contents("big.bin");
    // Local starts of nothing, one byte, 65536 bytes, all but the last byte and the whole file;
    // DownloadRestore must end with the complete file from each.
    for (const size_t have : {size_t(0), size_t(1), size_t(65536), contents.size() - 1, contents.size()}) {
        writeFile(local.path() + "big.bin", contents.substr(0, have));
        engine.DownloadRestore("big.bin", local.path() + "big.bin");
        EXPECT_EQ(readFile(local.path() + "big.bin"), contents) << have;
    }
}

TEST_P(PyftpdTransfer, UploadsResumedUploadsAndAppends)
{
    // Both modes upload into the one shared server root, so the tag keeps their remote names
    // apart.
    const std::string tag = GetParam() ? "passive" : "active";
    const std::string &contents = Contents("big.bin");
    const std::string source = local.write("source.bin", contents);

    engine.Upload(source, tag + "-up.bin");
    EXPECT_EQ(readFile(Remote(tag + "-up.bin")), contents);
    EXPECT_EQ(engine.TransferSize(), static_cast<int64_t>(contents.size()));

    // Seeds the server with the first 1000000 bytes; UploadRestore from that offset must supply
    // exactly the rest.
    writeFile(Remote(tag + "-resumed.bin"), contents.substr(0, 1000000));
    engine.UploadRestore(source, tag + "-resumed.bin", 1000000);
    EXPECT_EQ(readFile(Remote(tag + "-resumed.bin")), contents);

    writeFile(Remote(tag + "-appended.bin"), "head");
    engine.UploadAppend(local.write("tail.bin", "tail"), tag + "-appended.bin");
    EXPECT_EQ(readFile(Remote(tag + "-appended.bin")), "headtail");

    const std::string empty = local.write("empty-up.bin", "");
    // An empty remote name stores under the local file's own name, which carries no tag, so both
    // modes write the same empty file.
    engine.Upload(empty, "");
    EXPECT_EQ(readFile(Remote("empty-up.bin")), "");
}

TEST_P(PyftpdTransfer, AbortInTheMiddleLeavesTheSessionUsable)
{
    const std::string &contents = Contents("big.bin");
    // Stops at the first received packet. The download must throw EAbortError and leave a local
    // file that is a strict prefix of the source; CurrentDir answering "/" then shows the control
    // connection still works.
    engine.OnPacketRecvd = [&] {
        engine.Abort();
        engine.Cancel();
    };
    EXPECT_THROW(engine.Download("big.bin", local.path() + "cut.bin"), EAbortError);
    const std::string partial = readFile(local.path() + "cut.bin");
    EXPECT_LT(partial.size(), contents.size());
    EXPECT_EQ(partial, contents.substr(0, partial.size()));
    engine.OnPacketRecvd = nullptr;
    EXPECT_EQ(engine.CurrentDir(), "/");

    const std::string tag = GetParam() ? "passive" : "active";
    const std::string source = local.write("source.bin", contents);
    // The upload is stopped with Abort alone; whatever the server stored must be a prefix of the
    // source, possibly empty.
    engine.OnPacketSent = [&] { engine.Abort(); };
    EXPECT_THROW(engine.Upload(source, tag + "-cut.bin"), EAbortError);
    engine.OnPacketSent = nullptr;
    const std::string stored = readFile(Remote(tag + "-cut.bin"));
    EXPECT_EQ(stored, contents.substr(0, stored.size()));

    engine.Download("big.bin", local.path() + "whole.bin");
    EXPECT_EQ(readFile(local.path() + "whole.bin"), contents);
}

TEST_P(PyftpdTransfer, ConcurrentSessionsOnWorkerThreads)
{
    const bool passive = GetParam();
    const std::string &contents = Contents("big.bin");
    // Each worker writes only failures[w], so no lock is needed; an exception escaping a
    // std::thread would call std::terminate, hence the catch that turns it into text.
    std::vector<std::thread> workers;
    std::vector<std::string> failures(4);
    for (int w = 0; w < 4; ++w) {
        workers.emplace_back([&, w] {
            try {
                TFtpEngine worker;
                Configure(worker, passive);
                const std::string target = local.path() + "worker" + std::to_string(w);
                for (int round = 0; round < 3; ++round) {
                    worker.Download("big.bin", target);
                    if (readFile(target) != contents)
                        failures[w] = "differs";
                }
                worker.Disconnect();
            } catch (const std::exception &e) {
                failures[w] = e.what();
            }
        });
    }
    for (std::thread &worker : workers)
        worker.join();
    for (const std::string &failure : failures)
        EXPECT_EQ(failure, "");
}

// Names the two instances Active and Passive instead of by the parameter's index.
INSTANTIATE_TEST_SUITE_P(Modes, PyftpdTransfer, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Passive" : "Active"; });

}  // namespace
