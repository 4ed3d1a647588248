/*
 * Tests file type tables: an image table of "mask,index" lines that maps a file name to an icon
 * index, and a list of masks that marks names as text files. Both tables start as built-in
 * defaults. LoadFileTables replaces a table only from its own file, image.IDX or text.IDX in the
 * program folder, and SaveFileTables writes both tables with CRLF line ends. The cases cover
 * lookups in the defaults, hand-edited lines, GBK files, a save and reload round trip, and
 * reported failures.
 */
#include "client/local/file_types.h"

#include <sys/stat.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "common/encoding.h"
#include "tests/support/temp_dir.h"

namespace {

using amb::test::TempDir;

TEST(FileTypeTables, DefaultsAreTheDesignedTables)
{
    const auto &image = FileTypeTables::DefaultImageTable();
    const auto &text = FileTypeTables::DefaultTextMasks();
    ASSERT_EQ(image.size(), 83u);
    ASSERT_EQ(text.size(), 47u);
    EXPECT_EQ(image.front(), "READ.ME,2");
    EXPECT_EQ(image[2], "WELCOME,18");
    EXPECT_EQ(image[42], "*.EXE,3");
    EXPECT_EQ(image.back(), "*.~~~,8");
    EXPECT_EQ(text.front(), "MESSAGE");
    EXPECT_EQ(text[30], "*.RTF");
    EXPECT_EQ(text.back(), "*.DFM");
    // Every default line gives an index of at least 2, so no default entry can be confused with 0,
    // the result when no line matches.
    for (const auto &line : image)
        EXPECT_GE(FileTypeTables::LineImageIndex(line), 2) << line;

    // A fresh program folder: both files are missing, the defaults hold.
    TempDir dir;
    FileTypeTables tables(dir.path());
    ASSERT_TRUE(tables.LoadFileTables());
    EXPECT_EQ(tables.ImageTable(), image);
    EXPECT_EQ(tables.TextMasks(), text);
}

TEST(FileTypeTables, LookupsOfTheDefaultTables)
{
    // No files are loaded from a folder that does not exist, so these lookups use the defaults
    // held from construction.
    const FileTypeTables tables("/nonexistent/");
    struct IconCase {
        const char *name;
        int image;
    };
    // Matching ignores case (song.MP3, x.Html). The names "a.xyz" and the empty name match no line
    // and give 0, while a non-ASCII base name is still matched by its extension.
    for (const auto &c : {IconCase{"readme", 2}, IconCase{"setup.exe", 3}, IconCase{"song.MP3", 16},
                          IconCase{"a.cpp", 10}, IconCase{"a.xyz", 0}, IconCase{"INDEX", 2}, IconCase{"site.index", 17},
                          IconCase{"Welcome", 18}, IconCase{"x.Html", 14}, IconCase{"a.tar.Z", 19},
                          IconCase{"old.~~~", 8}, IconCase{"", 0}, IconCase{"中文名.txt", 2}})
        EXPECT_EQ(tables.FileTypeIcon(c.name), c.image) << c.name;

    struct TextCase {
        const char *name;
        bool text;
    };
    for (const auto &c : {TextCase{"page.html", true}, TextCase{"pic.gif", false}, TextCase{"MESSAGE", true},
                          TextCase{"message.txt", true}, TextCase{"Makefile", false}, TextCase{"doc.RTF", true},
                          TextCase{"a.c", true}, TextCase{"a.cc", false}, TextCase{"", false}})
        EXPECT_EQ(tables.IsTextFile(c.name), c.text) << c.name;
}

TEST(FileTypeTables, AFileReplacesItsDefaultsEntirely)
{
    TempDir dir;
    dir.write("image.IDX", "*.XYZ,9\r\n*.TXT,13\r\n");
    FileTypeTables tables(dir.path());
    ASSERT_TRUE(tables.LoadFileTables());
    // The file's two lines make up the whole image table, so setup.exe, which a default line
    // matched, now gives 0.
    EXPECT_EQ(tables.ImageTable(), (std::vector<std::string>{"*.XYZ,9", "*.TXT,13"}));
    EXPECT_EQ(tables.FileTypeIcon("a.xyz"), 9);
    EXPECT_EQ(tables.FileTypeIcon("a.txt"), 13);
    EXPECT_EQ(tables.FileTypeIcon("setup.exe"), 0);
    // The other table keeps its defaults.
    EXPECT_EQ(tables.TextMasks(), FileTypeTables::DefaultTextMasks());

    // An empty file is an empty table.
    dir.write("text.IDX", "");
    // The second load reads an empty text.IDX as an empty mask list, after which no name counts as
    // a text file.
    ASSERT_TRUE(tables.LoadFileTables());
    EXPECT_TRUE(tables.TextMasks().empty());
    EXPECT_FALSE(tables.IsTextFile("a.txt"));
}

TEST(FileTypeTables, HandEditedLinesAreReadSensibly)
{
    TempDir dir;
    // LF ends, blank lines, a mask with a comma, an index that is no number,
    // a negative one, and one with blanks around it.
    dir.write("image.IDX", "A,B,7\n\n*.BAD,x\n*.NEG,-3\n*.SP, 12 \n*.BAD,5\nNOCOMMA\n*.LAST,4");
    FileTypeTables tables(dir.path());
    ASSERT_TRUE(tables.LoadFileTables());
    // The seven non-blank lines are kept as written, usable or not. Only lookups pass over the bad
    // lines.
    EXPECT_EQ(tables.ImageTable().size(), 7u);
    EXPECT_EQ(tables.FileTypeIcon("A"), 7);  // mask before the first ",", index after the last
    EXPECT_EQ(tables.FileTypeIcon("x.bad"), 5);  // an unusable line is passed over
    // A negative index makes its line unusable, so the lookup falls through to 0.
    EXPECT_EQ(tables.FileTypeIcon("x.neg"), 0);
    // Blanks around the index do not stop it from being read.
    EXPECT_EQ(tables.FileTypeIcon("x.sp"), 12);
    EXPECT_EQ(tables.FileTypeIcon("NOCOMMA"), 0);
    EXPECT_EQ(tables.FileTypeIcon("y.last"), 4);
}

TEST(FileTypeTables, GbkFilesFromOlderInstallationsAreRead)
{
    TempDir dir;
    // Utf8ToGbk stores the files in GBK. After loading, the Chinese masks still match names given
    // as UTF-8.
    dir.write("image.IDX", Utf8ToGbk("说明*.TXT,2\r\n*.中文,7\r\n"));
    dir.write("text.IDX", Utf8ToGbk("文档*\r\n"));
    FileTypeTables tables(dir.path());
    ASSERT_TRUE(tables.LoadFileTables());
    EXPECT_EQ(tables.FileTypeIcon("说明书.txt"), 2);
    EXPECT_EQ(tables.FileTypeIcon("图片.中文"), 7);
    EXPECT_TRUE(tables.IsTextFile("文档一"));
    // "readme" is not text here because text.IDX replaced the default masks.
    EXPECT_FALSE(tables.IsTextFile("readme"));
}

TEST(FileTypeTables, SaveWritesCrLfLinesThatLoadBack)
{
    TempDir dir;
    FileTypeTables tables(dir.path());
    // With neither file present, the first save writes the defaults. The 25 characters are
    // "READ.ME,2\r\n" (11) plus "CONFIG.SYS,2\r\n" (14), and the count of line feeds equals the 83
    // default lines.
    ASSERT_TRUE(tables.SaveFileTables());  // the defaults, created at the first save
    const std::string image = dir.read("image.IDX");
    EXPECT_EQ(image.substr(0, 25), "READ.ME,2\r\nCONFIG.SYS,2\r\n");
    EXPECT_TRUE(image.ends_with("*.~~~,8\r\n"));
    EXPECT_EQ(std::count(image.begin(), image.end(), '\n'), 83);
    const std::string text = dir.read("text.IDX");
    // "MESSAGE\r\n" (9) plus "INFO\r\n" (6) make the 15 characters.
    EXPECT_EQ(text.substr(0, 15), "MESSAGE\r\nINFO\r\n");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 47);

