/*
 * Tests how the program picks the folder for its own files, where shipped files lie, and the
 * executable name, command-line parameters and temporary folder. An environment variable named
 * after the program overrides everything. Otherwise a writable executable folder outside an
 * installed tree is used, and failing that a folder named after the program below the data home.
 * The data home is XDG_DATA_HOME when that is absolute, and .local/share below HOME otherwise.
 * ScopedEnv sets each variable for one test and restores it afterwards, and the fixture clears the
 * override and XDG_DATA_HOME so the runner's environment cannot change the answers.
 */
#include "common/program.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/paths.h"
#include "tests/common/run_as_other_user.h"
#include "tests/support/temp_dir.h"

namespace {

using amb::test::RunAsOtherUser;
using amb::test::TempDir;

// Sets or clears an environment variable for one test and restores it.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const char *value) : name_(name)
    {
        // The old value is copied into a string now, because the pointer from getenv may not stay
        // valid after the setenv below.
        const char *old = std::getenv(name);
        hadOld_ = old != nullptr;
        if (hadOld_)
            old_ = old;
        if (value != nullptr)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (hadOld_)
            ::setenv(name_, old_.c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    // The name is kept as a bare pointer, so it must outlive the object; the tests pass string
    // literals.
    const char *name_;
    std::string old_;
    bool hadOld_ = false;
};

class ProgramPathTest : public ::testing::Test {
protected:
    TempDir temp;
    ScopedEnv noOverride{"DOCKHAND_HOME", nullptr};
    ScopedEnv dataHome{"XDG_DATA_HOME", nullptr};
};

TEST_F(ProgramPathTest, WritableExecutableFolderIsTheProgramFolder)
{
    const std::string bin = temp.mkdir("bin");
    EXPECT_EQ(ProgramPathFor("dockhand", bin), bin + "/");
    // A trailing slash on the given folder is not doubled.
    EXPECT_EQ(ProgramPathFor("dockhand", bin + "/"), bin + "/");
}

TEST_F(ProgramPathTest, OverrideWinsAndIsCreated)
{
    const std::string home = temp.path() + "override/here";
    ScopedEnv override{"DOCKHAND_HOME", home.c_str()};
    EXPECT_EQ(ProgramPathFor("dockhand", temp.mkdir("bin")), home + "/");
    EXPECT_TRUE(DirectoryExistsAt(home));
    ScopedEnv otherProgram{"AMBL2000_HOME", nullptr};
    // Only the variable for the given program name counts. With the other program's variable
    // cleared, the writable temporary folder is the answer.
    EXPECT_EQ(ProgramPathFor("AMBL2000", temp.path()), temp.path());
}

TEST_F(ProgramPathTest, UnwritableExecutableFolderFallsBackToTheDataFolder)
{
    const std::string bin = temp.mkdir("bin");
    const std::string data = temp.mkdir("data");
    // Root ignores permission bits, so the check runs as another user, with bin read-only and the
    // data folder open to all.
    ASSERT_EQ(::chmod(temp.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(bin.c_str(), 0555), 0);
    ASSERT_EQ(::chmod(data.c_str(), 0777), 0);
    ScopedEnv xdg{"XDG_DATA_HOME", data.c_str()};
    const std::string expected = data + "/dockhand/";
    EXPECT_TRUE(
        RunAsOtherUser([&] { return ProgramPathFor("dockhand", bin) == expected && DirectoryExistsAt(expected); }));
    // A missing executable folder also falls back to the data folder.
    EXPECT_EQ(ProgramPathFor("dockhand", temp.path() + "missing"), expected);
}

TEST_F(ProgramPathTest, DataFolderDefaultsToLocalShareBelowHome)
{
    ScopedEnv home{"HOME", temp.path().c_str()};
    EXPECT_EQ(ProgramPathFor("dockhand", temp.path() + "missing"), temp.path() + ".local/share/dockhand/");
    // A relative XDG_DATA_HOME is ignored, giving the same path below HOME.
    ScopedEnv relative{"XDG_DATA_HOME", "relative/ignored"};
    EXPECT_EQ(ProgramPathFor("dockhand", temp.path() + "missing"), temp.path() + ".local/share/dockhand/");
}

// Where each kind of copy keeps its files. The tree of every case:
// <temp>/prefix/bin (the executable's folder), <temp>/prefix/share/AMBL2000
// when installed, <temp>/home (HOME) and <temp>/xdg (an absolute XDG_DATA_HOME).
struct FolderCase {
    const char *what;
    bool installed;  // ../share/AMBL2000 beside the bin folder
    bool binWritable;
    const char *programHome;  // DOCKHAND_HOME below <temp>, or nullptr
    const char *xdgDataHome;  // "abs": <temp>/xdg; otherwise as given; nullptr: unset
    const char *expected;  // below <temp>; "bin" means the bin folder
};

// Each row is one kind of copy. The loop builds a fresh tree for every row, so rows cannot affect
// one another.
const FolderCase kFolderCases[] = {
    {"build tree", false, true, nullptr, nullptr, "prefix/bin/"},
    {"build tree, data home set", false, true, nullptr, "abs", "prefix/bin/"},
    {"installed copy", true, true, nullptr, nullptr, "home/.local/share/dockhand/"},
    {"installed copy, data home set", true, true, nullptr, "abs", "xdg/dockhand/"},
    {"not writable", false, false, nullptr, "abs", "xdg/dockhand/"},
    {"installed and not writable", true, false, nullptr, nullptr, "home/.local/share/dockhand/"},
    {"program home over installed copy", true, true, "own/folder", "abs", "own/folder/"},
    {"program home over build tree", false, true, "own", nullptr, "own/"},
    {"relative data home is ignored", true, true, nullptr, "relative/share", "home/.local/share/dockhand/"},
};

TEST_F(ProgramPathTest, FolderOfEachKindOfCopy)
{
    for (const FolderCase &c : kFolderCases) {
        SCOPED_TRACE(c.what);
        TempDir tree;
        // The tree root is opened to all, so the other user in RunAsOtherUser can reach the
        // folders below it.
        ASSERT_EQ(::chmod(tree.path().c_str(), 0777), 0);
        const std::string bin = tree.mkdir("prefix/bin");
        if (c.installed)
            tree.mkdir("prefix/share/AMBL2000");
        ASSERT_EQ(::chmod(bin.c_str(), c.binWritable ? 0777 : 0555), 0);
        const std::string xdg = tree.mkdir("xdg");
        ASSERT_EQ(::chmod(xdg.c_str(), 0777), 0);
        const std::string homeFolder = tree.mkdir("home");
        ASSERT_EQ(::chmod(homeFolder.c_str(), 0777), 0);
        const std::string own = c.programHome ? tree.path() + c.programHome : std::string();
        ScopedEnv home{"HOME", homeFolder.c_str()};
        ScopedEnv override{"DOCKHAND_HOME", c.programHome ? own.c_str() : nullptr};
        // The value abs is replaced by this tree's absolute xdg folder. Any other value is passed
        // through as given, and nullptr leaves the variable unset.
        const std::string xdgValue = c.xdgDataHome && std::string(c.xdgDataHome) == "abs" ? xdg : "";
        ScopedEnv dataHomeVar{"XDG_DATA_HOME", xdgValue.empty() ? c.xdgDataHome : xdgValue.c_str()};
        const std::string expected = tree.path() + c.expected;
        // Root may write anywhere; the answer must be the same for a plain user.
        EXPECT_TRUE(
            RunAsOtherUser([&] { return ProgramPathFor("dockhand", bin) == expected && DirectoryExistsAt(expected); }));
        // The direct call is skipped for root when bin is read-only, since root could still write
        // there and would get the bin folder back.
        if (c.binWritable || ::geteuid() != 0) {
            EXPECT_EQ(ProgramPathFor("dockhand", bin), expected);
        }
    }
}

TEST_F(ProgramPathTest, ShippedFilesLieInShareOfAnInstalledCopy)
{
    const std::string bin = temp.mkdir("prefix/bin");
    EXPECT_EQ(ProgramDataPathFor(bin), bin + "/");
    temp.mkdir("prefix/share/AMBL2000");
    // Once the share folder exists beside bin, shipped files are looked up there, and the path
    // keeps its .. step unresolved.
    EXPECT_EQ(ProgramDataPathFor(bin), bin + "/../share/AMBL2000/");
    EXPECT_EQ(ProgramDataPathFor(bin + "/"), bin + "/../share/AMBL2000/");
}

TEST_F(ProgramPathTest, TheUsersOwnCopyOfAShippedFileWins)
{
    ScopedEnv override{"COMMON_PROGRAM_TEST_HOME", temp.path().c_str()};
    char program[] = "common_program_test";
    char *argv[] = {program};
    // With this program name the COMMON_PROGRAM_TEST_HOME variable is the override, so the
    // temporary folder becomes the program path.
    InitProgram("common_program_test", 1, argv);
    EXPECT_EQ(ProgramDataFile("Tip.txt"), ProgramDataPath() + "Tip.txt");
    const std::string own = temp.write("Tip.txt", "own tips");
    // Once a file of the same name exists in the program path, it wins over the shipped one.
    EXPECT_EQ(ProgramDataFile("Tip.txt"), own);
}

TEST(Program, ExecutableAndCommandLine)
{
    const std::string exe = ProgramFileName();
    EXPECT_EQ(exe.front(), '/');
    EXPECT_EQ(ExtractFileName(exe), "common_program_test");

    char program[] = "/ignored/argv0";
    char plain[] = "/home/user/a.txt";
    char blank[] = "two words";
    char empty[] = "";
    char *argv[] = {program, plain, blank, empty};
    InitProgram("AMBL2000", 4, argv);
    // ParamCount leaves out argv[0], and ParamText(0) is the real executable path rather than
    // argv[0]. Indexes out of range, on either side, give an empty string.
    EXPECT_EQ(ParamCount(), 3);
    EXPECT_EQ(ParamText(0), exe);
    EXPECT_EQ(ParamText(1), "/home/user/a.txt");
    EXPECT_EQ(ParamText(2), "two words");
    EXPECT_EQ(ParamText(3), "");
    EXPECT_EQ(ParamText(4), "");
    EXPECT_EQ(ParamText(-1), "");
    // CommandLine quotes a parameter that holds a blank or is empty, and leaves the others bare.
    EXPECT_EQ(CommandLine(), exe + " /home/user/a.txt \"two words\" \"\"");

    TempDir temp;
    ScopedEnv override{"AMBL2000_HOME", temp.path().c_str()};
    EXPECT_EQ(ProgramPath(), temp.path());
    EXPECT_EQ(ProgramDir(), RemoveBackslash(temp.path()));
}

TEST(Program, TempPath)
{
    {
        ScopedEnv tmp{"TMPDIR", "/var/tmp"};
        EXPECT_EQ(TempPath(), "/var/tmp/");
    }
    ScopedEnv tmp{"TMPDIR", nullptr};
    EXPECT_EQ(TempPath(), "/tmp/");
}

}  // namespace
