/*
 * Tests the server settings kept in the INI file. ReadServerSettings replaces missing or
 * out-of-range values with defaults. WriteServerSettings stores values under the key names the
 * file already used and leaves the file owner-only. The fault functions check command-line values,
 * returning an empty string when a value is good and the option's message otherwise. The parsers
 * for name encodings and passive port ranges, and the rule deciding when TLS is offered, are
 * checked case by case.
 */
#include "server/app/server_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <tuple>

#include "common/ini_file.h"
#include "tests/support/temp_dir.h"

namespace {

using amb::test::TempDir;

TEST(ServerSettings, DefaultsAndOutOfRangeValues)
{
    TempDir dir;
    // Port 70000 is over 65535, -3 clients is negative and both addresses are host names, so each
    // falls back to the default checked below.
    dir.write("FTPServer.INI",
              "[FtpServerForm]\r\nFtpServerPort=70000\r\nFtpServerMaxClient=-3\r\nFtpServerActive=0\r\n"
              "[Network]\r\nListenAddress=localhost\r\nExternalAddress=nat.example.com\r\n");
    IniFile ini(dir.path() + "FTPServer.INI");
    TServerSettings s = ReadServerSettings(ini);
    EXPECT_EQ(s.Port, 21);
    EXPECT_EQ(s.MaxClients, 20);
    EXPECT_FALSE(s.Active);
    // Keys that are absent read as true.
    EXPECT_TRUE(s.LoginHint);
    EXPECT_TRUE(s.DisplayMessage);
    EXPECT_EQ(s.ListenAddress, "::");
    EXPECT_EQ(s.ExternalAddress, "");
    EXPECT_FALSE(s.MakeTlsCertificate);
}

TEST(ServerSettings, WrittenUnderTheComponentNamesOwnerOnly)
{
    TempDir dir;
    std::string name = dir.path() + "FTPServer.INI";
    dir.write("FTPServer.INI", "[User]\r\nold=0,c,pw\r\n");
    ASSERT_EQ(chmod(name.c_str(), 0644), 0);  // as an older version left it
    {
        // kServerSettingsMode is given when opening for writing; the file was 0644 before, yet
        // must be 0600 afterwards.
        IniFile ini(name, kServerSettingsMode);
        TServerSettings settings;
        settings.Port = 2121;
        settings.MaxClients = 5;
        settings.Active = false;
        settings.LoginHint = false;
        settings.ListenAddress = "192.0.2.1";
        // An idle timeout of 0 reads back as 0, not as a default.
        settings.IdleTimeout = 0;
        settings.PassivePorts = "50000-50100";
        settings.ExternalAddress = "203.0.113.7";
        settings.GbkNames = true;
        settings.TlsCertFile = "/etc/dockhand/cert.pem";
        settings.RequireTls = true;
        settings.RequireTlsSessionReuse = false;
        settings.MakeTlsCertificate = true;
        WriteServerSettings(ini, settings);
        // An account entry written through the same IniFile lands beside the settings.
        ini.WriteString("User", "guest", "0,/srv,*");
        // UpdateFile writes to disk, and the block closes the IniFile before the text is read.
        ini.UpdateFile();
    }
    std::string text = dir.read("FTPServer.INI");
    for (const char *line : {"FtpServerPort=2121", "FtpServerMaxClient=5", "FtpServerActive=0", "LoginHintToolButton=0",
                             "DisplayMessageToolButton=1", "guest=0,/srv,*", "NameEncoding=gbk"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    struct stat st { };
    ASSERT_EQ(stat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    IniFile again(name);
    TServerSettings s = ReadServerSettings(again);
    EXPECT_EQ(s.Port, 2121);
    EXPECT_EQ(s.MaxClients, 5);
    EXPECT_FALSE(s.LoginHint);
    EXPECT_EQ(s.IdleTimeout, 0);
    // LoginTimeout was never set here and reads back as 60.
    EXPECT_EQ(s.LoginTimeout, 60);
    EXPECT_EQ(s.PassivePorts, "50000-50100");
    EXPECT_EQ(s.ExternalAddress, "203.0.113.7");
    EXPECT_TRUE(s.GbkNames);
    EXPECT_EQ(s.TlsCertFile, "/etc/dockhand/cert.pem");
    // A key file never set reads back empty.
    EXPECT_EQ(s.TlsKeyFile, "");
    EXPECT_TRUE(s.RequireTls);
    EXPECT_FALSE(s.RequireTlsSessionReuse);
    EXPECT_TRUE(s.MakeTlsCertificate);
    EXPECT_EQ(s.ListenAddress, "192.0.2.1");
}

TEST(ServerSettings, AddressesAreCheckedInTheCommandLinesWords)
{
    // Only literal IPv4 or IPv6 addresses pass; a host name or an empty string gets the --addr
    // message.
    for (const char *good : {"::", "0.0.0.0", "127.0.0.1", "::1", "fe80::1"})
        EXPECT_EQ(ListenAddressFault(good), "") << good;
    for (const char *bad : {"", "localhost", "1.2.3.4.5", "300.1.1.1", "::g"})
        EXPECT_EQ(ListenAddressFault(bad), "--addr needs an IPv4 or IPv6 address") << bad;
    EXPECT_EQ(ExternalAddressFault("203.0.113.7"), "");
    // The external address must be IPv4: the IPv6 loopback is refused just like a host name.
    for (const char *bad : {"", "::1", "nat.example.com"})
        EXPECT_EQ(ExternalAddressFault(bad), "--external-addr needs an IPv4 address") << bad;
    EXPECT_EQ(PassivePortsFault("50000-50100"), "");
    // 80 is below 1024, so the range is refused with the bounds stated in the message.
    EXPECT_EQ(PassivePortsFault("80-90"), "--passive-ports needs LO-HI with 1024 <= LO <= HI <= 65535");
}

TEST(ServerSettings, NameEncodings)
{
    bool gbk = false;
    // Encoding names match without regard to case but exactly otherwise: utf8 without a dash and a
    // trailing space are both refused.
    EXPECT_TRUE(ParseNameEncoding("GBK", gbk));
    EXPECT_TRUE(gbk);
    EXPECT_TRUE(ParseNameEncoding("utf-8", gbk));
    EXPECT_FALSE(gbk);
    for (const char *bad : {"", "utf8", "big5", "gbk "})
        EXPECT_FALSE(ParseNameEncoding(bad, gbk)) << bad;
}

// 1024-1024 is a one-port range; a missing bound, a third part, a reversed pair, a bound over
// 65535 and a number far beyond int all fail.
TEST(ServerSettings, PassivePortRanges)
{
    struct Case {
        const char *text;
        bool ok;
        int low, high;
    } cases[] = {
        {"50000-50100", true, 50000, 50100},
        {"1024-1024", true, 1024, 1024},
        {"1023-2000", false, 0, 0},
        {"3000-2000", false, 0, 0},
        {"1-2-3", false, 0, 0},
        {"-5", false, 0, 0},
        {"5000-", false, 0, 0},
        {"5000-70000", false, 0, 0},
        {"99999999999-1", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const Case &c : cases) {
        int low = 0, high = 0;
        EXPECT_EQ(ParsePortRange(c.text, low, high), c.ok) << c.text;
        // low and high are checked only for accepted ranges.
        if (c.ok) {
            EXPECT_EQ(low, c.low);
            EXPECT_EQ(high, c.high);
        }
    }
}

}  // namespace

// TLS is offered when a certificate file is named or one is to be made; a fresh file offers
// nothing, and MakeCertificate=1 survives a write and a read.
TEST(ServerSettings, TlsIsOfferedOnlyWhenAsked)
{
    TempDir dir;
    const std::string name = dir.path() + "FTPServer.INI";
    {
        IniFile ini(name, kServerSettingsMode);
        // The file does not exist yet, so every value read is a default.
        TServerSettings defaults = ReadServerSettings(ini);
        EXPECT_FALSE(defaults.MakeTlsCertificate);
        EXPECT_FALSE(OffersTls(defaults));
        TServerSettings made;
        made.MakeTlsCertificate = true;
        WriteServerSettings(ini, made);
        ini.UpdateFile();
    }
    EXPECT_NE(dir.read("FTPServer.INI").find("MakeCertificate=1"), std::string::npos);
    IniFile again(name);
    EXPECT_TRUE(ReadServerSettings(again).MakeTlsCertificate);

    TServerSettings s;
    // Only an empty certificate path with making switched off leaves TLS unoffered.
    const std::tuple<std::string, bool, bool> cases[] = {
        {"", false, false},
        {"", true, true},
        {"/etc/dockhand/cert.pem", false, true},
        {"/etc/dockhand/cert.pem", true, true},
    };
    for (const auto &[cert, make, offered] : cases) {
        // Both fields are set in every case, so reusing s carries nothing over.
        s.TlsCertFile = cert;
        s.MakeTlsCertificate = make;
        EXPECT_EQ(OffersTls(s), offered) << cert << " " << make;
    }
}
