/*
 * Converts between the firewall type and its index in the dialog and configuration; unknown input
 * falls to FTUser and index 2, which are each other's counterparts.
 */
#include "client/core/main_settings.h"

TFirewallType FirewallTypeFromIndex(int64_t index)
{
    switch (index) {
    case 0: return TFirewallType::FtOpen;
    case 1: return TFirewallType::FtSite;
    default: return TFirewallType::FTUser;
    }
}

int FirewallIndexOf(TFirewallType type)
{
    switch (type) {
    case TFirewallType::FtOpen: return 0;
    case TFirewallType::FtSite: return 1;
    case TFirewallType::FTUser: break;
    }
    return 2;
}
