#pragma once
#include <vector>

#include "client/core/client_switches.h"
#include "client/widgets/main_widgets.h"

// Where a switch's action is shown besides the switch menu of "&O 参数".
enum class SwitchPlace {
    SwitchToolBar,  // a button on SwitchToolBar, and the switch menu
    ConnectMenu,  // "&C 连接"
    OperationMenu,  // "&F 操作"
    SwitchMenu,  // only the switch menu
};

// One client switch, written once: the layout builds its action from this
// row, the interface switches set its default, the configuration stores it
// under its key, and the options dialog shows its box.
struct SwitchRow {
    QAction *SwitchActions::*Action;
    const char *ObjectName;  // the component name, also the configuration key
    const char *Caption;
    const char *IconText;  // the shorter button text; null for the caption
    const char *Icon;  // themed icon name; null for none
    const char *Button;  // the tool button's component name; null for none
    SwitchPlace Place;
    bool ClientSwitches::*State;  // what the switch turns on and off
    // Restored from the configuration by running the switch's command
    // (false: the check mark is only set).
    bool RestoreByCommand;
    const char *OptionsBox;  // the options dialog's check box; null for none
    const char *OptionsCaption;
};

// Every client switch, in the order of the switch toolbar, then the menu items.
const std::vector<SwitchRow> &SwitchTable();
// The row of an action; null when the action is not a client switch.
const SwitchRow *SwitchRowOf(const SwitchActions &w, const QAction *action);
