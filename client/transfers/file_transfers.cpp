/*
 * Runs downloads and uploads through RemoteSession, keeps the task monitor rows and the status log
 * up to date, and asks the user about existing files. TransferHold guards each transfer:
 * BeginDownload and BeginUpload return null while any busy flag is set, otherwise they set all
 * three flags until the hold is destroyed. Each Run method keeps the hold in an inner scope and
 * does its follow-up work (reloading the local tree, or dropping the cached listing and relisting)
 * only after the flags are cleared. The selection commands route several rows or a folder to hooks
 * and handle one file themselves. The queue runners take a live hold by reference, so a hold must
 * be obtained before calling them.
 */
#include "client/transfers/file_transfers.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <sys/stat.h>

#include "client/core/client_context.h"
#include "client/remote/cache_key.h"
#include "client/remote/remote_paths.h"
#include "client/remote/remote_session.h"
#include "client/transfers/line_ends.h"
#include "client/transfers/task_monitor.h"
#include "common/atomic_file.h"
#include "common/paths.h"
#include "common/platform/dialogs.h"
#include "common/platform/services.h"
#include "common/texts.h"

namespace {

// SetRow replaces a row's old text with a new one, so each step passes the text the row shows at
// that moment: waiting, then running, then finished.
const char *const kDownloadWaiting = "下载";
const char *const kDownloadRunning = "下载中...";
const char *const kUploadWaiting = "上载";
const char *const kUploadRunning = "上载中...";
const char *const kFinished = "完成！";
const QString kAllFiles = QStringLiteral("所有文件 (*)");

QString Q(const std::string &s)
{
    return QString::fromStdString(s);
}

// A regular file (a directory of that name does not count) and its size.
bool RegularFileSize(const std::string &path, int64_t &size)
{
    // stat follows symbolic links, so a link to a regular file counts with its target's size.
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    size = info.st_size;
    return true;
}

// A resume position typed by the user: a whole number from 0 to limit.
bool ParsePosition(const std::string &text, int64_t limit, int64_t &position)
{
    if (!IsNumberText(text))
        return false;
    const char *end = text.data() + text.size();
    // The leading '+' is skipped because from_chars does not accept it. With limit 500, "+100"
    // gives 100, while "600" and "12x" are refused.
    const char *begin = text.data() + (text[0] == '+' ? 1 : 0);
    int64_t value = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || ptr != end || value < 0 || value > limit)
        return false;
    position = value;
    return true;
}

// The buttons of the download queue's conflict box, in order.
enum ConflictChoice { ConflictYes, ConflictNo, ConflictAbort, ConflictIgnore, ConflictAll };
// The list's order must match ConflictChoice, because the index Choose returns is compared with
// those values.
QStringList ConflictChoices()
{
    return {QStringLiteral("Yes"), QStringLiteral("No"), QStringLiteral("Abort"), QStringLiteral("Ignore"),
            QStringLiteral("All")};
}

QString ResumeOfferText(const std::string &shown)
{
    return QStringLiteral("文件 \"") + Q(shown) +
        QStringLiteral("\" 找到！\r\n而且它符合续传的要求，要使用续传下载吗？，如果选中“No”原有文件将被覆盖");
}

}  // namespace

FileTransfers::TransferHold::TransferHold(FileTransfers &owner, Kind kind) : owner_(owner), kind_(kind)
{
    SessionState &s = owner_.ctx_.Session;
    // All three flags are set whatever the kind, so a download also blocks uploads and other
    // commands until the hold ends.
    s.CommandBusy = s.DownloadBusy = s.UploadBusy = true;
    const bool down = kind_ == Kind::Download;
    owner_.ctx_.LogStatus(
        0, down ? QStringLiteral("Begin Download ...............") : QStringLiteral("Begin Upload File............."));
    if (owner_.hooks_.PanelText)
        owner_.hooks_.PanelText(down ? QStringLiteral("开始下载...............")
                                     : QStringLiteral("开始上载文件............."));
}

