#pragma once
#include <array>

class QAction;
class QComboBox;
class QLineEdit;
class QMainWindow;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QSplitter;
class QTabWidget;
class QToolBar;
class QTreeView;
class QWidget;
class TDirTree;
class TListView;
class TStatusBar;

// The named controls, pages, menus and commands of the main window, in one
// group per part of the window. Member names are the component names (also
// each object's objectName), because the configuration keys are built from
// them. A subsystem is given the group it works on, not the whole window.

// The window itself, its toolbars and the bottom status panel.
struct FrameWidgets {
    QMainWindow *Form = nullptr;
    QWidget *MasterControlBar = nullptr;
    QToolBar *ShortCutFaceToolBar = nullptr;
    QToolBar *SwitchToolBar = nullptr;
    QToolBar *SystemToolBar = nullptr;
    QSplitter *FtpAndLocalDirSplitter = nullptr;
    QWidget *StatusPanel = nullptr;
    QProgressBar *ProgressBar = nullptr;
    TStatusBar *StatusBar = nullptr;
};

// The input bar below the toolbars: the fields of a direct connection, which
// mirror the connection parameters (input_bar.h).
struct InputBarWidgets {
    QSplitter *CoolBar = nullptr;
    QComboBox *DirectInputConnectHostComboBox = nullptr;
    QSpinBox *DirectInputConnectPortSpinEdit = nullptr;
    QLineEdit *UserEdit = nullptr;
    QLineEdit *PasswordEdit = nullptr;
    QLineEdit *DirectInputProxyConnectHostEdit = nullptr;
    QSpinBox *DirectInputProxyConnectPortSpinEdit = nullptr;
};

// The local side (left): file list, directory tree and the upload plan page.
struct LocalPaneWidgets {
    QWidget *LocalMyComputerPanel = nullptr;
    QToolBar *FileListToolBar = nullptr;
    TListView *FileListView = nullptr;
    QSplitter *DirAndFileListSplitter = nullptr;
    QWidget *LocalDirTreePanel = nullptr;
    QTabWidget *LocalDirectoryPageControl = nullptr;
    QWidget *LocalDirectoryTabSheet = nullptr;
    QWidget *LayoutUploadTabSheet = nullptr;
    QToolBar *DirectoryNavigateToolBar = nullptr;
    TDirTree *DirTree = nullptr;
    TListView *LayoutUploadListView = nullptr;
};

// The remote side (right): the remote file list and the remote directory
// tree on the navigator page.
struct RemotePaneWidgets {
    QWidget *FTPListPanel = nullptr;
    QToolBar *FTPListViewToolBar = nullptr;
    TListView *FTPListView = nullptr;
    QProgressBar *Animate = nullptr;
    QTreeView *FTPTreeView = nullptr;
};

// The pages below the remote list: task monitor, login message, status
// list with the raw command box, cache and download plan.
struct TaskPageWidgets {
    QSplitter *FTPListAndLocalWizardSplitter = nullptr;
    QWidget *LocalWizardPanel = nullptr;
    QTabWidget *PageControl = nullptr;
    QWidget *TaskMonitorTabSheet = nullptr;
    QWidget *LandMessageTabSheet = nullptr;
    QWidget *FTPLocalDirWizardTabSheet = nullptr;
    QWidget *FTPStrtusTabSheet = nullptr;
    QWidget *FTPCacheTabSheet = nullptr;
    QWidget *LayoutDownloadTabSheet = nullptr;
    TListView *ProcessStatusListView = nullptr;
    QPlainTextEdit *LandMemo = nullptr;
    QComboBox *CommandComboBox98 = nullptr;
    QPushButton *RunFTPCommandButton = nullptr;
    QTreeView *FTPStatusMessage = nullptr;
    TListView *FTPCacheListView = nullptr;
    TListView *LayoutDownloadListView = nullptr;
};

// The menus and the commands (not the switches) of the window.
struct MenuCommands {
    QMenu *ConnectMenu = nullptr;  // "&C 连接"
    QMenu *OperationMenu = nullptr;  // "&F 操作"
    QMenu *ListMenu = nullptr;  // "&L 列表"
    QMenu *OptionsMenu = nullptr;  // "&O 参数"
    QMenu *InterfaceMenu = nullptr;  // "&O 参数" → "定制界面"
    QMenu *AdvancedInterfaceMenu = nullptr;  // "定制界面" → "高级用户界面"
    QMenu *ToolsMenu = nullptr;  // "&T 工具"
    QMenu *WindowMenu = nullptr;  // "&W 窗口"
    QMenu *HelpMenu = nullptr;  // "&H 帮助"
    QMenu *FTPStatusPopMenu = nullptr;

    // Commands of the system toolbar.
    QAction *OpenConnectTableAction = nullptr;  // "连接表"
    QAction *QuickConnectAction = nullptr;  // "快速连接"
    QAction *FTPDisconnectAction = nullptr;  // "断开"
    QAction *ReConnectFTPAction = nullptr;  // "重连接"
    QAction *AbortAction = nullptr;  // "中断"
    QAction *UploadAction = nullptr;  // "上载"
    QAction *DownloadAction = nullptr;  // "下载"
    QAction *CreateWindowAction = nullptr;  // "窗口"
    QAction *CopyFTPHostToClipboardAction = nullptr;  // "拷贝FTP主机地址到剪接板"
    QAction *CopyFTPURLtoClipboardAction = nullptr;  // "拷贝FTP文件列表到剪接板"
    std::array<QAction *, 6> FaceModelActions{};  // the quick-layout buttons

