/*
 * Connects the Tools menu's actions to the tool table by object name. The constructor connects
 * each table entry that has a matching action so that triggering it calls StartUserTool with the
 * entry's name. ShowUserTools hides each such action whose program cannot be located.
 * StartUserTool locates the program again at click time, reports a missing one in a box, and logs
 * a failed start to the status line.
 */
#include "client/tools/tools_menu.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QWidget>

#include "client/core/client_context.h"
#include "client/tools/user_tools.h"
#include "client/widgets/main_widgets.h"
#include "common/paths.h"
#include "common/platform/dialogs.h"
#include "common/platform/services.h"
#include "common/program.h"

namespace {

QAction *EntryOf(const MenuCommands &menus, const std::string &menuItem)
{
    const QString name = QString::fromStdString(menuItem);
    // This is a linear search of the menu's actions. A table entry with no action of that name is
    // never connected or shown.
    for (QAction *action : menus.ToolsMenu->actions())
        if (action->objectName() == name)
            return action;
    return nullptr;
}

}  // namespace

ToolsMenu::ToolsMenu(ClientContext &context, MenuCommands &menus, QWidget *dialogParent, QObject *parent)
    : QObject(parent), ctx_(context), menus_(menus), dialogParent_(dialogParent)
{
    setObjectName(QStringLiteral("ToolsMenu"));
    for (const UserTool &tool : UserTools())
        if (QAction *action = EntryOf(menus_, tool.MenuItem)) {
            const std::string name = tool.MenuItem;
            // The lambda holds its own copy of the name.
            connect(action, &QAction::triggered, this, [this, name] { StartUserTool(name); });
        }
}

void ToolsMenu::ShowUserTools()
{
    const std::string clientFolder = ExtractFilePath(ProgramFileName());
    for (const UserTool &tool : UserTools())
        if (QAction *action = EntryOf(menus_, tool.MenuItem))
            action->setVisible(!LocateUserTool(tool, clientFolder).empty());
}

void ToolsMenu::StartUserTool(const std::string &menuItem)
{
    const std::string clientFolder = ExtractFilePath(ProgramFileName());
    // Only the first table entry with this name is used; an unknown name does nothing.
    for (const UserTool &tool : UserTools()) {
        if (tool.MenuItem != menuItem)
            continue;
        const std::string program = LocateUserTool(tool, clientFolder);
        // The program is located again here, so one removed since ShowUserTools ran is reported
        // instead of started. The message names only the first candidate.
        if (program.empty()) {
            AppDialogs().Inform(MessageKind::Information, dialogParent_->windowTitle(),
                                QString::fromUtf8("没有找到文件 ：") + QString::fromStdString(tool.Programs.front()));
            return;
        }
        // Tools that live beside the client start in the program folder; the others start in the
        // home folder.
        const QString folder = tool.BesideClient ? QString::fromStdString(ProgramDir()) : QDir::homePath();
        if (!AppServices().StartProgram(QString::fromStdString(program), tool.Arguments, folder))
            ctx_.LogStatus(0, QString::fromUtf8("无法启动 ") + QString::fromStdString(program));
        return;
    }
}