    tables.SetImageTable({"*.中文,20", "*.GIF,7"});
    tables.SetTextMasks({"*.NOTE", "LIESMICH"});
    ASSERT_TRUE(tables.SaveFileTables());
    // The Chinese mask is written in the same bytes as the test's own literal, and each line, the
    // last one included, ends in CRLF.
    EXPECT_EQ(dir.read("image.IDX"), "*.中文,20\r\n*.GIF,7\r\n");
    EXPECT_EQ(dir.read("text.IDX"), "*.NOTE\r\nLIESMICH\r\n");

    FileTypeTables reread(dir.path());
    ASSERT_TRUE(reread.LoadFileTables());
    EXPECT_EQ(reread.ImageTable(), tables.ImageTable());
    EXPECT_EQ(reread.TextMasks(), tables.TextMasks());
    EXPECT_EQ(reread.FileTypeIcon("a.gif"), 7);
    EXPECT_TRUE(reread.IsTextFile("x.note"));
}

TEST(FileTypeTables, FailuresAreReported)
{
    FileTypeTables missingFolder("/nonexistent-folder/");
    // Saving into a folder that does not exist returns false.
    EXPECT_FALSE(missingFolder.SaveFileTables());

    TempDir dir;
    // A folder named image.IDX exists but cannot be read as a file, so the load returns false.
    dir.mkdir("image.IDX");  // a folder where the file should be cannot be read
    FileTypeTables tables(dir.path());
    tables.SetImageTable({});
    EXPECT_FALSE(tables.LoadFileTables());
    // After the failed load both tables hold the defaults, so the empty image table set just
    // before does not survive.
    EXPECT_EQ(tables.ImageTable(), FileTypeTables::DefaultImageTable());
    EXPECT_EQ(tables.TextMasks(), FileTypeTables::DefaultTextMasks());
}

}  // namespace