FileTransfers::TransferHold::~TransferHold()
{
    SessionState &s = owner_.ctx_.Session;
    s.CommandBusy = s.DownloadBusy = s.UploadBusy = false;
    owner_.ctx_.LogStatus(0,
                          kind_ == Kind::Download ? QStringLiteral("end Download ...............")
                                                  : QStringLiteral("End Upload File ..............."));
    if (owner_.hooks_.PanelText)
        owner_.hooks_.PanelText(QStringLiteral("文件超作完毕..............."));
}

FileTransfers::FileTransfers(ClientContext &context, RemoteSession &remote, TaskMonitorModel &tasks,
                             TransferHooks hooks)
    : ctx_(context), remote_(remote), tasks_(tasks), local_(context.Local), hooks_(std::move(hooks))
{ }

bool FileTransfers::Busy() const
{
    const SessionState &s = ctx_.Session;
    return s.CommandBusy || s.DownloadBusy || s.UploadBusy;
}

std::unique_ptr<FileTransfers::TransferHold> FileTransfers::BeginDownload()
{
    // A refusal returns null, and each caller then returns false without logging.
    if (Busy())
        return nullptr;
    return std::unique_ptr<TransferHold>(new TransferHold(*this, TransferHold::Kind::Download));
}

std::unique_ptr<FileTransfers::TransferHold> FileTransfers::BeginUpload()
{
    if (Busy())
        return nullptr;
    return std::unique_ptr<TransferHold>(new TransferHold(*this, TransferHold::Kind::Upload));
}

bool FileTransfers::IsText(const std::string &name) const
{
    // With no IsTextFile hook every file is treated as binary.
    return ctx_.FileTypes.IsTextFile && ctx_.FileTypes.IsTextFile(name);
}

void FileTransfers::Fail(const std::string &what, const std::string &why)
{
    ctx_.LogStatus(0, Q(what + ": " + why));
}

void FileTransfers::SetLabel(const std::string &name, int64_t size)
{
    ctx_.Session.TransferLabel = QStringLiteral("文件名“") + Q(name) + QStringLiteral("”");
    ctx_.Session.ProgressTotal = size;
}

void FileTransfers::SetRow(const std::string &localPath, const std::string &oldText, const std::string &newText,
                           int state, const std::string &remoteDir)
{
    const std::string name = ExtractFileName(localPath);
    // Without a FileTypeIcon hook the row gets icon 0.
    tasks_.SetTaskRowState(name, oldText, newText, state, ExtractFilePath(localPath), remoteDir,
                           ctx_.FileTypes.FileTypeIcon ? ctx_.FileTypes.FileTypeIcon(name) : 0);
}

bool FileTransfers::MakeFolderOf(const std::string &localPath)
{
    const std::string folder = ExtractFilePath(localPath);
    // A bare file name has no folder part and needs nothing created.
    if (folder.empty() || EnsureDirectory(folder))
        return true;
    Fail("Cannot create folder " + folder, std::strerror(errno));
    return false;
}

bool FileTransfers::EnterRemoteDir(const std::string &dir, bool makeMissing)
{
    // Downloads pass false, so a missing remote folder fails; uploads pass true to create it.
    const RemoteResult entered = remote_.EnterFolder(dir, makeMissing);
    if (!entered)
        Fail("Change FTP Current Dir " + dir, entered.Message);
    return entered.Ok();
}

bool FileTransfers::Receive(const std::string &name, const std::string &localPath, int64_t size, bool resume)
{
    const bool text = IsText(name);
    const RemoteResult received = remote_.Download(name, localPath, size, text, resume);
    if (!received) {
        Fail("Download " + name, received.Message);
        return false;
    }
    std::string error;
    // Bytes received as text are then converted in place; a failed conversion fails the whole
    // download.
    if (text && !ConvertReceivedText(localPath, error)) {
        Fail("Download " + name, error);
        return false;
    }
    return true;
}

