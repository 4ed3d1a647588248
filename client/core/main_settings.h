#pragma once
#include <cstdint>
#include <string>

#include "client/ftp/ftp_engine.h"

// Settings of the main window that are not the state of one of its
// controls, among them the process-wide values that other parts read
// (firewall and gateway defaults, the background thread limit). The
// options dialog is the only place that changes the process-wide ones.
struct MainSettings {
    // Firewall and gateway defaults of new connections.
    TFirewallType FirewallType = TFirewallType::FTUser;
    std::string FirewallUser;
    std::string FirewallPassword;
    bool UseFirewall = false;  // the engine's FWAuthenticate
    bool AllowProxy = false;
    std::string ProxyHost;
    std::string ProxyPort = "21";
    int32_t MaxActiveAsyncThread = 20;

    bool AllowDisplayAnimate = true;
    bool AllowDisplayFTPStatus = true;
    bool AllowInternalView = true;
    bool AutoRunBrowseConnect = false;
    bool RemoteIgnoreCase = true;  // key "AllowCase"
    bool AllowDefaultBootDirectory = false;
    std::string StartFolder;  // key "DirTree"
    std::string LocalListMask = "*.*";  // key "MyComputerListFileMask"
    std::string RemoteListMask = "*";  // key "FTPListFileMask"

    // Font attributes without a counterpart here, kept as stored.
    int32_t FontCharSet = 134;  // GB2312
    // The font colour as stored: a colour value 0x00BBGGRR, or a reference
    // to a system colour (negative), which shows the desktop's text colour.
    int32_t FontColor = kWindowTextColor;
    static constexpr int32_t kWindowTextColor = static_cast<int32_t>(0x80000008u);
};

// The firewall types by their index in the options dialog and in the
// configuration file: 0 "Open", 1 "Site", 2 "User". The index is not the
// type's own value. Any other index reads as FTUser.
TFirewallType FirewallTypeFromIndex(int64_t index);
int FirewallIndexOf(TFirewallType type);
