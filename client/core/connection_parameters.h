#pragma once
#include <cstdint>
#include <string>

#include "client/ftp/ftp_engine.h"
#include "client/ftp/remote_charset.h"

// Where and how the next connection goes. The input bar, quick connect and
// the site table write these; the input bar's fields mirror them, and the
// remote session gives the modes to the engine whenever the context says
// they changed (ClientContext::ConnectionChanged).
struct ConnectionParameters {
    std::string Host = "localhost";
    int Port = 21;
    std::string User = "anonymous";
    std::string Password = "anonymous";
    std::string GatewayHost = "(unknow)";  // the input bar's "代理"
    int GatewayPort = 8021;
    bool Passive = false;  // data connections opened by the client
    TRemoteCharset RemoteCharset = TRemoteCharset::Auto;
    TSecurity Security = TSecurity::None;  // explicit TLS: none, if offered, required
    // The engine's status lines up to this level reach the status list
    // (1 protocol lines, 4 socket notices, 8 socket trace).
    int ReportLevel = 4;
};

// The remote character sets by their index in the configuration and the
// options dialog: 0 automatic, 1 UTF-8, 2 GBK. Any other index reads as
// automatic.
TRemoteCharset RemoteCharsetFromIndex(int64_t index);
int RemoteCharsetIndexOf(TRemoteCharset charset);

// The security modes by their index in the configuration and the dialogs:
// 0 none, 1 TLS if offered, 2 TLS required. Any other index reads as none.
TSecurity SecurityFromIndex(int64_t index);
int SecurityIndexOf(TSecurity security);