bool FileTransfers::DownloadStep(const std::string &remoteDir, const std::string &name, const std::string &localPath,
                                 int64_t size, bool resume)
{
    // The row moves to running only after both folders are ready, so an earlier failure leaves it
    // at waiting.
    SetLabel(name, size);
    if (!MakeFolderOf(localPath))
        return false;
    if (!EnterRemoteDir(remoteDir, false))
        return false;
    SetRow(localPath, kDownloadWaiting, kDownloadRunning, TaskMonitorModel::Running, remoteDir);
    if (!Receive(name, localPath, size, resume))
        return false;
    SetRow(localPath, kDownloadRunning, kFinished, TaskMonitorModel::Finished, remoteDir);
    return true;
}

bool FileTransfers::UploadStep(UploadKind kind, const std::string &remoteDir, const std::string &name,
                               const std::string &localPath, int64_t size, int64_t position)
{
    SetLabel(name, size);
    if (!EnterRemoteDir(remoteDir, true))
        return false;
    SetRow(localPath, kUploadWaiting, kUploadRunning, TaskMonitorModel::Running, remoteDir);
    // A resumed upload continues at a byte offset of the file as it is on
    // disk, which only a binary transfer keeps.
    const bool text = IsText(name) && kind != UploadKind::Resume;
    const RemoteResult sent = remote_.Upload(kind, localPath, name, size, text, position);
    if (!sent) {
        Fail("Upload " + localPath, sent.Message);
        return false;
    }
    SetRow(localPath, kUploadRunning, kFinished, TaskMonitorModel::Finished, remoteDir);
    return true;
}

bool FileTransfers::RunDownload(const std::string &remoteDir, const std::string &name, const std::string &localPath,
                                int64_t size, bool resume)
{
    bool ok = false;
    {
        // The hold ends at the closing brace, so the busy flags are already clear when the local
        // tree reloads.
        const auto hold = BeginDownload();
        if (!hold)
            return false;
        // A text file whose content is cached is written from the cache and never requested from
        // the server.
        if (IsText(name) && CachedTextToFile(CacheKey(remoteDir, name), localPath))
            ok = true;
        else
            ok = DownloadStep(remoteDir, name, localPath, size, resume);
    }
    if (ok && local_.ReloadLocalTree)
        local_.ReloadLocalTree();
    return ok;
}

bool FileTransfers::DownloadFile(const std::string &remoteDir, const std::string &name, const std::string &localPath,
                                 int64_t size)
{
    return RunDownload(remoteDir, name, localPath, size, false);
}

bool FileTransfers::ResumeDownloadFile(const std::string &remoteDir, const std::string &name,
                                       const std::string &localPath, int64_t size)
{
    return RunDownload(remoteDir, name, localPath, size, true);
}

void FileTransfers::AfterUpload()
{
    // The listing dropped is the session's current remote folder, which the upload just entered.
    remote_.Cache().DropCachedListing(ctx_.Session.CurrentRemoteDir);
    remote_.List();
}

bool FileTransfers::RunUpload(UploadKind kind, const std::string &remoteDir, const std::string &name,
                              const std::string &localPath, int64_t size, int64_t position)
{
    bool ok = false;
    {
        const auto hold = BeginUpload();
        if (!hold)
            return false;
        ok = UploadStep(kind, remoteDir, name, localPath, size, position);
    }
    if (ok)
        AfterUpload();
    return ok;
}

bool FileTransfers::UploadFile(const std::string &remoteDir, const std::string &name, const std::string &localPath,
                               int64_t size)
{
    return RunUpload(UploadKind::Store, remoteDir, name, localPath, size, 0);
}

bool FileTransfers::AppendUploadFile(const std::string &remoteDir, const std::string &name,
                                     const std::string &localPath, int64_t size)
{
    return RunUpload(UploadKind::Append, remoteDir, name, localPath, size, 0);
}

