/*
 * Builds the main window's whole widget tree and stores every widget and action in a MainWidgets
 * value, which other subsystems wire up later. BuildMainWindow stacks four parts from top to
 * bottom: the master bar of three toolbars, the input bar, the local/remote splitter and the
 * status panel. The menus come last because they reuse actions created with the toolbars and the
 * switch table. Commands whose behaviour is connected elsewhere start disabled. Switches are only
 * made checkable here, and InterfaceSwitches sets their states. The form's object name matches the
 * configuration section name.
 */
#include <QComboBox>
#include <QCompleter>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "client/core/product.h"
#include "client/local/dir_tree.h"
#include "client/shell/switch_table.h"
#include "client/widgets/data_module.h"
#include "client/widgets/flow_layout.h"
#include "client/widgets/list_view.h"
#include "client/widgets/main_widgets.h"
#include "client/widgets/progress_bar.h"
#include "client/widgets/status_bar.h"

namespace {

// Captions here are UTF-8 literals, many of them Chinese, so they are decoded as UTF-8. Object
// names are plain ASCII and go through fromLatin1.
QString Text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

QAction *NewAction(QObject *owner, const char *name, const char *caption, const char *icon = nullptr)
{
    // The owner parents the action, so the action is deleted with the form or menu that owns it.
    auto *action = new QAction(Text(caption), owner);
    action->setObjectName(QString::fromLatin1(name));
    // When a toolbar shows text labels, it uses the icon text. Switch rows may replace it with a
    // shorter label afterwards.
    action->setIconText(Text(caption));
    // Without an icon name the action has no icon; menu-only items such as N7 are created this
    // way.
    if (icon)
        action->setIcon(TAMBLDataModule::Themed(icon));
    return action;
}

// A command whose behaviour a subsystem of the window connects later.
QAction *PendingAction(QObject *owner, const char *name, const char *caption, const char *icon = nullptr)
{
    QAction *action = NewAction(owner, name, caption, icon);
    // Disabled, the action ignores clicks and shortcuts until the subsystem that connects it
    // enables it.
    action->setEnabled(false);
    return action;
}

QAction *Switch(QObject *owner, const char *name, const char *caption, const char *icon = nullptr)
{
    QAction *action = NewAction(owner, name, caption, icon);
    // Only made checkable; the check state is set later by InterfaceSwitches.
    action->setCheckable(true);
    return action;
}

QToolBar *NewToolBar(QWidget *parent, const char *name, const char *title)
{
    auto *bar = new QToolBar(Text(title), parent);
    bar->setObjectName(QString::fromLatin1(name));
    // These bars sit inside ordinary layouts rather than the QMainWindow toolbar areas, so moving
    // and floating are turned off.
    bar->setMovable(false);
    bar->setFloatable(false);
    // Icon-only is the starting look that the unchecked text-label switches expect.
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    bar->setIconSize(QSize(16, 16));
    return bar;
}

// Adds the action as a button named after the component.
void AddButton(QToolBar *bar, QAction *action, const char *buttonName)
{
    bar->addAction(action);
    // widgetForAction returns the tool button the bar created for the action; the null check
    // covers a bar that made no widget for it.
    if (QWidget *button = bar->widgetForAction(action))
        button->setObjectName(QString::fromLatin1(buttonName));
}

QWidget *NewPage(QTabWidget *pages, const char *name, const char *caption)
{
    auto *page = new QWidget(pages);
    page->setObjectName(QString::fromLatin1(name));
    pages->addTab(page, Text(caption));
    return page;
}

QVBoxLayout *Column(QWidget *owner)
{
    auto *layout = new QVBoxLayout(owner);
    // Zero margins and spacing keep nested columns from adding up gaps around each part.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

// One band of the input bar: a caption and its field.
void AddBand(QSplitter *bar, const char *caption, QWidget *field)
{
    auto *band = new QWidget(bar);
    // The band takes its name from the field, so "UserEdit" yields a band named "UserEditBand".
    band->setObjectName(field->objectName() + QStringLiteral("Band"));
    auto *layout = new QHBoxLayout(band);
    layout->setContentsMargins(2, 1, 2, 1);
    layout->setSpacing(3);
    layout->addWidget(new QLabel(Text(caption), band));
    // PortField and TextField create their widgets without a parent, so each field enters the band
    // here before the layout takes it.
    field->setParent(band);
    // A minimum width of 8 lets the splitter drag a band very narrow. The fixed vertical policy
    // keeps the bar a single row high.
    field->setMinimumWidth(8);
    field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout->addWidget(field, 1);
    bar->addWidget(band);
}

QSpinBox *PortField(const char *name)
{
    auto *spin = new QSpinBox;
    spin->setObjectName(QString::fromLatin1(name));
    // A TCP port fits in 0 to 65535; the spin box clamps any value outside that range.
    spin->setRange(0, 65535);
    // With the arrows removed, the port looks like a plain text field.
    spin->setButtonSymbols(QAbstractSpinBox::NoButtons);
    return spin;
}

QLineEdit *TextField(const char *name)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

void BuildToolBars(MainWidgets &w, QWidget *top)
{
    QMainWindow *form = w.Form;
    // The master bar holds the three toolbars inside a FlowLayout, which is added to the client
    // column by BuildMainWindow.
    w.MasterControlBar = new QWidget(top);
    w.MasterControlBar->setObjectName(QStringLiteral("MasterControlBar"));
    auto *flow = new FlowLayout(w.MasterControlBar);

    w.SystemToolBar = NewToolBar(w.MasterControlBar, "SystemToolBar", "连接工具栏");
    // The connection and transfer commands start pending. Of the actions on this bar, only
    // CreateWindowAction starts enabled.
    w.OpenConnectTableAction = PendingAction(form, "OpenConnectTableAction", "连接表", "network-workgroup");
    w.QuickConnectAction = PendingAction(form, "QuickConnectAction", "快速连接", "network-server");
    w.FTPDisconnectAction = PendingAction(form, "FTPDisconnectAction", "断开", "network-offline");
    w.ReConnectFTPAction = PendingAction(form, "ReConnectFTPAction", "重连接", "view-refresh");
    w.AbortAction = PendingAction(form, "AbortAction", "中断", "process-stop");
    w.UploadAction = PendingAction(form, "UploadAction", "上载", "go-up");
    w.DownloadAction = PendingAction(form, "DownloadAction", "下载", "go-down");
    w.CreateWindowAction = NewAction(form, "CreateWindowAction", "窗口", "window-new");
    AddButton(w.SystemToolBar, w.OpenConnectTableAction, "OpenConnectTableToolButton");
    AddButton(w.SystemToolBar, w.QuickConnectAction, "QuickConnectToolButton");
    AddButton(w.SystemToolBar, w.FTPDisconnectAction, "FTPDisconnectToolButton");
    AddButton(w.SystemToolBar, w.ReConnectFTPAction, "ReConnectFTPToolButton");
    AddButton(w.SystemToolBar, w.AbortAction, "AbortToolButton");
    w.SystemToolBar->addSeparator();
    AddButton(w.SystemToolBar, w.UploadAction, "UploadToolButton");
    AddButton(w.SystemToolBar, w.DownloadAction, "DownloadToolButton");
    w.SystemToolBar->addSeparator();
    AddButton(w.SystemToolBar, w.CreateWindowAction, "CreateWindowToolButton");

    w.SwitchToolBar = NewToolBar(w.MasterControlBar, "SwitchToolBar", "开关控制条");
    // Each switch-table row becomes one checkable action, stored in MainWidgets through its member
    // pointer. Only rows placed on the switch toolbar get a button here; the rest appear only in
    // the switch menu that BuildMenus builds.
    for (const SwitchRow &row : SwitchTable()) {
        QAction *action = Switch(form, row.ObjectName, row.Caption, row.Icon);
        // A row with its own IconText gets a label that differs from its menu caption whenever the
        // bar shows text.
        if (row.IconText)
            action->setIconText(Text(row.IconText));
        w.*(row.Action) = action;
        if (row.Place == SwitchPlace::SwitchToolBar)
            AddButton(w.SwitchToolBar, action, row.Button);
    }

    w.ShortCutFaceToolBar = NewToolBar(w.MasterControlBar, "ShortCutFaceToolBar", "界面工具栏");
    const char *faceCaptions[] = {"左右", "上下", "全屏", "原始", "左", "右"};
    const char *faceIcons[] = {"view-dual", "view-list", "view-fullscreen", "view-grid", "go-previous", "go-next"};
    // The loop runs over FaceModelActions while indexing the six-entry caption and icon arrays, so
    // the array must not grow past six. For i = 0 it creates "FaceModel_1_Action" with a button
    // named "FaceModel_1_ToolButton".
    for (size_t i = 0; i < w.FaceModelActions.size(); ++i) {
        const QByteArray name = "FaceModel_" + QByteArray::number(static_cast<int>(i + 1)) + "_Action";
        const QByteArray button = "FaceModel_" + QByteArray::number(static_cast<int>(i + 1)) + "_ToolButton";
        w.FaceModelActions[i] = PendingAction(form, name.constData(), faceCaptions[i], faceIcons[i]);
        AddButton(w.ShortCutFaceToolBar, w.FaceModelActions[i], button.constData());
    }

    // The flow lists the face bar first, then the switch bar, then the system bar, whatever order
    // the bars were built in.
    flow->addWidget(w.ShortCutFaceToolBar);
    flow->addWidget(w.SwitchToolBar);
    flow->addWidget(w.SystemToolBar);
}

void BuildInputBar(MainWidgets &w, QWidget *top)
{
    // The input bar is a splitter, so the user can drag the widths of its six bands; ConfigContext
    // keeps six pending widths, one for each band.
    w.CoolBar = new QSplitter(Qt::Horizontal, top);
    w.CoolBar->setObjectName(QStringLiteral("CoolBar"));
    // Bands cannot collapse, so none of them disappears while a handle is dragged.
    w.CoolBar->setChildrenCollapsible(false);
    w.CoolBar->setHandleWidth(4);

    w.DirectInputConnectHostComboBox = new QComboBox;
    w.DirectInputConnectHostComboBox->setObjectName(QStringLiteral("DirectInputConnectHostComboBox"));
    w.DirectInputConnectHostComboBox->setEditable(true);
    // Typing a host and pressing Enter does not add an entry to the combo box's list.
    w.DirectInputConnectHostComboBox->setInsertPolicy(QComboBox::NoInsert);
    w.DirectInputConnectPortSpinEdit = PortField("DirectInputConnectPortSpinEdit");
    w.UserEdit = TextField("UserEdit");
    w.PasswordEdit = TextField("PasswordEdit");
    w.PasswordEdit->setEchoMode(QLineEdit::Password);
    w.DirectInputProxyConnectHostEdit = TextField("DirectInputProxyConnectHostEdit");
    w.DirectInputProxyConnectPortSpinEdit = PortField("DirectInputProxyConnectPortSpinEdit");

    AddBand(w.CoolBar, "地址", w.DirectInputConnectHostComboBox);
    AddBand(w.CoolBar, "端口", w.DirectInputConnectPortSpinEdit);
    AddBand(w.CoolBar, "用户", w.UserEdit);
    AddBand(w.CoolBar, "口令", w.PasswordEdit);
    AddBand(w.CoolBar, "代理", w.DirectInputProxyConnectHostEdit);
    AddBand(w.CoolBar, "代理端口", w.DirectInputProxyConnectPortSpinEdit);
    // The rest of the bar, so that the bands keep their widths.
    auto *rest = new QWidget(w.CoolBar);
    rest->setObjectName(QStringLiteral("CoolBarRest"));
    w.CoolBar->addWidget(rest);
    // Six bands come before the filler, so count() - 1 is 6. All extra width goes to the filler,
    // and the bands keep the widths they were given.
    w.CoolBar->setStretchFactor(w.CoolBar->count() - 1, 1);
    // The bar's height is fixed to the host band's size hint, so the bar stays one row high.
    w.CoolBar->setFixedHeight(w.CoolBar->widget(0)->sizeHint().height());
}

TListView *NewList(QWidget *parent, const char *name, int style)
{
    auto *list = new TListView(QString::fromLatin1(name), parent);
    // The style is a TListView constant, List or Report in this file.
    list->setViewStyle(style);
    return list;
}

void BuildLocalSide(MainWidgets &w, QSplitter *sides)
{
    w.LocalMyComputerPanel = new QWidget(sides);
    w.LocalMyComputerPanel->setObjectName(QStringLiteral("LocalMyComputerPanel"));
    QVBoxLayout *panel = Column(w.LocalMyComputerPanel);

    // The vertical splitter holds the local file list above and the local tree panel below.
    w.DirAndFileListSplitter = new QSplitter(Qt::Vertical, w.LocalMyComputerPanel);
    w.DirAndFileListSplitter->setObjectName(QStringLiteral("DirAndFileListSplitter"));
    w.DirAndFileListSplitter->setChildrenCollapsible(false);
    panel->addWidget(w.DirAndFileListSplitter);

    auto *files = new QWidget(w.DirAndFileListSplitter);
    files->setObjectName(QStringLiteral("LocalFilePanel"));
    QVBoxLayout *filesColumn = Column(files);
    w.FileListToolBar = NewToolBar(files, "FileListToolBar", "本机文件工具栏");
    w.FileListView = NewList(files, "FileListView", TListView::List);
    filesColumn->addWidget(w.FileListToolBar);
    filesColumn->addWidget(w.FileListView, 1);
    w.DirAndFileListSplitter->addWidget(files);

    w.LocalDirTreePanel = new QWidget(w.DirAndFileListSplitter);
    w.LocalDirTreePanel->setObjectName(QStringLiteral("LocalDirTreePanel"));
    QVBoxLayout *treeColumn = Column(w.LocalDirTreePanel);
    w.LocalDirectoryPageControl = new QTabWidget(w.LocalDirTreePanel);
    w.LocalDirectoryPageControl->setObjectName(QStringLiteral("LocalDirectoryPageControl"));
    // The tabs sit below the pages.
    w.LocalDirectoryPageControl->setTabPosition(QTabWidget::South);
    treeColumn->addWidget(w.LocalDirectoryPageControl);

    w.LocalDirectoryTabSheet = NewPage(w.LocalDirectoryPageControl, "LocalDirectoryTabSheet", "本地目录");
    QVBoxLayout *dirColumn = Column(w.LocalDirectoryTabSheet);
    w.DirectoryNavigateToolBar = NewToolBar(w.LocalDirectoryTabSheet, "DirectoryNavigateToolBar", "本机目录工具栏");
    w.DirTree = new TDirTree(w.LocalDirectoryTabSheet);
    w.DirTree->setObjectName(QStringLiteral("DirTree"));
    dirColumn->addWidget(w.DirectoryNavigateToolBar);
    dirColumn->addWidget(w.DirTree, 1);

    w.LayoutUploadTabSheet = NewPage(w.LocalDirectoryPageControl, "LayoutUploadTabSheet", "规划上载");
    w.LayoutUploadListView = NewList(w.LayoutUploadTabSheet, "LayoutUploadListView", TListView::Report);
    Column(w.LayoutUploadTabSheet)->addWidget(w.LayoutUploadListView);

    w.DirAndFileListSplitter->addWidget(w.LocalDirTreePanel);
    // Extra height goes to the file list, while the tree panel keeps its size.
    w.DirAndFileListSplitter->setStretchFactor(0, 1);
    w.DirAndFileListSplitter->setStretchFactor(1, 0);
    sides->addWidget(w.LocalMyComputerPanel);
}

// The commands the raw command box offers on a new installation.
const char *const kDesignedCommands[] = {
    "LOCALDIR *",
    "LOCALCD *",
    "CDLOCAL *",
    "LCD *",
    "LCDUP",
    "LOCALCDUP",
    "INPUT",
    "QUICKINPUT",
    "CONNECT INPUT",
    "TABLE",
    "DBTABLE",
    "CONNECT TABLE",
    "CLEAR HISTROY FILE URL",
    "CLEAR HISTROY URL",
    "FTP://*",
    "HTTP://*",
    "MAILTO:*",
    "CLEAR CACHE",
    "CDUP",
    "UP",
    "CWD *",
    "LIST *",
    "CD *",
    "REFRESH",
    "LIST",
    "LS",
    "RELIST",
    "DIR",
    "UPLOAD *",
    "UP *",
    "PUT *",
    "ASYNCUPLOAD *",
    "SYNCUPLOAD *",
    "ASYNCDOWNLOAD *",
    "SYNCDOWNLOAD *",
    "DOWNLOAD *",
    "DOWN *",
    "GET *",
    "RUN *",
    "VIEW *",
    "EDIT *",
    "CREATE TEXT",
    "SEL *",
    "SELECT *",
    "SELECTED *",
    "ASYNCUPLOAD *.JPG",
    "ASYNCUPLOAD *.GIF",
    "ASYNCUPLOAD *.ZIP",
    "ASYNCUPLOAD *.BMP",
    "ASYNCUPLOAD *.EXE",
    "SYNCUPLOAD *.HTM",
    "SYNCUPLOAD *.HTML",
    "SYNCUPLOAD *.TXT",
    "SYNCUPLOAD *.GIF",
    "SYNCUPLOAD *.JPG",
    "ASYNCDOWNLOAD *.JPG",
    "ASYNCDOWNLOAD *.GIF",
    "ASYNCDOWNLOAD *.ZIP",
    "ASYNCDOWNLOAD *.BMP",
    "ASYNCDOWNLOAD *.EXE",
    "SYNCDOWNLOAD *.HTM",
    "SYNCDOWNLOAD *.HTML",
    "SYNCDOWNLOAD *.TXT",
    "SYNCDOWNLOAD *.GIF",
    "SYNCDOWNLOAD *.JPG",
    "DOWNLOAD *.ZIP",
    "DOWNLOAD *.EXE",
    "DOWN *.ZIP",
    "DOWN *.EXE",
    "GET *.ZIP",
    "GET *.EXE",
    "GET *.TXT",
    "PUT *.ZIP",
    "PUT *.EXE",
    "UPLOAD *.ZIP",
    "UPLOAD *.EXE",
    "UPLOAD *.HTM",
    "UPLOAD *.HTML",
};

void BuildStatusPage(MainWidgets &w)
{
    // FTPStrtusTabSheet must already exist when this runs; BuildRemoteSide creates the page just
    // before it calls this function.
    QVBoxLayout *column = Column(w.FTPStrtusTabSheet);
    auto *commandRow = new QHBoxLayout;
    commandRow->setContentsMargins(0, 1, 0, 1);
    commandRow->setSpacing(2);
    w.CommandComboBox98 = new QComboBox(w.FTPStrtusTabSheet);
    w.CommandComboBox98->setObjectName(QStringLiteral("CommandComboBox98"));
    w.CommandComboBox98->setEditable(true);
    // Running a command does not add what was typed to the list, so the list stays the designed
    // commands plus any that other code adds.
    w.CommandComboBox98->setInsertPolicy(QComboBox::NoInsert);
    w.CommandComboBox98->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // With case-insensitive inline completion, typing "ref" fills in "REFRESH" and selects the
    // completed part.
    w.CommandComboBox98->completer()->setCaseSensitivity(Qt::CaseInsensitive);
    w.CommandComboBox98->completer()->setCompletionMode(QCompleter::InlineCompletion);
    for (const char *command : kDesignedCommands)
        w.CommandComboBox98->addItem(QString::fromLatin1(command));
    // The edit text starts as REFRESH, which is also one of the list entries.
    w.CommandComboBox98->setEditText(QStringLiteral("REFRESH"));
    w.RunFTPCommandButton = new QPushButton(QStringLiteral("Go"), w.FTPStrtusTabSheet);
    w.RunFTPCommandButton->setObjectName(QStringLiteral("RunFTPCommandButton"));
    w.RunFTPCommandButton->setEnabled(false);
    commandRow->addWidget(w.CommandComboBox98, 1);
    commandRow->addWidget(w.RunFTPCommandButton);
    column->addLayout(commandRow);

    w.FTPStatusMessage = new QTreeView(w.FTPStrtusTabSheet);
    w.FTPStatusMessage->setObjectName(QStringLiteral("FTPStatusMessage"));
    w.FTPStatusMessage->setRootIsDecorated(false);
    w.FTPStatusMessage->setUniformRowHeights(true);
    w.FTPStatusMessage->setAllColumnsShowFocus(true);
    w.FTPStatusMessage->setSelectionMode(QAbstractItemView::SingleSelection);
    w.FTPStatusMessage->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // With a custom policy, a right click emits customContextMenuRequested and shows nothing by
    // itself; whoever connects that signal shows FTPStatusPopMenu.
    w.FTPStatusMessage->setContextMenuPolicy(Qt::CustomContextMenu);
    column->addWidget(w.FTPStatusMessage, 1);

    // Parented to the view, the menu is deleted together with the view.
    w.FTPStatusPopMenu = new QMenu(w.FTPStatusMessage);
    w.FTPStatusPopMenu->setObjectName(QStringLiteral("FTPStatusPopMenu"));
    w.ClearStatus_FTPStatusPopMenuitem =
        NewAction(w.FTPStatusPopMenu, "ClearStatus_FTPStatusPopMenuitem", "清空状态信息...", "edit-clear");
    w.CopytoClipboard_FTPStatusPopMenuitem =
        NewAction(w.FTPStatusPopMenu, "CopytoClipboard_FTPStatusPopMenuitem", "拷贝到剪接板...", "edit-copy");
    w.FTPStatusPopMenu->addAction(w.ClearStatus_FTPStatusPopMenuitem);
    w.FTPStatusPopMenu->addAction(w.CopytoClipboard_FTPStatusPopMenuitem);
}

void BuildRemoteSide(MainWidgets &w, QSplitter *sides)
{
    w.FTPListPanel = new QWidget(sides);
    w.FTPListPanel->setObjectName(QStringLiteral("FTPListPanel"));
    QVBoxLayout *panel = Column(w.FTPListPanel);

    // The vertical splitter holds the remote list above and the tab pages below.
    w.FTPListAndLocalWizardSplitter = new QSplitter(Qt::Vertical, w.FTPListPanel);
    w.FTPListAndLocalWizardSplitter->setObjectName(QStringLiteral("FTPListAndLocalWizardSplitter"));
    w.FTPListAndLocalWizardSplitter->setChildrenCollapsible(false);
    panel->addWidget(w.FTPListAndLocalWizardSplitter);

    auto *list = new QWidget(w.FTPListAndLocalWizardSplitter);
    list->setObjectName(QStringLiteral("FTPListArea"));
    QVBoxLayout *listColumn = Column(list);
    auto *toolRow = new QHBoxLayout;
    toolRow->setContentsMargins(0, 0, 2, 0);
    w.FTPListViewToolBar = NewToolBar(list, "FTPListViewToolBar", "FTP 工具栏");
    w.Animate = new QProgressBar(list);
    w.Animate->setObjectName(QStringLiteral("Animate"));
    // A range of 0 to 0 makes the bar show a busy indicator rather than a value.
    w.Animate->setRange(0, 0);
    w.Animate->setTextVisible(false);
    w.Animate->setFixedSize(60, 12);
    w.Animate->setToolTip(Text("正在运做中..."));
    // The bar stays hidden until something shows it while work is running.
    w.Animate->hide();
    toolRow->addWidget(w.FTPListViewToolBar, 1);
    toolRow->addWidget(w.Animate);
    listColumn->addLayout(toolRow);
    w.FTPListView = NewList(list, "FTPListView", TListView::List);
    listColumn->addWidget(w.FTPListView, 1);
    w.FTPListAndLocalWizardSplitter->addWidget(list);

    w.LocalWizardPanel = new QWidget(w.FTPListAndLocalWizardSplitter);
    w.LocalWizardPanel->setObjectName(QStringLiteral("LocalWizardPanel"));
    w.PageControl = new QTabWidget(w.LocalWizardPanel);
    w.PageControl->setObjectName(QStringLiteral("PageControl"));
    w.PageControl->setTabPosition(QTabWidget::South);
    Column(w.LocalWizardPanel)->addWidget(w.PageControl);

    w.TaskMonitorTabSheet = NewPage(w.PageControl, "TaskMonitorTabSheet", "任务监视器");
    w.ProcessStatusListView = NewList(w.TaskMonitorTabSheet, "ProcessStatusListView", TListView::Report);
    Column(w.TaskMonitorTabSheet)->addWidget(w.ProcessStatusListView);

    w.LandMessageTabSheet = NewPage(w.PageControl, "LandMessageTabSheet", "服务器登陆信息");
    w.LandMemo = new QPlainTextEdit(w.LandMessageTabSheet);
    w.LandMemo->setObjectName(QStringLiteral("LandMemo"));
    w.LandMemo->setReadOnly(true);
    Column(w.LandMessageTabSheet)->addWidget(w.LandMemo);

    w.FTPLocalDirWizardTabSheet = NewPage(w.PageControl, "FTPLocalDirWizardTabSheet", "导航器");
    // The remote session fills the tree's model with the folders it visits.
    w.FTPTreeView = new QTreeView(w.FTPLocalDirWizardTabSheet);
    w.FTPTreeView->setObjectName(QStringLiteral("FTPTreeView"));
    w.FTPTreeView->setHeaderHidden(true);
    // The model is parented to the tree view, so it lives exactly as long as the view.
    w.FTPTreeView->setModel(new QStandardItemModel(w.FTPTreeView));
    Column(w.FTPLocalDirWizardTabSheet)->addWidget(w.FTPTreeView);

    w.FTPStrtusTabSheet = NewPage(w.PageControl, "FTPStrtusTabSheet", "状态信息");
    BuildStatusPage(w);

    w.FTPCacheTabSheet = NewPage(w.PageControl, "FTPCacheTabSheet", "同步高速缓冲");
    w.FTPCacheListView = NewList(w.FTPCacheTabSheet, "FTPCacheListView", TListView::Report);
    Column(w.FTPCacheTabSheet)->addWidget(w.FTPCacheListView);

    w.LayoutDownloadTabSheet = NewPage(w.PageControl, "LayoutDownloadTabSheet", "规划下载");
    w.LayoutDownloadListView = NewList(w.LayoutDownloadTabSheet, "LayoutDownloadListView", TListView::Report);
    Column(w.LayoutDownloadTabSheet)->addWidget(w.LayoutDownloadListView);

    // The navigator page is the third tab, but it is the page shown at start.
    w.PageControl->setCurrentWidget(w.FTPLocalDirWizardTabSheet);
    w.FTPListAndLocalWizardSplitter->addWidget(w.LocalWizardPanel);
    w.FTPListAndLocalWizardSplitter->setStretchFactor(0, 1);
    // Extra height goes to the remote list, while the pages keep their size.
    w.FTPListAndLocalWizardSplitter->setStretchFactor(1, 0);
    sides->addWidget(w.FTPListPanel);
}

void BuildStatusPanel(MainWidgets &w, QWidget *parent)
{
    w.StatusPanel = new QWidget(parent);
    w.StatusPanel->setObjectName(QStringLiteral("StatusPanel"));
    auto *row = new QHBoxLayout(w.StatusPanel);
    row->setContentsMargins(2, 1, 2, 1);
    row->setSpacing(2);
    auto *progress = new TProgressBar(w.StatusPanel);
    progress->setObjectName(QStringLiteral("ProgressBar"));
    // The progress bar is 47 pixels wide and at most 16 high; the status bar takes the rest of the
    // row.
    progress->setFixedWidth(47);
    progress->setMaximumHeight(16);
    w.ProgressBar = progress;
    w.StatusBar = new TStatusBar(w.StatusPanel);
    row->addWidget(w.ProgressBar);
    row->addWidget(w.StatusBar, 1);
}

QMenu *NewMenu(QWidget *parent, const char *name, const char *title)
{
    auto *menu = new QMenu(Text(title), parent);
    menu->setObjectName(QString::fromLatin1(name));
    return menu;
}

void BuildMenus(MainWidgets &w)
{
    QMainWindow *form = w.Form;
    // menuBar() creates the bar on its first call, and the same bar is used for the size
    // calculation in BuildMainWindow.
    QMenuBar *bar = form->menuBar();
    bar->setObjectName(QStringLiteral("MainMenu"));

    w.ConnectMenu = NewMenu(bar, "ConnectMenu", "&C 连接");
    w.NewWindow_ConnectMenuItem = NewAction(form, "NewWindow_ConnectMenuItem", "开新窗口", "window-new");
    w.ExitSystemAction = NewAction(form, "ExitSystemAction", "退出", "application-exit");
    // These actions come from BuildToolBars, so BuildMenus must run after it. A menu item and a
    // toolbar button that share an action also share its enabled and checked state.
    w.ConnectMenu->addAction(w.QuickConnectAction);
    w.ConnectMenu->addAction(w.FTPDisconnectAction);
    w.ConnectMenu->addAction(w.ReConnectFTPAction);
    // This function adds AntiIdle_ConnectMenuItem but does not create it, so w must already hold
    // the action when BuildMenus runs.
    w.ConnectMenu->addAction(w.AntiIdle_ConnectMenuItem);
    w.CopyFTPHostToClipboardAction =
        PendingAction(form, "CopyFTPHostToClipboardAction", "拷贝FTP主机地址到剪接板", "edit-copy");
    w.CopyFTPURLtoClipboardAction = PendingAction(form, "CopyFTPURLtoClipboardAction", "拷贝FTP文件列表到剪接板");
    w.ConnectMenu->addSeparator();
    w.ConnectMenu->addAction(w.CopyFTPHostToClipboardAction);
    w.ConnectMenu->addAction(w.CopyFTPURLtoClipboardAction);
    w.ConnectMenu->addSeparator();
    w.ConnectMenu->addAction(w.NewWindow_ConnectMenuItem);
    w.ConnectMenu->addSeparator();
    w.ConnectMenu->addAction(w.ExitSystemAction);
    bar->addMenu(w.ConnectMenu);

    w.OperationMenu = NewMenu(bar, "OperationMenu", "&F 操作");
    w.OperationMenu->addAction(w.UploadAction);
    w.OperationMenu->addAction(w.DownloadAction);
    w.OperationMenu->addSeparator();
    // FTPEngineAllocate_FTPContrlMenuItem is also only added here, so it too must already be
    // stored in w.
    w.OperationMenu->addAction(w.FTPEngineAllocate_FTPContrlMenuItem);
    bar->addMenu(w.OperationMenu);

    w.ListMenu = NewMenu(bar, "ListMenu", "&L 列表");
    w.SelectAll1 = NewAction(form, "SelectAll1", "全选", "edit-select-all");
    w.N7 = NewAction(form, "N7", "反向选择");
    w.RefreshList1 = NewAction(form, "RefreshList1", "刷新纪录", "view-refresh");
    w.CalcSelectedSize1 = NewAction(form, "CalcSelectedSize1", "计算选中文件的大小");
    w.N9 = NewAction(form, "N9", "大图标", "view-grid");
    w.N10 = NewAction(form, "N10", "列表", "view-list");
    w.N11 = NewAction(form, "N11", "小图标");
    w.N12 = NewAction(form, "N12", "详细资料");
    for (QAction *a : {w.SelectAll1, w.N7, w.RefreshList1, w.CalcSelectedSize1})
        w.ListMenu->addAction(a);
    w.ListMenu->addSeparator();
    for (QAction *a : {w.N9, w.N10, w.N11, w.N12})
        w.ListMenu->addAction(a);
    bar->addMenu(w.ListMenu);

    w.OptionsMenu = NewMenu(bar, "OptionsMenu", "&O 参数");
    w.PopWindow_OptionsMenuItem = NewAction(form, "PopWindow_OptionsMenuItem", "系统参数", "preferences-system");
    // The shortcut works wherever the form has focus, because the action is reachable through the
    // window's menu bar.
    w.PopWindow_OptionsMenuItem->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F9));
    w.UpdateConfigFile_OptionsMenuItem =
        NewAction(form, "UpdateConfigFile_OptionsMenuItem", "立即更新配置文件", "document-save");
    w.AssociateFile_OptionsMenuItem = NewAction(form, "AssociateFile_OptionsMenuItem", "可解释文件关联");
    w.TextAssociateFile_OptionsMenuItem = NewAction(form, "TextAssociateFile_OptionsMenuItem", "文本文件关联");
    w.ClearAlllocalResource1 = NewAction(form, "ClearAlllocalResource1", "清空所有本地资源", "edit-clear-all");
    w.ClearConnecHistory_OptionsMenuItem = NewAction(form, "ClearConnecHistory_OptionsMenuItem", "清空连接记录表");
    w.ClearFTPCache_OptionsMenuItem = PendingAction(form, "ClearFTPCache_OptionsMenuItem", "清空FTP文件列表缓存");
    w.ClearFTPDirectoryTree = PendingAction(form, "ClearFTPDirectoryTree", "清空 FTP 导航器");
    w.ClearProcessStatusListViewAction =
        PendingAction(form, "ClearProcessStatusListViewAction", "清空文件操作状态列表");
    w.OptionsMenu->addAction(w.PopWindow_OptionsMenuItem);
    w.OptionsMenu->addAction(w.UpdateConfigFile_OptionsMenuItem);
    w.OptionsMenu->addSeparator();
    w.OptionsMenu->addAction(w.AssociateFile_OptionsMenuItem);
    w.OptionsMenu->addAction(w.TextAssociateFile_OptionsMenuItem);
    w.OptionsMenu->addSeparator();

