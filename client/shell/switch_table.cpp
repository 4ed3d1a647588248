/*
 * Defines the single table of client switches and the lookup from an action back to its row. The
 * table is a function-local static, built on the first call and shared afterwards. It has twelve
 * rows: nine toolbar switches first, then one item each for the connect menu, the operation menu
 * and the switch menu. SwitchRowOf compares each row's SwitchActions member against the given
 * action.
 */
#include "client/shell/switch_table.h"

namespace {

using S = SwitchActions;
using C = ClientSwitches;
using P = SwitchPlace;

}  // namespace

const std::vector<SwitchRow> &SwitchTable()
{
    // The fields follow SwitchRow's order: action member, name and key, caption, short text, icon,
    // button, place, state, restore mode, options box and its caption. Only AsyncFTPAction has a
    // short button text, and it has no options box. The three menu-only rows have no icon, button
    // or options box, and restoring them only sets the check mark.
    static const std::vector<SwitchRow> table = {
        {&S::AutoSaveCacheAction, "AutoSaveCacheAction", "缓冲", nullptr, "document-save", "AutoSaveCacheToolButton",
         P::SwitchToolBar, &C::AutoSaveCache, true, "AllowSaveCacheCheckBox", "允许更新文件 CACHE"},
        {&S::DownloadFileMessageAction, "DownloadFileMessageAction", "下载消息", nullptr, "go-down",
         "DownloadFileMessageToolButton", P::SwitchToolBar, &C::DownloadFileMessage, true, "DownloadDialogCheckBox",
         "下载文件前提示（假如下载多个文件将弹出列表清单）"},
        {&S::UploadFileMessageAction, "UploadFileMessageAction", "上载消息", nullptr, "go-up",
         "UploadFileMessageToolButton", P::SwitchToolBar, &C::UploadFileMessage, true, "UploadDialogCheckBox",
         "上载文件前提示（假如上载多个文件将弹出列表清单）"},
        {&S::FlatTrackInterfaceAction, "FlatTrackInterfaceAction", "浮动", nullptr, "view-dual",
         "FlatTrackInterfaceToolButton", P::SwitchToolBar, &C::FlatTrackInterface, true, "FlatButtonCheckBox",
         "浮动按钮（此开关无关任何功能，仅改变按钮的风格）"},
        {&S::HintInfoWindowAction, "HintInfoWindowAction", "提示", nullptr, "dialog-information",
         "HintInfoWindowToolButton", P::SwitchToolBar, &C::HintInfoWindow, true, "AutoRunHintCheckBox",
         "启动时自动打开提示"},
        {&S::AsyncFTPAction, "AsyncFTPAction", "使用异步处理", "异步", "emblem-synchronizing", "AsyncFTPToolButton",
         P::SwitchToolBar, &C::AsyncFTP, true, nullptr, nullptr},
        {&S::SoundAction, "SoundAction", "声音", nullptr, "audio-volume-high", "SoundToolButton", P::SwitchToolBar,
         &C::Sound, true, "SoundCheckBox", "FTP 的事件声音（只在FTP浏览窗口生效）"},
        {&S::AllowClickAction, "AllowClickAction", "单击", nullptr, "input-mouse", "AllowClickToolButton",
         P::SwitchToolBar, &C::AllowClick, true, "AllowMouseClickCheckBox", "允许鼠标单击切换目录"},
        {&S::ShowFTPDirTreeAction, "ShowFTPDirTreeAction", "导航", nullptr, "folder-remote", "ShowFTPDirTreeToolButton",
         P::SwitchToolBar, &C::ShowFTPDirTree, true, "AllowShowFTPDirTreeCheckBox", "允许 FTP 目录树结构"},
        {&S::AntiIdle_ConnectMenuItem, "AntiIdle_ConnectMenuItem", "自动预防断线", nullptr, nullptr, nullptr,
         P::ConnectMenu, &C::AntiIdle, false, nullptr, nullptr},
        {&S::FTPEngineAllocate_FTPContrlMenuItem, "FTPEngineAllocate_FTPContrlMenuItem",
         "储存空间分配（需要服务器支持）", nullptr, nullptr, nullptr, P::OperationMenu, &C::Allocate, false, nullptr,
         nullptr},
        {&S::AutoClearProcessStatusAction, "AutoClearProcessStatusAction", "自动删除已完成的任务", nullptr, nullptr,
         nullptr, P::SwitchMenu, &C::AutoClearTasks, false, nullptr, nullptr},
    };
    return table;
}

const SwitchRow *SwitchRowOf(const SwitchActions &w, const QAction *action)
{
    // This is a linear search through the pointer-to-member; the first row whose action pointer
    // equals the given one wins.
    for (const SwitchRow &row : SwitchTable())
        if (w.*(row.Action) == action)
            return &row;
    return nullptr;
}
