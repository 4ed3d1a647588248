/*
 * The server's main window. It owns the log model, the login question boxes and a TDockhandServer,
 * shows log rows in a table through an icon proxy, and runs the server from menus, a toolbar and,
 * where the platform has one, a tray icon. The constructor builds the widgets and connects the
 * server's signals to them; Launch must follow to restore the geometry, show the tray and start
 * the server when its settings say Active. Dialogs change the server's in-memory settings and
 * accounts, and SaveSettingsFile writes these to the settings file after each dialog and on close.
 */
#include "server/app/ftp_server_form.h"

#include <QAction>
#include <QCloseEvent>
#include <QDateTime>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTimer>
#include <QToolBar>

#include "common/ini_file.h"
#include "common/platform/dialogs.h"
#include "common/platform/services.h"
#include "common/platform/window_geometry.h"
#include "common/program.h"
#include "server/app/dockhand_server.h"
#include "server/app/login_question_boxes.h"
#include "server/app/option_form.h"
#include "server/app/server_log.h"
#include "server/app/user_manager_form.h"

// The icons are compiled into this library; a static link needs them registered.
static void LoadIcons()
{
    // Kept outside the anonymous namespace because Q_INIT_RESOURCE cannot be used inside a
    // namespace.
    Q_INIT_RESOURCE(dockhand);
}

namespace {

const char kCaption[] = "Ambrel 服务器";

// Shows each log row's kind as its icon in the type column.
class LogIconModel : public QIdentityProxyModel {
public:
    // Entry i of icons is the icon for a row whose IconRole value is i.
    LogIconModel(std::array<QIcon, 3> icons, QObject *parent)
        : QIdentityProxyModel(parent), icons_(std::move(icons)) { }

    QVariant data(const QModelIndex &index, int role) const override
    {
        // Only the type column's decoration is changed; every other role and column passes through
        // unchanged.
        if (role == Qt::DecorationRole && index.column() == TServerLog::colType) {
            int icon = QIdentityProxyModel::data(index, TServerLog::IconRole).toInt();
            // A value outside 0..2, such as -1 or 3, gives no icon instead of reading past the
            // array.
            return icon >= 0 && icon < static_cast<int>(icons_.size()) ? icons_[static_cast<size_t>(icon)] : QIcon();
        }
        return QIdentityProxyModel::data(index, role);
    }

private:
    std::array<QIcon, 3> icons_;
};

// "addr:port", with an IPv6 address in brackets as in a URL.
QString ListenEndpointText(const std::string &address, int port)
{
    const QString host = QString::fromStdString(address);
    return (host.contains(u':') ? u'[' + host + u']' : host) + u':' + QString::number(port);
}

QIcon AppIcon(const char *name)
{
    // For "users" this reads ":/dockhand/icons/users.svg" from the compiled resources that
    // LoadIcons registers.
    return QIcon(QStringLiteral(":/dockhand/icons/%1.svg").arg(QLatin1String(name)));
}

}  // namespace

