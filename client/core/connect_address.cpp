/*
 * Turns a typed address into a connect target, builds the history entry that leads back to a
 * session, and keeps the address box's history. ParseConnectAddress first sets aside browser and
 * mail addresses and comments, and strips an "ftp:" prefix with its slashes. It then takes the
 * gateway from the address, the input bar or the configured defaults, in that order, and finally
 * splits out host, port and starting folder. AddressHistoryEntry writes
 * host:port/dir[,gateway:port], the form the parser splits again.
 */
#include "client/core/connect_address.h"

#include <algorithm>

#include "common/texts.h"

namespace {

bool StartsWithNoCase(const std::string &text, const std::string &prefix)
{
    // Compares only the first prefix.size() characters, ASCII case ignored; a text shorter than
    // the prefix never matches.
    return text.size() >= prefix.size() && SameText(true, text.substr(0, prefix.size()), prefix);
}

}  // namespace

bool GatewayFieldIsUnset(const std::string &field)
{
    return field.empty() || SameText(true, field, "(unknow)") || field == "-" || field.rfind("//", 0) == 0 ||
        field[0] == ';';
}

bool ParsePortText(const std::string &text, int &port)
{
    // Five digits at most keep std::stoi within int range, and only digits reach it, so it cannot
    // throw here; "0" and "99999" still fail the range check below.
    if (text.empty() || text.size() > 5 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    int value = std::stoi(text);
    if (value < 1 || value > 65535)
        return false;
    port = value;
    return true;
}

ConnectTarget ParseConnectAddress(const std::string &text, const AddressInputFields &fields,
                                  const GatewayDefaults &defaults)
{
    ConnectTarget target;
    if (StartsWithNoCase(text, "http:")) {
        target.Action = AddressAction::OpenBrowser;
        return target;
    }
    if (StartsWithNoCase(text, "mailto:")) {
        target.Action = AddressAction::OpenMail;
        return target;
    }
    if (text.empty() || text.rfind("//", 0) == 0)
        return target;

    std::string address = text;
    if (StartsWithNoCase(address, "ftp:")) {
        size_t begin = address.find_first_not_of('/', 4);
        address = begin == std::string::npos ? std::string() : address.substr(begin);
    }

    // A gateway written after the last "," of the address wins over the input bar's.
    size_t comma = address.find(',');
    // The gateway part counts only when a ':' follows the first comma, and only the text after the
    // last comma is the gateway: "host/dir,gw:8021" leaves address "host/dir", gateway gw, port
    // 8021; "a,b:1,gw" gives gateway gw with port "21".
    if (comma != std::string::npos && address.find(':', comma) != std::string::npos) {
        size_t last = address.rfind(',');
        std::string gateway = address.substr(last + 1);
        address.erase(last);
        size_t colon = gateway.find(':');
        target.UseGateway = true;
        target.GatewayHost = gateway.substr(0, colon);
        // The port is taken after the gateway's last colon and the host before its first, so
        // "gw:x:8021" gives host gw and port 8021.
        target.GatewayPort = colon == std::string::npos ? "21" : gateway.substr(gateway.rfind(':') + 1);
    } else if (GatewayFieldIsUnset(fields.GatewayHost)) {
        target.UseGateway = defaults.AllowProxy;
        target.GatewayHost = defaults.ProxyHost;
        target.GatewayPort = defaults.ProxyPort;
    } else {
        target.UseGateway = true;
        target.GatewayHost = fields.GatewayHost;
        target.GatewayPort = fields.GatewayPort;
    }

    // The host part ends at the first '/', so a colon inside the path is never read as a port.
    std::string hostPart = address.substr(0, address.find('/'));
    if (hostPart.empty())
        return target;  // "ftp:///x" names no server
    size_t colon = hostPart.find(':');
    if (colon != std::string::npos) {
        // As with the gateway, "h:1:2" gives host h and port "2"; the port text is kept as typed
        // and not checked here.
        target.Port = hostPart.substr(hostPart.rfind(':') + 1);
        target.Host = hostPart.substr(0, colon);
    } else {
        target.Port = fields.Port;
        target.Host = hostPart;
    }
    if (target.Host.empty())
        return target;

    target.InitialRemoteDir = "/" + TokenRest(address, '/');
    target.Action = AddressAction::Connect;
    return target;
}

std::string AddressHistoryEntry(const std::string &host, const std::string &port, const std::string &dir,
                                bool useGateway, const std::string &gatewayHost, const std::string &gatewayPort)
{
    // Example: host h, port 21, dir "pub" gives "h:21/pub", an empty dir gives "h:21/", and a
    // gateway g:8021 appends ",g:8021".
    std::string entry = host + ":" + port + (dir.empty() || dir[0] != '/' ? "/" : "") + dir;
    if (useGateway)
        entry += "," + gatewayHost + ":" + gatewayPort;
    return entry;
}

void AddressHistory::SetEntries(const std::vector<std::string> &entries)
{
    // Entries pass through Add, so a duplicate (ASCII case ignored) keeps only its first
    // occurrence and a long list gets trimmed as it loads; empty entries are left out.
    entries_.clear();
    for (const std::string &entry : entries)
        if (!entry.empty())
            Add(entry);
}

bool AddressHistory::Add(const std::string &entry)
{
    for (const std::string &known : entries_)
        if (SameText(true, known, entry))
            return false;
    // With kLimit 200 and kTrim 11, a full list drops its 11 oldest entries and holds 190 after
    // the push, so the next trim comes only after ten more additions.
    if (entries_.size() >= kLimit)
        entries_.erase(entries_.begin(), entries_.begin() + static_cast<long>(kTrim));
    entries_.push_back(entry);
    return true;
}
