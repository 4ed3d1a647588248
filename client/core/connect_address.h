#pragma once
#include <string>
#include <vector>

// What an address typed into the address box asks for. The accepted form is
// [ftp://]host[:port][/path][,gateway:gatewayport]; "http:" and "mailto:"
// addresses go to the browser and the mail program instead.
enum class AddressAction {
    Nothing,  // empty, a "//" comment, a bare "ftp://"
    OpenBrowser,
    OpenMail,
    Connect,
};

// The input bar's fields that an address does not carry itself.
struct AddressInputFields {
    std::string Port = "21";
    std::string GatewayHost;
    std::string GatewayPort = "21";
};

// The configured gateway, used when neither the address nor the input bar
// names one.
struct GatewayDefaults {
    bool AllowProxy = false;
    std::string ProxyHost;
    std::string ProxyPort = "21";
};

struct ConnectTarget {
    AddressAction Action = AddressAction::Nothing;
    std::string Host;
    std::string Port;  // as typed; a text that is not a port fails the connect
    std::string InitialRemoteDir = "/";
    bool UseGateway = false;
    std::string GatewayHost;
    std::string GatewayPort;
};

ConnectTarget ParseConnectAddress(const std::string &text, const AddressInputFields &fields,
                                  const GatewayDefaults &defaults);

// The input bar's gateway field names no gateway: empty, "(unknow)", "-",
// or a comment beginning with "//" or ";".
bool GatewayFieldIsUnset(const std::string &field);

// A port text that the engine can use: 1..65535 in decimal digits only.
bool ParsePortText(const std::string &text, int &port);

// The address that connects again to where a session stands:
// host:port/dir[,gateway:port]; a dir without a leading "/" gets one.
std::string AddressHistoryEntry(const std::string &host, const std::string &port, const std::string &dir,
                                bool useGateway, const std::string &gatewayHost, const std::string &gatewayPort);

// The address box's list of earlier connections (kept in "host.txt" by the
// window's configuration): at most 200 entries, oldest first, no two equal
// apart from ASCII case.
class AddressHistory {
public:
    static constexpr size_t kLimit = 200;
    static constexpr size_t kTrim = 11;  // dropped at once when the list is full

    // The list as the address box holds it.
    void SetEntries(const std::vector<std::string> &entries);

    // Appends entry unless an equal one is listed; a full list first loses
    // its kTrim oldest entries. True when the list changed.
    bool Add(const std::string &entry);
    void Clear() { entries_.clear(); }
    const std::vector<std::string> &Entries() const { return entries_; }

private:
    std::vector<std::string> entries_;
};
