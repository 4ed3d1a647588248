#include "client/core/client_context.h"

#include <QCoreApplication>

#include "client/ftp/pump.h"

ClientContext::ClientContext(IniFile &ini, StatusLogModel &statusList, QObject *parent)
    : QObject(parent), Ini(ini), Logger(statusList, Settings.AllowDisplayFTPStatus)
{
    setObjectName(QStringLiteral("ClientContext"));
}

ClientContext::~ClientContext()
{
    if (pumping_)
        SetThreadPumpHook({});
}

void ClientContext::PumpEventsDuringWaits()
{
    pumping_ = true;
    SetThreadPumpHook([this] {
        // A transfer calls the hook after every block it moves: the window
        // is served a hundred times a second, often enough for input and
        // drawing, seldom enough that laying out and painting stay a small
        // part of a queue of small files.
        const auto now = std::chrono::steady_clock::now();
        if (now - lastPump_ < std::chrono::milliseconds(10))
            return;
        lastPump_ = now;
        ++pumpDepth_;
        QCoreApplication::processEvents();
        --pumpDepth_;
    });
}
