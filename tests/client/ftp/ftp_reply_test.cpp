/*
 * Unit tests for the FTP reply helpers: reading the three-digit code and multi-line marks of a
 * control-connection line, taking an announced transfer size out of a 150 reply, getting the data
 * port from 227 and 229 replies, and turning socket error codes into texts. Each helper is called
 * directly on literal lines, with no connection state.
 */
#include "client/ftp/ftp_reply.h"

#include <gtest/gtest.h>

#include "client/ftp/socket_errors.h"

namespace {

TEST(FtpReply, ReplyCodesAndMultiLineMarks)
{
    // A code counts only as exactly three digits at the very start, followed by a blank, a dash or
    // the end of the line; four digits or a leading blank give 0.
    EXPECT_EQ(ReplyCodeOf("220 Ready\r\n"), 220);
    EXPECT_EQ(ReplyCodeOf("220-Hello"), 220);
    EXPECT_EQ(ReplyCodeOf("226"), 226);
    EXPECT_EQ(ReplyCodeOf("2200 nonsense"), 0);
    EXPECT_EQ(ReplyCodeOf(" 220 indented"), 0);
    EXPECT_EQ(ReplyCodeOf("Hello"), 0);
    EXPECT_EQ(ReplyCodeOf(""), 0);
    EXPECT_TRUE(OpensMultiLineReply("211-Features:\r\n"));
    EXPECT_FALSE(OpensMultiLineReply("211 End\r\n"));
    // Any three-digit code followed by a blank or the end closes the reply, even one that differs
    // from the opening code, as 214 shows.
    EXPECT_TRUE(ClosesMultiLineReply("211 End\r\n"));
    EXPECT_TRUE(ClosesMultiLineReply("211\r\n"));
    EXPECT_TRUE(ClosesMultiLineReply("214 Other code\r\n"));
    EXPECT_FALSE(ClosesMultiLineReply("211-more\r\n"));
    EXPECT_FALSE(ClosesMultiLineReply(" 211 indented\r\n"));
    EXPECT_FALSE(ClosesMultiLineReply("2110 digits\r\n"));
    EXPECT_FALSE(ClosesMultiLineReply("End\r\n"));
    EXPECT_EQ(WithoutLineEnd("a\r\n"), "a");
    EXPECT_EQ(WithoutLineEnd("a\n"), "a");
    EXPECT_EQ(WithoutLineEnd("a"), "a");
}

TEST(FtpReply, AnnouncedSize)
{
    // The size is the number just before the word bytes, in any letter case, with or without
    // parentheses; a number after the word, or one too large for int64_t, yields 0.
    const std::pair<const char *, int64_t> cases[] = {
        {"150 Opening data connection for a.zip (48213 bytes).", 48213},
        {"150 Opening BINARY mode data connection for big.iso (8589934592 Bytes)", 8589934592LL},
        {"150 48213 BYTES follow", 48213},
        {"150 Here comes the file", 0},
        {"150 bytes first 123", 0},
        {"150 file2 (no size) bytes", 2},
        {"150 (99999999999999999999999 bytes)", 0},
    };
    for (const auto &[line, size] : cases)
        EXPECT_EQ(ParseSizeFromReply(line), size) << line;
}

TEST(FtpReply, PassivePorts)
{
    int port = 0;
    // The port is the fifth number times 256 plus the sixth: 4 * 256 + 42 = 1066, and 200 * 256 +
    // 1 = 51201; the parentheses are optional.
    EXPECT_TRUE(ParsePassiveReply("227 Entering Passive Mode (192,168,0,5,4,42).", port));
    EXPECT_EQ(port, 1066);
    EXPECT_TRUE(ParsePassiveReply("227 Entering Passive Mode 10,0,0,1,200,1", port));
    EXPECT_EQ(port, 51201);
    for (const char *bad : {"227 Entering Passive Mode (1,2,3,4,5)", "227 (1,2,3,4,256,1)", "227 nothing"})
        EXPECT_FALSE(ParsePassiveReply(bad, port)) << bad;
    EXPECT_TRUE(ParseExtendedPassiveReply("229 Entering Extended Passive Mode (|||6446|)", port));
    EXPECT_EQ(port, 6446);
    // The delimiter need not be a bar: the same character three times before the port and once
    // after is accepted, while port 0, port 70000, only two leading delimiters or no closing one
    // fail.
    EXPECT_TRUE(ParseExtendedPassiveReply("229 Entering Extended Passive Mode (!!!21!)", port));
    EXPECT_EQ(port, 21);
    for (const char *bad : {"229 (|||0|)", "229 (|||70000|)", "229 (||6446|)", "229 no port", "229 (|||12"})
        EXPECT_FALSE(ParseExtendedPassiveReply(bad, port)) << bad;
}

TEST(FtpReply, SocketErrorTexts)
{
    // Each errno value is turned into the number that prefixes its text; a number with no known
    // text gets the generic Unknown Error form.
    EXPECT_EQ(SocketErrorText(SocketErrorCode(ECONNREFUSED)), "10061:Connection refused");
    EXPECT_EQ(SocketErrorText(SocketErrorCode(ECONNRESET)), "10054:Connection reset by peer");
    EXPECT_EQ(SocketErrorText(SocketErrorCode(ETIMEDOUT)), "10060:Connection timed out");
    EXPECT_EQ(SocketErrorText(SocketErrorCode(EHOSTUNREACH)), "10065:No route to Host");
    EXPECT_EQ(SocketErrorText(11001), "11001:Host not found");
    EXPECT_EQ(SocketErrorText(12345), "Unknown Error No. 12345");
}

}  // namespace
