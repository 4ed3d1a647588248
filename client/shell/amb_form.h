#pragma once
#include <QMainWindow>
#include <QPointer>
#include <memory>
#include <string>

#include "client/ftp/ftp_engine.h"
#include "client/local/file_types.h"
#include "client/shell/command_line.h"
#include "client/shell/local_folder.h"
#include "client/shell/main_settings.h"
#include "client/shell/main_widgets.h"
#include "client/shell/plan_model.h"
#include "client/shell/scratch_files.h"
#include "client/shell/session_state.h"
#include "client/shell/status_log.h"
#include "client/shell/task_registry.h"
#include "client/tools/about_box.h"
#include "client/tools/hint_form.h"

class IniFile;
class InterfaceSwitches;
class PaneSizes;
class TAMBLDataModule;
class TextEditors;
struct ConfigContext;

// The main window of the FTP client. It builds the named layout, owns the
// engine, the session state and the lists that its subsystems share, and
// runs the window's life: creation, configuration, first show, the close
// question and the shutdown. The behaviour of each pane lives in a class of
// its own that the window constructs with these shared parts.
class TAMBLForm : public QMainWindow {
    Q_OBJECT
public:
    static constexpr const char *Title = "Ambrel2000 中文版";

    // FormCreate: the splash window, the shared lists and the file-type tables.
    TAMBLForm(TAMBLDataModule &images, IniFile &ini, QWidget *parent = nullptr);
    ~TAMBLForm() override;

    // What the subsystem classes of the window share.
    MainWidgets &Widgets() { return w_; }
    SessionState &Session() { return session_; }
    MainSettings &Settings() { return settings_; }
    TFtpEngine &FTPEngine() { return engine_; }
    IniFile &Ini() { return ini_; }
    TAMBLDataModule &Images() { return images_; }
    AsyncTaskRegistry &Tasks() { return tasks_; }
    TransferPlanModel &UploadPlan() { return uploadPlan_; }
    TransferPlanModel &DownloadPlan() { return downloadPlan_; }
    LocalFolder &Local() { return local_; }
    ScratchFiles &Scratch() { return scratch_; }
    FileTypeTables &FileTables() { return fileTables_; }
    TextEditors &Editors() { return *editors_; }
    InterfaceSwitches &Switches() { return *switches_; }
    StatusLogModel &StatusMessages() { return statusModel_; }
    THintForm *HintForm() const { return hintForm_; }

    // Appends a line to the status message list (kind 0 program events,
    // 1 engine status lines, 2 background task messages).
    void LogStatus(int kind, const QString &text);
    // Takes a command-line argument, a dropped file or an upload plan line.
    bool AddCommandLineItem(const std::string &text);

    void LoadConfiguration();
    // Throws std::exception when something could not be written.
    void SaveConfiguration();
    // SaveConfiguration, the file-type tables and the settings file to disk;
    // a failure is reported to the user. False on failure.
    bool SaveEverything();

    // The close guard: true when the window may close.
    bool FormCloseQuery();
    // Sets the application title, which the desktop shows with the window.
    static void SetApplicationTitle(const QString &title);

    // Command handlers.
    void CreateWindowToolButtonClick();
    void UpdateConfigFile_OptionsMenuItemClick();
    void PopWindow_OptionsMenuItemClick();
    void ExitSystemActionExecute();
    void HideWindowActionExecute();
    void ShowWindowActionExecute();
    void WindowMinimized1Click();
    void WindowMaximized1Click();
    void ClearAlllocalResource1Click();
    void ClearConnecHistory_OptionsMenuItemClick();
    void ClearStatus_FTPStatusPopMenuitemClick();
    void CopytoClipboard_FTPStatusPopMenuitemClick();
    void SelectAll1Click();
    void N7Click();
    void RefreshList1Click();
    void CalcSelectedSize1Click();
    void N9Click();
    void N10Click();
    void N11Click();
    void N12Click();
    void PersonhomeDocument_HelpMenuItemClick();
    void About_HelpMenuItemClick();
    void StartUserTool(const std::string &menuItem);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void FormFirstShow();
    void FormClose();
    void ConnectCommands();
    void ShowUserTools();
    void CreateHintWindow();
    void ReportFailure(const QString &what);
    ConfigContext Context();

    TAMBLDataModule &images_;
    IniFile &ini_;
    MainWidgets w_;
    SessionState session_;
    MainSettings settings_;
    TFtpEngine engine_;
    StatusLogModel statusModel_;
    StatusLogger logger_;
    TransferPlanModel uploadPlan_;
    TransferPlanModel downloadPlan_;
    LocalFolder local_;
    CommandLineIntake intake_;
    AsyncTaskRegistry tasks_;
    ScratchFiles scratch_;
    FileTypeTables fileTables_;
    std::unique_ptr<TextEditors> editors_;
    InterfaceSwitches *switches_ = nullptr;
    PaneSizes *sizes_ = nullptr;
    QPointer<THintForm> hintForm_;
    QPointer<TStartingTitleForm> splash_;
    bool firstShown_ = false;
    bool hintRestorePending_ = false;  // the configuration left the hint switch inverted
    bool closeConfirmed_ = false;
    bool closed_ = false;
    int pumpDepth_ = 0;
    bool scrollPending_ = false;  // engine waits pumping events below the current handler
};
