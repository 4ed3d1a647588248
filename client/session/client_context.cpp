/*
 * Holds the client's shared state and status logger, and routes the engine events to the status
 * list. PumpEventsDuringWaits installs a thread pump hook that runs Qt's event loop during waits;
 * the destructor removes that hook again.
 */
#include "client/session/client_context.h"

#include <QCoreApplication>

#include "client/ftp/pump.h"

ClientContext::ClientContext(IniFile &ini, StatusLogModel &statusList, QObject *parent)
    : QObject(parent), Ini(ini), Logger(statusList, Settings.AllowDisplayFTPStatus)
{
    setObjectName(QStringLiteral("ClientContext"));
    ReportToStatusList(Events, Logger);
}

ClientContext::~ClientContext()
{
    // The hook captures this, so it is cleared only if it was installed, before the object goes
    // away.
    if (pumping_)
        SetThreadPumpHook({});
    Events.Release();
}

void ClientContext::PumpEventsDuringWaits()
{
    pumping_ = true;
    SetThreadPumpHook([this] {
        // pumpDepth_ counts how deeply the hook is currently nested inside its own event
        // processing.
        ++pumpDepth_;
        QCoreApplication::processEvents();
        --pumpDepth_;
    });
}