    // Menu commands.
    QAction *NewWindow_ConnectMenuItem = nullptr;  // "开新窗口"
    QAction *NewWindow1 = nullptr;  // "开新窗口..."
    QAction *ExitSystemAction = nullptr;  // "退出"
    QAction *SelectAll1 = nullptr;  // "全选"
    QAction *N7 = nullptr;  // "反向选择"
    QAction *RefreshList1 = nullptr;  // "刷新纪录"
    QAction *CalcSelectedSize1 = nullptr;  // "计算选中文件的大小"
    QAction *N9 = nullptr;  // "大图标"
    QAction *N10 = nullptr;  // "列表"
    QAction *N11 = nullptr;  // "小图标"
    QAction *N12 = nullptr;  // "详细资料"
    QAction *PopWindow_OptionsMenuItem = nullptr;  // "系统参数"
    QAction *UpdateConfigFile_OptionsMenuItem = nullptr;  // "立即更新配置文件"
    QAction *AssociateFile_OptionsMenuItem = nullptr;  // "可解释文件关联"
    QAction *TextAssociateFile_OptionsMenuItem = nullptr;  // "文本文件关联"
    QAction *ClearAlllocalResource1 = nullptr;  // "清空所有本地资源"
    QAction *ClearConnecHistory_OptionsMenuItem = nullptr;  // "清空连接记录表"
    QAction *ClearFTPCache_OptionsMenuItem = nullptr;  // "清空FTP文件列表缓存"
    QAction *ClearFTPDirectoryTree = nullptr;  // "清空 FTP 导航器"
    QAction *ClearProcessStatusListViewAction = nullptr;  // "清空文件操作状态列表"
    QAction *WindowMinimized1 = nullptr;  // "最小化"
    QAction *WindowMaximized1 = nullptr;  // "最大化"
    QAction *HideWindowAction = nullptr;  // "隐藏"
    QAction *ShowWindowAction = nullptr;  // "显示"
    QAction *PersonhomeDocument_HelpMenuItem = nullptr;  // "个人主页文档资料"
    QAction *About_HelpMenuItem = nullptr;  // "关于..."
    QAction *ClearStatus_FTPStatusPopMenuitem = nullptr;  // "清空状态信息..."
    QAction *CopytoClipboard_FTPStatusPopMenuitem = nullptr;  // "拷贝到剪接板..."

    // Tools menu entries, shown only when their program exists.
    QAction *WindowsFileManager_UserToolMenuItem = nullptr;
    QAction *Pbrush_UserToolMenuItem = nullptr;
    QAction *RegisterEditor_UserToolMenuItem = nullptr;
    QAction *Calc_UserToolMenuItem = nullptr;
    QAction *MediaPlayer_UserToolMenuItem = nullptr;
    QAction *Telnet_UserToolMenuItem = nullptr;
    QAction *Explorer_UserToolMenuItem = nullptr;  // "资源管理器...", always shown
    QAction *TaskManager_UserToolMenuItem = nullptr;
    QAction *Control_UserToolMenuItem = nullptr;
    QAction *WindowsIPConfigView_UserToolMenuItem = nullptr;
    QAction *HostResolved_UserToolMenuItem = nullptr;
    QAction *AmbrelServer_UserToolMenuItem = nullptr;
};

// The check-mark actions: the client switches (switch_table.h) and the
// toolbar and panel switches of the interface menu.
struct SwitchActions {
    // Client switches; the switch table builds and places them.
    QAction *AutoSaveCacheAction = nullptr;
    QAction *DownloadFileMessageAction = nullptr;
    QAction *UploadFileMessageAction = nullptr;
    QAction *FlatTrackInterfaceAction = nullptr;
    QAction *HintInfoWindowAction = nullptr;
    QAction *AsyncFTPAction = nullptr;
    QAction *SoundAction = nullptr;
    QAction *AllowClickAction = nullptr;
    QAction *ShowFTPDirTreeAction = nullptr;
    QAction *AntiIdle_ConnectMenuItem = nullptr;  // "自动预防断线"
    QAction *FTPEngineAllocate_FTPContrlMenuItem = nullptr;
    QAction *AutoClearProcessStatusAction = nullptr;  // "自动删除已完成的任务"

    // Toolbar and panel switches.
    QAction *MasterToolBarTextView_ToolBarMenuItem = nullptr;
    QAction *FTPToolBarTextView_ToolBarMenuItem = nullptr;
    QAction *FileListToolBarTextView_ToolBarMenuItem = nullptr;
    QAction *DirectoryTreeToolBarTextView_ToolBarMenuItem = nullptr;
    QAction *ShortCutFace_ToolBarMenuItem = nullptr;
    QAction *ShortCutSwitch_ToolBarMenuItem = nullptr;
    QAction *ShortCut_ToolBarMenuItem = nullptr;
    QAction *ShortCutInputBox_ToolBarMenuItem = nullptr;
    QAction *LocalMyComputer_PanelMenuItem = nullptr;
    QAction *LocalDirectoryNavigator_PanelMenuItem = nullptr;
    QAction *QuickViewTools_PanelMenuItem = nullptr;
    QAction *FTPNavigator_ToolBarMenuItem = nullptr;
    QAction *LocalFileControl_ToolBarMenuItem = nullptr;
    QAction *LocalDirTreeToolBar_ToolBarMenuItem = nullptr;
};

// All groups of the window; the window's own parts (configuration, options
// dialog, interface switches) work on the whole.
struct MainWidgets : FrameWidgets,
                     InputBarWidgets,
                     LocalPaneWidgets,
                     RemotePaneWidgets,
                     TaskPageWidgets,
                     MenuCommands,
                     SwitchActions { };

// Creates the whole visible layout of the main window on form, every control
// named as above. Commands whose behaviour a subsystem supplies start disabled
// until that subsystem connects them.
MainWidgets BuildMainWindow(QMainWindow *form);
