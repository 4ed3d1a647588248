#pragma once
#include <QObject>
#include <QTimer>
#include <chrono>
#include <optional>

#include "client/core/connect_address.h"
#include "client/core/lifecycle.h"
#include "client/remote/session_connector.h"

class BusyAnimation;
class ClientContext;
class RemoteSession;
struct FrameWidgets;
struct InputBarWidgets;
struct MenuCommands;
struct SwitchActions;
struct TaskPageWidgets;

// The session's control of its one connection: connecting from the address
// box and from quick connect, the window's connected, connecting and
// disconnected states, the login information page, disconnect, reconnect,
// abort, keep-alive, the elapsed time, the copy commands, and the log lines
// of the engine's events and results. When the window closes, the session announces its end
// to the other subsystems and the connection is dropped.
class SessionControl : public QObject, public ClientSubsystem {
    Q_OBJECT
public:
    SessionControl(ClientContext &context, RemoteSession &remote, FrameWidgets &frame, InputBarWidgets &inputBar,
                   MenuCommands &menus, TaskPageWidgets &pages, SwitchActions &switches, BusyAnimation &busy,
                   QObject *parent = nullptr);

    // Parses an address and connects; true once connected.
    bool ConnectFromAddress(const std::string &text);
    // Enter in the address box.
    void DirectInputConnectHostComboBoxKeyPress();
    // "快速连接": the quick-connect dialog, then a connect to what it holds.
    void QuickConnectToolButtonClick();
    // Closes an open connection, then connects as the request says; true
    // once connected. Asked for while a command waits on the server, it
    // ends that wait and connects once the wait has unwound (false now).
    bool ConnectWithRequest(const ConnectRequest &request);
    void CopyFTPHostToClipboardActionExecute();
    void CopyFTPURLtoClipboardActionExecute();
    void FTPDisconnectToolButtonClick();  // "断开": no QUIT
    void ReConnectFTPToolButtonClick();  // "重连接"
    void AbortToolButtonClick();  // "中断"
    void AntiIdleTimerTimer();  // keep-alive tick
    void TimerTimer();  // elapsed time tick
    // After the question, the address box forgets its earlier connections.
    void ClearConnecHistory();

    // Ends the session: the other subsystems hear SessionClosing while the
    // engine is still connected, then the running transfer is aborted and
    // the connection closed. Nothing happens without an open session.
    void EndSession();

    void ShutDown() override;

    SessionConnector &Connector() { return connector_; }
    AddressHistory &History() { return history_; }
    QTimer &KeepAliveTimer() { return antiIdle_; }

signals:
    // Logged in: the remote pane takes input.
    void ConnectedViewEntered();
    // Disconnected or not connected after all: the remote pane empties.
    void ConnectionViewReset();

private:
    void EnterConnectedState();
    void ResetConnectionView();
    void CloseForNewConnect();
    void RunDeferredConnect();
    // Connects with the address box's entries as the history, which then
    // shows the new entry.
    int RunConnect(const ConnectRequest &request);
    void OnSuccess(TCmdType type);
    void OnFailure(TCmdType type);
    void OnUnsupported(TCmdType type);
    void OnDisconnected();
    void ConnectRunning(bool running);
    void ShowLoginPage();
    void SetRemoteCommandsEnabled(bool enabled);
    void Beep() const;

    ClientContext &ctx_;
    RemoteSession &remote_;
    FrameWidgets &frame_;
    InputBarWidgets &input_;
    MenuCommands &menus_;
    TaskPageWidgets &pages_;
    SwitchActions &switches_;
    BusyAnimation &busy_;
    AddressHistory &history_;
    SessionConnector &connector_;
    std::optional<ConnectRequest> deferred_;  // a connect waiting for an engine wait to unwind
    QTimer antiIdle_;
    QTimer elapsed_;
    std::chrono::steady_clock::time_point connectTime_;
    QString loginTime_;
    bool waitCursor_ = false;
};
