/*
 * Runs an FTP session's connect, reconnect, abort and disconnect for the main window, and keeps
 * its commands, timers, login page and status texts in step. The constructor wires the connector's
 * callbacks and the engine's events to handlers. Connects go through ConnectWithRequest, which
 * defers itself when called inside an engine wait, and then RunConnect. EnterConnectedState and
 * ResetConnectionView are the two ends of a session: the first sets SessionOpen, starts the timers
 * and fills the login page, and the second clears them. EndSession and OnDisconnected call
 * SessionClosing only while SessionOpen is set.
 */
#include "client/session/session_control.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QLineEdit>
#include <QLocale>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QUrl>

#include "client/core/client_context.h"
#include "client/core/product.h"
#include "client/remote/remote_session.h"
#include "client/session/login_page.h"
#include "client/session/session_texts.h"
#include "client/session/wait_input_connect_form.h"
#include "client/widgets/busy_animation.h"
#include "client/widgets/main_widgets.h"
#include "client/widgets/progress_bar.h"
#include "client/widgets/status_bar.h"
#include "common/platform/dialogs.h"
#include "common/platform/services.h"

namespace {

// Gives nullptr for CurrentDir, so OnSuccess logs nothing for that query.
const char *SuccessText(TCmdType type)
{
    switch (type) {
    case TCmdType::ChangeDir: return "Change FTP Current Dir Success";
    case TCmdType::MakeDir: return "MakeDir Success";
    case TCmdType::Delete: return "Delete Success";
    case TCmdType::RemoveDir: return "RemoveDir Success";
    case TCmdType::List: return "List Success";
    case TCmdType::Rename: return "Rename Success";
    case TCmdType::DownloadRestore:
    case TCmdType::FileTransfer:
    case TCmdType::UploadAppend: return "FTP File Control Success";
    case TCmdType::DoCommand: return "FTP Run Command Success";
    case TCmdType::CurrentDir: return nullptr;
    }
    return nullptr;
}

// "failed" or "unsupported" after the operation's name.
std::string ResultText(TCmdType type, const std::string &outcome)
{
    // For CurrentDir only "failed" yields text; its unsupported case gives an empty string, which
    // the callers skip.
    switch (type) {
    case TCmdType::ChangeDir: return "ChangeDir " + outcome;
    case TCmdType::MakeDir: return "MakeDir " + outcome;
    case TCmdType::Delete: return "Delete " + outcome;
    case TCmdType::RemoveDir: return "RemoveDir " + outcome;
    case TCmdType::List: return "List " + outcome;
    case TCmdType::Rename: return "Rename " + outcome;
    case TCmdType::DownloadRestore:
    case TCmdType::FileTransfer:
    case TCmdType::UploadAppend: return "FTP File Control " + outcome;
    case TCmdType::DoCommand: return "DoCommand " + outcome;
    case TCmdType::CurrentDir: return outcome == "failed" ? "CurrentDir failed" : std::string();
    }
    return {};
}

}  // namespace

