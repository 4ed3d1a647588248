/*
 * Drives the main window's check-mark switches. The constructor first sets the designed check
 * states, then binds each switch-table action to its ClientSwitches flag through member pointers,
 * and connects the layout switches to Apply. Apply maps one action to the toolbars or panels it
 * shows, hides or relabels. Because the check states are set before any toggled connection exists,
 * construction runs neither Apply nor the state lambdas. Invoke flips a check mark, so it takes
 * the same toggled path as a user click.
 */
#include "client/shell/interface_switches.h"

#include "client/shell/switch_table.h"

#include <QAction>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

InterfaceSwitches::InterfaceSwitches(MainWidgets &w, ClientSwitches &state, QObject *parent)
    : QObject(parent), w_(w), state_(state)
{
    // The designed states: every toolbar and panel shown, icons only.
    for (QAction *a : LayoutSwitches())
        a->setChecked(true);
    // The four text-label switches start unchecked, which matches the icon-only style that every
    // toolbar is built with.
    for (QAction *a : {w_.MasterToolBarTextView_ToolBarMenuItem, w_.FTPToolBarTextView_ToolBarMenuItem,
                       w_.FileListToolBarTextView_ToolBarMenuItem, w_.DirectoryTreeToolBarTextView_ToolBarMenuItem})
        a->setChecked(false);
    for (const SwitchRow &row : SwitchTable()) {
        // A row holds two member pointers: row.Action names the action in MainWidgets, and
        // row.State names the flag in ClientSwitches that it mirrors.
        QAction *action = w_.*(row.Action);
        action->setChecked(state_.*(row.State));
        // The pointer is copied out of the row so that the lambda keeps the pointer itself rather
        // than a reference into the table.
        bool ClientSwitches::*member = row.State;
        connect(action, &QAction::toggled, this, [this, member](bool on) { state_.*member = on; });
    }

    for (QAction *a : LayoutSwitches())
        connect(a, &QAction::toggled, this, [this, a](bool on) { Apply(a, on); });
    connect(w_.FlatTrackInterfaceAction, &QAction::toggled, this, [this](bool on) { SetFlat(on); });
    // Until SetHintWindowHandler has run, toggling this switch changes only its check mark.
    connect(w_.HintInfoWindowAction, &QAction::toggled, this, [this](bool on) {
        if (hintWindow_)
            hintWindow_(on);
    });
    // The flat look is applied once here from the stored state; after that, changes arrive through
    // the toggled connection above.
    SetFlat(state_.FlatTrackInterface);
}

std::vector<QAction *> InterfaceSwitches::LayoutSwitches() const
{
    return {w_.MasterToolBarTextView_ToolBarMenuItem,
            w_.FTPToolBarTextView_ToolBarMenuItem,
            w_.FileListToolBarTextView_ToolBarMenuItem,
            w_.DirectoryTreeToolBarTextView_ToolBarMenuItem,
            w_.ShortCutFace_ToolBarMenuItem,
            w_.ShortCutSwitch_ToolBarMenuItem,
            w_.ShortCut_ToolBarMenuItem,
            w_.ShortCutInputBox_ToolBarMenuItem,
            w_.LocalMyComputer_PanelMenuItem,
            w_.LocalDirectoryNavigator_PanelMenuItem,
            w_.QuickViewTools_PanelMenuItem,
            w_.FTPNavigator_ToolBarMenuItem,
            w_.LocalFileControl_ToolBarMenuItem,
            w_.LocalDirTreeToolBar_ToolBarMenuItem};
}

void InterfaceSwitches::Invoke(QAction *toggle)
{
    // Apply disables this action while the local panel or the local tree panel is off. A disabled
    // LocalFileControl switch still flips here.
    if (toggle == w_.LocalDirTreeToolBar_ToolBarMenuItem && !toggle->isEnabled())
        return;
    // setChecked emits toggled only on a real change, and a flip is always a change, so each
    // Invoke produces exactly one toggled signal.
    toggle->setChecked(!toggle->isChecked());
}

