#pragma once
#include <QDialog>
#include <QFont>
#include <string>
#include <utility>
#include <vector>

#include "client/widgets/main_widgets.h"

class InterfaceSwitches;
class LocalFolder;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
struct ConnectionParameters;
struct MainSettings;

// What the options dialog edits.
struct OptionsTarget {
    MainSettings &S;
    MainWidgets &W;
    InterfaceSwitches &Switches;
    LocalFolder &Local;
    ConnectionParameters &Connection;
    std::function<void()> ConnectionChanged;
};

// The options dialog "参数配置" with its seven pages. It shows the current
// settings; "确定" applies the edits, "放弃" and Escape drop them, "默认"
// shows the current settings again. Applying does not write the file.
class TOptionsForm : public QDialog {
    Q_OBJECT
public:
    // The report levels of the engine that the dialog offers, in item order.
    static constexpr int ReportLevels[6] = {0, 1, 2, 4, 8, 16};
    static constexpr int FirewallNone = 3;  // the item "None"

    TOptionsForm(const OptionsTarget &target, QWidget *parent = nullptr);

    // Every control takes the current value of what it edits.
    void Fill();
    // Applies the dialog in the documented order.
    void ApplySettings();
    // The report level item that shows a level; levels not offered show the fourth.
    static int ReportLevelItem(int level);

private:
    void BuildStartPage(QWidget *page);
    void BuildToolBarPage(QWidget *page);
    void BuildFtpPage(QWidget *page);
    void BuildConnectionPage(QWidget *page);
    void BuildFirewallPage(QWidget *page);
    void BuildProxyPage(QWidget *page);
    void BuildThreadPage(QWidget *page);
    void BuildMiscPage(QWidget *page);
    void UpdateFieldStates();
    void ShowStartFolder(const std::string &path);
    void ChooseStartFolder();
    QCheckBox *Box(QWidget *page, const char *name, const char *caption);
    // The box of a client switch, with the switch table's name and caption.
    void SwitchBox(QWidget *page, QAction *SwitchActions::*action);
    // The boxes that stand for a toolbar and panel switch, in the order in
    // which applying runs them.
    std::vector<std::pair<QAction *, QCheckBox *>> SwitchBoxes() const;

    OptionsTarget t_;
    // The client switches' boxes in the order they were built, which is the
    // order in which applying runs them.
    std::vector<std::pair<QAction *, QCheckBox *>> clientSwitchBoxes_;
    // Start page.
    QCheckBox *autoRunBrowseConnect_ = nullptr;
    QButtonGroup *defaultDirectory_ = nullptr;
    QLabel *startFolderLink_ = nullptr;
    std::string startFolder_;
    QPlainTextEdit *fontSample_ = nullptr;
    int sampleCharSet_ = 134;
    // Toolbar page.
    QCheckBox *masterToolBar_ = nullptr;
    QCheckBox *switchToolBar_ = nullptr;
    QCheckBox *shortCutFaceToolBar_ = nullptr;
    QCheckBox *hostInputPanel_ = nullptr;
    QCheckBox *ftpListViewToolBar_ = nullptr;
    QCheckBox *myComputerPanel_ = nullptr;
    QCheckBox *fileListviewToolBar_ = nullptr;
    QCheckBox *dirTreePanel_ = nullptr;
    QCheckBox *dirTreeToolBar_ = nullptr;
    // FTP page.
    QCheckBox *ftpWizardPanel_ = nullptr;
    QCheckBox *allowInternalView_ = nullptr;
    QCheckBox *allowCase_ = nullptr;
    QButtonGroup *reportLevel_ = nullptr;
    // Connection page.
    QCheckBox *passive_ = nullptr;
    QButtonGroup *remoteCharset_ = nullptr;
    QButtonGroup *security_ = nullptr;
    // Firewall and gateway pages.
    QButtonGroup *firewallType_ = nullptr;
    QLineEdit *firewallUser_ = nullptr;
    QLineEdit *firewallPassword_ = nullptr;
    QCheckBox *useProxy_ = nullptr;
    QLineEdit *proxyIP_ = nullptr;
    QLineEdit *proxyPort_ = nullptr;
    // Threads and the rest.
    QSpinBox *maxAsyncThreads_ = nullptr;
    QCheckBox *allowDisplayAnimate_ = nullptr;
    QCheckBox *allowDisplayFTPStatus_ = nullptr;
};