SessionControl::SessionControl(ClientContext &context, RemoteSession &remote, FrameWidgets &frame,
                               InputBarWidgets &inputBar, MenuCommands &menus, TaskPageWidgets &pages,
                               SwitchActions &switches, BusyAnimation &busy, QObject *parent)
    : QObject(parent), ctx_(context), remote_(remote), frame_(frame), input_(inputBar), menus_(menus), pages_(pages),
      switches_(switches), busy_(busy), history_(remote.History()), connector_(remote.Connector())
{
    setObjectName(QStringLiteral("SessionControl"));
    // OpenMail reuses the browser opener, so a mail address also goes to the desktop URL handler.
    connector_.Log = [this](int kind, const std::string &text) { ctx_.LogStatus(kind, QString::fromStdString(text)); };
    connector_.EnterConnectedState = [this] { EnterConnectedState(); };
    connector_.ConnectRunning = [this](bool running) { ConnectRunning(running); };
    connector_.OpenBrowser = [](const std::string &address) {
        QDesktopServices::openUrl(QUrl(QString::fromStdString(address)));
    };
    connector_.OpenMail = connector_.OpenBrowser;
    connector_.Ask = [](const std::string &question) {
        return AppDialogs().Ask(MessageKind::Information, QStringLiteral("Ambrel2000"),
                                QString::fromStdString(question),
                                DialogButton::Yes | DialogButton::No) == DialogButton::Yes;
    };

    // Engine status lines are kept as login messages only while a connect runs; ShowLoginPage
    // later prints them.
    connect(&remote_.Events(), &EngineEvents::Status, this, [this](const QString &text) {
        if (connector_.Connecting())
            connector_.AddLoginMessage(text.toStdString());
    });
    connect(&remote_.Events(), &EngineEvents::Success, this, [this](TCmdType type) { OnSuccess(type); });
    // The failure is reported back as not handled. OnFailure only logs, hides the busy animation
    // and beeps.
    connect(&remote_.Events(), &EngineEvents::Failure, this, [this](bool &handled, TCmdType type) {
        handled = false;
        OnFailure(type);
    });
    connect(&remote_.Events(), &EngineEvents::UnSupportedFunction, this,
            [this](TCmdType type) { OnUnsupported(type); });
    connect(&remote_.Events(), &EngineEvents::Disconnected, this, [this] { OnDisconnected(); });
    connect(&remote_.Events(), &EngineEvents::HostResolved, this, [this] {
        ctx_.LogStatus(0, QStringLiteral("Resolved \"%1\" ..............").arg(QString::fromStdString(remote_.Host())));
    });
    connect(&remote_.Events(), &EngineEvents::InvalidHost, this, [this](bool &handled) {
        ctx_.LogStatus(0, QStringLiteral("Invalid \"%1\"").arg(QString::fromStdString(remote_.Host())));
        Beep();
        // The name is looked up once more.
        handled = true;
    });
    connect(&remote_.Events(), &EngineEvents::ConnectionFailed, this, [this] {
        ctx_.LogStatus(0, QStringLiteral("Connect \"%1\" Error !!!").arg(QString::fromStdString(remote_.Host())));
        Beep();
    });
    connect(&remote_.Events(), &EngineEvents::Connected, this, [this] {
        ctx_.LogStatus(0, QStringLiteral("Connect \"%1\" OK").arg(QString::fromStdString(remote_.Host())));
        Beep();
    });
    connect(&remote_.Events(), &EngineEvents::Error, this, [this](int code, const QString &text) {
        Beep();
        ctx_.LogStatus(0, QStringLiteral("FTP Error Message：%1\r\nFTP Error NO：%2").arg(text).arg(code));
    });
    // Both requests are answered as handled, with nothing else done here.
    connect(&remote_.Events(), &EngineEvents::ConnectionRequired, this, [](bool &handled) { handled = true; });
    connect(&remote_.Events(), &EngineEvents::AuthenticationNeeded, this, [](bool &handled) { handled = true; });

    // Anti-idle ticks every 5 s and the elapsed panel every 1.5 s. Both run only between
    // EnterConnectedState and ResetConnectionView.
    antiIdle_.setInterval(5000);
    connect(&antiIdle_, &QTimer::timeout, this, &SessionControl::AntiIdleTimerTimer);
    elapsed_.setInterval(1500);
    connect(&elapsed_, &QTimer::timeout, this, &SessionControl::TimerTimer);

    if (input_.DirectInputConnectHostComboBox && input_.DirectInputConnectHostComboBox->lineEdit())
        connect(input_.DirectInputConnectHostComboBox->lineEdit(), &QLineEdit::returnPressed, this,
                &SessionControl::DirectInputConnectHostComboBoxKeyPress);
    // A null action is skipped, so a window lacking one of these menu entries still builds.
    auto bind = [this](QAction *action, void (SessionControl::*handler)()) {
        if (action)
            connect(action, &QAction::triggered, this, handler);
    };
    bind(menus_.QuickConnectAction, &SessionControl::QuickConnectToolButtonClick);
    bind(menus_.FTPDisconnectAction, &SessionControl::FTPDisconnectToolButtonClick);
    bind(menus_.ReConnectFTPAction, &SessionControl::ReConnectFTPToolButtonClick);
    bind(menus_.AbortAction, &SessionControl::AbortToolButtonClick);
    bind(menus_.CopyFTPHostToClipboardAction, &SessionControl::CopyFTPHostToClipboardActionExecute);
    bind(menus_.CopyFTPURLtoClipboardAction, &SessionControl::CopyFTPURLtoClipboardActionExecute);
    // Quick connect and abort serve in every state: abort ends a connect too.
    for (QAction *action : {menus_.QuickConnectAction, menus_.AbortAction})
        if (action)
            action->setEnabled(true);
    // Starts in the disconnected view: session commands off, timers stopped, progress range
    // zeroed.
    ResetConnectionView();
}