    w.InterfaceMenu = NewMenu(w.OptionsMenu, "InterfaceMenu", "定制界面");
    w.AdvancedInterfaceMenu = NewMenu(w.InterfaceMenu, "AdvancedInterfaceMenu", "高级用户界面");
    struct LayoutSwitchSpec {
        QAction *MainWidgets::*member;
        const char *name;
        const char *caption;
    };
    const LayoutSwitchSpec layoutSwitches[] = {
        {&MainWidgets::MasterToolBarTextView_ToolBarMenuItem, "MasterToolBarTextView_ToolBarMenuItem",
         "主工具栏文本标签"},
        {&MainWidgets::FTPToolBarTextView_ToolBarMenuItem, "FTPToolBarTextView_ToolBarMenuItem", "FTP工具栏文本标签"},
        {&MainWidgets::FileListToolBarTextView_ToolBarMenuItem, "FileListToolBarTextView_ToolBarMenuItem",
         "本机文件工具栏文本标签"},
        {&MainWidgets::DirectoryTreeToolBarTextView_ToolBarMenuItem, "DirectoryTreeToolBarTextView_ToolBarMenuItem",
         "本机目录工具栏文本标签"},
        {&MainWidgets::ShortCutFace_ToolBarMenuItem, "ShortCutFace_ToolBarMenuItem", "快捷界面工具栏"},
        {&MainWidgets::ShortCutSwitch_ToolBarMenuItem, "ShortCutSwitch_ToolBarMenuItem", "快捷开关工具栏"},
        {&MainWidgets::ShortCut_ToolBarMenuItem, "ShortCut_ToolBarMenuItem", "主工具栏"},
        {&MainWidgets::ShortCutInputBox_ToolBarMenuItem, "ShortCutInputBox_ToolBarMenuItem", "输入条"},
        {&MainWidgets::LocalMyComputer_PanelMenuItem, "LocalMyComputer_PanelMenuItem", "本机导航器"},
        {&MainWidgets::LocalDirectoryNavigator_PanelMenuItem, "LocalDirectoryNavigator_PanelMenuItem", "本机目录树"},
        {&MainWidgets::QuickViewTools_PanelMenuItem, "QuickViewTools_PanelMenuItem", "FTP 查看器"},
        {&MainWidgets::FTPNavigator_ToolBarMenuItem, "FTPNavigator_ToolBarMenuItem", "FTP 工具栏"},
        {&MainWidgets::LocalFileControl_ToolBarMenuItem, "LocalFileControl_ToolBarMenuItem", "本机文件工具栏"},
        {&MainWidgets::LocalDirTreeToolBar_ToolBarMenuItem, "LocalDirTreeToolBar_ToolBarMenuItem", "本机目录工具栏"},
    };
    // The fourteen switches are created in the same order that InterfaceSwitches::LayoutSwitches
    // returns them.
    for (size_t i = 0; i < std::size(layoutSwitches); ++i) {
        const LayoutSwitchSpec &s = layoutSwitches[i];
        QAction *action = Switch(form, s.name, s.caption);
        w.*(s.member) = action;
        // At i == 4 a separator is added, so the four text-label switches form their own group at
        // the top.
        if (i == 4)
            w.AdvancedInterfaceMenu->addSeparator();
        w.AdvancedInterfaceMenu->addAction(action);
    }
    w.InterfaceMenu->addMenu(w.AdvancedInterfaceMenu);
    w.OptionsMenu->addMenu(w.InterfaceMenu);

