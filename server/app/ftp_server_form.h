#pragma once
#include <QIcon>
#include <QMainWindow>
#include <memory>

class IniFile;
class QAction;
class QLabel;
class QProgressBar;
class QSystemTrayIcon;
class QTableView;
class QTimer;
class TDockhandServer;
class TLoginQuestionBoxes;
class TServerLog;
struct TLogRow;

// The server's main window: the log list, the menus and tool buttons that
// start and stop the server and open its dialogs, the status bar and the
// tray icon. It shows the server's state and forwards the commands.
class TFtpServerForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TFtpServerForm(IniFile &ini, QWidget *parent = nullptr);
    ~TFtpServerForm() override;

    // Restores the window from the settings, starts the server unless it was
    // stopped when the program last closed, and shows the window (or only
    // the tray icon where a tray exists).
    void Launch();

    TDockhandServer &Server() { return *server_; }
    TServerLog &Log() { return *log_; }
    TLoginQuestionBoxes &LoginQuestions() { return *questions_; }
    QTableView *LogList() const { return logList_; }
    QSystemTrayIcon *TrayIcon() const { return tray_; }

public slots:
    void StartServerClick();
    void StopServerClick();
    void ServerSwitchClick();
    void ClearLogClick();
    void UserManagerClick();
    void OptionClick();
    void HelpClick();
    void AboutClick();
    void ShowServerStatusClick();

signals:
    // The window has closed for good: the program ends.
    void Closed();

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void CreateActions();
    void CreateMenus();
    void CreateToolBar();
    void CreateStatusBar();
    void CreateTrayIcon();
    void ShowListening(bool listening);
    void ShowClientCount(int count);
    void ShowClientsPanel(int count);
    void ShowStartFailure(int port, const QString &error);
    void ShowRow(const TLogRow &row);
    void ShowTime();
    // Writes the settings into the settings file on disk; a failure is told
    // to the person.
    void SaveSettingsFile();

    IniFile &ini_;
    std::unique_ptr<TServerLog> log_;
    TLoginQuestionBoxes *questions_;
    std::unique_ptr<TDockhandServer> server_;

    QIcon listeningIcon_;
    QIcon stoppedIcon_;
    QAction *startAction_ = nullptr;
    QAction *stopAction_ = nullptr;
    QAction *exitAction_ = nullptr;
    QAction *switchAction_ = nullptr;
    QAction *loginHintAction_ = nullptr;
    QAction *displayMessageAction_ = nullptr;
    QAction *clearLogAction_ = nullptr;
    QAction *userManagerAction_ = nullptr;
    QAction *optionAction_ = nullptr;
    QAction *helpAction_ = nullptr;
    QAction *aboutAction_ = nullptr;
    QAction *trayStartAction_ = nullptr;
    QAction *trayStopAction_ = nullptr;
    QAction *trayExitAction_ = nullptr;
    QAction *trayShowAction_ = nullptr;
    QTableView *logList_ = nullptr;
    QLabel *timeLabel_ = nullptr;
    QProgressBar *gauge_ = nullptr;
    QLabel *messageLabel_ = nullptr;
    QLabel *listenLabel_ = nullptr;
    QLabel *clientsLabel_ = nullptr;
    QTimer *clock_ = nullptr;
    QSystemTrayIcon *tray_ = nullptr;
};