bool FileTransfers::ResumeUploadFile(const std::string &remoteDir, const std::string &name, int64_t position,
                                     const std::string &localPath, int64_t size)
{
    return RunUpload(UploadKind::Resume, remoteDir, name, localPath, size, position);
}

const RemoteRow *FileTransfers::ListedRemoteFile(const std::string &name) const
{
    const bool ignoreCase = ctx_.Settings.RemoteIgnoreCase;
    // Directories are skipped; the name comparison follows the remote ignore-case setting, and the
    // first match is returned.
    for (const RemoteRow &row : remote_.Browser().Rows)
        if (!row.IsDirectory && SameText(ignoreCase, row.Name, name))
            return &row;
    return nullptr;
}

bool FileTransfers::IsListedRemoteFile(const std::string &name) const
{
    return ListedRemoteFile(name) != nullptr;
}

bool FileTransfers::CachedTextToFile(const std::string &key, const std::string &localPath)
{
    const std::vector<std::string> *lines = remote_.Cache().FindCachedText(key);
    if (lines == nullptr)
        return false;
    std::string text;
    // Each cached line is written with "\n" after it: ["a", "b"] becomes "a\nb\n".
    for (const std::string &line : *lines) {
        text += line;
        text += '\n';
    }
    if (!WriteFileAtomically(localPath, text)) {
        Fail("Cannot write file " + localPath, std::strerror(errno));
        return false;
    }
    return true;
}

const RemoteRow *FileTransfers::SingleSelectedRemoteRow(int &selected)
{
    selected = 0;
    const RemoteRow *found = nullptr;
    // The count covers every selected row, but a row comes back only when exactly one is selected:
    // with three selected, it returns null and sets selected to 3.
    for (const RemoteRow &row : remote_.Browser().Rows) {
        if (row.Selected) {
            ++selected;
            found = &row;
        }
    }
    return selected == 1 ? found : nullptr;
}

bool FileTransfers::UsableLocalName(const std::string &name)
{
    if (IsSafeLocalName(name))
        return true;
    Fail("Download " + name, "the name cannot be a local file name");
    return false;
}

void FileTransfers::DownloadSelected()
{
    int selected = 0;
    const RemoteRow *one = SingleSelectedRemoteRow(selected);
    if (remote_.Browser().Rows.empty() || selected == 0 || ctx_.Session.CommandBusy || ctx_.Session.DownloadBusy)
        return;
    // When the local navigator is hidden, the user first picks the target folder. The tree is
    // reloaded whether or not a folder was chosen.
    if (local_.NavigatorShown && !local_.NavigatorShown()) {
        std::string folder = local_.CurrentDirectory();
        const bool chosen = local_.ChooseDirectory && local_.ChooseDirectory(folder);
        local_.ReloadLocalTree();
        if (!chosen)
            return;
        local_.SetCurrentDirectory(AddBackslash(folder));
        // The chooser ran an event loop: the remote list may have changed.
        one = SingleSelectedRemoteRow(selected);
        if (selected == 0 || ctx_.Session.CommandBusy || ctx_.Session.DownloadBusy)
            return;
    }
    // Several rows or a single directory go to the DownloadSelection hook.
    if (one == nullptr || one->IsDirectory) {
        if (hooks_.DownloadSelection)
            hooks_.DownloadSelection();
        return;
    }
    // A copy is taken because the pointer points into the browser's rows, which the dialogs below
    // can change while their event loops run.
    const RemoteRow row = *one;
    if (!UsableLocalName(row.Name))
        return;
    const std::string remoteDir = ctx_.Session.CurrentRemoteDir;
    std::string path = local_.CurrentDirectory() + row.Name;
    // With download messages on, the user picks the target path; cancelling downloads nothing.
    if (ctx_.Switches.DownloadFileMessage) {
        const QString chosen = AppDialogs().ChooseFileToSave(QStringLiteral("保存.."), Q(path), kAllFiles,
                                                             Dialogs::SaveOverwrite::CallerAsks);
        if (chosen.isEmpty())
            return;
        path = chosen.toStdString();
    }
    const LocalCopy copy =
        DecideDownload(path, row, ResumeOfferText(path),
                       QStringLiteral("文件 \"") + Q(path) + QStringLiteral("\" 找到！\r\n  要覆盖它吗？"),
                       DialogButton::Yes | DialogButton::No);
    RunDecidedDownload(copy, remoteDir, row, path);
}