    QMenu *switches = NewMenu(w.OptionsMenu, "SwitchMenu", "快捷开关");
    // Switches placed on the toolbar are listed first, then a separator, then the menu-only ones.
    // A row placed elsewhere appears in neither group.
    for (const SwitchRow &row : SwitchTable())
        if (row.Place == SwitchPlace::SwitchToolBar)
            switches->addAction(w.*(row.Action));
    switches->addSeparator();
    for (const SwitchRow &row : SwitchTable())
        if (row.Place == SwitchPlace::SwitchMenu)
            switches->addAction(w.*(row.Action));
    w.OptionsMenu->addMenu(switches);
    w.OptionsMenu->addSeparator();
    w.OptionsMenu->addAction(w.ClearConnecHistory_OptionsMenuItem);
    w.OptionsMenu->addAction(w.ClearFTPCache_OptionsMenuItem);
    w.OptionsMenu->addAction(w.ClearAlllocalResource1);
    bar->addMenu(w.OptionsMenu);

    w.ToolsMenu = NewMenu(bar, "ToolsMenu", "&T 工具");
    struct ToolSpec {
        QAction *MainWidgets::*member;
        const char *name;
        const char *caption;
    };
    const ToolSpec tools[] = {
        {&MainWidgets::WindowsFileManager_UserToolMenuItem, "WindowsFileManager_UserToolMenuItem", "系统文件管理..."},
        {&MainWidgets::Pbrush_UserToolMenuItem, "Pbrush_UserToolMenuItem", "画笔..."},
        {&MainWidgets::RegisterEditor_UserToolMenuItem, "RegisterEditor_UserToolMenuItem", "注册表编辑器..."},
        {&MainWidgets::Calc_UserToolMenuItem, "Calc_UserToolMenuItem", "计算器..."},
        {&MainWidgets::MediaPlayer_UserToolMenuItem, "MediaPlayer_UserToolMenuItem", "媒体播放器..."},
        {&MainWidgets::Telnet_UserToolMenuItem, "Telnet_UserToolMenuItem", "电话网络..."},
        {&MainWidgets::Explorer_UserToolMenuItem, "Explorer_UserToolMenuItem", "资源管理器..."},
        {&MainWidgets::TaskManager_UserToolMenuItem, "TaskManager_UserToolMenuItem", "任务管理器..."},
        {&MainWidgets::Control_UserToolMenuItem, "Control_UserToolMenuItem", "控制面板..."},
        {&MainWidgets::WindowsIPConfigView_UserToolMenuItem, "WindowsIPConfigView_UserToolMenuItem", "IP配置查看..."},
        {&MainWidgets::HostResolved_UserToolMenuItem, "HostResolved_UserToolMenuItem", "分析器..."},
        {&MainWidgets::AmbrelServer_UserToolMenuItem, "AmbrelServer_UserToolMenuItem", "FTP 服务器..."},
    };
    for (const ToolSpec &t : tools) {
        // All twelve tool actions are created enabled; their visibility is decided below.
        QAction *action = NewAction(form, t.name, t.caption);
        // The file manager is always there; the others show once their program is found.
        action->setVisible(t.member == &MainWidgets::Explorer_UserToolMenuItem);
        w.*(t.member) = action;
        // The separator goes in before HostResolved, so the last two tools form a group of their
        // own.
        if (t.member == &MainWidgets::HostResolved_UserToolMenuItem)
            w.ToolsMenu->addSeparator();
        w.ToolsMenu->addAction(action);
    }
    bar->addMenu(w.ToolsMenu);

