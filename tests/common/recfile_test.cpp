/*
 * Tests TRecFile, a cached random-access file. It covers create, open, seek, read, write and
 * close, the status code each failure leaves, the lock held on an open file, and fixed-size string
 * slots. It also covers the two modes: one sends cached pages to the file directly, and one
 * changes the file only at close. Bytes and Put seek first and then read or write, failing the
 * test with the status on error, while Pattern makes varying bytes so that misplaced data shows
 * up. A long random run checks every operation against an in-memory string model.
 */
#include "common/recfile.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "tests/support/temp_dir.h"

using amb::test::readFile;
using amb::test::TempDir;
using amb::test::writeFile;

namespace {

std::string Bytes(TRecFile &file, int64_t pos, int64_t n)
{
    // The buffer is sized first so that RecFileRead can fill data() in place. On a failed read the
    // test is marked failed, and the buffer is returned as it stands.
    std::string out(n, '\0');
    EXPECT_TRUE(file.RecFileSeek(pos));
    EXPECT_TRUE(file.RecFileRead(n, out.data())) << file.Status;
    return out;
}

void Put(TRecFile &file, int64_t pos, const std::string &bytes)
{
    ASSERT_TRUE(file.RecFileSeek(pos));
    ASSERT_TRUE(file.RecFileWrite(bytes.size(), bytes.data())) << file.Status;
}

// Bytes that differ from piece to piece and from place to place.
std::string Pattern(std::mt19937 &random, size_t n)
{
    std::string out(n, '\0');
    const unsigned seed = random();
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<char>(seed + i * 131 + (i >> 8));
    return out;
}

TEST(RecFile, WritesReadsAndKeepsWhatItWrote)
{
    TempDir dir;
    const std::string name = dir.path() + "data.bin";
    TRecFile file;
    ASSERT_TRUE(file.RecFileCreate(name));
    EXPECT_EQ(file.Status, RecFileOk);
    EXPECT_EQ(file.RecFileSize(), 0);
    Put(file, 0, "hello world");
    // Position follows the last transfer, so it ends just past the eleven bytes written.
    EXPECT_EQ(file.Position, 11);
    Put(file, 6, "there");
    EXPECT_EQ(file.RecFileSize(), 11);
    EXPECT_EQ(Bytes(file, 0, 11), "hello there");
    ASSERT_TRUE(file.RecFileClose());
    EXPECT_FALSE(file.Opened);
    EXPECT_EQ(file.FileName, "");
    EXPECT_EQ(readFile(name), "hello there");

    struct stat st { };
    ASSERT_EQ(stat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);  // record files may hold passwords

    ASSERT_TRUE(file.RecFileOpen(name));
    EXPECT_EQ(file.RecFileSize(), 11);
    EXPECT_EQ(file.Position, 0);
    EXPECT_EQ(Bytes(file, 6, 5), "there");
    // Appending at the end, as a log does.
    Put(file, file.RecFileSize(), "!\r\n");
    ASSERT_TRUE(file.RecFileClose());
    EXPECT_EQ(readFile(name), "hello there!\r\n");
}

TEST(RecFile, ReportsEveryFailureWithItsCode)
{
    TempDir dir;
    const std::string name = dir.write("f.bin", "abc");
    TRecFile file;
    EXPECT_FALSE(file.RecFileOpen(dir.path() + "missing"));
    EXPECT_EQ(file.Status, RecFileMissing);
    // A folder is reported as missing, not as a separate failure.
    EXPECT_FALSE(file.RecFileOpen(dir.mkdir("folder")));
    EXPECT_EQ(file.Status, RecFileMissing);
    EXPECT_FALSE(file.RecFileCreate(dir.path() + "no/such/folder/f"));
    EXPECT_EQ(file.Status, RecFileCreateFailed);
    // Calls on a closed file give different codes: RecFileNotOpen for the close, and
    // RecFileBadHandle for the open check and the size.
    EXPECT_FALSE(file.RecFileClose());
    EXPECT_EQ(file.Status, RecFileNotOpen);
    EXPECT_FALSE(file.RecFileIsOpen());
    EXPECT_EQ(file.Status, RecFileBadHandle);
    EXPECT_EQ(file.RecFileSize(), RecFileBadHandle);

    ASSERT_TRUE(file.RecFileOpen(name));
    EXPECT_TRUE(file.RecFileIsOpen());
    EXPECT_EQ(file.Status, RecFileOk);
    EXPECT_FALSE(file.RecFileOpen(name));
    EXPECT_EQ(file.Status, RecFileAlreadyOpen);
    EXPECT_FALSE(file.RecFileCreate(name));
    EXPECT_EQ(file.Status, RecFileAlreadyOpen);
    EXPECT_FALSE(file.RecFileSeek(-1));
    EXPECT_EQ(file.Status, RecFileSeekFailed);

    char buf[8];
    ASSERT_TRUE(file.RecFileSeek(1));
    EXPECT_FALSE(file.RecFileRead(3, buf));  // only two bytes left
    EXPECT_EQ(file.Status, RecFileShortRead);
    // A short read leaves Position where it was, so the next read can still take what is there.
    EXPECT_EQ(file.Position, 1);
    EXPECT_TRUE(file.RecFileRead(2, buf));
    EXPECT_EQ(std::string(buf, 2), "bc");
    EXPECT_TRUE(file.RecFileClose());
}

TEST(RecFile, AnOpenFileIsLockedAgainstOthersAndNeverTruncatedByThem)
{
    TempDir dir;
    const std::string name = dir.write("locked.bin", "precious");
    TRecFile holder, other;
    ASSERT_TRUE(holder.RecFileOpen(name));
    // A second object opening the same file is refused with RecFileLocked. A create is refused the
    // same way, before it could truncate the held file.
    EXPECT_FALSE(other.RecFileOpen(name));
    EXPECT_EQ(other.Status, RecFileLocked);
    EXPECT_FALSE(other.RecFileCreate(name));
    EXPECT_EQ(other.Status, RecFileLocked);
    EXPECT_EQ(readFile(name), "precious");
    ASSERT_TRUE(holder.RecFileClose());
    EXPECT_TRUE(other.RecFileCreate(name));  // free again: now it truncates
    EXPECT_TRUE(other.RecFileClose());
    EXPECT_EQ(readFile(name), "");
}

TEST(RecFile, RecordStringsAreCutWithoutSplittingACharacter)
{
    TempDir dir;
    const std::string name = dir.path() + "s.bin";
    const std::string ascii200(200, 'n');
    std::string chinese;  // 3-byte characters: 42 of them fill 126 bytes, the 43rd does not fit
    for (int i = 0; i < 50; ++i)
        chinese += "\xE4\xB8\xAD";
    TRecFile file;
    ASSERT_TRUE(file.RecFileCreate(name));
    ASSERT_TRUE(file.RecFileWriteStr(ascii200));
    ASSERT_TRUE(file.RecFileWriteStr(chinese));
    ASSERT_TRUE(file.RecFileWriteStr("short"));
    // Each string takes exactly one RecStrSize slot, whatever its length.
    EXPECT_EQ(file.RecFileSize(), 3 * RecStrSize);
    ASSERT_TRUE(file.RecFileSeek(0));
    // The ASCII string is cut to the slot's 127 bytes of text room, while the three-byte string
    // stops at 126 so that no character is split.
    EXPECT_EQ(file.RecFileReadStr(), ascii200.substr(0, 127));
    EXPECT_EQ(file.RecFileReadStr(), chinese.substr(0, 126));
    EXPECT_EQ(file.RecFileReadStr(), "short");
    ASSERT_TRUE(file.RecFileClose());

    const std::string raw = readFile(name);
    ASSERT_EQ(raw.size(), 3u * RecStrSize);
    // The first four bytes of a slot hold the kept length, low byte first, and everything after
    // the text is zero.
    EXPECT_EQ(raw.substr(0, 4), std::string("\x7F\0\0\0", 4));
    EXPECT_EQ(raw.substr(RecStrSize, 4), std::string("\x7E\0\0\0", 4));
    EXPECT_EQ(raw.substr(2 * RecStrSize, 9), std::string("\x05\0\0\0short", 9));
    EXPECT_EQ(raw.substr(2 * RecStrSize + 9), std::string(RecStrCapacity - 5, '\0'));
}

TEST(RecFile, RecordStringsFromOlderFilesAreDecodedAndClamped)
{
    struct Case {
        const char *what;
        std::string slot;  // length field and text bytes; the rest of the 127 is zero
        std::string text;
    };
    // Slots from older files are decoded from GBK. A negative length yields an empty string, and a
    // length past the slot is clamped to the 127 text bytes, trailing zeros included.
    const Case cases[] = {
        {"GBK text", std::string("\x04\0\0\0\xD6\xD0\xCE\xC4", 8), "\xE4\xB8\xAD\xE6\x96\x87"},  // 中文
        {"negative length",
         std::string("\xFB\xFF\xFF\xFF"
                     "abc",
                     7),
         ""},
        {"length beyond the slot", std::string("\xE8\x03\0\0xyz", 7), "xyz" + std::string(124, '\0')},
    };
    for (const Case &c : cases) {
        const std::string slot = c.slot + std::string(RecStrSize - c.slot.size(), '\0');
        EXPECT_EQ(GetRecStr(reinterpret_cast<const unsigned char *>(slot.data())), c.text) << c.what;
    }
}

TEST(RecFile, ManySmallTransfersOverMoreThanTheCacheHoldsMatchAModel)
{
    TempDir dir;
    const std::string name = dir.path() + "big.bin";
    std::mt19937 random(20260101);
    std::string model;
    TRecFile file;
    ASSERT_TRUE(file.RecFileCreate(name));
    // Appends of record-sized pieces, overwrites anywhere, a hole past the end,
    // and reads back at random places: 24 MiB, three times the cache.
    while (model.size() < 24u << 20) {
        // Six steps in ten append and two overwrite, one reads back, and the tenth adds a hole
        // past the end only once in fifty times, so the file keeps growing towards its target.
        const int action = random() % 10;
        if (action < 6 || model.empty()) {
            const std::string piece = Pattern(random, 1 + random() % 700);
            Put(file, model.size(), piece);
            model += piece;
        } else if (action < 8) {
            const size_t at = random() % model.size();
            // The overwrite length is clamped at the model's end, so an overwrite never grows the
            // file.
            const std::string piece = Pattern(random, std::min<size_t>(1 + random() % 40000, model.size() - at));
            Put(file, at, piece);
            model.replace(at, piece.size(), piece);
        } else if (action < 9) {
            const size_t at = random() % model.size();
            const size_t n = std::min<size_t>(1 + random() % 50000, model.size() - at);
            ASSERT_EQ(Bytes(file, at, n), model.substr(at, n)) << "at " << at;
        } else if (random() % 50 == 0) {
            const size_t hole = random() % 100000;
            // Writing past the end leaves a gap, which must read back as zeros, matching the
            // model's padding.
            Put(file, model.size() + hole, "end");
            model += std::string(hole, '\0') + "end";
        }
        ASSERT_EQ(file.RecFileSize(), static_cast<int64_t>(model.size()));
    }
    ASSERT_TRUE(file.RecFileClose());
    EXPECT_TRUE(readFile(name) == model);

    ASSERT_TRUE(file.RecFileOpen(name));
    for (int i = 0; i < 200; ++i) {
        const size_t at = random() % model.size();
        const size_t n = std::min<size_t>(1 + random() % 100000, model.size() - at);
        ASSERT_EQ(Bytes(file, at, n), model.substr(at, n));
    }
    ASSERT_TRUE(file.RecFileClose());
}

TEST(RecFile, ADestroyedFileWritesWhatItHeld)
{
    TempDir dir;
    const std::string name = dir.path() + "kept.bin";
    {
        TRecFile file;
        ASSERT_TRUE(file.RecFileCreate(name));
        Put(file, 0, "kept");
    }
    // Leaving the block destroys the object, and it writes its cached bytes out before the file is
    // read.
    EXPECT_EQ(readFile(name), "kept");
}

}  // namespace

