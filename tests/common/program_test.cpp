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
    EXPECT_EQ(ProgramPathFor("dockhand", bin + "/"), bin + "/");
}

TEST_F(ProgramPathTest, OverrideWinsAndIsCreated)
{
    const std::string home = temp.path() + "override/here";
    ScopedEnv override{"DOCKHAND_HOME", home.c_str()};
    EXPECT_EQ(ProgramPathFor("dockhand", temp.mkdir("bin")), home + "/");
    EXPECT_TRUE(DirectoryExistsAt(home));
    ScopedEnv otherProgram{"AMBL2000_HOME", nullptr};
    EXPECT_EQ(ProgramPathFor("AMBL2000", temp.path()), temp.path());
}

TEST_F(ProgramPathTest, UnwritableExecutableFolderFallsBackToTheDataFolder)
{
    const std::string bin = temp.mkdir("bin");
    const std::string data = temp.mkdir("data");
    ASSERT_EQ(::chmod(temp.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(bin.c_str(), 0555), 0);
    ASSERT_EQ(::chmod(data.c_str(), 0777), 0);
    ScopedEnv xdg{"XDG_DATA_HOME", data.c_str()};
    const std::string expected = data + "/dockhand/";
    EXPECT_TRUE(
        RunAsOtherUser([&] { return ProgramPathFor("dockhand", bin) == expected && DirectoryExistsAt(expected); }));
    EXPECT_EQ(ProgramPathFor("dockhand", temp.path() + "missing"), expected);
}

TEST_F(ProgramPathTest, DataFolderDefaultsToLocalShareBelowHome)
{
    ScopedEnv home{"HOME", temp.path().c_str()};
    EXPECT_EQ(ProgramPathFor("dockhand", temp.path() + "missing"), temp.path() + ".local/share/dockhand/");
    ScopedEnv relative{"XDG_DATA_HOME", "relative/ignored"};
    EXPECT_EQ(ProgramPathFor("dockhand", temp.path() + "missing"), temp.path() + ".local/share/dockhand/");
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
    EXPECT_EQ(ParamCount(), 3);
    EXPECT_EQ(ParamText(0), exe);
    EXPECT_EQ(ParamText(1), "/home/user/a.txt");
    EXPECT_EQ(ParamText(2), "two words");
    EXPECT_EQ(ParamText(3), "");
    EXPECT_EQ(ParamText(4), "");
    EXPECT_EQ(ParamText(-1), "");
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
