#include "client/session/session_control.h"

#include "client/session/client_context.h"

SessionControl::SessionControl(ClientContext &context, QObject *parent) : QObject(parent), ctx_(context)
{
    setObjectName(QStringLiteral("SessionControl"));
}

void SessionControl::EndSession()
{
    if (ctx_.Session.SessionOpen) {
        ctx_.Lifecycle.SessionClosing();
        ctx_.Session.SessionOpen = false;
        ctx_.Session.CurrentRemoteDir.clear();
    }
    try {
        ctx_.Engine.Abort();
        ctx_.Engine.CloseSocket();
    } catch (const std::exception &e) {
        ctx_.LogStatus(0, QString::fromUtf8(e.what()));
    }
}

void SessionControl::ShutDown()
{
    EndSession();
}
