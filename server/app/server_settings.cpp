/*
 * Reads and writes TServerSettings in three sections of the settings file. It also holds the
 * checks of ports, name encoding and addresses that the command line and the options dialog share.
 * Reading replaces every value that is out of range or fails its check with the struct's default,
 * so a damaged file still yields usable settings; writing stores every field under the same keys.
 */
#include "server/app/server_settings.h"

#include <QHostAddress>

#include "common/ini_file.h"
#include "common/program.h"
#include "common/texts.h"

namespace {

const char kSection[] = "FtpServerForm";
const char kNetworkSection[] = "Network";
const char kSecuritySection[] = "Security";

// Read as int64 so a number too large for int fails the range check instead of wrapping; e.g.
// FtpServerPort=70000 is above 65535 and reads as 21.
int ReadInRange(const IniFile &ini, const char *key, int low, int high, int def, const char *section = kSection)
{
    int64_t value = ini.ReadInteger(section, key, def);
    return value >= low && value <= high ? static_cast<int>(value) : def;
}

}  // namespace

std::string ServerSettingsFileName()
{
    return ProgramPath() + "FTPServer.INI";
}

TServerSettings ReadServerSettings(const IniFile &ini)
{
    TServerSettings s;
    s.Port = ReadInRange(ini, "FtpServerPort", 1, kMaxPort, s.Port);
    s.MaxClients = ReadInRange(ini, "FtpServerMaxClient", 1, kMaxClientLimit, s.MaxClients);
    // Any nonzero number reads as true; a missing key keeps the default given here.
    s.Active = ini.ReadInteger(kSection, "FtpServerActive", 1) != 0;
    s.LoginHint = ini.ReadInteger(kSection, "LoginHintToolButton", 1) != 0;
    s.DisplayMessage = ini.ReadInteger(kSection, "DisplayMessageToolButton", 1) != 0;
    const std::string listen = ini.ReadString(kNetworkSection, "ListenAddress", s.ListenAddress);
    // An address that does not parse falls back to the default "::".
    s.ListenAddress = ListenAddressFault(listen).empty() ? listen : s.ListenAddress;
    s.IdleTimeout = ReadInRange(ini, "IdleTimeout", 0, kMaxTimeout, s.IdleTimeout, kNetworkSection);
    s.LoginTimeout = ReadInRange(ini, "LoginTimeout", 0, kMaxTimeout, s.LoginTimeout, kNetworkSection);
    s.DataTimeout = ReadInRange(ini, "DataTimeout", 0, kMaxTimeout, s.DataTimeout, kNetworkSection);
    s.MaxPerAddress = ReadInRange(ini, "MaxPerAddress", 0, kMaxClientLimit, s.MaxPerAddress, kNetworkSection);
    int low = 0;
    int high = 0;
    const std::string ports = ini.ReadString(kNetworkSection, "PassivePorts", "");
    // A range that does not parse is dropped, which means any port.
    s.PassivePorts = ParsePortRange(ports, low, high) ? ports : "";
    const std::string external = ini.ReadString(kNetworkSection, "ExternalAddress", "");
    // Only an IPv4 address is kept; anything else, such as "::1", leaves it empty.
    s.ExternalAddress = ExternalAddressFault(external).empty() ? external : "";
    // GbkNames is set only for a known name, so anything else keeps UTF-8.
    ParseNameEncoding(ini.ReadString(kNetworkSection, "NameEncoding", ""), s.GbkNames);
    s.TlsCertFile = ini.ReadString(kSecuritySection, "CertificateFile", "");
    s.TlsKeyFile = ini.ReadString(kSecuritySection, "KeyFile", "");
    s.RequireTls = ini.ReadInteger(kSecuritySection, "RequireTls", 0) != 0;
    s.RequireTlsSessionReuse = ini.ReadInteger(kSecuritySection, "RequireSessionReuse", 1) != 0;
    s.MakeTlsCertificate = ini.ReadInteger(kSecuritySection, "MakeCertificate", 0) != 0;
    return s;
}

