#include "client/transfers/file_transfers.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <sys/stat.h>

#include "client/ftp/ftp_errors.h"
#include "client/session/client_context.h"
#include "client/session/listing_cache_view.h"
#include "client/session/remote_browser.h"
#include "client/session/remote_paths.h"
#include "client/transfers/line_ends.h"
#include "client/transfers/task_monitor.h"
#include "common/atomic_file.h"
#include "common/paths.h"
#include "common/platform/dialogs.h"
#include "common/platform/services.h"
#include "common/texts.h"

namespace {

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

FileTransfers::FileTransfers(ClientContext &context, RemoteBrowser &browser, ListingCacheView &cache,
                             TaskMonitorModel &tasks, LocalSide local, TransferHooks hooks)
    : ctx_(context), browser_(browser), cache_(cache), tasks_(tasks), local_(std::move(local)), hooks_(std::move(hooks))
{ }

bool FileTransfers::Busy() const
{
    const SessionState &s = ctx_.Session;
    return s.CommandBusy || s.DownloadBusy || s.UploadBusy;
}

std::unique_ptr<FileTransfers::TransferHold> FileTransfers::BeginDownload()
{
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
    return hooks_.IsTextFile && hooks_.IsTextFile(name);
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
    tasks_.SetTaskRowState(name, oldText, newText, state, ExtractFilePath(localPath), remoteDir,
                           hooks_.FileTypeIcon ? hooks_.FileTypeIcon(name) : 0);
}

bool FileTransfers::MakeFolderOf(const std::string &localPath)
{
    const std::string folder = ExtractFilePath(localPath);
    if (folder.empty() || EnsureDirectory(folder))
        return true;
    Fail("Cannot create folder " + folder, std::strerror(errno));
    return false;
}

bool FileTransfers::EnterRemoteDir(const std::string &dir, bool makeMissing)
{
    if (SameRemoteDir(dir, ctx_.Session.CurrentRemoteDir))
        return true;
    try {
        browser_.ChangeDirTracked(dir);
    } catch (const EFtpError &e) {
        if (!makeMissing) {
            Fail("Change FTP Current Dir " + dir, e.what());
            return false;
        }
        if (!browser_.MakeRemotePathHeld(dir))
            return false;
        try {
            browser_.ChangeDirTracked(dir);
        } catch (const EFtpError &again) {
            Fail("Change FTP Current Dir " + dir, again.what());
            return false;
        }
    }
    if (makeMissing)
        cache_.DropCachedListing(ctx_.Session.CurrentRemoteDir);
    return true;
}

bool FileTransfers::Receive(const std::string &name, const std::string &localPath, int64_t size, bool resume)
{
    const bool text = IsText(name);
    TFtpEngine &engine = ctx_.Engine;
    try {
        if (ctx_.Switches.Allocate)
            engine.Allocate(size);
        SetTransferType(text);
        if (resume && !text)
            engine.DownloadRestore(name, localPath);
        else
            engine.Download(name, localPath);
    } catch (const EFtpError &e) {
        Fail("Download " + name, e.what());
        return false;
    }
    std::string error;
    if (text && !ConvertReceivedText(localPath, error)) {
        Fail("Download " + name, error);
        return false;
    }
    return true;
}

bool FileTransfers::DownloadStep(const std::string &remoteDir, const std::string &name, const std::string &localPath,
                                 int64_t size, bool resume)
{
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
    TFtpEngine &engine = ctx_.Engine;
    // A resumed upload continues at a byte offset of the file as it is on
    // disk, which only a binary transfer keeps.
    const bool text = IsText(name) && kind != UploadKind::Resume;
    try {
        if (ctx_.Switches.Allocate)
            engine.Allocate(size);
        SetTransferType(text);
        switch (kind) {
        case UploadKind::Store: engine.Upload(localPath, name); break;
        case UploadKind::Append: engine.UploadAppend(localPath, name); break;
        case UploadKind::Resume: engine.UploadRestore(localPath, name, position); break;
        }
    } catch (const EFtpError &e) {
        cache_.DropCachedListing(ctx_.Session.CurrentRemoteDir);
        Fail("Upload " + localPath, e.what());
        return false;
    }
    cache_.DropCachedListing(ctx_.Session.CurrentRemoteDir);
    SetRow(localPath, kUploadRunning, kFinished, TaskMonitorModel::Finished, remoteDir);
    return true;
}

bool FileTransfers::RunDownload(const std::string &remoteDir, const std::string &name, const std::string &localPath,
                                int64_t size, bool resume)
{
    bool ok = false;
    {
        const auto hold = BeginDownload();
        if (!hold)
            return false;
        if (IsText(name) && CachedTextToFile(CachedTextKey(remoteDir, name), localPath))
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
    cache_.DropCachedListing(ctx_.Session.CurrentRemoteDir);
    browser_.ListCurrentRemoteDir();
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
    for (const RemoteRow &row : browser_.Rows)
        if (!row.IsDirectory && SameText(ignoreCase, row.Name, name))
            return &row;
    return nullptr;
}

bool FileTransfers::IsListedRemoteFile(const std::string &name) const
{
    return ListedRemoteFile(name) != nullptr;
}

std::string FileTransfers::CachedTextKey(const std::string &remoteDir, const std::string &name)
{
    std::string dir = remoteDir;
    while (!dir.empty() && dir.back() == '/')
        dir.pop_back();
    return dir + "/ : " + name;
}

bool FileTransfers::CachedTextToFile(const std::string &key, const std::string &localPath)
{
    const std::vector<std::string> *lines = cache_.FindCachedText(key);
    if (lines == nullptr)
        return false;
    std::string text;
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
    if (hooks_.TakeRemoteSelection)
        hooks_.TakeRemoteSelection();
    selected = 0;
    const RemoteRow *found = nullptr;
    for (const RemoteRow &row : browser_.Rows) {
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
    if (browser_.Rows.empty() || selected == 0 || ctx_.Session.CommandBusy || ctx_.Session.DownloadBusy)
        return;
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
    if (one == nullptr || one->IsDirectory) {
        if (hooks_.DownloadSelection)
            hooks_.DownloadSelection();
        return;
    }
    const RemoteRow row = *one;
    if (!UsableLocalName(row.Name))
        return;
    const std::string remoteDir = ctx_.Session.CurrentRemoteDir;
    std::string path = local_.CurrentDirectory() + row.Name;
    if (ctx_.Switches.DownloadFileMessage) {
        const QString chosen = AppDialogs().ChooseFileToSave(QStringLiteral("保存.."), Q(path), kAllFiles,
                                                             Dialogs::SaveOverwrite::CallerAsks);
        if (chosen.isEmpty())
            return;
        path = chosen.toStdString();
    }
    int64_t localSize = 0;
    if (!RegularFileSize(path, localSize)) {
        DownloadFile(remoteDir, row.Name, path, row.Size);
        return;
    }
    // A text file is never resumed: its local form has other line ends.
    if (row.Size > localSize && !IsText(row.Name)) {
        const DialogButton answer = AppDialogs().Ask(MessageKind::Information, Caption, ResumeOfferText(path),
                                                     DialogButton::Yes | DialogButton::No | DialogButton::Cancel);
        if (answer == DialogButton::Yes)
            ResumeDownloadFile(remoteDir, row.Name, path, row.Size);
        else if (answer == DialogButton::No)
            DownloadFile(remoteDir, row.Name, path, row.Size);
        return;
    }
    if (AppDialogs().Ask(MessageKind::Information, Caption,
                         QStringLiteral("文件 \"") + Q(path) + QStringLiteral("\" 找到！\r\n  要覆盖它吗？"),
                         DialogButton::Yes | DialogButton::No) == DialogButton::Yes)
        DownloadFile(remoteDir, row.Name, path, row.Size);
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
    int64_t localSize = 0;
    bool ok = false;
    if (!RegularFileSize(path, localSize)) {
        ok = DownloadFile(remoteDir, row.Name, path, row.Size);
    } else if (localSize < row.Size && !IsText(row.Name)) {
        const DialogButton answer = AppDialogs().Ask(MessageKind::Information, Caption, ResumeOfferText(row.Name),
                                                     DialogButton::Yes | DialogButton::No | DialogButton::Cancel);
        if (answer == DialogButton::Yes)
            ok = ResumeDownloadFile(remoteDir, row.Name, path, row.Size);
        else if (answer == DialogButton::No)
            ok = DownloadFile(remoteDir, row.Name, path, row.Size);
    } else if (AppDialogs().Ask(MessageKind::Information, Caption,
                                QStringLiteral("是否要覆盖文件 \"") + Q(row.Name) + QStringLiteral("\" ?"),
                                DialogButton::Yes | DialogButton::No | DialogButton::Cancel) == DialogButton::Yes) {
        ok = DownloadFile(remoteDir, row.Name, path, row.Size);
    }
    if (ok && !AppServices().OpenWithDefaultProgram(Q(path)))
        Fail("Run " + path, "the desktop has no program for it");
}

void FileTransfers::UploadSelected()
{
    if (!local_.RowCount || local_.RowCount() == 0)
        return;
    const std::vector<TLocalRow> rows = local_.SelectedRows();
    const SessionState &s = ctx_.Session;
    if (rows.empty() || s.CommandBusy || s.UploadBusy || !s.SessionOpen)
        return;
    if (rows.size() > 1 || rows.front().Folder) {
        if (hooks_.UploadSelection)
            hooks_.UploadSelection();
        return;
    }
    const TLocalRow &row = rows.front();
    const std::string path = local_.CurrentDirectory() + row.Name;
    int64_t actual = 0;
    if (!RegularFileSize(path, actual))
        return;
    const std::string remoteDir = s.CurrentRemoteDir;
    const int64_t size = row.Size;
    if (const RemoteRow *listed = ListedRemoteFile(row.Name)) {
        const int64_t listedSize = listed->Size;
        switch (hooks_.AskUploadMode ? hooks_.AskUploadMode() : 6666) {
        case 1111: AppendUploadFile(remoteDir, row.Name, path, size); break;
        case 2222: {
            // Offered: the size the server lists, where an interrupted upload stopped.
            QString answer = QString::number(listedSize);
            if (!AppDialogs().InputText(QStringLiteral("FTP://") + Q(ctx_.Engine.Host) + "/" + Q(row.Name),
                                        QStringLiteral("Please Input Size:") + QString::number(size), answer))
                return;
            int64_t position = 0;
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
    if (ctx_.Switches.UploadFileMessage) {
        const QString text = QStringLiteral("上载的文件：\"") + Q(path) + QStringLiteral("\"\r\n 大小为：") +
            Q(SizeText(size)) + QStringLiteral(" 准确大小为： \"") + QString::number(size) +
            QStringLiteral("\"\r\n上载到FTP目录：\"") + Q(ctx_.Engine.Host) + "/" + Q(remoteDir) +
            QStringLiteral("\" \r\n准备上载吗？");
        if (AppDialogs().Ask(MessageKind::Information, Caption, text, DialogButton::Yes | DialogButton::No) !=
            DialogButton::Yes)
            return;
    }
    UploadFile(remoteDir, row.Name, path, size);
}

FileTransfers::EntryOutcome FileTransfers::RunDownloadEntry(int index, bool &yesToAll)
{
    const TransferQueueEntry entry = Queue.Entry(index);
    const std::string &dir = entry.RemoteDir;
    const std::string &name = entry.RemoteName;
    std::string path = entry.LocalPath;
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
    const auto back = [&](const std::string &at) {
        SetRow(at, kDownloadRunning, kDownloadWaiting, TaskMonitorModel::Waiting, dir);
        Queue.SetDone(index, false);
    };
    const auto finish = [&](const std::string &at) {
        Queue.SetDone(index, true);
        SetRow(at, kDownloadRunning, kFinished, TaskMonitorModel::Finished, dir);
        return EntryOutcome::Done;
    };
    const std::string key = CachedTextKey(dir, name);
    int64_t localSize = 0;
    const bool exists = RegularFileSize(path, localSize);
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
        case ConflictIgnore: back(path); return EntryOutcome::Skipped;
        case ConflictNo: {
            const QString chosen = AppDialogs().ChooseFileToSave(QStringLiteral("保存.."), Q(path), kAllFiles,
                                                                 Dialogs::SaveOverwrite::CallerAsks);
            if (chosen.isEmpty()) {
                back(path);
                return EntryOutcome::Skipped;
            }
            const std::string other = chosen.toStdString();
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
        default: back(path); return EntryOutcome::Stop;
        }
    }
    if (CachedTextToFile(key, path))
        return finish(path);
    if (!Receive(name, path, entry.Size, exists && localSize < entry.Size)) {
        back(path);
        return EntryOutcome::Stop;
    }
    return finish(path);
}

void FileTransfers::SetTransferType(bool text)
{
    const int kind = text ? 1 : 2;
    if (queueRun_ && queueType_ == kind)
        return;
    ctx_.Engine.SetTransferType(kind);
    if (queueRun_)
        queueType_ = kind;
}

FileTransfers::QueueRun::QueueRun(FileTransfers &owner) : owner_(owner)
{
    owner_.queueRun_ = true;
    owner_.queueType_ = 0;
}

FileTransfers::QueueRun::~QueueRun()
{
    owner_.queueRun_ = false;
}

bool FileTransfers::RunDownloadQueue(const TransferHold &)
{
    const QueueRun run(*this);
    const int count = Queue.EntryCount();
    bool yesToAll = false;
    bool ok = count > 0;
    for (int i = 0; ok && i < count; ++i)
        ok = RunDownloadEntry(i, yesToAll) != EntryOutcome::Stop;
    Queue.Clear();
    return ok;
}

bool FileTransfers::RunUploadQueue(const TransferHold &)
{
    const QueueRun run(*this);
    const int count = Queue.EntryCount();
    TFtpEngine &engine = ctx_.Engine;
    bool ok = count > 0;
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
        try {
            if (ctx_.Switches.Allocate)
                engine.Allocate(entry.Size);
            SetTransferType(IsText(entry.RemoteName));
            engine.Upload(entry.LocalPath, entry.RemoteName);
        } catch (const EFtpError &e) {
            Fail("Upload " + entry.LocalPath, e.what());
            SetRow(entry.LocalPath, kUploadRunning, kUploadWaiting, TaskMonitorModel::Waiting, dir);
            Queue.SetDone(i, false);
            ok = false;
        }
        cache_.DropCachedListing(ctx_.Session.CurrentRemoteDir);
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
        if (!directory.empty() && !browser_.GoRemoteDir(directory, true, false))
            return;
        break;
    case DropAction::Step::LocalDirectory:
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
    if (plan && *plan)
        (*plan)();
}
