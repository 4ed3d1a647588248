#pragma once
#include <QObject>
#include <functional>
#include <vector>

#include "client/core/client_switches.h"
#include "client/widgets/main_widgets.h"

// The on/off switches of the main window and what each one does:
// - the toolbar and panel switches (check-mark menu items) that show and hide
//   toolbars and panels and give toolbars text labels;
// - the client switches of the switch table, whose actions mirror the
//   plain ClientSwitches state that commands read.
// A switch's command flips its check mark and applies the new state; a user
// click on the menu item or the button is the same command.
class InterfaceSwitches : public QObject {
    Q_OBJECT
public:
    // Sets every switch to its designed state; the client switches take
    // theirs from `state`.
    InterfaceSwitches(MainWidgets &w, ClientSwitches &state, QObject *parent = nullptr);

    // The toolbar and panel switches, in the order in which layout presets
    // walk them.
    std::vector<QAction *> LayoutSwitches() const;
    // Runs a switch's command. The local tree toolbar switch does nothing
    // while it is disabled; the other switches act also while disabled.
    void Invoke(QAction *toggle);

    // Shows or hides the floating hint window when its switch changes.
    void SetHintWindowHandler(std::function<void(bool)> handler);

private:
    void Apply(QAction *toggle, bool on);
    void SetTextLabels(const std::vector<QToolBar *> &bars, bool on);
    void SetFlat(bool on);

    MainWidgets &w_;
    ClientSwitches &state_;
    std::function<void(bool)> hintWindow_;
};