void WriteServerSettings(IniFile &ini, const TServerSettings &s)
{
    ini.WriteInteger(kSection, "FtpServerPort", s.Port);
    ini.WriteInteger(kSection, "FtpServerMaxClient", s.MaxClients);
    ini.WriteInteger(kSection, "FtpServerActive", s.Active ? 1 : 0);
    ini.WriteInteger(kSection, "LoginHintToolButton", s.LoginHint ? 1 : 0);
    ini.WriteInteger(kSection, "DisplayMessageToolButton", s.DisplayMessage ? 1 : 0);
    ini.WriteString(kNetworkSection, "ListenAddress", s.ListenAddress);
    ini.WriteInteger(kNetworkSection, "IdleTimeout", s.IdleTimeout);
    ini.WriteInteger(kNetworkSection, "LoginTimeout", s.LoginTimeout);
    ini.WriteInteger(kNetworkSection, "DataTimeout", s.DataTimeout);
    ini.WriteInteger(kNetworkSection, "MaxPerAddress", s.MaxPerAddress);
    ini.WriteString(kNetworkSection, "PassivePorts", s.PassivePorts);
    ini.WriteString(kNetworkSection, "ExternalAddress", s.ExternalAddress);
    ini.WriteString(kNetworkSection, "NameEncoding", s.GbkNames ? "gbk" : "utf-8");
    ini.WriteString(kSecuritySection, "CertificateFile", s.TlsCertFile);
    ini.WriteString(kSecuritySection, "KeyFile", s.TlsKeyFile);
    ini.WriteInteger(kSecuritySection, "RequireTls", s.RequireTls ? 1 : 0);
    ini.WriteInteger(kSecuritySection, "RequireSessionReuse", s.RequireTlsSessionReuse ? 1 : 0);
    ini.WriteInteger(kSecuritySection, "MakeCertificate", s.MakeTlsCertificate ? 1 : 0);
}

bool OffersTls(const TServerSettings &settings)
{
    // Only the certificate file counts; an empty key file does not stop TLS from being offered.
    return !settings.TlsCertFile.empty() || settings.MakeTlsCertificate;
}

bool ParsePortRange(const std::string &text, int &low, int &high)
{
    const size_t dash = text.find('-');
    // Rejects a missing or leading dash, more than five digits on either side, an empty upper
    // part, any sign or other character, and a second dash; with at most five digits per side,
    // stoi cannot overflow.
    if (dash == std::string::npos || dash == 0 || dash > 5 || text.size() - dash - 1 > 5 || text.size() == dash + 1 ||
        text.find_first_not_of("0123456789-") != std::string::npos || text.find('-', dash + 1) != std::string::npos)
        return false;
    // Example: "50000-50100" has its dash at 5 and gives 50000 and 50100, which pass; "1000-2000"
    // parses but fails, as 1000 is below 1024.
    low = std::stoi(text.substr(0, dash));
    high = std::stoi(text.substr(dash + 1));
    // low and high are written even when this range test fails.
    return low >= 1024 && low <= high && high <= kMaxPort;
}

bool ParseNameEncoding(const std::string &text, bool &gbk)
{
    // Upper-cased so "gbk", "Gbk" and "GBK" all match.
    const std::string name = UpperAscii(text);
    if (name != "UTF-8" && name != "GBK")
        return false;
    gbk = name == "GBK";
    return true;
}

std::string ListenAddressFault(const std::string &address)
{
    // QHostAddress parses both IPv4 and IPv6 forms; an empty or unparsable text gives a null
    // address and the fault.
    if (!QHostAddress(QString::fromStdString(address)).isNull())
        return {};
    return "--addr needs an IPv4 or IPv6 address";
}

std::string PassivePortsFault(const std::string &ports)
{
    int low = 0;
    int high = 0;
    if (ParsePortRange(ports, low, high))
        return {};
    return "--passive-ports needs LO-HI with 1024 <= LO <= HI <= 65535";
}

std::string ExternalAddressFault(const std::string &address)
{
    // Only the IPv4 protocol passes, so an IPv6 address is refused as well as text that does not
    // parse.
    if (QHostAddress(QString::fromStdString(address)).protocol() == QAbstractSocket::IPv4Protocol)
        return {};
    return "--external-addr needs an IPv4 address";
}
