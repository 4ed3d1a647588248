// Transfers through the real main window (offscreen) against a server.
//   transfer_bench --host H --port P [--user U --password W]
//                  (--get REMOTE | --put FILE | --queue DIR | --taskrows N)
// --get downloads REMOTE through DownloadFile, --put uploads FILE into the
// session's directory through UploadFile, --queue downloads every file of
// the remote DIR through the download queue runner, each into a fresh
// temporary folder. --taskrows needs no server: N task rows are added
// waiting, then taken through running and finished.
// Prints "download|upload <bytes> bytes <s> s <MB/s> MB/s" (MB = 10^6
// bytes), "queue <files> files <s> s" or "taskrows <N> rows <s> s", then
// "maxrss <KiB> KiB", the peak memory of the whole process.
#include <sys/resource.h>

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

#include "client/core/client_context.h"
#include "client/remote/remote_session.h"
#include "client/session/session_control.h"
#include "client/shell/amb_form.h"
#include "client/transfers/file_transfers.h"
#include "client/transfers/task_monitor.h"
#include "client/transfers/transfers.h"
#include "client/widgets/data_module.h"
#include "common/ini_file.h"
#include "common/paths.h"
#include "common/program.h"

namespace {

// Settings from the command line, with these defaults when a flag is absent; `op` is the operation
// flag without its dashes and `value` is its argument.
struct Options {
    std::string host = "127.0.0.1";
    int port = 21;
    std::string user = "anonymous";
    std::string password = "bench@";
    std::string op;
    std::string value;
};

int Usage()
{
    std::cerr << "usage: transfer_bench --host H --port P [--user U --password W]\n"
                 "       (--get REMOTE | --put FILE | --queue DIR | --taskrows N)\n";
    return 2;
}

bool ParseOptions(int argc, char **argv, Options &o)
{
    // Arguments come as flag and value pairs; a lone last argument stops the loop and the parity
    // test below rejects it, e.g. "--get a" makes argc 3 and passes, while "--get" alone makes
    // argc 2 and fails. A later operation flag replaces an earlier one, and a port that is not a
    // number becomes 0 through atoi.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        const std::string value = argv[i + 1];
        if (arg == "--host")
            o.host = value;
        else if (arg == "--port")
            o.port = std::atoi(value.c_str());
        else if (arg == "--user")
            o.user = value;
        else if (arg == "--password")
            o.password = value;
        else if (arg == "--get" || arg == "--put" || arg == "--queue" || arg == "--taskrows") {
            o.op = arg.substr(2);
            o.value = value;
        } else
            return false;
    }
    return (argc % 2) == 1 && !o.op.empty();
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// MB here is 10^6 bytes; a zero duration prints a rate of 0 instead of dividing by it.
void PrintRate(const char *op, int64_t bytes, double seconds)
{
    std::printf("%s %lld bytes %.3f s %.1f MB/s\n", op, static_cast<long long>(bytes), seconds,
                seconds > 0 ? static_cast<double>(bytes) / seconds / 1e6 : 0.0);
}

// Adds every row first, then takes each row through two state changes, each passing the state the
// row was last given along with the next one; the event processing at the end brings into the
// timing any updates that were left to the event loop.
void TaskRows(TaskMonitorModel &rows, int count)
{
    const auto start = std::chrono::steady_clock::now();
    const std::string local = "/home/user/files/", remote = "/pub/files/";
    for (int i = 0; i < count; ++i)
        rows.AddTaskRow("file" + std::to_string(i) + ".bin", "下载", 2, 0, local, remote);
    for (int i = 0; i < count; ++i) {
        const std::string name = "file" + std::to_string(i) + ".bin";
        rows.SetTaskRowState(name, "下载", "下载中...", 0, local, remote);
        rows.SetTaskRowState(name, "下载中...", "完成！", 1, local, remote);
    }
    QCoreApplication::processEvents();
    std::printf("taskrows %d rows %.3f s\n", count, Seconds(start));
}

// Linear search of the browser's current rows for an exact name; the returned pointer points into
// those rows.
const RemoteRow *FindRow(RemoteBrowser &browser, const std::string &name)
{
    for (const RemoteRow &row : browser.Rows)
        if (row.Name == name)
            return &row;
    return nullptr;
}

}  // namespace