namespace {

// Fills the cache with other pages, so that what was written before is evicted.
void EvictEverything(TRecFile &file, int64_t from)
{
    // This writes ten pieces of 1 MiB past the data, 10 MiB in all. That is more than the cache
    // holds, since the random test calls 24 MiB three times the cache.
    const std::string filler(1 << 20, 'f');
    for (int i = 0; i < 10; ++i)
        Put(file, from + i * filler.size(), filler);
}

}  // namespace

TEST(RecFile, WritesOfAnySizeAndWholeZeroPagesReachTheDisk)
{
    TempDir dir;
    // Both modes must leave the same bytes on disk.
    for (const TRecFileMode mode : {TRecFileMode::Direct, TRecFileMode::Commit}) {
        const std::string name = dir.write("pages.bin", std::string(5 * 4096, 'x'));
        std::mt19937 random(7);
        // One write larger than the whole cache, over the old data and past it.
        const std::string big = Pattern(random, (9 << 20) + 123);
        TRecFile file;
        ASSERT_TRUE(file.RecFileOpen(name, mode));
        // The write starts at 100 and runs far past the 20480-byte file, so it both overwrites and
        // extends.
        Put(file, 100, big);
        // Whole pages of zeros over bytes on disk, then evicted.
        const std::string zeros(2 * 4096, '\0');
        // Two whole pages of zeros, at offsets 4096 to 12287, replace bytes already written. Once
        // evicted, they must still reach the file rather than be dropped as empty.
        Put(file, 4096, zeros);
        EvictEverything(file, big.size() + 100);
        EXPECT_EQ(Bytes(file, 4096, zeros.size()), zeros);
        ASSERT_TRUE(file.RecFileClose());
        const std::string bytes = readFile(name);
        // The final size is the 100 bytes before big, then big itself, then the 10 MiB of filler.
        ASSERT_EQ(bytes.size(), 100 + big.size() + (10u << 20));
        EXPECT_EQ(bytes.substr(0, 100), std::string(100, 'x'));
        EXPECT_TRUE(bytes.substr(4096, zeros.size()) == zeros);
        // The rest of big after the zero pages starts at file offset 12288, which is offset 12188
        // within big, because big began at 100.
        EXPECT_TRUE(bytes.substr(4096 + zeros.size(), big.size() - zeros.size() - 4096 + 100) ==
                    big.substr(4096 + zeros.size() - 100, big.size() - zeros.size() - 4096 + 100));
    }
}