void InterfaceSwitches::SetHintWindowHandler(std::function<void(bool)> handler)
{
    hintWindow_ = std::move(handler);
}

void InterfaceSwitches::Apply(QAction *toggle, bool on)
{
    if (toggle == w_.MasterToolBarTextView_ToolBarMenuItem) {
        // Repaints are held off so that the three bars inside the master bar restyle together
        // rather than one by one.
        w_.MasterControlBar->setUpdatesEnabled(false);
        SetTextLabels({w_.ShortCutFaceToolBar, w_.SwitchToolBar, w_.SystemToolBar}, on);
        w_.MasterControlBar->setUpdatesEnabled(true);
    } else if (toggle == w_.FTPToolBarTextView_ToolBarMenuItem) {
        SetTextLabels({w_.FTPListViewToolBar}, on);
    } else if (toggle == w_.FileListToolBarTextView_ToolBarMenuItem) {
        SetTextLabels({w_.FileListToolBar}, on);
    } else if (toggle == w_.DirectoryTreeToolBarTextView_ToolBarMenuItem) {
        SetTextLabels({w_.DirectoryNavigateToolBar}, on);
    } else if (toggle == w_.ShortCutFace_ToolBarMenuItem) {
        w_.ShortCutFaceToolBar->setVisible(on);
    } else if (toggle == w_.ShortCutSwitch_ToolBarMenuItem) {
        w_.SwitchToolBar->setVisible(on);
    } else if (toggle == w_.ShortCut_ToolBarMenuItem) {
        w_.SystemToolBar->setVisible(on);
    } else if (toggle == w_.ShortCutInputBox_ToolBarMenuItem) {
        w_.CoolBar->setVisible(on);
    } else if (toggle == w_.LocalMyComputer_PanelMenuItem) {
        // Hiding the local panel also hides the tree panel inside it, and it disables the three
        // switches for its parts. Their check marks are kept, so showing the panel again brings
        // those parts back as they were.
        w_.LocalMyComputerPanel->setVisible(on);
        w_.LocalFileControl_ToolBarMenuItem->setEnabled(on);
        w_.LocalDirTreeToolBar_ToolBarMenuItem->setEnabled(on);
        w_.LocalDirectoryNavigator_PanelMenuItem->setEnabled(on);
    } else if (toggle == w_.LocalDirectoryNavigator_PanelMenuItem) {
        w_.LocalDirTreePanel->setVisible(on);
        w_.LocalDirTreeToolBar_ToolBarMenuItem->setEnabled(on);
    } else if (toggle == w_.QuickViewTools_PanelMenuItem) {
        w_.LocalWizardPanel->setVisible(on);
    } else if (toggle == w_.FTPNavigator_ToolBarMenuItem) {
        w_.FTPListViewToolBar->setVisible(on);
    } else if (toggle == w_.LocalFileControl_ToolBarMenuItem) {
        w_.FileListToolBar->setVisible(on);
    } else if (toggle == w_.LocalDirTreeToolBar_ToolBarMenuItem) {
        w_.DirectoryNavigateToolBar->setVisible(on);
    }
}

void InterfaceSwitches::SetTextLabels(const std::vector<QToolBar *> &bars, bool on)
{
    for (QToolBar *bar : bars)
        bar->setToolButtonStyle(on ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
}

void InterfaceSwitches::SetFlat(bool on)
{
    // findChildren picks up the tool buttons that exist now. A button added to one of these bars
    // later does not get the current auto-raise setting.
    for (QToolBar *bar : {w_.ShortCutFaceToolBar, w_.SwitchToolBar, w_.SystemToolBar, w_.FTPListViewToolBar,
                          w_.FileListToolBar, w_.DirectoryNavigateToolBar})
        for (QToolButton *button : bar->findChildren<QToolButton *>())
            button->setAutoRaise(on);
    // Document mode drops the frame around the pages of both tab widgets.
    for (QTabWidget *pages : {w_.LocalDirectoryPageControl, w_.PageControl})
        pages->setDocumentMode(on);
}