FileTransfers::LocalCopy FileTransfers::DecideDownload(const std::string &path, const RemoteRow &row,
                                                       const QString &resumeOffer, const QString &overwriteQuestion,
                                                       DialogButtons overwriteButtons)
{
    int64_t localSize = 0;
    // No regular file at the path means nothing to ask, and the download writes a new file.
    if (!RegularFileSize(path, localSize))
        return LocalCopy::None;
    // A text file is never resumed: its local form has other line ends.
    if (row.Size > localSize && !IsText(row.Name)) {
        // Remote 1000 bytes against local 400 offers a resume: Yes resumes, No overwrites, and
        // Cancel or closing the box keeps the file.
        switch (AppDialogs().Ask(MessageKind::Information, Caption, resumeOffer,
                                 DialogButton::Yes | DialogButton::No | DialogButton::Cancel)) {
        case DialogButton::Yes: return LocalCopy::Resume;
        case DialogButton::No: return LocalCopy::Overwrite;
        default: return LocalCopy::Keep;
        }
    }
    // Otherwise only Yes overwrites; No or Cancel keeps the local file.
    return AppDialogs().Ask(MessageKind::Information, Caption, overwriteQuestion, overwriteButtons) == DialogButton::Yes
        ? LocalCopy::Overwrite
        : LocalCopy::Keep;
}

bool FileTransfers::RunDecidedDownload(LocalCopy copy, const std::string &remoteDir, const RemoteRow &row,
                                       const std::string &path)
{
    switch (copy) {
    case LocalCopy::None:
    // None and Overwrite both run a full download; Keep returns false having done nothing.
    case LocalCopy::Overwrite: return DownloadFile(remoteDir, row.Name, path, row.Size);
    case LocalCopy::Resume: return ResumeDownloadFile(remoteDir, row.Name, path, row.Size);
    case LocalCopy::Keep: break;
    }
    return false;
}

void FileTransfers::DownloadAndRun()
{
    int selected = 0;
    const RemoteRow *one = SingleSelectedRemoteRow(selected);
    if (one == nullptr || one->IsDirectory || ctx_.Session.CommandBusy || ctx_.Session.DownloadBusy)
        return;
    const RemoteRow row = *one;
    if (!UsableLocalName(row.Name))
        return;
    const std::string remoteDir = ctx_.Session.CurrentRemoteDir;
    const std::string path = local_.CurrentDirectory() + row.Name;
    // Here the questions name the remote file rather than the local path, and Cancel is offered as
    // well.
    const LocalCopy copy = DecideDownload(path, row, ResumeOfferText(row.Name),
                                          QStringLiteral("是否要覆盖文件 \"") + Q(row.Name) + QStringLiteral("\" ?"),
                                          DialogButton::Yes | DialogButton::No | DialogButton::Cancel);
    const bool ok = RunDecidedDownload(copy, remoteDir, row, path);
    // The file is opened only after a download that succeeded; a desktop that cannot open it is
    // logged.
    if (ok && !AppServices().OpenWithDefaultProgram(Q(path)))
        Fail("Run " + path, "the desktop has no program for it");
}