TEST(RecFile, CommitModeChangesTheFileOnlyAtTheClose)
{
    TempDir dir;
    const std::string name = dir.write("db.bin", "old contents");
    TRecFile file;
    ASSERT_TRUE(file.RecFileOpen(name, TRecFileMode::Commit));
    Put(file, 0, "new");
    // In commit mode the named file still holds the old bytes while reads already see the new
    // ones.
    EXPECT_EQ(readFile(name), "old contents");
    EXPECT_EQ(Bytes(file, 0, 12), "new contents");
    ASSERT_TRUE(file.RecFileClose());
    EXPECT_EQ(readFile(name), "new contents");
    // Closing puts the new bytes under the name and leaves no work file behind.
    EXPECT_FALSE(std::filesystem::exists(TRecFile::WorkName(name)));

    // A create replaces the file only at the close, too.
    ASSERT_TRUE(file.RecFileCreate(name, TRecFileMode::Commit));
    Put(file, 0, "fresh");
    EXPECT_EQ(readFile(name), "new contents");
    ASSERT_TRUE(file.RecFileClose());
    EXPECT_EQ(readFile(name), "fresh");
    struct stat st { };
    ASSERT_EQ(stat(name.c_str(), &st), 0);
    // A file made by a commit-mode create keeps the 0600 mode as well.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Rewriting the same bytes is no change.
    const auto stamp = std::filesystem::last_write_time(name);
    ASSERT_TRUE(file.RecFileOpen(name, TRecFileMode::Commit));
    Put(file, 0, "fresh");
    ASSERT_TRUE(file.RecFileClose());
    // An unchanged file keeps its modification time, showing that the close did not rewrite it.
    EXPECT_EQ(std::filesystem::last_write_time(name), stamp);
    EXPECT_FALSE(std::filesystem::exists(TRecFile::WorkName(name)));
}
