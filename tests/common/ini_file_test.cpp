/*
 * Checks IniFile, which reads a whole ini file into memory when built, answers reads from that
 * copy, and keeps writes and deletions until UpdateFile writes them out. Several tests compare the
 * exact bytes written. This pins down CRLF line ends, where new keys and sections go, the quoting
 * of padded values, UTF-8 output and file modes. The last tests run two IniFile objects, then
 * several forked processes, on one file. They show that a save merges only its own changes with
 * what is already on disk.
 */
#include "common/ini_file.h"

#include "common/encoding.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using amb::test::TempDir;

// The mask 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type
// bits, so the result compares directly with 0600. A failed stat is reported but still returns 0
// from the zeroed struct.
mode_t ModeOf(const std::string &path)
{
    struct stat st { };
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Count appears twice so that the first value can be shown to win. The section names Main and
// other show that lookups fold case.
const char kSample[] = "; settings of the client\r\n"
                       "[Main]\r\n"
                       "Name=AMBL\r\n"
                       "Count=42\r\n"
                       "Negative=-17\r\n"
                       "Hex=0x1F\r\n"
                       "BigHex=0xFFFFFFFFFFFFFFFF\r\n"
                       "Word=abc\r\n"
                       "Plus=+5\r\n"
                       "Spaced = padded value \r\n"
                       "Quoted=\" keep blanks \"\r\n"
                       "Empty=\r\n"
                       "Flag=1\r\n"
                       "Off=0\r\n"
                       "Seven=7\r\n"
                       "Count=99\r\n"
                       "\r\n"
                       "[other]\r\n"
                       "name=second\r\n";

TEST(IniFile, ReadsTheRulesOfTheFile)
{
    TempDir dir;
    IniFile ini(dir.write("a.ini", kSample));
    // LoadError is 0 after a successful read.
    EXPECT_EQ(ini.LoadError(), 0);

    const struct {
        const char *section, *key, *def, *expected;
    } strings[] = {
        {"Main", "Name", "-", "AMBL"},
        {"MAIN", "name", "-", "AMBL"},  // sections and keys fold ASCII case
        {"main", "NAME", "-", "AMBL"},
        {"Other", "NAME", "-", "second"},
        {"Main", "Spaced", "-", "padded value"},  // blanks around "=" and the value do not count
        {" Main ", " Spaced ", "-", "padded value"},
        {"Main", "Quoted", "-", " keep blanks "},
        {"Main", "Empty", "-", ""},  // present but empty is not missing
        {"Main", "Missing", "dflt", "dflt"},
        {"Nowhere", "Name", "dflt", "dflt"},
        {"Main", "Count", "-", "42"},  // the first of two equal keys counts
    };
    for (const auto &c : strings)
        EXPECT_EQ(ini.ReadString(c.section, c.key, c.def), c.expected) << c.section << "/" << c.key;

    // Decimal values with a minus and 0x hex are read; 0xFFFFFFFFFFFFFFFF wraps to -1 in int64_t.
    // A leading '+', letters, an empty value, a missing key and a value with a blank inside all
    // give the default 555.
    const struct {
        const char *key;
        int64_t expected;
    } integers[] = {
        {"Count", 42}, {"Negative", -17}, {"Hex", 31},      {"BigHex", -1},  {"Word", 555},
        {"Plus", 555}, {"Empty", 555},    {"Missing", 555}, {"Spaced", 555},
    };
    for (const auto &c : integers)
        EXPECT_EQ(ini.ReadInteger("Main", c.key, 555), c.expected) << c.key;

    // Any nonzero number is true, as Seven shows. A value that is not a number returns the
    // default, so Word gives back whichever default it is handed.
    const struct {
        const char *key;
        bool def, expected;
    } bools[] = {
        {"Flag", false, true}, {"Off", true, false},   {"Seven", false, true},
        {"Word", true, true},  {"Word", false, false}, {"Missing", true, true},
    };
    for (const auto &c : bools)
        EXPECT_EQ(ini.ReadBool("Main", c.key, c.def), c.expected) << c.key << " default " << c.def;

    EXPECT_TRUE(ini.SectionExists("OTHER"));
    EXPECT_FALSE(ini.SectionExists("Nowhere"));
    EXPECT_TRUE(ini.ValueExists("main", "empty"));
    EXPECT_FALSE(ini.ValueExists("main", "Missing"));
    // Section names keep their spelling from the file and come in file order.
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Main", "other"}));
    EXPECT_EQ(ini.ReadSection("other"), std::vector<std::string>{"name"});
    // Main has 14 key lines, but Count is counted once, giving 13.
    EXPECT_EQ(ini.ReadSection("Main").size(), 13u);  // the repeated Count is listed once
}

TEST(IniFile, RewritesOnlyWhatChangedAndKeepsEverythingElse)
{
    TempDir dir;
    const std::string file = dir.write("a.ini",
                                       "top line without section\n"
                                       "[Main]\n"
                                       "; comment inside\n"
                                       "Alpha = 1\n"
                                       "garbage line\n"
                                       "Beta=2\n"
                                       "\n"
                                       "[Second]\n"
                                       "Gamma=3\n");
    // The input uses bare LF line ends; the file written back uses CRLF on every line.
    IniFile ini(file);
    ini.WriteString("MAIN", "beta", "20");  // stored as first written: "Beta" in "[Main]"
    ini.WriteInteger("main", "Delta", -4);  // new key after the last line that is not blank
    ini.WriteBool("Third", "On", true);  // new section at the end
    // Blanks at either end make the writer quote the value. A value that already has quotes gets
    // one more outer pair, which reading takes off again.
    ini.WriteString("Second", "Padded", "  x  ");
    ini.WriteString("Second", "Quotes", "\"q\"");
    ini.UpdateFile();
    // Lines that are neither headers nor keys are kept as they were: the top line, the comment and
    // the garbage line. A blank line goes before the new [Third].
    EXPECT_EQ(dir.read("a.ini"),
              "top line without section\r\n"
              "[Main]\r\n"
              "; comment inside\r\n"
              "Alpha = 1\r\n"
              "garbage line\r\n"
              "Beta=20\r\n"
              "Delta=-4\r\n"
              "\r\n"
              "[Second]\r\n"
              "Gamma=3\r\n"
              "Padded=\"  x  \"\r\n"
              "Quotes=\"\"q\"\"\r\n"
              "\r\n"
              "[Third]\r\n"
              "On=1\r\n");

    // Reading removes only the outer quotes, and "Alpha = 1", with blanks around '=', still reads
    // as 1.
    IniFile again(file);
    EXPECT_EQ(again.ReadString("second", "padded", ""), "  x  ");
    EXPECT_EQ(again.ReadString("second", "quotes", ""), "\"q\"");
    EXPECT_EQ(again.ReadInteger("Main", "Alpha", 0), 1);
    EXPECT_EQ(again.ReadSections(), (std::vector<std::string>{"Main", "Second", "Third"}));
    // The garbage line in Main is not taken as a key.
    EXPECT_EQ(again.ReadSection("Main"), (std::vector<std::string>{"Alpha", "Beta", "Delta"}));
}

TEST(IniFile, WritesOnlyWhenChanged)
{
    TempDir dir;
    // The title is stored as GBK bytes, so the file is not UTF-8.
    const std::string gbk = "[Main]\r\nTitle=" + Utf8ToGbk("下载") + "\r\n";
    const std::string file = dir.write("old.ini", gbk);
    IniFile ini(file);
    EXPECT_EQ(ini.ReadString("Main", "Title", ""), "下载");  // a GBK file is still read
    ini.WriteString("Main", "Title", "下载");  // the same value: nothing to do
    // Writing an equal value counts as no change, so UpdateFile leaves the GBK bytes untouched.
    ini.UpdateFile();
    EXPECT_EQ(dir.read("old.ini"), gbk);

    ini.WriteString("Main", "Other", "上传");
    ini.UpdateFile();
    // Once a real change is saved, the whole file is written as UTF-8, the untouched Title line
    // included.
    EXPECT_EQ(dir.read("old.ini"), "[Main]\r\nTitle=下载\r\nOther=上传\r\n");  // now UTF-8
}

TEST(IniFile, CutsLongValuesWithoutSplittingACharacter)
{
    TempDir dir;
    const std::string file = dir.path() + "long.ini";
    std::string value = "a";
    for (int i = 0; i < 1000; ++i)
        value += "下";  // 1 + 3000 bytes
    IniFile ini(file);
    ini.WriteString("S", "Long", value);
    // The read gives a plus 682 whole three-byte characters: 1 + 2046 = 2047 bytes, a prefix that
    // ends on a character boundary.
    const std::string read = ini.ReadString("S", "Long", "");
    EXPECT_EQ(read.size(), 1u + 682 * 3);  // 2047 bytes would split the 683rd character
    EXPECT_EQ(value.compare(0, read.size(), read), 0);
    EXPECT_TRUE(IsValidUtf8(read));
    ini.UpdateFile();
    // The cut applies only to reading; the file still stores all 3001 bytes.
    EXPECT_NE(dir.read("long.ini").find(value), std::string::npos);  // the file holds all of it
}

TEST(IniFile, LineBreaksInValuesBecomeBlanksAndBadNamesAreRefused)
{
    TempDir dir;
    const std::string file = dir.path() + "a.ini";
    IniFile ini(file);
    ini.WriteString("S", "Note", "one\r\ntwo\nthree\rfour");
    ini.WriteString("S", "After", "x");
    // CRLF, LF and CR each become one blank, so the value stays on one line, and the key written
    // after it is still read separately.
    EXPECT_EQ(ini.ReadString("S", "Note", ""), "one two three four");
    ini.UpdateFile();
    IniFile again(file);
    EXPECT_EQ(again.ReadString("S", "Note", ""), "one two three four");
    EXPECT_EQ(again.ReadString("S", "After", ""), "x");

    // Keys that are empty or blank, that hold '=' or a line break, or that start with ';' or '['
    // make WriteString throw invalid_argument.
    for (const char *key : {"", "  ", "a=b", "a\nb", ";c", "[d"})
        EXPECT_THROW(ini.WriteString("S", key, "v"), std::invalid_argument) << key;
    EXPECT_THROW(ini.WriteString("a\r\nb", "k", "v"), std::invalid_argument);
    // A refused section name leaves nothing behind.
    EXPECT_FALSE(ini.SectionExists("a\r\nb"));
}

TEST(IniFile, EraseSectionAndDeleteKey)
{
    TempDir dir;
    const std::string file = dir.write("a.ini",
                                       "[A]\r\nx=1\r\nY=2\r\ny=3\r\nz=4\r\n"
                                       "[B]\r\nk=1\r\n"
                                       "[a]\r\nw=5\r\n");  // a repeated section joins the first
    IniFile ini(file);
    // The later [a] merges into [A], so A is listed once, and w is found under it.
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(ini.ReadString("A", "w", ""), "5");
    ini.DeleteKey("a", "Y");  // also the repeated line, which would come back otherwise
    // DeleteKey and EraseSection on names that do not exist do nothing and throw nothing.
    ini.DeleteKey("A", "none");
    ini.DeleteKey("none", "x");
    ini.EraseSection("b");
    ini.EraseSection("none");
    EXPECT_FALSE(ini.ValueExists("A", "y"));
    EXPECT_FALSE(ini.SectionExists("B"));
    ini.UpdateFile();
    // Y and y are both gone, [B] is gone with its key, and the second header has vanished, leaving
    // w under [A].
    EXPECT_EQ(dir.read("a.ini"), "[A]\r\nx=1\r\nz=4\r\nw=5\r\n");

    ini.EraseSection("A");
    ini.WriteString("B", "k", "again");  // an erased section can come back
    ini.UpdateFile();
    // Erasing A leaves only the [B] section written again.
    EXPECT_EQ(dir.read("a.ini"), "[B]\r\nk=again\r\n");
}

TEST(IniFile, ReloadDropsUnsavedChanges)
{
    TempDir dir;
    const std::string file = dir.write("a.ini", "[S]\r\nk=disk\r\n");
    IniFile ini(file);
    ini.WriteString("S", "k", "memory");
    // Reload throws away the unsaved write and reads the disk again, so the later UpdateFile has
    // nothing to write.
    ini.Reload();
    EXPECT_EQ(ini.ReadString("S", "k", ""), "disk");
    ini.UpdateFile();
    EXPECT_EQ(dir.read("a.ini"), "[S]\r\nk=disk\r\n");
}

TEST(IniFile, PasswordFilesStayPrivate)
{
    TempDir dir;
    const std::string file = dir.path() + "server.ini";
    // The second argument gives the mode for a file that IniFile creates.
    IniFile ini(file, 0600);
    ini.WriteString("Users", "Anonymous", "secret");
    ini.UpdateFile();
    EXPECT_EQ(ModeOf(file), 0600u);

    // A file that its owner made private is not opened up by a writer that
    // would create files with 0644.
    const std::string other = dir.write("client.ini", "[S]\r\n");
    // The existing file is made private by hand; the save must keep 0600.
    chmod(other.c_str(), 0600);
    IniFile client(other);
    client.WriteInteger("S", "k", 1);
    client.UpdateFile();
    EXPECT_EQ(ModeOf(other), 0600u);
}

TEST(IniFile, RefusedWritesRaiseTheFileName)
{
    TempDir dir;
    const std::string blocker = dir.write("plain", "x");
    // The first path has no parent folder; the second puts the file under a regular file.
    // UpdateFile does not create a missing folder in either case.
    for (const std::string &file : {dir.path() + "missing/a.ini", blocker + "/a.ini"}) {
        IniFile ini(file);
        EXPECT_EQ(ini.LoadError(), 0) << file;  // a file that is not there is simply empty
        ini.WriteString("S", "k", "v");
        try {
            ini.UpdateFile();
            ADD_FAILURE() << "no error for " << file;
        } catch (const IniWriteError &e) {
            // The message names the full path the writer tried.
            EXPECT_EQ(std::string(e.what()), "Unable to write to " + file);
        }
    }
}

TEST(IniFile, AFileThatCannotBeReadIsNotOverwritten)
{
    TempDir dir;
    const std::string folder = dir.mkdir("a.ini");  // exists, but reading it fails
    IniFile ini(folder);
    // A path that exists but cannot be read sets LoadError. UpdateFile then throws instead of
    // replacing whatever is there.
    EXPECT_NE(ini.LoadError(), 0);
    ini.WriteString("S", "k", "v");
    EXPECT_THROW(ini.UpdateFile(), IniWriteError);
}

TEST(IniFile, ThousandsOfKeysRoundTrip)
{
    TempDir dir;
    const std::string file = dir.path() + "big.ini";
    IniFile ini(file);
    // 20 sections of 500 keys each, 10000 in all. Each value is s * 1000 + k, so Section19/Key499
    // holds 19499.
    for (int s = 0; s < 20; ++s)
        for (int k = 0; k < 500; ++k)
            ini.WriteInteger("Section" + std::to_string(s), "Key" + std::to_string(k), s * 1000 + k);
    ini.UpdateFile();
    IniFile again(file);
    EXPECT_EQ(again.ReadSections().size(), 20u);
    // Section and key lookups fold case after a round trip as well.
    EXPECT_EQ(again.ReadSection("SECTION7").size(), 500u);
    EXPECT_EQ(again.ReadInteger("section19", "KEY499", -1), 19499);
    EXPECT_EQ(again.ReadInteger("Section0", "Key0", -1), 0);
}

TEST(IniFile, TwoWritersOfOneFileKeepEachOthersKeys)
{
    TempDir dir;
    const std::string file = dir.write("shared.ini",
                                       "[Main]\r\nShared=0\r\nOld=1\r\nKept=1\r\n"
                                       "[Gone]\r\nx=1\r\n");
    // Both read the file at start, as two client processes do.
    IniFile first(file);
    // Both objects load the same starting content before either one saves.
    IniFile second(file);

    first.WriteString("Main", "Shared", "first");
    first.WriteString("FirstForm", "Left", "10");
    first.WriteString("Gone", "y", "2");
    // The first save brings FirstForm, Shared=first and Gone/y to the disk.
    first.UpdateFile();

    second.WriteString("Main", "Kept", "1");  // unchanged: does not undo the first's keys
    second.WriteString("SecondForm", "Left", "20");
    second.DeleteKey("Main", "Old");
    second.EraseSection("gone");  // the later save erases what the first added there
    second.WriteString("Main", "Later", "a");
    second.WriteString("Main", "Later", "b");  // the last value of a key counts
    second.UpdateFile();

    IniFile disk(file);
    EXPECT_EQ(disk.ReadString("Main", "Shared", ""), "first");
    EXPECT_EQ(disk.ReadString("FirstForm", "Left", ""), "10");
    EXPECT_EQ(disk.ReadString("SecondForm", "Left", ""), "20");
    EXPECT_EQ(disk.ReadString("Main", "Later", ""), "b");
    EXPECT_EQ(disk.ReadString("Main", "Kept", ""), "1");
    EXPECT_FALSE(disk.ValueExists("Main", "Old"));
    EXPECT_FALSE(disk.SectionExists("Gone"));
    // After saving, a writer sees what the other saved.
    EXPECT_EQ(second.ReadString("FirstForm", "Left", ""), "10");

    // The first saves again: only its new change goes over the file, not
    // the values it saved before.
    second.WriteString("Main", "Shared", "second");
    second.UpdateFile();
    // first still holds its old view in memory. Its second save must not bring back Shared=first,
    // Old or Gone; only Top is new.
    first.WriteString("FirstForm", "Top", "5");
    first.UpdateFile();
    IniFile after(file);
    EXPECT_EQ(after.ReadString("Main", "Shared", ""), "second");
    EXPECT_EQ(after.ReadString("SecondForm", "Left", ""), "20");
    EXPECT_FALSE(after.ValueExists("Main", "Old"));
    EXPECT_FALSE(after.SectionExists("Gone"));
    EXPECT_EQ(after.ReadString("FirstForm", "Top", ""), "5");
}

// Four forked children each write 25 keys to their own section and save after every write, so 100
// saves race on one file.
TEST(IniFile, ProcessesSavingAtOnceLoseNoKeys)
{
    TempDir dir;
    const std::string file = dir.write("shared.ini", "[Main]\r\nStart=1\r\n");
    constexpr int kProcesses = 4;
    constexpr int kRounds = 25;
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The child drops its copy of the write end. read only sees end of file once every
            // write end is closed.
            close(gate[1]);
            IniFile ini(file);
            char byte;
            (void)!read(gate[0], &byte, 1);  // all start saving together
            try {
                for (int round = 0; round < kRounds; ++round) {
                    ini.WriteInteger("Process" + std::to_string(p), "Key" + std::to_string(round), round);
                    ini.UpdateFile();
                }
            } catch (...) {
                // An exception in any round exits with 1. _exit skips the static destructors and
                // gtest teardown in the child.
                _exit(1);
            }
            _exit(0);
        }
        children.push_back(pid);
    }
    close(gate[0]);
    // Closing the last write end makes every blocked read return at once.
    close(gate[1]);  // releases the children
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    IniFile disk(file);
    // Start must survive all 100 saves.
    EXPECT_EQ(disk.ReadInteger("Main", "Start", 0), 1);
    // Each section must hold exactly 25 keys, so no save dropped another process's keys.
    for (int p = 0; p < kProcesses; ++p)
        EXPECT_EQ(disk.ReadSection("Process" + std::to_string(p)).size(), static_cast<size_t>(kRounds)) << p;
}

TEST(IniFile, LinesAreDecodedOneByOne)
{
    TempDir dir;
    // One file mixes a UTF-8 line with a GBK line.
    const std::string file = dir.write("mixed.ini", "[Main]\r\nNew=下载\r\nOld=" + Utf8ToGbk("上传") + "\r\n");
    IniFile ini(file);
    EXPECT_EQ(ini.ReadString("Main", "New", ""), "下载");
    EXPECT_EQ(ini.ReadString("Main", "Old", ""), "上传");
}

}  // namespace
