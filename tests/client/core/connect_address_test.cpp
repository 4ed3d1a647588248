/*
 * Tests for the connect-address helpers. ParseConnectAddress turns typed text, the input fields
 * and the gateway defaults into a ConnectTarget, and ParsePortText, AddressHistoryEntry and
 * AddressHistory are tested alongside it. The table test checks every ConnectTarget field for each
 * form. The later tests pin how an empty or placeholder gateway field falls back to the defaults,
 * which port texts are refused, that a history entry parses back to its directory, and how the
 * history caps its size and drops duplicates.
 */
#include "client/core/connect_address.h"

#include <gtest/gtest.h>

namespace {

// One table row: the input text followed by the ConnectTarget fields it must produce.
struct AddressCase {
    std::string text;
    AddressAction action;
    std::string host, port, dir;
    bool gateway;
    std::string gatewayHost, gatewayPort;
};

TEST(ConnectAddress, ParsesTheAcceptedForms)
{
    AddressInputFields fields;
    fields.Port = "2100";
    // Rows whose text has no port expect this 2100. This GatewayHost value still leaves those rows
    // with no gateway.
    fields.GatewayHost = "(unknow)";
    GatewayDefaults defaults;
    const std::vector<AddressCase> cases = {
        {"ftp://ftp.example.org:2121/pub/incoming", AddressAction::Connect, "ftp.example.org", "2121", "/pub/incoming",
         false, "", "21"},
        {"h.example", AddressAction::Connect, "h.example", "2100", "/", false, "", "21"},
        {"FTP://h.example/a/b/", AddressAction::Connect, "h.example", "2100", "/a/b/", false, "", "21"},
        {"ftp:h.example", AddressAction::Connect, "h.example", "2100", "/", false, "", "21"},
        {"h//a", AddressAction::Connect, "h", "2100", "/a", false, "", "21"},
        {"files.example.net/mirror,gw.example.net:8021", AddressAction::Connect, "files.example.net", "2100", "/mirror",
         true, "gw.example.net", "8021"},
        {"x,y:99", AddressAction::Connect, "x", "2100", "/", true, "y", "99"},
        {"http://www.example.org/", AddressAction::OpenBrowser, "", "", "/", false, "", ""},
        {"HTTP:x", AddressAction::OpenBrowser, "", "", "/", false, "", ""},
        {"mailto:ann@example.org", AddressAction::OpenMail, "", "", "/", false, "", ""},
        {"//h.example", AddressAction::Nothing, "", "", "/", false, "", ""},
        {"", AddressAction::Nothing, "", "", "/", false, "", ""},
        {"FTP://", AddressAction::Nothing, "", "", "/", false, "", "21"},
        {"ftp:///pub", AddressAction::Connect, "pub", "2100", "/", false, "", "21"},
        {"ftp://:21/pub", AddressAction::Nothing, "", "21", "/", false, "", "21"},
    };
    for (const AddressCase &c : cases) {
        // Each EXPECT is tagged with the input text, so a failing row names itself.
        ConnectTarget t = ParseConnectAddress(c.text, fields, defaults);
        EXPECT_EQ(t.Action, c.action) << c.text;
        EXPECT_EQ(t.Host, c.host) << c.text;
        EXPECT_EQ(t.Port, c.port) << c.text;
        EXPECT_EQ(t.InitialRemoteDir, c.dir) << c.text;
        EXPECT_EQ(t.UseGateway, c.gateway) << c.text;
        EXPECT_EQ(t.GatewayHost, c.gatewayHost) << c.text;
        EXPECT_EQ(t.GatewayPort, c.gatewayPort) << c.text;
    }
}

TEST(ConnectAddress, GatewayFieldOrDefaults)
{
    GatewayDefaults defaults{true, "proxy.example", "8080"};
    // Each of these GatewayHost texts counts as no gateway host. With AllowProxy set, the defaults
    // proxy.example:8080 are used and the field's port 9 is ignored.
    for (const std::string field : {"", "(UNKNOW)", "-", ";gw", "//gw"}) {
        AddressInputFields fields{"21", field, "9"};
        ConnectTarget t = ParseConnectAddress("h", fields, defaults);
        EXPECT_TRUE(t.UseGateway) << field;
        EXPECT_EQ(t.GatewayHost, "proxy.example") << field;
        EXPECT_EQ(t.GatewayPort, "8080") << field;
    }
    // A real host in the field wins over the defaults, and the field's port 9 comes with it.
    AddressInputFields fields{"21", "gw.example", "9"};
    ConnectTarget t = ParseConnectAddress("h", fields, defaults);
    EXPECT_TRUE(t.UseGateway);
    EXPECT_EQ(t.GatewayHost, "gw.example");
    EXPECT_EQ(t.GatewayPort, "9");
    // Defaults without AllowProxy connect directly.
    t = ParseConnectAddress("h", AddressInputFields{"21", "-", "9"}, GatewayDefaults{});
    EXPECT_FALSE(t.UseGateway);
}

TEST(ConnectAddress, PortText)
{
    int port = 0;
    EXPECT_TRUE(ParsePortText("2121", port));
    EXPECT_EQ(port, 2121);
    // Rejected texts: empty, 0 and 65536 just outside the accepted range, trailing or leading
    // non-digits, a sign, and a too-large value.
    for (const std::string bad : {"", "0", "65536", "21x", "-1", " 21", "999999"})
        EXPECT_FALSE(ParsePortText(bad, port)) << bad;
}

TEST(ConnectAddress, HistoryEntryConnectsAgainToTheDirectory)
{
    // An entry is host:port followed by the directory, with a leading slash added when missing.
    // ",gwhost:gwport" is appended only when a gateway is used.
    EXPECT_EQ(AddressHistoryEntry("h", "21", "/a/b", false, "", ""), "h:21/a/b");
    EXPECT_EQ(AddressHistoryEntry("h", "21", "ftp/pub", false, "", ""), "h:21/ftp/pub");
    EXPECT_EQ(AddressHistoryEntry("h", "2121", "/", true, "gw", "8021"), "h:2121/,gw:8021");
    // Parsing such an entry back recovers the directory, so picking it from the history reconnects
    // to that directory.
    ConnectTarget t = ParseConnectAddress("h:21/ftp/pub", {}, {});
    EXPECT_EQ(t.InitialRemoteDir, "/ftp/pub");
}

TEST(ConnectAddress, HistoryKeepsAtMost200WithoutDuplicates)
{
    AddressHistory history;
    for (int i = 0; i < 200; ++i)
        history.Add("h" + std::to_string(i) + ":21/");
    ASSERT_EQ(history.Entries().size(), 200u);
    // Duplicates are found case-insensitively: "H5:21/" matches "h5:21/", so Add returns false and
    // the list is unchanged.
    EXPECT_FALSE(history.Add("H5:21/"));  // already there in another case: nothing dropped
    EXPECT_EQ(history.Entries().size(), 200u);
    EXPECT_TRUE(history.Add("new:21/pub"));
    // Adding a new entry to a full list of 200 drops the 11 oldest, h0 to h10. That leaves 189 old
    // entries plus the new one, 190 in all, with h11 first and the new entry last.
    ASSERT_EQ(history.Entries().size(), 190u);
    EXPECT_EQ(history.Entries().front(), "h11:21/");
    EXPECT_EQ(history.Entries().back(), "new:21/pub");

    AddressHistory loaded;
    // SetEntries applies the same rules to loaded entries: the empty string and the case-duplicate
    // "A:21/" are dropped and the order is kept.
    loaded.SetEntries({"a:21/", "", "A:21/", "b:21/"});
    EXPECT_EQ(loaded.Entries(), (std::vector<std::string>{"a:21/", "b:21/"}));
}

}  // namespace
