/*
 * Checks how account values of the form write flag, folder and password are read from and written
 * to the settings file's User section, which names and values are refused before they are saved,
 * and how the account store authenticates users, hashes plain passwords and saves or removes
 * users. ParseAccountValue and FormatAccountValue are paired, so a formatted value parses back to
 * the same fields, and CheckAccount refuses what would not. The store tests write the settings
 * file first and only then build IniFile and TAccountStore on it, so the store sees those lines.
 */
#include "server/app/accounts.h"

#include <gtest/gtest.h>

#include "common/ini_file.h"
#include "tests/support/temp_dir.h"

namespace {

using amb::test::TempDir;

// One expected reading of an account value. When the folder is usable, home ends in "/"; when it
// is not, home is empty.
struct ParseCase {
    const char *value;
    bool canWrite;
    const char *home;
    const char *password;
};

TEST(AccountValue, FieldsOfOldAndNewValues)
{
    // An empty home marks a value whose folder is relative or missing. "1" alone still gives a
    // writer with no folder and no password, so a missing field reads as an empty string rather
    // than a failure.
    const ParseCase cases[] = {
        {"0,c,*", false, "/home/me/", "*"},  // an old drive letter means the user's home
        {"1,D,Secret", true, "/home/me/", "Secret"},
        {"1,/srv/ftp,pw", true, "/srv/ftp/", "pw"},
        {"0,/srv/ftp/,pw", false, "/srv/ftp/", "pw"},
        {"0,/,", false, "/", ""},
        {"0,c,pass,ignored", false, "/home/me/", "pass"},  // a password ends at a further ","
        {"1x,/srv,a", true, "/srv/", "a"},  // the write flag is the first character
        {"0,srv,a", false, "", "a"},  // a relative folder is unusable
        {"0,,a", false, "", "a"},
        {"", false, "", ""},
        {"1", true, "", ""},
    };
    for (const ParseCase &c : cases) {
        TServerAccount account = ParseAccountValue(c.value, "/home/me");
        EXPECT_EQ(account.CanWrite, c.canWrite) << c.value;
        EXPECT_EQ(account.HomeFolder, c.home) << c.value;
        EXPECT_EQ(account.Password, c.password) << c.value;
    }
}

TEST(AccountValue, FormatReadsBackTheSame)
{
    TServerAccount account{true, "/srv/ftp/", "Pw*"};
    // The folder's trailing "/" is dropped on writing and added back on reading, so "/srv/ftp/"
    // comes back the same; the root keeps its single "/".
    EXPECT_EQ(FormatAccountValue(account), "1,/srv/ftp,Pw*");
    TServerAccount back = ParseAccountValue(FormatAccountValue(account), "/home/me");
    EXPECT_EQ(back.CanWrite, account.CanWrite);
    EXPECT_EQ(back.HomeFolder, account.HomeFolder);
    EXPECT_EQ(back.Password, account.Password);
    EXPECT_EQ(FormatAccountValue({false, "/", ""}), "0,/,");
}

TEST(AccountValue, AccountsThatWouldNotReadBackAreRefused)
{
    TServerAccount good{false, "/srv/", "pw"};
    EXPECT_EQ(CheckAccount("guest", good), AccountProblem::None);
    EXPECT_EQ(CheckAccount("", good), AccountProblem::EmptyName);
    // Each of these names holds something the settings file's key syntax gives a meaning to: "=",
    // a leading "[" or ";", a blank at either edge, or a line break.
    for (const char *name : {"a=b", "[x", ";x", " x", "x ", "a\nb"})
        EXPECT_EQ(CheckAccount(name, good), AccountProblem::BadName) << name;
    // The value is split at commas, so a comma in the password or folder would move the field
    // boundaries. An empty folder counts as relative.
    EXPECT_EQ(CheckAccount("x", {false, "/srv/", "a,b"}), AccountProblem::CommaInPassword);
    EXPECT_EQ(CheckAccount("x", {false, "/a,b/", "pw"}), AccountProblem::CommaInFolder);
    EXPECT_EQ(CheckAccount("x", {false, "srv/", "pw"}), AccountProblem::RelativeFolder);
    EXPECT_EQ(CheckAccount("x", {false, "", "pw"}), AccountProblem::RelativeFolder);
}

class AccountStoreTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so dir exists by the time iniName is built from its
    // path.
    TempDir dir;
    std::string iniName = dir.path() + "FTPServer.INI";
};