void FileTransfers::UploadSelected()
{
    // Nothing happens without a RowCount hook or with an empty local list.
    if (!local_.RowCount || local_.RowCount() == 0)
        return;
    const std::vector<TLocalRow> rows = local_.SelectedRows();
    const SessionState &s = ctx_.Session;
    if (rows.empty() || s.CommandBusy || s.UploadBusy || !s.SessionOpen)
        return;
    // Several rows or a folder go to the UploadSelection hook.
    if (rows.size() > 1 || rows.front().Folder) {
        if (hooks_.UploadSelection)
            hooks_.UploadSelection();
        return;
    }
    const TLocalRow &row = rows.front();
    const std::string path = local_.CurrentDirectory() + row.Name;
    int64_t actual = 0;
    // A selected name that is no longer a regular file on disk is silently ignored. The size sent
    // comes from the list row below.
    if (!RegularFileSize(path, actual))
        return;
    const std::string remoteDir = s.CurrentRemoteDir;
    const int64_t size = row.Size;
    if (const RemoteRow *listed = ListedRemoteFile(row.Name)) {
        const int64_t listedSize = listed->Size;
        // A file the server already lists asks for a mode: 1111 appends, 2222 resumes at a typed
        // position, and 3333 overwrites. Any other answer, including 6666 when no hook is set,
        // uploads nothing.
        switch (hooks_.AskUploadMode ? hooks_.AskUploadMode() : 6666) {
        case 1111: AppendUploadFile(remoteDir, row.Name, path, size); break;
        case 2222: {
            // Offered: the size the server lists, where an interrupted upload stopped.
            QString answer = QString::number(listedSize);
            if (!AppDialogs().InputText(QStringLiteral("FTP://") + Q(remote_.Host()) + "/" + Q(row.Name),
                                        QStringLiteral("Please Input Size:") + QString::number(size), answer))
                return;
            int64_t position = 0;
            // The typed position must lie between 0 and the file's size: with size 1000, "1200" is
            // refused and logged.
            if (!ParsePosition(answer.trimmed().toStdString(), size, position)) {
                Fail("Resume upload " + path,
                     "the position " + answer.toStdString() + " is not a number of bytes from 0 to the file's size " +
                         std::to_string(size));
                return;
            }
            ResumeUploadFile(remoteDir, row.Name, position, path, size);
            break;
        }
        case 3333: UploadFile(remoteDir, row.Name, path, size); break;
        default: break;
        }
        return;
    }
    // The confirmation is asked only for a file the server does not list, and only with upload
    // messages on.
    if (ctx_.Switches.UploadFileMessage) {
        const QString text = QStringLiteral("上载的文件：\"") + Q(path) + QStringLiteral("\"\r\n 大小为：") +
            Q(SizeText(size)) + QStringLiteral(" 准确大小为： \"") + QString::number(size) +
            QStringLiteral("\"\r\n上载到FTP目录：\"") + Q(remote_.Host()) + "/" + Q(remoteDir) +
            QStringLiteral("\" \r\n准备上载吗？");
        if (AppDialogs().Ask(MessageKind::Information, Caption, text, DialogButton::Yes | DialogButton::No) !=
            DialogButton::Yes)
            return;
    }
    UploadFile(remoteDir, row.Name, path, size);
}