// The desktop has one sound for the default and the information beep.
void SessionControl::Beep() const
{
    // Nothing sounds while the sound switch is off.
    if (ctx_.Switches.Sound)
        AppServices().Beep();
}

// Disconnect, reconnect, both copy actions and the busy gauge panel follow the session. Quick
// connect and abort are not touched.
void SessionControl::SetRemoteCommandsEnabled(bool enabled)
{
    for (QAction *action : {menus_.FTPDisconnectAction, menus_.ReConnectFTPAction, menus_.CopyFTPHostToClipboardAction,
                            menus_.CopyFTPURLtoClipboardAction})
        if (action)
            action->setEnabled(enabled);
    if (frame_.StatusBar)
        frame_.StatusBar->setPanelEnabled(TStatusBar::BusyGaugePanel, enabled);
}

void SessionControl::ConnectRunning(bool running)
{
    // waitCursor_ records whether this class pushed an override cursor. Qt stacks override
    // cursors, so the exchange pushes at most one and restores only that one, even if the same
    // state is reported twice in a row.
    if (running) {
        busy_.ShowBusyAnimation(BusyKind::SearchComputer);
        if (!std::exchange(waitCursor_, true))
            QApplication::setOverrideCursor(Qt::WaitCursor);
        return;
    }
    busy_.HideBusyAnimation();
    if (std::exchange(waitCursor_, false))
        QApplication::restoreOverrideCursor();
}

void SessionControl::CloseForNewConnect()
{
    // A session mark, a busy command or a live connection is ended before a new connect.
    if (ctx_.Session.SessionOpen || ctx_.Session.CommandBusy || remote_.Connected())
        EndSession();
}

bool SessionControl::ConnectWithRequest(const ConnectRequest &request)
{
    // Example: two requests arrive during one wait. The second replaces the first in deferred_,
    // and only the first schedules RunDeferredConnect, so one connect runs, with the later
    // request. The call returns false because nothing has connected yet.
    if (ctx_.InsideEngineWait()) {
        // A command waits on the server below this call: end that wait and
        // connect once it has unwound, never inside it.
        const bool queued = deferred_.has_value();
        deferred_ = request;
        remote_.CancelWait();
        if (!queued)
            QTimer::singleShot(0, this, &SessionControl::RunDeferredConnect);
        return false;
    }
    CloseForNewConnect();
    return RunConnect(request) == 0;
}

void SessionControl::RunDeferredConnect()
{
    // The wait may outlast one event-loop turn, so the check is repeated on later turns until it
    // has unwound.
    if (ctx_.InsideEngineWait()) {
        QTimer::singleShot(0, this, &SessionControl::RunDeferredConnect);
        return;
    }
    if (!deferred_)
        return;
    // deferred_ is emptied before connecting, so a call that meets another engine wait can queue
    // afresh.
    const ConnectRequest request = *std::exchange(deferred_, std::nullopt);
    ConnectWithRequest(request);
}