int main(int argc, char **argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options))
        return Usage();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    InitProgram("AMBL2000", argc, argv);
    char folder[] = "/tmp/transfer-bench-XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    const std::string work = std::string(folder) + "/";
    setenv("AMBL2000_HOME", folder, 1);
    // Its destructor removes the temporary folder on every way out of main, early returns
    // included; because it is declared before the block below, it runs after the window and
    // settings file there are destroyed.
    struct RemoveFolder {
        const char *path;
        ~RemoveFolder() { std::filesystem::remove_all(path); }
    } removeFolder{folder};

    // A failed transfer only sets this, so its figure and the memory line still print.
    int status = 0;
    {
        TAMBLDataModule images;
        IniFile ini(work + "AMBL2000.INI", 0600);
        TAMBLForm form(images, ini);
        form.show();
        ClientContext &ctx = *form.findChild<ClientContext *>();
        Transfers &transfers = *form.findChild<Transfers *>();
        ctx.Switches.DownloadFileMessage = false;
        ctx.Switches.UploadFileMessage = false;
        ctx.Switches.AutoClearTasks = false;
        ctx.Switches.Sound = false;
        if (options.op == "taskrows") {
            // Returns before any connection, so this operation needs no server; the row count
            // comes from atoi, so a non-number gives 0 rows.
            TaskRows(transfers.TaskRows(), std::atoi(options.value.c_str()));
            return 0;
        }

        // The user and password are set before connecting, as the address below carries only host
        // and port.
        ctx.Connection.User = options.user;
        ctx.Connection.Password = options.password;
        SessionControl &session = *form.findChild<SessionControl *>();
        RemoteSession &remote = *form.findChild<RemoteSession *>();
        RemoteBrowser &browser = remote.Browser();
        FileTransfers &files = transfers.Files();
        if (!session.ConnectFromAddress("ftp://" + options.host + ":" + std::to_string(options.port) + "/")) {
            std::cerr << "cannot connect\n";
            return 1;
        }
        const std::string target = work + "in/";
        std::filesystem::create_directories(target);
        if (options.op == "get") {
            // A REMOTE without a folder part lists "/"; the file is searched for only if changing
            // to its folder succeeded.
            const std::string dir = ExtractFilePath(options.value);
            const std::string name = ExtractFileName(options.value);
            const RemoteRow *row =
                remote.ChangeFolder(dir.empty() ? "/" : dir, true, false) ? FindRow(browser, name) : nullptr;
            if (row == nullptr) {
                std::cerr << "no remote file " << options.value << "\n";
                return 1;
            }
            // The listed size is handed on to the download.
            const int64_t size = row->Size;
            const auto start = std::chrono::steady_clock::now();
            const bool ok = files.DownloadFile(ctx.Session.CurrentRemoteDir, name, target + name, size);
            const double seconds = Seconds(start);
            if (!ok)
                status = 1;
            // The rate uses the bytes that landed on disk, not the listed size.
            PrintRate("download", std::filesystem::file_size(target + name), seconds);
        } else if (options.op == "put") {
            // The file is uploaded under its own name into whatever remote folder the session is
            // in after connecting.
            const int64_t size = static_cast<int64_t>(std::filesystem::file_size(options.value));
            const auto start = std::chrono::steady_clock::now();
            const bool ok =
                files.UploadFile(ctx.Session.CurrentRemoteDir, ExtractFileName(options.value), options.value, size);
            const double seconds = Seconds(start);
            if (!ok)
                status = 1;
            PrintRate("upload", size, seconds);
        } else if (options.op == "queue") {
            if (!remote.ChangeFolder(options.value, true, false)) {
                std::cerr << "no remote directory " << options.value << "\n";
                return 1;
            }
            std::vector<TransferQueueEntry> entries;
            // Only files are queued, each saved under its own name in the target folder and
            // carrying the connection settings from the command line.
            for (const RemoteRow &row : browser.Rows)
                if (!row.IsDirectory)
                    entries.push_back({ctx.Session.CurrentRemoteDir, row.Name, row.Size, target + row.Name,
                                       options.host, options.port, options.user, options.password, 60000, "", 0,
                                       false});
            // The queue is built before the clock starts, so only the run is timed.
            files.Queue.Build(TransferQueue::DownloadKind, false, entries);
            const auto start = std::chrono::steady_clock::now();
            bool ok = false;
            {
                // The hold lives only in this block, so it is given up before the time is taken;
                // when BeginDownload gives nothing, the queue is not run and the run counts as
                // failed.
                const auto hold = files.BeginDownload();
                ok = hold && files.RunDownloadQueue(*hold);
            }
            const double seconds = Seconds(start);
            if (!ok)
                status = 1;
            std::printf("queue %zu files %.3f s\n", entries.size(), seconds);
        } else {
            return Usage();
        }
        // Disconnects while the window still exists; the early returns above leave without this.
        session.FTPDisconnectToolButtonClick();
    }
    rusage usage{};
    // ru_maxrss is the process's peak resident size, which Linux reports in KiB; it covers the
    // whole run, window included.
    getrusage(RUSAGE_SELF, &usage);
    std::printf("maxrss %ld KiB\n", usage.ru_maxrss);
    return status;
}
