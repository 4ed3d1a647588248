#include "client/transfers/transfers.h"

#include <QCoreApplication>
#include <QWidget>
#include <cstdio>

#include "client/session/client_context.h"
#include "common/platform/dialogs.h"

Transfers::Transfers(ClientContext &context, QWidget *dialogParent, QObject *parent)
    : QObject(parent), ctx_(context), dialogParent_(dialogParent)
{
    setObjectName(QStringLiteral("Transfers"));
}

bool Transfers::MayClose()
{
    if (tasks_.AllTasksFinished())
        return true;
    const QString text = QString::fromUtf8("发现正在运做的异步FTP线程！！！！\n异步线程数：") +
        QString::number(tasks_.RunningTaskCount()) +
        QString::fromUtf8("\n在未接到异步线程的成功信息前，该程序将会处于禁止退出状态！\n"
                          "另外，如果要保证FTP传输数据的正确性，请在Ambrel2000未给出成功信息前保证网络的畅通\n"
                          "确定要终止它们码？");
    return AppDialogs().Ask(MessageKind::Warning, dialogParent_->windowTitle(), text,
                            DialogButton::Yes | DialogButton::No, DialogButton::No) == DialogButton::Yes;
}

void Transfers::ShutDown()
{
    // The window is closing: what goes wrong now goes to the process's error
    // output, where it outlives the status list.
    // Background workers use the session's settings and report to the
    // window: they end before anything of it goes away.
    tasks_.CancelAllAndWait([] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
    if (!tasks_.ClearAsyncTasks())
        std::fprintf(stderr, "AMBL2000: background tasks still running at exit\n");
    if (!scratch_.RemoveAll())
        std::fprintf(stderr, "AMBL2000: the scratch files could not be removed\n");
}