// The log writes to FTPServer.log in the program folder. questions_ is a child of the window and
// is handed to the server, which asks it before confirming logins.
TFtpServerForm::TFtpServerForm(IniFile &ini, QWidget *parent)
    : QMainWindow(parent), ini_(ini),
      log_(std::make_unique<TServerLog>(QString::fromStdString(ProgramPath() + "FTPServer.log"))),
      questions_(new TLoginQuestionBoxes(this)), server_(std::make_unique<TDockhandServer>(ini, *log_, questions_))
{
    // Registered before the first AppIcon call; without it a static build would find no icons.
    LoadIcons();
    listeningIcon_ = AppIcon("server-listening");
    stoppedIcon_ = AppIcon("server-stopped");
    setObjectName(QStringLiteral("FtpServerForm"));
    setWindowTitle(QString::fromUtf8(kCaption));
    setWindowIcon(listeningIcon_);
    resize(640, 420);

    logList_ = new QTableView(this);
    logList_->setObjectName(QStringLiteral("LogListView"));
    // The proxy is parented to the view and gets its source through the view's model just below;
    // the log model itself stays owned by log_.
    logList_->setModel(
        new LogIconModel({AppIcon("log-client"), AppIcon("log-server"), AppIcon("log-error")}, logList_));
    static_cast<QIdentityProxyModel *>(logList_->model())->setSourceModel(log_.get());
    logList_->horizontalHeader()->hide();
    logList_->verticalHeader()->hide();
    logList_->setShowGrid(true);
    logList_->setWordWrap(false);
    logList_->setSelectionBehavior(QAbstractItemView::SelectRows);
    logList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Fixed sizes: measuring 2,001 rows on every new row would cost too much.
    logList_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Row height follows the font, plus 6 pixels of padding.
    logList_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    logList_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    logList_->horizontalHeader()->setStretchLastSection(false);
    // Wide enough for the widest type text plus its icon.
    logList_->setColumnWidth(TServerLog::colType, fontMetrics().horizontalAdvance(QStringLiteral("启动时间")) + 40);
    logList_->horizontalHeader()->setSectionResizeMode(TServerLog::colMessage, QHeaderView::Stretch);
    // Fits a time of eight characters plus some padding.
    logList_->setColumnWidth(TServerLog::colTime, fontMetrics().horizontalAdvance(QStringLiteral("00:00:00")) + 16);
    setCentralWidget(logList_);
    // One scroll per turn of the event loop, however many rows came.
    auto *scroll = new QTimer(this);
    scroll->setSingleShot(true);
    scroll->setInterval(0);
    connect(scroll, &QTimer::timeout, logList_, &QTableView::scrollToBottom);
    // start() restarts a pending single-shot timer, so rows added in one pass lead to a single
    // scrollToBottom.
    connect(log_.get(), &QAbstractItemModel::rowsInserted, scroll, qOverload<>(&QTimer::start));

    // Actions are made first; menus, toolbar and tray only add them, so enabling or disabling one
    // action changes every place that shows it.
    CreateActions();
    CreateMenus();
    CreateToolBar();
    CreateStatusBar();
    CreateTrayIcon();

    // Each new row also appears in the status bar's message panel, and a failing log file shows
    // its error there instead.
    connect(log_.get(), &TServerLog::RowAdded, this, &TFtpServerForm::ShowRow);
    connect(log_.get(), &TServerLog::LogFileFailed, this,
            [this](const QString &error) { messageLabel_->setText(error); });
    connect(server_.get(), &TDockhandServer::Started, this, [this] { ShowListening(true); });
    connect(server_.get(), &TDockhandServer::Stopped, this, [this] { ShowListening(false); });
    connect(server_.get(), &TDockhandServer::StartFailed, this, &TFtpServerForm::ShowStartFailure);
    connect(server_.get(), &TDockhandServer::ClientCountChanged, this, &TFtpServerForm::ShowClientCount);

    // The server has not started yet; this puts every action and panel in the stopped state before
    // Launch.
    ShowListening(false);
    ShowClientsPanel(0);
}

TFtpServerForm::~TFtpServerForm()
{
    // The server's clients may hold open questions; end them before the boxes go.
    server_.reset();
    // Rows of a program that ends without closing its window are kept as well.
    log_->Flush();
}

