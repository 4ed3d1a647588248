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

#include "client/session/busy_animation.h"
#include "client/session/client_context.h"
#include "client/session/login_page.h"
#include "client/session/remote_pane.h"
#include "client/session/session_texts.h"
#include "client/session/wait_input_connect_form.h"
#include "client/shell/main_widgets.h"
#include "client/shell/progress_bar.h"
#include "client/shell/status_bar.h"
#include "common/platform/dialogs.h"
#include "common/platform/services.h"

namespace {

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

SessionControl::SessionControl(ClientContext &context, FrameWidgets &frame, InputBarWidgets &inputBar,
                               MenuCommands &menus, TaskPageWidgets &pages, SwitchActions &switches, RemotePane &pane,
                               BusyAnimation &busy, QObject *parent)
    : QObject(parent), ctx_(context), frame_(frame), input_(inputBar), menus_(menus), pages_(pages),
      switches_(switches), pane_(pane), busy_(busy),
      connector_(context.Engine, context.Session, pane.Browser(), history_)
{
    setObjectName(QStringLiteral("SessionControl"));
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

    connect(&ctx_.Events, &EngineEvents::Status, this, [this](const QString &text) {
        if (connector_.Connecting())
            connector_.AddLoginMessage(text.toStdString());
    });
    connect(&ctx_.Events, &EngineEvents::Success, this, [this](TCmdType type) { OnSuccess(type); });
    connect(&ctx_.Events, &EngineEvents::Failure, this, [this](bool &handled, TCmdType type) {
        handled = false;
        OnFailure(type);
    });
    connect(&ctx_.Events, &EngineEvents::UnSupportedFunction, this, [this](TCmdType type) { OnUnsupported(type); });
    connect(&ctx_.Events, &EngineEvents::Disconnected, this, [this] { OnDisconnected(); });
    connect(&ctx_.Events, &EngineEvents::HostResolved, this, [this] {
        ctx_.LogStatus(0,
                       QStringLiteral("Resolved \"%1\" ..............").arg(QString::fromStdString(ctx_.Engine.Host)));
    });
    connect(&ctx_.Events, &EngineEvents::InvalidHost, this, [this](bool &handled) {
        ctx_.LogStatus(0, QStringLiteral("Invalid \"%1\"").arg(QString::fromStdString(ctx_.Engine.Host)));
        Beep();
        // The name is looked up once more.
        handled = true;
    });
    connect(&ctx_.Events, &EngineEvents::ConnectionFailed, this, [this] {
        ctx_.LogStatus(0, QStringLiteral("Connect \"%1\" Error !!!").arg(QString::fromStdString(ctx_.Engine.Host)));
        Beep();
    });
    connect(&ctx_.Events, &EngineEvents::Connected, this, [this] {
        ctx_.LogStatus(0, QStringLiteral("Connect \"%1\" OK").arg(QString::fromStdString(ctx_.Engine.Host)));
        Beep();
    });
    connect(&ctx_.Events, &EngineEvents::Error, this, [this](int code, const QString &text) {
        Beep();
        ctx_.LogStatus(0, QStringLiteral("FTP Error Message：%1\r\nFTP Error NO：%2").arg(text).arg(code));
    });
    connect(&ctx_.Events, &EngineEvents::ConnectionRequired, this, [](bool &handled) { handled = true; });
    connect(&ctx_.Events, &EngineEvents::AuthenticationNeeded, this, [](bool &handled) { handled = true; });

    antiIdle_.setInterval(5000);
    connect(&antiIdle_, &QTimer::timeout, this, &SessionControl::AntiIdleTimerTimer);
    elapsed_.setInterval(1500);
    connect(&elapsed_, &QTimer::timeout, this, &SessionControl::TimerTimer);

    if (input_.DirectInputConnectHostComboBox && input_.DirectInputConnectHostComboBox->lineEdit())
        connect(input_.DirectInputConnectHostComboBox->lineEdit(), &QLineEdit::returnPressed, this,
                &SessionControl::DirectInputConnectHostComboBoxKeyPress);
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
    ResetConnectionView();
}

// The desktop has one sound for the default and the information beep.
void SessionControl::Beep() const
{
    if (ctx_.Switches.Sound)
        AppServices().Beep();
}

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
    if (ctx_.Session.SessionOpen || ctx_.Session.CommandBusy || ctx_.Engine.Connected())
        EndSession();
}

bool SessionControl::ConnectWithRequest(const ConnectRequest &request)
{
    CloseForNewConnect();
    ctx_.Connection.ApplyModes(ctx_.Engine);
    return RunConnect(request) == 0;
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
    AddressInputFields fields{std::to_string(p.Port), p.GatewayHost, std::to_string(p.GatewayPort)};
    GatewayDefaults defaults{ctx_.Settings.AllowProxy, ctx_.Settings.ProxyHost, ctx_.Settings.ProxyPort};
    ConnectTarget target = ParseConnectAddress(text, fields, defaults);
    if (target.Action == AddressAction::OpenBrowser || target.Action == AddressAction::OpenMail) {
        connector_.OpenBrowser(text);
        return false;
    }
    if (target.Action != AddressAction::Connect)
        return false;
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
    ctx_.Session.SessionOpen = true;
    connectTime_ = std::chrono::steady_clock::now();
    loginTime_ = QLocale().toString(QDateTime::currentDateTime(), QLocale::LongFormat);
    SetRemoteCommandsEnabled(true);
    pane_.EnableView();
    TimerTimer();
    elapsed_.start();
    antiIdle_.start();
    ShowLoginPage();
    ctx_.Lifecycle.SessionOpened();
}