TEST_F(AccountStoreTest, PasswordRules)
{
    // One line for each kind of password: "*" for any non-empty password, an empty one for any
    // password at all, a plain text, a mask with "?" and "*", and an entry with no usable home.
    dir.write("FTPServer.INI",
              "[User]\r\nguest=0,c,*\r\nbob=1,/srv,MixedCase\r\nopen=0,c,\r\nwild=0,c,a?c*\r\nbroken=0,,x\r\n");
    IniFile ini(iniName);
    TAccountStore store(ini, "/home/me");
    struct Case {
        const char *user;
        const char *password;
        bool accepted;
    } cases[] = {
        {"guest", "me@example.com", true},
        {"guest", "x", true},
        {"guest", "", false},
        {"bob", "MixedCase", true},
        {"bob", "mIXEDcASE", true},
        {"bob", "MixedCas", false},
        {"bob", "", false},
        {"open", "", true},
        {"open", "anything", true},
        {"wild", "ABCdef", true},
        {"wild", "abd", false},
        {"nobody", "", false},
        {"GUEST", "x", true},  // names compare like the settings file's keys
        {"broken", "x", false},  // no usable home folder
    };
    // The same rules hold once the plain password is hashed; masks stay as written.
    for (const bool hashed : {false, true}) {
        // The second pass hashes in place, so the same cases show that hashing keeps every
        // verdict.
        if (hashed)
            store.HashPlainPasswords();
        for (const Case &c : cases)
            EXPECT_EQ(store.Authenticate(c.user, c.password).has_value(), c.accepted)
                << c.user << " / " << c.password << (hashed ? " (hashed)" : "");
    }
    // A hashed value keeps the flag and folder and starts its password with "$6$"; the plain text
    // is no longer in the file.
    EXPECT_EQ(ini.ReadString("User", "bob", "").rfind("1,/srv,$6$", 0), 0u);
    EXPECT_EQ(ini.ReadString("User", "bob", "").find("MixedCase"), std::string::npos);
    // Entries whose password is "*", empty or a mask are not rewritten by hashing.
    EXPECT_EQ(ini.ReadString("User", "guest", ""), "0,c,*");
    EXPECT_EQ(ini.ReadString("User", "open", ""), "0,c,");
    EXPECT_EQ(ini.ReadString("User", "wild", ""), "0,c,a?c*");
    // Both a drive-letter home and "*" still work after hashing, and the home is the default home
    // with a trailing "/".
    EXPECT_EQ(store.Authenticate("guest", "x")->HomeFolder, "/home/me/");
    EXPECT_FALSE(store.MayWrite("guest"));
    EXPECT_TRUE(store.MayWrite("bob"));
    EXPECT_FALSE(store.MayWrite("nobody"));
}

TEST(StoredPasswords, SaltedHashesOfTheLowerCasedText)
{
    // Each call hashes the lower-cased text with a fresh salt, so two hashes of one password
    // differ, yet both accept it typed in any ASCII case.
    const std::string first = StoredPassword("Tr0ub4dor&3");
    const std::string second = StoredPassword("Tr0ub4dor&3");
    EXPECT_TRUE(IsPasswordHash(first));
    EXPECT_NE(first, second);  // salted
    EXPECT_EQ(first.find_first_of(",*?"), std::string::npos);  // fits the account value, never a mask
    for (const char *typed : {"Tr0ub4dor&3", "tR0UB4DOR&3"}) {
        EXPECT_TRUE(PasswordAccepted(first, typed)) << typed;
        EXPECT_TRUE(PasswordAccepted(second, typed)) << typed;
    }
    // A missing last character, an empty text and a trailing blank are all refused, so the typed
    // text is not trimmed.
    for (const char *typed : {"Tr0ub4dor&", "", "Tr0ub4dor&3 "})
        EXPECT_FALSE(PasswordAccepted(first, typed)) << typed;
    // Masks are kept as typed.
    for (const char *mask : {"*", "", "a?c*"})
        EXPECT_EQ(StoredPassword(mask), mask);
    // Non-ASCII letters keep their case.
    EXPECT_FALSE(PasswordAccepted(StoredPassword("Ä密码"), "ä密码"));
    EXPECT_TRUE(PasswordAccepted(StoredPassword("Ä密码"), "Ä密码"));
}

TEST_F(AccountStoreTest, SaveRemoveAndNames)
{
    IniFile ini(iniName, 0600);
    TAccountStore store(ini, "/home/me");
    // Saving a name that already exists replaces its value, so anna is listed once, with the later
    // fields.
    store.Save("anna", {true, "/data/anna/", "x"});
    store.Save("ben", {false, "/", "*"});
    store.Save("anna", {false, "/data/", "y"});
    EXPECT_EQ(store.UserNames(), (std::vector<std::string>{"anna", "ben"}));
    // The stored value is the formatted one, with the folder's trailing "/" dropped.
    EXPECT_EQ(ini.ReadString("User", "anna", ""), "0,/data,y");
    store.Remove("ben");
    EXPECT_EQ(store.UserNames(), (std::vector<std::string>{"anna"}));
    // Find gives nothing for a removed user.
    EXPECT_FALSE(store.Find("ben"));
}

}  // namespace