void SessionControl::QuickConnectToolButtonClick()
{
    TWaitInputConnectForm form(ctx_, switches_, frame_.Form);
    if (form.exec() != QDialog::Accepted)
        return;
    ConnectWithRequest(form.Request());
}

bool SessionControl::ConnectFromAddress(const std::string &text)
{
    const ConnectionParameters &p = ctx_.Connection;
    // The parser gets the current connection's port and gateway and the proxy settings along with
    // the text.
    AddressInputFields fields{std::to_string(p.Port), p.GatewayHost, std::to_string(p.GatewayPort)};
    GatewayDefaults defaults{ctx_.Settings.AllowProxy, ctx_.Settings.ProxyHost, ctx_.Settings.ProxyPort};
    ConnectTarget target = ParseConnectAddress(text, fields, defaults);
    // Browser and mail addresses both go to the desktop opener and count as no connect.
    if (target.Action == AddressAction::OpenBrowser || target.Action == AddressAction::OpenMail) {
        connector_.OpenBrowser(text);
        return false;
    }
    if (target.Action != AddressAction::Connect)
        return false;
    // Host, port, folder and gateway come from the parsed text. User and password come from the
    // stored connection, and the firewall values from settings.
    ConnectRequest request;
    request.Host = target.Host;
    request.Port = target.Port;
    request.User = p.User;
    request.Password = p.Password;
    request.InitialRemoteDir = target.InitialRemoteDir;
    request.UseGateway = target.UseGateway;
    request.GatewayHost = target.GatewayHost;
    request.GatewayPort = target.GatewayPort;
    request.FwType = ctx_.Settings.FirewallType;
    request.FwAuthenticate = ctx_.Settings.UseFirewall;
    request.FwUser = ctx_.Settings.FirewallUser;
    request.FwPassword = ctx_.Settings.FirewallPassword;
    return ConnectWithRequest(request);
}

void SessionControl::DirectInputConnectHostComboBoxKeyPress()
{
    QComboBox *box = input_.DirectInputConnectHostComboBox;
    const QString text = box ? box->currentText().trimmed() : QString();
    if (!text.isEmpty())
        ConnectFromAddress(text.toStdString());
}

void SessionControl::ClearConnecHistory()
{
    // Clearing asks first. The combo box then loses its list but keeps the text being typed.
    if (AppDialogs().Ask(MessageKind::Information, QStringLiteral("Ambrel2000"),
                         QStringLiteral("确定要清除连接历史记录吗？"),
                         DialogButton::Yes | DialogButton::No) != DialogButton::Yes)
        return;
    history_.Clear();
    if (QComboBox *box = input_.DirectInputConnectHostComboBox) {
        const QString text = box->currentText();
        box->clear();
        box->setEditText(text);
    }
}

void SessionControl::EnterConnectedState()
{
    // SessionOpen is set first. TimerTimer runs at once, so the elapsed panel is filled before the
    // first 1.5 s tick.
    ctx_.Session.SessionOpen = true;
    connectTime_ = std::chrono::steady_clock::now();
    loginTime_ = QLocale().toString(QDateTime::currentDateTime(), QLocale::LongFormat);
    SetRemoteCommandsEnabled(true);
    emit ConnectedViewEntered();
    TimerTimer();
    elapsed_.start();
    antiIdle_.start();
    ShowLoginPage();
    // SessionOpened is announced last, after the view, timers and login page are ready.
    ctx_.Lifecycle.SessionOpened();
}

void SessionControl::ShowLoginPage()
{
    if (!pages_.LandMemo)
        return;
    // The page is built from the engine's connection facts, the locale-formatted login time and
    // the messages gathered during the connect.
    const ConnectionFacts connection = remote_.Facts();
    LoginFacts facts;
    facts.Host = connection.Host;
    facts.Port = connection.Port;
    facts.LocalAddress = connection.LocalAddress;
    facts.ServerAddress = connection.ServerAddress;
    facts.LoginTime = loginTime_.toStdString();
    facts.User = connection.User;
    facts.ControlProtected = connection.ControlProtected;
    facts.DataProtected = connection.DataProtected;
    facts.Messages = connector_.LoginMessages();
    pages_.LandMemo->setPlainText(LoginPageText(facts));
}