void SessionControl::ShowLoginPage()
{
    if (!pages_.LandMemo)
        return;
    const TFtpEngine &engine = ctx_.Engine;
    LoginFacts facts;
    facts.Host = engine.Host;
    facts.Port = engine.Port;
    facts.LocalAddress = PortCommaForm(engine.LocalAddress());
    facts.ServerAddress = engine.RemoteAddress().HostText();
    facts.LoginTime = loginTime_.toStdString();
    facts.User = engine.UserID;
    facts.ControlProtected = engine.ControlProtected();
    facts.DataProtected = engine.DataProtected();
    facts.Messages = connector_.LoginMessages();
    pages_.LandMemo->setPlainText(LoginPageText(facts));
}

int SessionControl::RunConnect(const ConnectRequest &request)
{
    QComboBox *box = input_.DirectInputConnectHostComboBox;
    if (box) {
        std::vector<std::string> items;
        for (int i = 0; i < box->count(); ++i)
            items.push_back(box->itemText(i).toStdString());
        history_.SetEntries(items);
    }
    const int result = connector_.ConnectWithRetries(request);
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
    ctx_.Session.SessionOpen = false;
    ctx_.Session.CurrentRemoteDir.clear();
    SetRemoteCommandsEnabled(false);
    pane_.ResetView();
    if (pages_.LandMemo)
        pages_.LandMemo->clear();
    elapsed_.stop();
    antiIdle_.stop();
    if (frame_.StatusBar) {
        frame_.StatusBar->setPanelEnabled(TStatusBar::TransferGaugePanel, false);
        frame_.StatusBar->setPanelText(TStatusBar::ElapsedPanel, QStringLiteral("00:00:00"));
    }
    if (auto *bar = qobject_cast<TProgressBar *>(frame_.ProgressBar))
        bar->SetRange64(0, 0);
}

void SessionControl::TimerTimer()
{
    if (frame_.StatusBar)
        frame_.StatusBar->setPanelText(
            TStatusBar::ElapsedPanel,
            QString::fromStdString(ElapsedText(
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - connectTime_)
                    .count())));
}

void SessionControl::AntiIdleTimerTimer()
{
    if (!ctx_.Switches.AntiIdle || !ctx_.Session.SessionOpen || !ctx_.Engine.Connected())
        return;
    BusyGuard hold(ctx_.Session.CommandBusy);
    if (!hold)
        return;
    try {
        ctx_.Engine.DoCommand("NOOP");
    } catch (const std::exception &) {
        // Logged by the failure handler.
    }
}

void SessionControl::OnSuccess(TCmdType type)
{
    antiIdle_.stop();
    if (const char *text = SuccessText(type))
        ctx_.LogStatus(0, QString::fromUtf8(text));
    if (ctx_.Session.SessionOpen)
        antiIdle_.start();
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
    const QString host = QString::fromStdString(ctx_.Engine.Host);
    busy_.HideBusyAnimation();
    if (frame_.Form)
        frame_.Form->setWindowTitle(QStringLiteral("Ambrel2000 中文版"));
    if (ctx_.Session.CommandBusy || ctx_.Session.DownloadBusy || ctx_.Session.UploadBusy) {
        Beep();
        ctx_.LogStatus(0, QStringLiteral("\"%1\" Exception Disconnect").arg(host));
    } else
        ctx_.LogStatus(0, QStringLiteral("\"%1\" Disconnect").arg(host));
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
    ConnectRequest request = connector_.LastRequest();
    if (request.Host.empty())
        return;
    if (!ctx_.Session.CurrentRemoteDir.empty())
        request.InitialRemoteDir = ctx_.Session.CurrentRemoteDir;
    EndSession();
    RunConnect(request);
}

void SessionControl::AbortToolButtonClick()
{
    Beep();
    busy_.HideBusyAnimation();
    if (auto *bar = qobject_cast<TProgressBar *>(frame_.ProgressBar))
        bar->SetRange64(0, 0);
    if (connector_.Connecting()) {
        connector_.CancelConnect();
        return;
    }
    try {
        ctx_.Engine.Abort();
    } catch (const std::exception &e) {
        ctx_.LogStatus(0, QString::fromUtf8(e.what()));
    }
}

void SessionControl::EndSession()
{
    connector_.CancelConnect();
    if (ctx_.Session.SessionOpen)
        ctx_.Lifecycle.SessionClosing();
    // Closed on purpose: the disconnect event that follows only logs.
    ctx_.Session.SessionOpen = false;
    try {
        ctx_.Engine.Abort();
        ctx_.Engine.CloseSocket();
    } catch (const std::exception &e) {
        ctx_.LogStatus(0, QString::fromUtf8(e.what()));
    }
    ResetConnectionView();
}

void SessionControl::ShutDown()
{
    EndSession();
}

void SessionControl::CopyFTPHostToClipboardActionExecute()
{
    AppServices().SetClipboardText(QString::fromStdString(ctx_.Engine.Host));
}

void SessionControl::CopyFTPURLtoClipboardActionExecute()
{
    if (!ctx_.Session.SessionOpen || pane_.Browser().Rows.empty())
        return;
    const std::string &dir = ctx_.Session.CurrentRemoteDir;
    const std::string &host = ctx_.Engine.Host;
    const int port = ctx_.Engine.Port;
    pane_.TakeSelection();
    QString urls;
    for (const RemoteRow &row : pane_.Browser().Rows) {
        if (!row.Selected)
            continue;
        std::string path = dir == "/" ? "/" : dir.empty() || dir.back() == '/' ? dir : dir + "/";
        path += row.Name;
        if (row.IsDirectory)
            path += "/";
        urls += QString::fromStdString(FtpUrl(host, port, path)) + QStringLiteral("\r\n");
    }
    if (urls.isEmpty())
        urls = QString::fromStdString(FtpUrl(host, port, dir));
    AppServices().SetClipboardText(urls);
}
