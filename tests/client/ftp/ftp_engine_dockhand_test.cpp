// Our client engine against our own server, `dockhand --headless`, on
// 127.0.0.1 in active and in passive mode: every command, every listing line
// parsed by our listing parser, every file compared byte for byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <thread>

#include "client/ftp/ftp_engine.h"
#include "client/ftp/listing_parser.h"
#include "tests/server/app/dockhand_process.h"
#include "tests/support/random_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using amb::test::readFile;
using amb::test::TempDir;
using amb::test::writeFile;

using amb::test::RandomBytes;

// The sizes around a block boundary and one larger file.
const std::vector<size_t> kSizes = {0, 1, 65536, 65537, 3 * 1024 * 1024 + 17};

std::string SizedName(size_t size)
{
    return "file" + std::to_string(size) + ".bin";
}

// Each test runs once in active and once in passive mode, chosen by the bool parameter. SetUp
// gives every test a fresh server root holding the kSizes files, an empty local folder and an
// engine already logged in.
class DockhandTransfer : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        // Later checks call RandomBytes again with the same size and expect exactly these bytes
        // back.
        for (const size_t size : kSizes)
            root.write(SizedName(size), RandomBytes(size));
        // The server gets write rights and a single user, ann with password pw, matching the login
        // that Configure uses.
        server = std::make_unique<DockhandProcess>(
            root.path(), std::vector<std::string>{"--write", "--user", "ann", "--password", "pw"});
        RecordFailures(engine);
        // RecordFailures comes first so the handler is in place before Configure connects.
        Configure(engine, server->Port());
    }

    // Refusals still raise their exception after being noted.
    void RecordFailures(TFtpEngine &client)
    {
        client.OnFailure = [this](bool &handled, TCmdType type) {
            failures.push_back(type);
            handled = false;
        };
    }

    void Configure(TFtpEngine &client, int port)
    {
        client.Host = "127.0.0.1";
        client.Port = port;
        client.UserID = "ann";
        client.Password = "pw";
        client.Passive = GetParam();
        client.TimeOut = 30000;  // hang guard only
        client.Connect();
        // Every session uses transfer type 2 unless a test changes it.
        client.SetTransferType(2);
    }

    // Every line that our parser keeps must parse completely; the others
    // (a server's "not found" line) are the ones returned in *dropped.
    std::map<std::string, TFTP_FileData> ListEntries(std::vector<std::string> *dropped = nullptr)
    {
        std::map<std::string, TFTP_FileData> entries;
        engine.OnListItem = [&](const std::string &line) {
            if (!AcceptListingLine(line)) {
                if (dropped)
                    dropped->push_back(line);
                return;
            }
            TFTP_FileData entry;
            ParseListingLine(line, entry);
            // A line kept by AcceptListingLine must parse to a real entry; the line is printed
            // when it does not.
            EXPECT_NE(entry.Kind, kEntryNone) << line;
            entries[entry.Name] = entry;
        };
        engine.List();
        // The handler captures locals of this call by reference, so it is removed before they go
        // out of scope.
        engine.OnListItem = nullptr;
        return entries;
    }

    // Both helpers append the name directly, so the folder paths are expected to end in a
    // separator.
    std::string Local(const std::string &name) const { return local.path() + name; }
    std::string Stored(const std::string &name) const { return readFile(root.path() + name); }

    TempDir root;
    TempDir local;
    std::unique_ptr<DockhandProcess> server;
    TFtpEngine engine;
    std::vector<TCmdType> failures;
};

TEST_P(DockhandTransfer, FolderCommandsChangeTheRealFolder)
{
    EXPECT_EQ(engine.CurrentDir(), "/");
    engine.MakeDir("new folder");
    EXPECT_TRUE(fs::is_directory(root.path() + "new folder"));
    engine.ChangeDir("new folder");
    // This server reports a folder below the root with a trailing slash.
    EXPECT_EQ(engine.CurrentDir(), "/new folder/");
    engine.MakeDir("中文目录");
    engine.ChangeDir("中文目录");
    EXPECT_EQ(engine.CurrentDir(), "/new folder/中文目录/");
    // ".." goes back up to /new folder/, so the inner folder can be removed by its plain name.
    engine.ChangeDir("..");
    engine.RemoveDir("中文目录");
    EXPECT_FALSE(fs::exists(root.path() + "new folder/中文目录"));
    engine.ChangeDir("/");

    engine.Rename(SizedName(1), "renamed 文件.bin");
    EXPECT_FALSE(fs::exists(root.path() + SizedName(1)));
    EXPECT_EQ(Stored("renamed 文件.bin"), RandomBytes(1));
    // A relative target path moves the file into the subfolder.
    engine.Rename("renamed 文件.bin", "new folder/moved.bin");
    EXPECT_EQ(Stored("new folder/moved.bin"), RandomBytes(1));
    engine.Delete("new folder/moved.bin");
    engine.RemoveDir("new folder");
    EXPECT_FALSE(fs::exists(root.path() + "new folder"));
    // None of the steps above reached the failure handler.
    EXPECT_TRUE(failures.empty());

    // Refusals are failures, and the session goes on.
    EXPECT_THROW(engine.ChangeDir("missing"), FTPException);
    EXPECT_THROW(engine.RemoveDir("missing"), FTPException);
    EXPECT_THROW(engine.Delete("missing.bin"), FTPException);
    EXPECT_THROW(engine.Rename("missing.bin", "other.bin"), FTPException);
    EXPECT_EQ(failures,
              (std::vector<TCmdType>{TCmdType::ChangeDir, TCmdType::RemoveDir, TCmdType::Delete, TCmdType::Rename}));
    // The refused ChangeDir left the working folder at the root.
    EXPECT_EQ(engine.CurrentDir(), "/");
}