void TFtpServerForm::CreateActions()
{
    // Every action is owned by the window and carries an object name; the icon is optional.
    auto make = [this](const char *objectName, const QString &text, const QIcon &icon = {}) {
        auto *action = new QAction(icon, text, this);
        action->setObjectName(QString::fromLatin1(objectName));
        return action;
    };
    startAction_ = make("StartServerAction", QStringLiteral("启动服务器 &Start server"));
    connect(startAction_, &QAction::triggered, this, &TFtpServerForm::StartServerClick);
    stopAction_ = make("StopServerAction", QStringLiteral("暂停服务器 S&top server"));
    connect(stopAction_, &QAction::triggered, this, &TFtpServerForm::StopServerClick);
    exitAction_ = make("ExitAction", QStringLiteral("退出 &Exit"));
    connect(exitAction_, &QAction::triggered, this, &QWidget::close);

    clearLogAction_ = make("ClearLogAction", QStringLiteral("清空信息 &Clear Log"), AppIcon("clear-log"));
    clearLogAction_->setIconText(QStringLiteral("清空信息"));
    connect(clearLogAction_, &QAction::triggered, this, &TFtpServerForm::ClearLogClick);
    userManagerAction_ = make("UserManagerAction", QStringLiteral("用户管理 &User Manager"), AppIcon("users"));
    userManagerAction_->setIconText(QStringLiteral("用户管理"));
    connect(userManagerAction_, &QAction::triggered, this, &TFtpServerForm::UserManagerClick);
    optionAction_ = make("OptionAction", QStringLiteral("系统参数 &Option"), AppIcon("options"));
    optionAction_->setIconText(QStringLiteral("系统参数"));
    connect(optionAction_, &QAction::triggered, this, &TFtpServerForm::OptionClick);

    // One button both starts and stops; ShowListening swaps its icon.
    switchAction_ = make("ServerSwitchToolButton", QStringLiteral("服务开关"), stoppedIcon_);
    connect(switchAction_, &QAction::triggered, this, &TFtpServerForm::ServerSwitchClick);
    loginHintAction_ = make("LoginHintToolButton", QStringLiteral("登陆提示"), AppIcon("login-hint"));
    loginHintAction_->setCheckable(true);
    loginHintAction_->setChecked(server_->Settings().LoginHint);
    // The toggle writes straight into Settings(); the change reaches the file at the next
    // SaveSettingsFile.
    connect(loginHintAction_, &QAction::toggled, this, [this](bool on) { server_->Settings().LoginHint = on; });
    displayMessageAction_ = make("DisplayMessageToolButton", QStringLiteral("显示信息"), AppIcon("display-message"));
    displayMessageAction_->setCheckable(true);
    displayMessageAction_->setChecked(server_->Settings().DisplayMessage);
    // The log follows the stored choice from the start, and the toggle below keeps the setting and
    // the log in step.
    log_->SetEnabled(server_->Settings().DisplayMessage);
    connect(displayMessageAction_, &QAction::toggled, this, [this](bool on) {
        server_->Settings().DisplayMessage = on;
        log_->SetEnabled(on);
    });

    helpAction_ = make("HelpAction", QStringLiteral("Ambrel 服务器 ..."));
    helpAction_->setShortcut(QKeySequence(Qt::Key_F1));
    connect(helpAction_, &QAction::triggered, this, &TFtpServerForm::HelpClick);
    aboutAction_ = make("AboutAction", QStringLiteral("关于这个服务器 About Ambrel &Server"));
    connect(aboutAction_, &QAction::triggered, this, &TFtpServerForm::AboutClick);

    // The tray menu gets separate actions with their own texts; ShowListening enables them
    // together with the main ones.
    trayStartAction_ = make("TrayStartAction", QStringLiteral("启动服务器 S&tart FTPServer"));
    connect(trayStartAction_, &QAction::triggered, this, &TFtpServerForm::StartServerClick);
    trayStopAction_ = make("TrayStopAction", QStringLiteral("暂停服务器 &Stop FTPServer"));
    connect(trayStopAction_, &QAction::triggered, this, &TFtpServerForm::StopServerClick);
    trayExitAction_ = make("TrayExitAction", QStringLiteral("关闭服务器 E&xit"));
    connect(trayExitAction_, &QAction::triggered, this, &QWidget::close);
    trayShowAction_ = make("TrayShowAction", QStringLiteral("服务器状态 S&how Server Status"));
    connect(trayShowAction_, &QAction::triggered, this, &TFtpServerForm::ShowServerStatusClick);
}

void TFtpServerForm::CreateMenus()
{
    QMenu *file = menuBar()->addMenu(QStringLiteral("文件 &File"));
    file->addAction(startAction_);
    file->addAction(stopAction_);
    file->addSeparator();
    file->addAction(exitAction_);
    QMenu *tools = menuBar()->addMenu(QStringLiteral("工具 &Tools"));
    tools->addAction(clearLogAction_);
    tools->addAction(userManagerAction_);
    tools->addAction(optionAction_);
    QMenu *help = menuBar()->addMenu(QStringLiteral("帮助 &Help"));
    help->addAction(helpAction_);
    help->addSeparator();
    help->addAction(aboutAction_);
}

void TFtpServerForm::CreateToolBar()
{
    QToolBar *bar = addToolBar(QStringLiteral("ToolBar"));
    bar->setObjectName(QStringLiteral("ToolBar"));
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bar->setIconSize(QSize(32, 32));
    bar->addAction(switchAction_);
    bar->addSeparator();
    bar->addAction(loginHintAction_);
    bar->addAction(displayMessageAction_);
    bar->addSeparator();
    bar->addAction(clearLogAction_);
    bar->addAction(userManagerAction_);
    bar->addAction(optionAction_);
}

