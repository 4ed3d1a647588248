#pragma once
#include <QMainWindow>
#include <QPointer>
#include <memory>
#include <string>

#include "client/core/product.h"
#include "client/core/status_log.h"
#include "client/widgets/main_widgets.h"

class BusyAnimation;
class ClientContext;
class CommandLineIntake;
class IniFile;
class InterfaceSwitches;
class LocalFiles;
class PaneSizes;
class RemotePane;
class RemoteSession;
class SessionControl;
class TAMBLDataModule;
class TStartingTitleForm;
class THintForm;
class TextEditors;
class ToolsMenu;
class Transfers;
class WindowConfiguration;

// The main window of the FTP client. It builds the named layout, the shared
// context and one object per subsystem, each given the context and its own
// widget group, and runs the window's life: creation, configuration, first
// show, the close question and the shutdown, which it asks of every
// subsystem in turn. The subsystems are its children (find them with
// findChild); the window hands out none of its parts.
class TAMBLForm : public QMainWindow {
    Q_OBJECT
public:
    static constexpr const char *Title = kProductTitle;

    // FormCreate: the splash window, the shared context, the subsystems.
    TAMBLForm(TAMBLDataModule &images, IniFile &ini, QWidget *parent = nullptr);
    ~TAMBLForm() override;

    // Takes a command-line argument, a dropped file or an upload plan line.
    bool AddCommandLineItem(const std::string &text);
    // "--connect ADDRESS": once the window is first shown, the address is
    // handled as Enter in the address box handles it.
    void ConnectAfterFirstShow(const std::string &address) { startAddress_ = address; }

    void LoadConfiguration();
    // Throws std::exception when something could not be written.
    void SaveConfiguration();
    // SaveConfiguration, the file-type tables and the settings file to disk;
    // a failure is reported to the user. False on failure.
    bool SaveEverything();

    // The close guard: true when every subsystem lets the window close.
    bool FormCloseQuery();
    // Sets the application title, which the desktop shows with the window.
    static void SetApplicationTitle(const QString &title);

    // Command handlers of the window itself.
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

    // "隐藏" hides the only window, so it is offered only while something
    // (the tray icon) can show the window again.
    void SetWindowCanBeShownAgain(bool can);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void FormFirstShow();
    void FormClose();
    void ConnectCommands();
    void SetUpStatusList();
    void CreateHintWindow();
    void ReportFailure(const QString &what);

    TAMBLDataModule &images_;
    IniFile &ini_;
    MainWidgets w_;
    StatusLogModel statusModel_;
    std::unique_ptr<TextEditors> editors_;
    // The shared context first: the subsystems below use it until they are gone.
    std::unique_ptr<ClientContext> ctx_;
    std::unique_ptr<BusyAnimation> busy_;
    std::unique_ptr<RemoteSession> remoteSession_;  // below the faces: they use it until they are gone
    std::unique_ptr<RemotePane> remote_;
    std::unique_ptr<SessionControl> session_;
    std::unique_ptr<Transfers> transfers_;
    std::unique_ptr<LocalFiles> local_;
    std::unique_ptr<ToolsMenu> tools_;
    std::unique_ptr<CommandLineIntake> intake_;
    std::unique_ptr<WindowConfiguration> config_;
    InterfaceSwitches *switches_ = nullptr;
    PaneSizes *sizes_ = nullptr;
    QPointer<THintForm> hintForm_;
    QPointer<TStartingTitleForm> splash_;
    std::string startAddress_;
    bool firstShown_ = false;
    bool hintRestorePending_ = false;  // the configuration left the hint switch inverted
    bool closeConfirmed_ = false;
    bool closed_ = false;
    bool scrollPending_ = false;
};