FileTransfers::EntryOutcome FileTransfers::RunDownloadEntry(int index, bool &yesToAll)
{
    // The entry is copied because its local path can change below.
    const TransferQueueEntry entry = Queue.Entry(index);
    const std::string &dir = entry.RemoteDir;
    const std::string &name = entry.RemoteName;
    std::string path = entry.LocalPath;
    // The remote folder is entered before the local folder is made. Either failure marks the entry
    // not done and stops the queue.
    if (!EnterRemoteDir(dir, false)) {
        Queue.SetDone(index, false);
        return EntryOutcome::Stop;
    }
    if (!MakeFolderOf(path)) {
        Queue.SetDone(index, false);
        return EntryOutcome::Stop;
    }
    SetLabel(name, entry.Size);
    SetRow(path, kDownloadWaiting, kDownloadRunning, TaskMonitorModel::Running, dir);
    // back returns the row to waiting and marks the entry not done; finish marks it done and
    // finished. Both take the path as an argument because it may change after a rename.
    const auto back = [&](const std::string &at) {
        SetRow(at, kDownloadRunning, kDownloadWaiting, TaskMonitorModel::Waiting, dir);
        Queue.SetDone(index, false);
    };
    const auto finish = [&](const std::string &at) {
        Queue.SetDone(index, true);
        SetRow(at, kDownloadRunning, kFinished, TaskMonitorModel::Finished, dir);
        return EntryOutcome::Done;
    };
    const std::string key = CacheKey(dir, name);
    int64_t localSize = 0;
    const bool exists = RegularFileSize(path, localSize);
    // The box appears only when a local file exists and All has not been chosen; after All, later
    // conflicts go straight to the automatic choice below.
    if (exists && !yesToAll) {
        if (ctx_.Switches.Sound)
            AppServices().Beep();
        const QString text = QStringLiteral("在你的计算机上找到有相同名字的文件\r\n\"") + Q(path) +
            QStringLiteral("\"   该文件大小：") + Q(SizeText(localSize)) + QStringLiteral("\r\nFTP 结点文件 \"") +
            Q(name) + QStringLiteral("\"   该文件大小：") + Q(SizeText(entry.Size)) +
            QStringLiteral("\r\n\n选中 \"Yes\" 将自动判断使用续传或者覆盖原有文件\r\n"
                           "选中 \"No\" 会让你重新命名文件名，\r\n"
                           "选中 \"Abort\" 会中断这个下载过程\r\n"
                           "选中 \"All\" 将忽略此对话，自动判断使用续传或覆盖\r\n"
                           "选中 \"Ignore\" 将跳过此文件");
        // The buttons read the words the text quotes; closing the box aborts.
        switch (AppDialogs().Choose(MessageKind::Information, Caption, text, ConflictChoices(), ConflictYes,
                                    ConflictAbort)) {
        case ConflictYes: break;
        case ConflictAll: yesToAll = true; break;
        // Ignore skips this entry and the queue goes on.
        case ConflictIgnore: back(path); return EntryOutcome::Skipped;
        case ConflictNo: {
            const QString chosen = AppDialogs().ChooseFileToSave(QStringLiteral("保存.."), Q(path), kAllFiles,
                                                                 Dialogs::SaveOverwrite::CallerAsks);
            if (chosen.isEmpty()) {
                back(path);
                return EntryOutcome::Skipped;
            }
            const std::string other = chosen.toStdString();
            // The queue entry and the monitor row follow the new path before anything is
            // downloaded.
            Queue.SetLocalPath(index, other);
            // The entry's row follows the file the user chose.
            tasks_.MoveTaskRows(ExtractFileName(path), ExtractFilePath(path), dir, kDownloadRunning,
                                ExtractFileName(other), ExtractFilePath(other));
            path = other;
            if (!MakeFolderOf(path)) {
                back(path);
                return EntryOutcome::Stop;
            }
            if (CachedTextToFile(key, path))
                return finish(path);
            bool resume = false;
            int64_t otherSize = 0;
            // A resume is offered only for a binary file shorter than the entry's size.
            if (!IsText(name) && RegularFileSize(path, otherSize) && otherSize < entry.Size) {
                const QString question = QStringLiteral("\"") + Q(path) + QStringLiteral("\" 大小是：") +
                    Q(SizeText(otherSize)) +
                    QStringLiteral("\r\n并且它符合续传标准!!!\r\n确定要使用续传吗？选中 \"No\" 将覆盖文件");
                resume = AppDialogs().Ask(MessageKind::Information, Caption, question,
                                          DialogButton::Yes | DialogButton::No) == DialogButton::Yes;
            }
            if (!Receive(name, path, entry.Size, resume)) {
                back(path);
                return EntryOutcome::Stop;
            }
            return finish(path);
        }
        // Abort, or closing the box, stops the whole queue.
        default: back(path); return EntryOutcome::Stop;
        }
    }
    if (CachedTextToFile(key, path))
        return finish(path);
    // The automatic choice resumes when an existing local file is smaller: local 300 against an
    // entry of 1000 resumes, while 1000 or more downloads it whole again.
    if (!Receive(name, path, entry.Size, exists && localSize < entry.Size)) {
        back(path);
        return EntryOutcome::Stop;
    }
    return finish(path);
}

