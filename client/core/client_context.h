#pragma once
#include <QObject>
#include <chrono>

#include "client/core/client_switches.h"
#include "client/core/connection_parameters.h"
#include "client/core/lifecycle.h"
#include "client/core/local_services.h"
#include "client/core/main_settings.h"
#include "client/core/session_state.h"
#include "client/core/status_log.h"

class IniFile;

// What every subsystem of the client shares, and nothing of the window:
// the session's state and busy marks, the settings and switches, the
// parameters of the next connection, the status list's writer, the engine
// with its event hub, the engine waits in progress, the lifecycle and the
// settings file. Each subsystem is built with this and its own widget group.
class ClientContext : public QObject {
    Q_OBJECT
public:
    // `statusList` is the window's status message list.
    ClientContext(IniFile &ini, StatusLogModel &statusList, QObject *parent = nullptr);
    ~ClientContext() override;

    IniFile &Ini;
    SessionState Session;
    MainSettings Settings;
    StatusLogger Logger;  // writes while Settings.AllowDisplayFTPStatus is on
    ClientSwitches Switches;
    ConnectionParameters Connection;
    ClientLifecycle Lifecycle;
    // Services of the faces to each other, filled in by their owners.
    LocalFolderService Local;
    FileTypeService FileTypes;

    // Connection's modes changed (passive mode, name encoding, security,
    // report level): the remote session gives them to its engine.
    void ApplyConnection() { emit ConnectionChanged(); }
    // Settings changed as a whole (loaded, or confirmed in the options
    // dialog): whoever keeps a copy or shows their effect takes them again.
    void ApplySettings() { emit SettingsChanged(); }

    // Appends a line to the status list (kind 0 program events, 1 engine
    // status lines, 2 background task messages).
    void LogStatus(int kind, const QString &text) { Logger.LogStatus(kind, text); }

    // Engine waits on this thread: while one runs, the handler that runs
    // inside it must not free what the wait uses (a close is put off, a
    // disconnect cancels the wait first).
    bool InsideEngineWait() const { return pumpDepth_ > 0; }
    // Makes engine waits on this thread keep its events moving, counting
    // the depth; removed again by the destructor.
    void PumpEventsDuringWaits();

signals:
    void ConnectionChanged();
    void SettingsChanged();

private:
    int pumpDepth_ = 0;
    bool pumping_ = false;
    std::chrono::steady_clock::time_point lastPump_;
};
