#pragma once
#include <QObject>
#include <string>

#include "client/core/lifecycle.h"

class ClientContext;
class QWidget;
struct MenuCommands;

// The Tools menu: each entry of the tool table starts its program, and an
// entry whose program does not exist stays hidden.
class ToolsMenu : public QObject, public ClientSubsystem {
    Q_OBJECT
public:
    ToolsMenu(ClientContext &context, MenuCommands &menus, QWidget *dialogParent, QObject *parent = nullptr);

    // Shows the entries whose program exists (at the window's first show).
    void ShowUserTools();
    // Starts the program of the entry with this component name.
    void StartUserTool(const std::string &menuItem);

private:
    ClientContext &ctx_;
    MenuCommands &menus_;
    QWidget *dialogParent_;
};
