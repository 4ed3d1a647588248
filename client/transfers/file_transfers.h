#pragma once
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/core/local_services.h"
#include "client/remote/remote_session.h"
#include "client/transfers/drop_table.h"
#include "client/transfers/transfer_queue.h"
#include "common/platform/dialogs.h"

class ClientContext;
class RemoteSession;
struct RemoteRow;
class TaskMonitorModel;

// What the transfers ask of the window, each optional.
struct TransferHooks {
    // "上载模式": 1111 append, 2222 resume, 3333 overwrite, 6666 nothing.
    std::function<int()> AskUploadMode;
    // Status bar panel 9.
    std::function<void(const QString &text)> PanelText;
    // Several rows or a directory, and rows of the plans (later subsystems).
    std::function<void()> DownloadSelection;
    std::function<void()> UploadSelection;
    std::function<void()> DownloadPlanSelection;
    std::function<void()> UploadPlanSelection;
};

// Single-file downloads and uploads on the session's engine, with their
// questions; the per-file steps every session transfer goes through; the
// runners of the transfer queue; the drops between the window's lists.
//
// A transfer holds the three busy marks (CommandBusy, DownloadBusy,
// UploadBusy) for its whole run through a TransferHold and refuses to start
// while any of them is set. Text files (by their file type) move in TYPE A:
// a download stores CR LF as LF, an upload sends the file as it is, and a
// text file's download is never resumed, because the offset into a
// converted file does not match the server's.
class FileTransfers {
public:
    // Holds the three busy marks; logs the beginning and the end of the
    // transfer and shows them in panel 9. Empty when a mark was set.
    class TransferHold {
    public:
        enum class Kind { Download, Upload };
        ~TransferHold();
        TransferHold(const TransferHold &) = delete;
        TransferHold &operator=(const TransferHold &) = delete;

    private:
        friend class FileTransfers;
        TransferHold(FileTransfers &owner, Kind kind);
        FileTransfers &owner_;
        Kind kind_;
    };

    // The local side and the file types are the context's services.
    FileTransfers(ClientContext &context, RemoteSession &remote, TaskMonitorModel &tasks, TransferHooks hooks);

    // Hooks may be replaced later (a test answers the upload mode itself).
    TransferHooks &Hooks() { return hooks_; }
    // The caption of the questions (the window's title).
    QString Caption = QStringLiteral("AMBL2000");
    TransferQueue Queue;

    std::unique_ptr<TransferHold> BeginDownload();
    std::unique_ptr<TransferHold> BeginUpload();

    // Entry commands.
    void DownloadSelected();
    void UploadSelected();
    // Downloads the selected file and opens it with its program.
    void DownloadAndRun();
    // Rows of `source` dropped on `target`; directory is the remote or local
    // directory dropped on, empty when the drop names none.
    void Drop(DropTarget target, DragSource source, const std::string &directory);

    // One file on the session's engine; true on success.
    bool DownloadFile(const std::string &remoteDir, const std::string &name, const std::string &localPath,
                      int64_t size);
    bool ResumeDownloadFile(const std::string &remoteDir, const std::string &name, const std::string &localPath,
                            int64_t size);
    bool UploadFile(const std::string &remoteDir, const std::string &name, const std::string &localPath, int64_t size);
    bool AppendUploadFile(const std::string &remoteDir, const std::string &name, const std::string &localPath,
                          int64_t size);
    bool ResumeUploadFile(const std::string &remoteDir, const std::string &name, int64_t position,
                          const std::string &localPath, int64_t size);

    // The queue runners; the caller holds the busy marks for the batch.
    // True when every entry was done; the queue is empty afterwards.
    bool RunDownloadQueue(const TransferHold &hold);
    bool RunUploadQueue(const TransferHold &hold);

    // The remote pane lists a file (not a directory) of this name.
    bool IsListedRemoteFile(const std::string &name) const;
    // Writes the cached text of the key (remote directory + "/ : " + name)
    // to the local path, each line ended by LF; false when none is cached
    // or it could not be written.
    bool CachedTextToFile(const std::string &key, const std::string &localPath);

    // The per-file steps; the caller holds the busy marks.
    bool DownloadStep(const std::string &remoteDir, const std::string &name, const std::string &localPath, int64_t size,
                      bool resume);
    bool UploadStep(UploadKind kind, const std::string &remoteDir, const std::string &name,
                    const std::string &localPath, int64_t size, int64_t position);

private:
    bool Busy() const;
    bool IsText(const std::string &name) const;
    void SetLabel(const std::string &name, int64_t size);
    void SetRow(const std::string &localPath, const std::string &oldText, const std::string &newText, int state,
                const std::string &remoteDir);
    bool EnterRemoteDir(const std::string &dir, bool makeMissing);
    // Creates the folder of a local path with its missing parents.
    bool MakeFolderOf(const std::string &localPath);
    // Allocation, transfer type, the download (resumed unless text), and the
    // line ends of a text file. Engine failures are reported by the engine.
    bool Receive(const std::string &name, const std::string &localPath, int64_t size, bool resume);
    bool RunDownload(const std::string &remoteDir, const std::string &name, const std::string &localPath, int64_t size,
                     bool resume);
    bool RunUpload(UploadKind kind, const std::string &remoteDir, const std::string &name, const std::string &localPath,
                   int64_t size, int64_t position);
    void AfterUpload();
    void Fail(const std::string &what, const std::string &why);
    // The remote pane's row of a file of this name (RemoteIgnoreCase).
    const RemoteRow *ListedRemoteFile(const std::string &name) const;
    // The selected remote row when exactly one is selected; selected
    // counts them.
    const RemoteRow *SingleSelectedRemoteRow(int &selected);
    // What a download does with a local file of its name: there is none, the
    // user chose to resume it, to overwrite it, or to keep it (no transfer).
    // Asks the resume offer when the local file is shorter (never for a text
    // file), the overwrite question otherwise.
    enum class LocalCopy { None, Resume, Overwrite, Keep };
    LocalCopy DecideDownload(const std::string &path, const RemoteRow &row, const QString &resumeOffer,
                             const QString &overwriteQuestion, DialogButtons overwriteButtons);
    bool RunDecidedDownload(LocalCopy copy, const std::string &remoteDir, const RemoteRow &row,
                            const std::string &path);
    // A remote name may become a local file name; logs why not.
    bool UsableLocalName(const std::string &name);
    // One entry of the download queue.
    enum class EntryOutcome { Done, Skipped, Stop };
    EntryOutcome RunDownloadEntry(int index, bool &yesToAll);

    ClientContext &ctx_;
    RemoteSession &remote_;
    TaskMonitorModel &tasks_;
    LocalFolderService &local_;
    TransferHooks hooks_;
};
