/*
 * Checks the text helpers a session shows and the raw command matcher. Each test feeds fixed
 * inputs and compares the exact strings, numbers or matches that come back: elapsed time,
 * bandwidth, FTP addresses, permission boxes and their octal value, and a table of typed command
 * lines.
 */
#include "client/remote/permission_mode.h"
#include "client/session/raw_commands.h"
#include "client/session/session_texts.h"

#include <gtest/gtest.h>

#include "common/texts.h"

namespace {

TEST(SessionTexts, ElapsedTimeGoesPast24Hours)
{
    // ElapsedText takes milliseconds. 61500 ms is 61 s, so the half second is dropped and it reads
    // 00:01:01.
    EXPECT_EQ(ElapsedText(0), "00:00:00");
    EXPECT_EQ(ElapsedText(61500), "00:01:01");
    // Hours do not wrap at 24: 26 h 3 min 7 s comes out as 26:03:07.
    EXPECT_EQ(ElapsedText((26LL * 3600 + 3 * 60 + 7) * 1000), "26:03:07");
    // A negative duration is shown as zero, not with a sign.
    EXPECT_EQ(ElapsedText(-5), "00:00:00");
}

TEST(SessionTexts, BandwidthIsBytesPerSecond)
{
    // The rate is bytes divided by seconds: 2048 bytes over 2000 ms gives 1024 bytes per second.
    EXPECT_EQ(BandwidthText(2048, 2000), SizeText(1024) + "/s");
    // A zero duration is taken as one millisecond, so 100 bytes gives 100 * 1000 = 100000 bytes
    // per second.
    EXPECT_EQ(BandwidthText(100, 0), SizeText(100000) + "/s");
    // The expected value is INT64_MAX / 1000 * 1000, so bytes are divided by the milliseconds
    // before scaling by 1000 and the product cannot overflow.
    EXPECT_EQ(BandwidthText(INT64_MAX, 1000), SizeText(INT64_MAX / 1000 * 1000) + "/s");
}

TEST(SessionTexts, UrlKeepsAPortOtherThan21)
{
    // Port 21 is left out of the address, and the scheme is written in capitals.
    EXPECT_EQ(FtpUrl("host", 21, "/home/pub/"), "FTP://host/home/pub/");
    EXPECT_EQ(FtpUrl("host", 2121, "/a.txt"), "FTP://host:2121/a.txt");
    // A path without a leading slash gets one.
    EXPECT_EQ(FtpUrl("host", 21, "ftp/pub"), "FTP://host/ftp/pub");
    // An IPv6 host is put in brackets so that its colons are not read as the port.
    EXPECT_EQ(FtpUrl("::1", 2121, "/"), "FTP://[::1]:2121/");
}

TEST(PermissionMode, BoxesAndValue)
{
    // Value-initialised boxes are all false, which gives 0.
    PermissionBoxes boxes{};
    EXPECT_EQ(PermissionValue(boxes), 0);
    // Nine boxes form three groups of read, write and execute with weights 4, 2, 1. Each group
    // becomes one decimal digit, so true, true, false in each group gives 666.
    boxes = {true, true, false, true, true, false, true, true, false};
    EXPECT_EQ(PermissionValue(boxes), 666);
    boxes.fill(true);
    EXPECT_EQ(PermissionValue(boxes), 777);
    ASSERT_TRUE(PermissionBoxesFromText("755", boxes));
    EXPECT_EQ(PermissionValue(boxes), 755);
    // A single digit fills only the last group. Read for that group is box 6, which is why
    // boxes[6] must be set.
    ASSERT_TRUE(PermissionBoxesFromText("4", boxes));
    EXPECT_EQ(PermissionValue(boxes), 4);
    EXPECT_TRUE(boxes[6]);
    // Empty text is accepted and clears every box.
    ASSERT_TRUE(PermissionBoxesFromText("", boxes));
    EXPECT_EQ(PermissionValue(boxes), 0);
    // Each entry must be rejected: a digit above 7, more than three digits, a non-digit, a sign,
    // and a leading space.
    for (const std::string bad : {"8", "1234", "7a", "-1", " 7"})
        EXPECT_FALSE(PermissionBoxesFromText(bad, boxes)) << bad;
    // The mode is written unpadded, and a file name with a space is appended unquoted.
    EXPECT_EQ(ChmodCommand(4, "a b.txt"), "SITE CHMOD 4 a b.txt");
}

TEST(RawCommands, TableRowsKeepTheLineAsTyped)
{
    struct Case {
        std::string line;
        RawCommand command;
        bool needsConnection;
        std::string argument;
    };
    // Keywords match in any case, runs of spaces before the argument are dropped, and the argument
    // keeps its case. A line that matches no keyword, like the capitalised longer clear command or
    // "up x", is passed to the server and needs a connection.
    const std::vector<Case> cases = {
        {"lcd /home/Ann", RawCommand::LocalDir, false, "/home/Ann"},
        {"LocalCD  /tmp", RawCommand::LocalDir, false, "/tmp"},
        {"lcdup", RawCommand::LocalUp, false, ""},
        {"connect input", RawCommand::QuickConnect, false, ""},
        {"dbtable", RawCommand::SiteTable, false, ""},
        {"clear histroy url", RawCommand::ClearAddressHistory, false, ""},
        {"ftp://h:2121/Pub", RawCommand::Address, false, ""},
        {"mailto:ann@example.org", RawCommand::Address, false, ""},
        {"clear cache", RawCommand::ClearCache, true, ""},
        {"cdup", RawCommand::RemoteUp, true, ""},
        {"cd pub", RawCommand::GoDir, true, "pub"},
        {"LIST /tmp", RawCommand::GoDir, true, "/tmp"},
        {"list", RawCommand::Refresh, true, ""},
        {"dir", RawCommand::Refresh, true, ""},
        {"put *.zip", RawCommand::Upload, true, "*.zip"},
        {"asyncupload a.jpg", RawCommand::AsyncUpload, true, "a.jpg"},
        {"syncupload a.txt", RawCommand::SyncUpload, true, "a.txt"},
        {"asyncdownload *.gif", RawCommand::AsyncDownload, true, "*.gif"},
        {"syncdownload x", RawCommand::SyncDownload, true, "x"},
        {"get Readme.TXT", RawCommand::Download, true, "Readme.TXT"},
        {"run setup.exe", RawCommand::Run, true, "setup.exe"},
        {"view a.txt", RawCommand::View, true, "a.txt"},
        {"edit index.html", RawCommand::Edit, true, "index.html"},
        {"create text", RawCommand::CreateText, true, ""},
        {"selected *.c", RawCommand::Select, true, "*.c"},
        {"dele a.txt", RawCommand::SendToServer, true, ""},
        {"site chmod 644 a.txt", RawCommand::SendToServer, true, ""},
        {"CLEAR HISTROY FILE URL", RawCommand::SendToServer, true, ""},
        {"up x", RawCommand::SendToServer, true, ""},
    };
    // Each expectation tags its failure with the line, so a failing row can be found.
    for (const Case &c : cases) {
        RawCommandMatch m = MatchRawCommand(c.line);
        EXPECT_EQ(m.Command, c.command) << c.line;
        EXPECT_EQ(m.NeedsConnection, c.needsConnection) << c.line;
        EXPECT_EQ(m.Argument, c.argument) << c.line;
    }
}

}  // namespace