void TFtpServerForm::CreateStatusBar()
{
    timeLabel_ = new QLabel(this);
    timeLabel_->setObjectName(QStringLiteral("TimePanel"));
    auto *stateLabel = new QLabel(QStringLiteral("状态："), this);
    gauge_ = new QProgressBar(this);
    gauge_->setObjectName(QStringLiteral("StateGauge"));
    gauge_->setTextVisible(false);
    gauge_->setMaximumWidth(100);
    // Keeps the gauge no taller than a line of text, so it does not raise the status bar.
    gauge_->setMaximumHeight(fontMetrics().height());
    messageLabel_ = new QLabel(this);
    messageLabel_->setObjectName(QStringLiteral("MessagePanel"));
    messageLabel_->setTextFormat(Qt::PlainText);
    // A minimum width of 1 lets a long message be cut off instead of widening the window.
    messageLabel_->setMinimumWidth(1);
    statusBar()->addWidget(timeLabel_);
    statusBar()->addWidget(stateLabel);
    statusBar()->addWidget(gauge_);
    listenLabel_ = new QLabel(this);
    listenLabel_->setObjectName(QStringLiteral("ListenPanel"));
    clientsLabel_ = new QLabel(this);
    clientsLabel_->setObjectName(QStringLiteral("ClientsPanel"));
    // Stretch factor 1 gives the message panel all the spare width; the listen and client panels
    // stay at the right edge.
    statusBar()->addWidget(messageLabel_, 1);
    statusBar()->addPermanentWidget(listenLabel_);
    statusBar()->addPermanentWidget(clientsLabel_);
    clock_ = new QTimer(this);
    connect(clock_, &QTimer::timeout, this, &TFtpServerForm::ShowTime);
    // Ticks once a second, and the call below fills the label at once instead of after the first
    // tick.
    clock_->start(1000);
    ShowTime();
}

void TFtpServerForm::CreateTrayIcon()
{
    // Without a system tray, tray_ stays null and Launch shows the window directly; every later
    // use checks tray_.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    tray_ = new QSystemTrayIcon(stoppedIcon_, this);
    auto *menu = new QMenu(this);
    menu->addAction(trayStartAction_);
    menu->addAction(trayStopAction_);
    menu->addAction(trayExitAction_);
    menu->addSeparator();
    menu->addAction(trayShowAction_);
    tray_->setContextMenu(menu);
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Trigger is a single click, so a single click or a double click both bring back the
        // window.
        if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger)
            ShowServerStatusClick();
    });
}

void TFtpServerForm::Launch()
{
    // Geometry is restored before anything is shown, and the tray comes before the start, so a
    // start failure already has a tray icon beside the window it shows.
    LoadWindowGeometry(ini_, objectName().toStdString(), *this);
    if (tray_)
        tray_->show();
    // The server starts again when it was listening at the last close. A failure shows the window
    // through ShowStartFailure.
    if (server_->Settings().Active)
        server_->Start();
    // Where a tray exists the program starts in it.
    if (!tray_)
        show();
}