    w.WindowMenu = NewMenu(bar, "WindowMenu", "&W 窗口");
    w.NewWindow1 = NewAction(form, "NewWindow1", "开新窗口...", "window-new");
    w.WindowMinimized1 = NewAction(form, "WindowMinimized1", "最小化");
    w.WindowMaximized1 = NewAction(form, "WindowMaximized1", "最大化");
    w.HideWindowAction = NewAction(form, "HideWindowAction", "隐藏");
    w.ShowWindowAction = NewAction(form, "ShowWindowAction", "显示");
    for (QAction *a : {w.NewWindow1, w.WindowMinimized1, w.WindowMaximized1, w.HideWindowAction})
        w.WindowMenu->addAction(a);
    bar->addMenu(w.WindowMenu);

    w.HelpMenu = NewMenu(bar, "HelpMenu", "&H 帮助");
    w.PersonhomeDocument_HelpMenuItem = NewAction(form, "PersonhomeDocument_HelpMenuItem", "个人主页文档资料");
    // The item is shown but starts disabled.
    w.PersonhomeDocument_HelpMenuItem->setEnabled(false);
    w.About_HelpMenuItem = NewAction(form, "About_HelpMenuItem", "关于...", "help-about");
    w.HelpMenu->addAction(w.PersonhomeDocument_HelpMenuItem);
    w.HelpMenu->addSeparator();
    w.HelpMenu->addAction(w.About_HelpMenuItem);
    bar->addMenu(w.HelpMenu);
}

}  // namespace