TEST_P(DockhandTransfer, ListingMatchesTheRealFolder)
{
    root.write("中文名称.txt", "汉字内容\r\n");
    root.write("name with  blanks.txt", "blanks");
    root.write("trailing blank ", "trailing");
    root.write(" leading blank", "leading");
    root.mkdir("sub folder");
    root.mkdir("空目录");
    // A size beyond 32 bits without using the disk.
    ASSERT_EQ(truncate(root.write("huge.bin", "").c_str(), 5'000'000'123), 0);
    // An older file shows its year instead of its time.
    const std::string old = root.write("old.txt", "old");
    tm then{};
    then.tm_year = 2019 - 1900;
    then.tm_mon = 2;
    then.tm_mday = 7;
    then.tm_hour = 12;
    then.tm_isdst = -1;
    // tm_mon counts from 0, so 2 is March, matching the 3 in TListingTime. tm_isdst -1 lets mktime
    // decide on daylight saving, and both access and modification times get the same value.
    const timespec times[2] = {{mktime(&then), 0}, {mktime(&then), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, old.c_str(), times, 0), 0);

    // dockhand offers MLSD, which carries the exact time; LIST shows an old
    // file's year instead of its time. Both listings must match the folder.
    const auto expectListingOfRoot = [&](const TListingTime &oldTime) {
        std::vector<std::string> dropped;
        const std::map<std::string, TFTP_FileData> entries = ListEntries(&dropped);
        // No line of this listing may be dropped, so names with leading, trailing or doubled
        // blanks must all survive parsing.
        EXPECT_TRUE(dropped.empty());
        size_t count = 0;
        for (const auto &item : fs::directory_iterator(root.path())) {
            const std::string name = item.path().filename().string();
            ++count;
            ASSERT_TRUE(entries.count(name)) << name;
            const TFTP_FileData &entry = entries.at(name);
            EXPECT_EQ(entry.Kind, item.is_directory() ? kEntryDirectory : kEntryFile) << name;
            if (!item.is_directory()) {
                EXPECT_EQ(entry.Size, static_cast<int64_t>(item.file_size())) << name;
            }
        }
        // Equal counts mean the listing holds no entry beyond the folder's own.
        EXPECT_EQ(entries.size(), count);
        EXPECT_EQ(entries.at("old.txt").DateTime, oldTime);
    };
    ASSERT_TRUE(engine.MlsdOffered());
    // MLSD keeps the hour, 12:00, while LIST below gives the year and leaves hour and minute at 0.
    expectListingOfRoot(TListingTime{2019, 3, 7, 12, 0});
    engine.Disconnect();
    engine.UseMlsd = false;
    // The session is reopened with MLSD off, and the new login needs its transfer type set again.
    engine.Connect();
    engine.SetTransferType(2);
    expectListingOfRoot(TListingTime{2019, 3, 7, 0, 0});

    // An empty folder gives no entries at all.
    engine.ChangeDir("空目录");
    EXPECT_TRUE(ListEntries().empty());

    // A listing of many data blocks.
    const size_t many = 3000;
    // root.write creates the many folder as needed. The 3000 entries span many data blocks, and
    // their sizes cycle from 0 to 6 bytes.
    for (size_t i = 0; i < many; ++i)
        root.write("many/entry " + std::to_string(i) + ".txt", std::string(i % 7, 'x'));
    engine.ChangeDir("/many");
    const std::map<std::string, TFTP_FileData> manyEntries = ListEntries();
    ASSERT_EQ(manyEntries.size(), many);
    // 2999 % 7 is 3, so the last entry holds 3 bytes.
    EXPECT_EQ(manyEntries.at("entry 2999.txt").Size, 2999 % 7);
}

TEST_P(DockhandTransfer, DownloadsMatchByteForByte)
{
    for (const size_t size : kSizes) {
        const std::string name = SizedName(size);
        engine.Download(name, Local(name));
        EXPECT_EQ(readFile(Local(name)), RandomBytes(size)) << name;
        // TransferSize equals the file size for every size, 0 included.
        EXPECT_EQ(engine.TransferSize(), static_cast<int64_t>(size)) << name;
    }
    // Text mode moves the bytes unchanged on both sides.
    engine.SetTransferType(1);
    // One name has a blank inside and one ends in a blank; both must reach the server unchanged.
    for (const std::string name : {"中文 名.txt", "trailing blank "}) {
        root.write(name, name + "\r\nline\n");
        engine.Download(name, Local(name));
        EXPECT_EQ(readFile(Local(name)), name + "\r\nline\n");
    }
}

TEST_P(DockhandTransfer, DownloadResumesFromEveryOffset)
{
    const size_t size = kSizes.back();
    const std::string contents = RandomBytes(size);
    // The offsets are 0, 1, one block, one past it, one short of the end and the full size. With
    // the whole file already present nothing is left to fetch, and the file must stay intact.
    for (const size_t have : {size_t(0), size_t(1), size_t(65536), size_t(65537), size - 1, size}) {
        // Each round starts by overwriting the local file with the part already held.
        writeFile(Local("resumed.bin"), contents.substr(0, have));
        engine.DownloadRestore(SizedName(size), Local("resumed.bin"));
        EXPECT_EQ(readFile(Local("resumed.bin")), contents) << have;
    }
}

TEST_P(DockhandTransfer, UploadsResumedUploadsAndAppends)
{
    for (const size_t size : kSizes) {
        const std::string name = "up" + SizedName(size);
        // An empty remote name makes the upload store under the local file's name, here "up" plus
        // SizedName.
        engine.Upload(local.write(name, RandomBytes(size)), "");
        EXPECT_EQ(Stored(name), RandomBytes(size)) << name;
    }

    // An empty upload empties an existing file.
    engine.Upload(Local("up" + SizedName(0)), SizedName(1));
    EXPECT_EQ(Stored(SizedName(1)), "");

    const size_t size = kSizes.back();
    const std::string contents = RandomBytes(size);
    const std::string source = local.write("source.bin", contents);
    for (const size_t have : {size_t(0), size_t(1), size_t(65536), size - 1, size}) {
        writeFile(root.path() + "resumed.bin", contents.substr(0, have));
        // The offset given is the length the server copy already has, so only the rest must be
        // sent.
        engine.UploadRestore(source, "resumed.bin", static_cast<int64_t>(have));
        EXPECT_EQ(Stored("resumed.bin"), contents) << have;
    }

    writeFile(root.path() + "appended.bin", "head");
    // Appending keeps "head" and adds the whole source after it.
    engine.UploadAppend(source, "appended.bin");
    EXPECT_EQ(Stored("appended.bin"), "head" + contents);
    // Appending to a name that does not exist yet creates the file.
    engine.UploadAppend(source, "new 新.bin");
    EXPECT_EQ(Stored("new 新.bin"), contents);
}

TEST_P(DockhandTransfer, AbortInTheMiddleLeavesTheSessionUsable)
{
    const size_t size = kSizes.back();
    const std::string contents = RandomBytes(size);
    // On the first received packet, Abort stops the transfer and Cancel ends the wait, so Download
    // throws EAbortError.
    engine.OnPacketRecvd = [&] {
        engine.Abort();
        engine.Cancel();
    };
    EXPECT_THROW(engine.Download(SizedName(size), Local("cut.bin")), EAbortError);
    engine.OnPacketRecvd = nullptr;
    const std::string partial = readFile(Local("cut.bin"));
    EXPECT_LT(partial.size(), size);
    // What was written is a true prefix of the file, shorter than the whole.
    EXPECT_EQ(partial, contents.substr(0, partial.size()));
    // The control connection still answers after the abort.
    EXPECT_EQ(engine.CurrentDir(), "/");

    const std::string source = local.write("source.bin", contents);
    // For the upload, Abort alone is enough to make Upload throw EAbortError.
    engine.OnPacketSent = [&] { engine.Abort(); };
    EXPECT_THROW(engine.Upload(source, "cut.bin"), EAbortError);
    engine.OnPacketSent = nullptr;
    const std::string stored = Stored("cut.bin");
    EXPECT_LT(stored.size(), size);
    EXPECT_EQ(stored, contents.substr(0, stored.size()));

    // The 3000 entries make the listing long enough that the abort on its first line lands in the
    // middle.
    for (size_t i = 0; i < 3000; ++i)
        root.write("many/entry " + std::to_string(i) + ".txt", "");
    engine.ChangeDir("many");
    engine.OnListItem = [&](const std::string &) {
        engine.Abort();
        engine.Cancel();
    };
    EXPECT_THROW(engine.List(), EAbortError);
    engine.OnListItem = nullptr;
    // The session stays in /many/ after the aborted listing.
    EXPECT_EQ(engine.CurrentDir(), "/many/");
    engine.ChangeDir("/");

    // After all three aborts, full transfers in both directions still work.
    engine.Download(SizedName(size), Local("whole.bin"));
    EXPECT_EQ(readFile(Local("whole.bin")), contents);
    engine.Upload(source, "whole.bin");
    EXPECT_EQ(Stored("whole.bin"), contents);
}

TEST_P(DockhandTransfer, RefusalsAreFailuresAndTheSessionGoesOn)
{
    EXPECT_THROW(engine.Download("missing.bin", Local("missing.bin")), FTPException);
    // A refusal before any data leaves no local file behind.
    EXPECT_FALSE(fs::exists(Local("missing.bin")));
    // Our server refuses a missing file only after its 150 reply; a local
    // file of that name stays as it was.
    const std::string kept = local.write("kept.bin", "kept");
    EXPECT_THROW(engine.Download("missing.bin", kept), FTPException);
    EXPECT_EQ(readFile(kept), "kept");
    // Both refused downloads reach the handler as FileTransfer.
    EXPECT_EQ(failures, (std::vector<TCmdType>{TCmdType::FileTransfer, TCmdType::FileTransfer}));
    engine.Download(SizedName(65537), Local("after.bin"));
    EXPECT_EQ(readFile(Local("after.bin")), RandomBytes(65537));

    // The same folder served without the right to write.
    DockhandProcess readOnly(root.path(), {"--user", "ann", "--password", "pw"});
    TFtpEngine reader;
    RecordFailures(reader);
    Configure(reader, readOnly.Port());
    // Both engines push to the same failures list, which is emptied before the reader's refusals.
    failures.clear();
    const std::string source = local.write("source.bin", "data");
    EXPECT_THROW(reader.Upload(source, "refused.bin"), FTPException);
    EXPECT_THROW(reader.UploadAppend(source, SizedName(1)), FTPException);
    EXPECT_THROW(reader.MakeDir("refused"), FTPException);
    EXPECT_THROW(reader.Delete(SizedName(1)), FTPException);
    // Upload and UploadAppend report different command types for the same refusal.
    EXPECT_EQ(
        failures,
        (std::vector<TCmdType>{TCmdType::FileTransfer, TCmdType::UploadAppend, TCmdType::MakeDir, TCmdType::Delete}));
    EXPECT_FALSE(fs::exists(root.path() + "refused.bin"));
    EXPECT_FALSE(fs::exists(root.path() + "refused"));
    // file1.bin keeps its random byte after the refused append and delete.
    EXPECT_EQ(Stored(SizedName(1)), RandomBytes(1));
    // Reading still works on the read-only server.
    reader.Download(SizedName(65536), Local("read.bin"));
    EXPECT_EQ(readFile(Local("read.bin")), RandomBytes(65536));
}

// The single-threaded server serves several sessions at once, each moving
// data both ways.
TEST_P(DockhandTransfer, ConcurrentSessionsOnWorkerThreads)
{
    const size_t size = kSizes.back();
    const std::string contents = RandomBytes(size);
    const std::string source = local.write("source.bin", contents);
    std::vector<std::thread> workers;
    std::vector<std::string> outcomes(4);
    for (size_t w = 0; w < outcomes.size(); ++w) {
        // Each worker has its own engine and writes only its own slot of outcomes, so an empty
        // string there means that worker saw no problem.
        workers.emplace_back([&, w] {
            try {
                TFtpEngine worker;
                Configure(worker, server->Port());
                // Each worker uses its own name, so local and remote files never collide between
                // workers.
                const std::string name = "worker" + std::to_string(w);
                for (int round = 0; round < 3; ++round) {
                    worker.Download(SizedName(size), Local(name));
                    worker.Upload(source, name);
                    if (readFile(Local(name)) != contents || Stored(name) != contents)
                        outcomes[w] = "differs in round " + std::to_string(round);
                }
                worker.Disconnect();
            } catch (const std::exception &e) {
                outcomes[w] = e.what();
            }
        });
    }
    for (std::thread &worker : workers)
        worker.join();
    // Every slot must still be empty: no exception and no differing round.
    EXPECT_EQ(outcomes, std::vector<std::string>(outcomes.size()));
}

// The two instances are named Active and Passive after the parameter.
INSTANTIATE_TEST_SUITE_P(Modes, DockhandTransfer, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Passive" : "Active"; });

}  // namespace