int SessionControl::RunConnect(const ConnectRequest &request)
{
    QComboBox *box = input_.DirectInputConnectHostComboBox;
    // The box's items are handed to history_ before connecting. On success, result 0, the box is
    // refilled from history_ and keeps its typed text; on failure it is left as it was.
    if (box) {
        std::vector<std::string> items;
        for (int i = 0; i < box->count(); ++i)
            items.push_back(box->itemText(i).toStdString());
        history_.SetEntries(items);
    }
    const int result = remote_.Connect(request);
    if (result == 0 && box) {
        const QString text = box->currentText();
        box->clear();
        for (const std::string &entry : history_.Entries())
            box->addItem(QString::fromStdString(entry));
        box->setEditText(text);
    }
    return result;
}

void SessionControl::ResetConnectionView()
{
    // Also clears SessionOpen, so EndSession, OnDisconnected and the constructor all leave the
    // same state.
    ctx_.Session.SessionOpen = false;
    // After SessionClosing (which keeps what is to be kept): nothing of this
    // session's folders may show as another host's.
    remote_.Forget();
    SetRemoteCommandsEnabled(false);
    emit ConnectionViewReset();
    if (pages_.LandMemo)
        pages_.LandMemo->clear();
    elapsed_.stop();
    antiIdle_.stop();
    if (frame_.StatusBar) {
        frame_.StatusBar->setPanelEnabled(TStatusBar::TransferGaugePanel, false);
        frame_.StatusBar->setPanelText(TStatusBar::ElapsedPanel, QStringLiteral("00:00:00"));
    }
    // A zero range empties the bar. Only a TProgressBar has SetRange64; any other widget is left
    // as it is.
    if (auto *bar = qobject_cast<TProgressBar *>(frame_.ProgressBar))
        bar->SetRange64(0, 0);
}

void SessionControl::TimerTimer()
{
    // Shows the milliseconds since connectTime_, formatted by ElapsedText.
    if (frame_.StatusBar)
        frame_.StatusBar->setPanelText(
            TStatusBar::ElapsedPanel,
            QString::fromStdString(ElapsedText(
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - connectTime_)
                    .count())));
}

void SessionControl::AntiIdleTimerTimer()
{
    // A keep-alive is sent only while the anti-idle switch is on; the timer keeps ticking either
    // way.
    if (ctx_.Switches.AntiIdle)
        remote_.KeepAlive();  // a refusal is logged by the failure handler
}

void SessionControl::OnSuccess(TCmdType type)
{
    // Stopping and restarting resets the 5 s countdown, so a keep-alive follows only 5 s without a
    // successful command. It restarts only in an open session.
    antiIdle_.stop();
    if (const char *text = SuccessText(type))
        ctx_.LogStatus(0, QString::fromUtf8(text));
    if (ctx_.Session.SessionOpen)
        antiIdle_.start();
    // CurrentDir queries succeed silently, with no log line and no beep.
    if (type != TCmdType::CurrentDir)
        Beep();
}

void SessionControl::OnFailure(TCmdType type)
{
    // The running command holds its busy mark until it returns; it is not cleared here.
    const std::string text = ResultText(type, "failed");
    if (!text.empty())
        ctx_.LogStatus(0, QString::fromStdString(text));
    busy_.HideBusyAnimation();
    Beep();
}

void SessionControl::OnUnsupported(TCmdType type)
{
    const std::string text = ResultText(type, "unsupported");
    if (!text.empty())
        ctx_.LogStatus(0, QString::fromStdString(text));
    Beep();
}