MainWidgets BuildMainWindow(QMainWindow *form)
{
    MainWidgets w;
    w.Form = form;
    // The object name equals MainConfiguration::Section, "AMBLForm".
    form->setObjectName(QStringLiteral("AMBLForm"));
    form->setWindowTitle(Text(kProductTitle));

    auto *central = new QWidget(form);
    central->setObjectName(QStringLiteral("ClientArea"));
    QVBoxLayout *column = Column(central);
    // The toolbars are built first, because the input bar, the menus and InterfaceSwitches all use
    // the bars and actions they create.
    BuildToolBars(w, central);
    BuildInputBar(w, central);
    column->addWidget(w.MasterControlBar);
    column->addWidget(w.CoolBar);

    w.FtpAndLocalDirSplitter = new QSplitter(Qt::Horizontal, central);
    w.FtpAndLocalDirSplitter->setObjectName(QStringLiteral("FtpAndLocalDirSplitter"));
    w.FtpAndLocalDirSplitter->setChildrenCollapsible(false);
    // The local side is added first, so splitter index 0 is local and index 1 is remote; with
    // stretch 0 and 1, extra width goes to the remote side.
    BuildLocalSide(w, w.FtpAndLocalDirSplitter);
    BuildRemoteSide(w, w.FtpAndLocalDirSplitter);
    w.FtpAndLocalDirSplitter->setStretchFactor(0, 0);
    w.FtpAndLocalDirSplitter->setStretchFactor(1, 1);
    column->addWidget(w.FtpAndLocalDirSplitter, 1);

    BuildStatusPanel(w, central);
    column->addWidget(w.StatusPanel);
    form->setCentralWidget(central);

    // The menus are built after every toolbar action exists, because BuildMenus adds many of those
    // actions again.
    BuildMenus(w);
    // The designed place: left 7, top 7, a client area of 617 x 354 below the
    // menu bar, which is also the smallest the window may become (the
    // window grows from there to show its parts whole, PaneSizes).
    const QSize client(617, 354 + form->menuBar()->sizeHint().height());
    form->setMinimumSize(client);
    form->resize(client);
    form->move(7, 7);
    return w;
}