void TFtpServerForm::ShowTime()
{
    timeLabel_->setText(QStringLiteral("时间：") +
                        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
}

void TFtpServerForm::ShowListening(bool listening)
{
    // The start and stop actions always have opposite states, in the menu and in the tray alike.
    startAction_->setEnabled(!listening);
    trayStartAction_->setEnabled(!listening);
    stopAction_->setEnabled(listening);
    trayStopAction_->setEnabled(listening);
    switchAction_->setIcon(listening ? listeningIcon_ : stoppedIcon_);
    setWindowIcon(listening ? listeningIcon_ : stoppedIcon_);
    gauge_->setEnabled(listening);
    if (listening) {
        gauge_->setRange(0, 0);  // the busy animation
        // The tooltip shows the port the engine actually listens on.
        gauge_->setToolTip(QStringLiteral("端口 %1").arg(server_->ListeningPort()));
    } else {
        gauge_->setRange(0, 1);
        gauge_->setValue(0);
        gauge_->setToolTip(QString());
    }
    listenLabel_->setText(
        listening ? QStringLiteral("监听：%1")
                        .arg(ListenEndpointText(server_->Settings().ListenAddress, server_->ListeningPort()))
                  : QStringLiteral("未监听"));
    if (tray_) {
        tray_->setIcon(listening ? listeningIcon_ : stoppedIcon_);
        tray_->setToolTip(listening ? QStringLiteral("Ambrel 服务器启动完毕")
                                    : QStringLiteral("Ambrel 服务器已经停止"));
    }
}

void TFtpServerForm::ShowClientCount(int count)
{
    // With 3 clients the title states that count; with 0 it says that no user is connected.
    setWindowTitle(count > 0 ? QStringLiteral("%1 个用户正在与服务器连接").arg(count) : QStringLiteral("无用户连接"));
    ShowClientsPanel(count);
}

void TFtpServerForm::ShowClientsPanel(int count)
{
    clientsLabel_->setText(QStringLiteral("连接数：%1").arg(count));
}

void TFtpServerForm::ShowStartFailure(int port, const QString &error)
{
    // A window hidden in the tray is shown first, so the error box appears alongside its window.
    if (isHidden())
        show();
    AppDialogs().Inform(MessageKind::Error, QString::fromUtf8(kCaption), StartFailureText(port, error));
}

void TFtpServerForm::ShowRow(const TLogRow &row)
{
    messageLabel_->setText(row.Message);
}

void TFtpServerForm::StartServerClick()
{
    server_->Start();
}

void TFtpServerForm::StopServerClick()
{
    server_->Stop();
}

void TFtpServerForm::ServerSwitchClick()
{
    if (server_->Listening())
        server_->Stop();
    else
        server_->Start();
}

void TFtpServerForm::ClearLogClick()
{
    log_->Flush();
}

void TFtpServerForm::UserManagerClick()
{
    // The dialog edits the server's accounts in place, so they are saved whichever button closed
    // it.
    TUserManagerFrom dialog(server_->Accounts(), this);
    KeepWindowGeometry(dialog, ini_, dialog.objectName().toStdString());
    dialog.exec();
    SaveSettingsFile();
}

void TFtpServerForm::OptionClick()
{
    // The dialog gets a copy whose LoginHint comes from the toolbar toggle; Cancel leaves the
    // server's settings untouched.
    TServerSettings shown = server_->Settings();
    shown.LoginHint = loginHintAction_->isChecked();
    TOptionForm dialog(shown, server_->TlsFingerprint(), this);
    KeepWindowGeometry(dialog, ini_, dialog.objectName().toStdString());
    if (dialog.exec() == QDialog::Accepted) {
        // On OK the new settings replace the old ones, the toggle follows their hint, and a stop
        // and start applies address, port, limits and TLS. The server also starts when it was
        // stopped before.
        server_->Settings() = dialog.Result();
        loginHintAction_->setChecked(server_->Settings().LoginHint);
        server_->Stop();
        server_->Start();
    }
    // This also runs after Cancel, so toolbar toggles changed earlier reach the file.
    SaveSettingsFile();
}

void TFtpServerForm::HelpClick()
{
    AppServices().ShowHelp(QStringLiteral("FTPServer"));
}

void TFtpServerForm::AboutClick()
{
    AppDialogs().Inform(MessageKind::Information, QStringLiteral("关于这个服务器"),
                        QStringLiteral("Ambrel Server for Windows95.98.2000.NT(R)\nChease Beta Edition V1.0b"));
}

void TFtpServerForm::ShowServerStatusClick()
{
    show();
    // Clears only the minimised bit and keeps any maximised state.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
}

void TFtpServerForm::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // Where a tray exists, a minimised window lives on as its tray icon.
    if (event->type() == QEvent::WindowStateChange && tray_ && isMinimized())
        QTimer::singleShot(0, this, &QWidget::hide);
}

void TFtpServerForm::closeEvent(QCloseEvent *event)
{
    int clients = server_->ClientCount();
    // The user is asked only while clients are connected; any answer but Yes keeps the window
    // open.
    if (clients > 0 &&
        AppDialogs().Ask(MessageKind::Question, QString::fromUtf8(kCaption),
                         QStringLiteral("现在有 %1 个用户正在与您的服务器连接, 要全部断开吗？").arg(clients),
                         DialogButton::Yes | DialogButton::No) != DialogButton::Yes) {
        event->ignore();
        return;
    }
    log_->Flush();
    SaveWindowGeometry(ini_, objectName().toStdString(), *this);
    // Read before Stop ends listening: a window closed while listening starts the server again at
    // the next Launch.
    server_->Settings().Active = server_->Listening();
    server_->Stop();
    SaveSettingsFile();
    if (tray_)
        tray_->hide();
    event->accept();
    // Closed is sent only after the close has been accepted and everything is saved.
    emit Closed();
}

void TFtpServerForm::SaveSettingsFile()
{
    try {
        // The server first puts its settings and hashes into the in-memory file; UpdateFile then
        // writes that file.
        server_->StoreSettings();
        ini_.UpdateFile();
    } catch (const std::runtime_error &error) {  // a failed write or password hash
        AppDialogs().Inform(MessageKind::Error, QString::fromUtf8(kCaption), QString::fromStdString(error.what()));
    }
}