void SessionControl::OnDisconnected()
{
    const QString host = QString::fromStdString(remote_.Host());
    busy_.HideBusyAnimation();
    if (frame_.Form)
        frame_.Form->setWindowTitle(QString::fromUtf8(kProductTitle));
    // A disconnect while a command, download or upload is busy is logged as an exception and
    // beeps; otherwise it is logged as a plain disconnect.
    if (ctx_.Session.CommandBusy || ctx_.Session.DownloadBusy || ctx_.Session.UploadBusy) {
        Beep();
        ctx_.LogStatus(0, QStringLiteral("\"%1\" Exception Disconnect").arg(host));
    } else
        ctx_.LogStatus(0, QStringLiteral("\"%1\" Disconnect").arg(host));
    // A disconnect not started by EndSession still finds SessionOpen set; EndSession has already
    // cleared it, so SessionClosing is not repeated.
    if (ctx_.Session.SessionOpen) {
        ctx_.Lifecycle.SessionClosing();
        ResetConnectionView();
    }
}

void SessionControl::FTPDisconnectToolButtonClick()
{
    if (ctx_.Session.SessionOpen)
        EndSession();
}

void SessionControl::ReConnectFTPToolButtonClick()
{
    // Nothing happens if no host was ever used. Otherwise the last request is reused, opening the
    // current remote folder when one is known.
    ConnectRequest request = connector_.LastRequest();
    if (request.Host.empty())
        return;
    if (!ctx_.Session.CurrentRemoteDir.empty())
        request.InitialRemoteDir = ctx_.Session.CurrentRemoteDir;
    EndSession();
    // RunConnect is called directly here, without ConnectWithRequest's engine-wait check.
    RunConnect(request);
}

void SessionControl::AbortToolButtonClick()
{
    Beep();
    busy_.HideBusyAnimation();
    if (auto *bar = qobject_cast<TProgressBar *>(frame_.ProgressBar))
        bar->SetRange64(0, 0);
    // During a connect, abort cancels only the connect. Otherwise a refused engine abort is
    // logged.
    if (connector_.Connecting()) {
        connector_.CancelConnect();
        return;
    }
    if (const RemoteResult aborted = remote_.Abort(); !aborted)
        ctx_.LogStatus(0, QString::fromStdString(aborted.Message));
}

void SessionControl::EndSession()
{
    // A running connect is cancelled first, and listeners see SessionClosing while the session is
    // still marked open.
    connector_.CancelConnect();
    if (ctx_.Session.SessionOpen)
        ctx_.Lifecycle.SessionClosing();
    // Closed on purpose: the disconnect event that follows only logs.
    ctx_.Session.SessionOpen = false;
    if (const RemoteResult closed = remote_.Close(); !closed)
        ctx_.LogStatus(0, QString::fromStdString(closed.Message));
    ResetConnectionView();
}

void SessionControl::ShutDown()
{
    EndSession();
}

void SessionControl::CopyFTPHostToClipboardActionExecute()
{
    AppServices().SetClipboardText(QString::fromStdString(remote_.Host()));
}

void SessionControl::CopyFTPURLtoClipboardActionExecute()
{
    // Nothing is copied without an open session or with an empty listing.
    if (!ctx_.Session.SessionOpen || remote_.Browser().Rows.empty())
        return;
    const std::string &dir = ctx_.Session.CurrentRemoteDir;
    const std::string &host = remote_.Host();
    const int port = remote_.Port();
    QString urls;
    for (const RemoteRow &row : remote_.Browser().Rows) {
        if (!row.Selected)
            continue;
        // Example: dir "/pub" and a file "a.txt" give "/pub/a.txt", and a directory "sub" gives
        // "/pub/sub/". Dir "/" gives "/a.txt". Each URL is followed by CRLF.
        std::string path = dir == "/" ? "/" : dir.empty() || dir.back() == '/' ? dir : dir + "/";
        path += row.Name;
        if (row.IsDirectory)
            path += "/";
        urls += QString::fromStdString(FtpUrl(host, port, path)) + QStringLiteral("\r\n");
    }
    // With no row selected, only the current folder's URL is copied.
    if (urls.isEmpty())
        urls = QString::fromStdString(FtpUrl(host, port, dir));
    AppServices().SetClipboardText(urls);
}