bool FileTransfers::RunDownloadQueue(const TransferHold &)
{
    // The run object lives for the whole queue.
    const RemoteSession::TypeRun run(remote_);
    const int count = Queue.EntryCount();
    bool yesToAll = false;
    // An empty queue returns false. The loop ends at the first Stop but continues past Skipped
    // entries, and the queue is cleared either way, including entries never reached.
    bool ok = count > 0;
    for (int i = 0; ok && i < count; ++i)
        ok = RunDownloadEntry(i, yesToAll) != EntryOutcome::Stop;
    Queue.Clear();
    return ok;
}

bool FileTransfers::RunUploadQueue(const TransferHold &)
{
    const RemoteSession::TypeRun run(remote_);
    const int count = Queue.EntryCount();
    bool ok = count > 0;
    // Each entry is always stored in full, with no question about a file the server already has.
    for (int i = 0; ok && i < count; ++i) {
        const TransferQueueEntry entry = Queue.Entry(i);
        const std::string &dir = entry.RemoteDir;
        if (!EnterRemoteDir(dir, true)) {
            Queue.SetDone(i, false);
            ok = false;
            break;
        }
        SetLabel(entry.RemoteName, entry.Size);
        SetRow(entry.LocalPath, kUploadWaiting, kUploadRunning, TaskMonitorModel::Running, dir);
        const RemoteResult sent = remote_.Upload(UploadKind::Store, entry.LocalPath, entry.RemoteName, entry.Size,
                                                 IsText(entry.RemoteName), 0);
        if (!sent) {
            Fail("Upload " + entry.LocalPath, sent.Message);
            SetRow(entry.LocalPath, kUploadRunning, kUploadWaiting, TaskMonitorModel::Waiting, dir);
            Queue.SetDone(i, false);
            ok = false;
        }
        // A failed send has already set ok to false, so the entry is not marked done and the loop
        // ends.
        if (ok) {
            Queue.SetDone(i, true);
            SetRow(entry.LocalPath, kUploadRunning, kFinished, TaskMonitorModel::Finished, dir);
        }
    }
    Queue.Clear();
    return ok;
}

void FileTransfers::Drop(DropTarget target, DragSource source, const std::string &directory)
{
    const DropAction action = ActionForDrop(target, source);
    if (action.Run == DropAction::Command::None)
        return;
    // A drop on the local tree moves the tree even now; the download then
    // refuses by itself.
    if (ctx_.Session.CommandBusy && target != DropTarget::LocalTree)
        return;
    switch (action.DirectoryStep) {
    case DropAction::Step::None: break;
    case DropAction::Step::RemoteDirectory:
        // Moving to the remote folder dropped on comes first, and a failure cancels the drop; an
        // empty directory keeps the current folder.
        if (!directory.empty() && !remote_.ChangeFolder(directory, true, false))
            return;
        break;
    case DropAction::Step::LocalDirectory:
        // The local folder changes only when it differs from the current one.
        if (!directory.empty() && directory != local_.CurrentDirectory())
            local_.SetCurrentDirectory(directory);
        break;
    }
    const std::function<void()> *plan = nullptr;
    switch (action.Run) {
    case DropAction::Command::None: return;
    case DropAction::Command::UploadSelected: UploadSelected(); return;
    case DropAction::Command::DownloadSelected: DownloadSelected(); return;
    case DropAction::Command::UploadPlanSelection: plan = &hooks_.UploadPlanSelection; break;
    case DropAction::Command::DownloadPlanSelection: plan = &hooks_.DownloadPlanSelection; break;
    }
    // An unset plan hook makes the drop do nothing.
    if (plan && *plan)
        (*plan)();
}
