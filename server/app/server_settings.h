#pragma once
#include <string>

class IniFile;

// The server's own settings, kept in section "FtpServerForm" of "FTPServer.INI"
// under the names of the window's components.
struct TServerSettings {
    int Port = 21;  // "FtpServerPort"
    int MaxClients = 20;  // "FtpServerMaxClient"
    bool Active = true;  // "FtpServerActive": listening when the program last closed
    bool LoginHint = true;  // "LoginHintToolButton": ask before every login
    bool DisplayMessage = true;  // "DisplayMessageToolButton": log events
    // Section "Network": the address to listen on ("::": IPv6 and IPv4
    // alike), time-outs in seconds (0: none), connections per address (0: no
    // limit), passive ports ("LO-HI", empty: any) and the address that PASV
    // announces behind NAT (empty: the connection's own).
    std::string ListenAddress = "::";  // "ListenAddress"
    int IdleTimeout = 300;  // "IdleTimeout"
    int LoginTimeout = 60;  // "LoginTimeout"
    int DataTimeout = 30;  // "DataTimeout"
    int MaxPerAddress = 0;  // "MaxPerAddress"
    std::string PassivePorts;  // "PassivePorts"
    std::string ExternalAddress;  // "ExternalAddress"
    // "NameEncoding": "gbk" puts names on the wire in GBK until a client
    // sends OPTS UTF8 ON; anything else means UTF-8.
    bool GbkNames = false;
    // Section "Security": explicit TLS, offered only when asked for. The
    // certificate and key files (PEM; empty: no certificate of the
    // operator's), whether logins need a protected control connection, and
    // whether a protected data connection must resume the control
    // connection's session.
    std::string TlsCertFile;  // "CertificateFile"
    std::string TlsKeyFile;  // "KeyFile"
    bool RequireTls = false;  // "RequireTls"
    bool RequireTlsSessionReuse = true;  // "RequireSessionReuse"
    // Offer TLS without a certificate of the operator's, with a self-signed
    // one made once in the program folder.
    bool MakeTlsCertificate = false;  // "MakeCertificate"
};

// Whether the server offers TLS (AUTH TLS) with these settings: only with a
// certificate of the operator's or when asked to make one. A certificate that
// no client trusts, offered unasked, breaks clients that follow FEAT.
bool OffersTls(const TServerSettings &settings);

// "utf-8" or "gbk" (any letter case); false for anything else.
bool ParseNameEncoding(const std::string &text, bool &gbk);

// "LO-HI" with 1024 <= LO <= HI <= 65535; false for anything else.
bool ParsePortRange(const std::string &text, int &low, int &high);

// The checks of the network settings that the command line and the options
// dialog share. Each gives the fault in the words the command line prints
// (naming its option), or an empty text for a sound value.
std::string ListenAddressFault(const std::string &address);
std::string PassivePortsFault(const std::string &ports);
std::string ExternalAddressFault(const std::string &address);

constexpr int kMaxPort = 65535;
constexpr int kMaxTimeout = 24 * 3600;
constexpr int kMaxClientLimit = 65535;

// The settings file in the program folder; it holds passwords, so only its
// owner may read it.
std::string ServerSettingsFileName();
constexpr unsigned kServerSettingsMode = 0600;

// Values outside their range read as their defaults.
TServerSettings ReadServerSettings(const IniFile &ini);
void WriteServerSettings(IniFile &ini, const TServerSettings &settings);
