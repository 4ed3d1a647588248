// Downloads one remote file twice through the window's engine (events
// pumped as in the window), once without and once with the progress display
// drawing into real status widgets offscreen, to show what the display
// costs a transfer.
//   progress_display_bench --host H --port P --file F [--user U --password W] [--passive 1]
// prints "plain <bytes> bytes <s> s <MB/s> MB/s" and "display <bytes> bytes <s> s <MB/s> MB/s <draws> draws".
#include <QApplication>
#include <QMainWindow>
#include <QProgressBar>
#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/bench_request.h"
#include "client/core/client_context.h"
#include "client/remote/remote_session.h"
#include "client/session/progress_display.h"
#include "client/widgets/busy_animation.h"
#include "client/widgets/main_widgets.h"
#include "client/widgets/progress_bar.h"
#include "client/widgets/status_bar.h"
#include "common/ini_file.h"
#include "common/program.h"

namespace {

// Times one download. A failed result throws with its message, and main's catch then removes the
// local file and returns 1.
double Download(RemoteSession &session, const std::string &remote, const std::string &local)
{
    const auto start = std::chrono::steady_clock::now();
    const RemoteResult result = session.Download(remote, local, 0, false, false);
    if (!result)
        throw std::runtime_error(result.Message);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Print(const char *name, int64_t bytes, double seconds, const std::string &extra)
{
    // A zero time is replaced by 1e-9 so that the rate never divides by zero.
    std::printf("%s %lld bytes %.3f s %.1f MB/s%s\n", name, static_cast<long long>(bytes), seconds,
                static_cast<double>(bytes) / 1e6 / (seconds > 0 ? seconds : 1e-9), extra.c_str());
}

}  // namespace

int main(int argc, char **argv)
{
    // Always set, unlike benchmarks that keep a platform already chosen in the environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::string host = "127.0.0.1", file, user = "anonymous", password = "anonymous";
    int port = 21;
    bool passive = false;
    // Reads arguments in pairs; an unknown option is skipped and a trailing unpaired argument is
    // ignored. std::stoi throws on a port that is not a number.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const std::string value = argv[i + 1];
        if (option == "--host")
            host = value;
        else if (option == "--port")
            port = std::stoi(value);
        else if (option == "--file")
            file = value;
        else if (option == "--user")
            user = value;
        else if (option == "--password")
            password = value;
        else if (option == "--passive")
            passive = value == "1";
    }
    if (file.empty()) {
        std::fprintf(stderr, "usage: progress_display_bench --host H --port P --file F\n");
        return 2;
    }

    IniFile ini(TempPath() + "progress_display_bench.INI", 0600);
    StatusLogModel statusList;
    ClientContext ctx(ini, statusList);
    ctx.Settings.AllowDisplayFTPStatus = false;
    // Events are pumped during waits, as they are in the window, so both runs pay the same
    // event-loop cost.
    ctx.PumpEventsDuringWaits();
    ctx.Connection.Passive = passive;
    RemoteSession session(ctx);
    const ConnectRequest request = BenchRequest(host, port, user, password);
    const std::string local = TempPath() + "progress_display_bench.download";
    try {
        // Any result other than 0 counts as a failed connection.
        if (session.Connector().ConnectOnce(request) != 0)
            throw std::runtime_error("cannot connect to " + host);
        // The first run happens before any widget or ProgressDisplay exists, so nothing is drawn
        // during it.
        const double plain = Download(session, file, local);
        const int64_t bytes = session.BytesReceived();
        Print("plain", bytes, plain, "");

        // The widgets are made only after the plain run; the bars are children of `window`, which
        // owns and deletes them.
        QMainWindow window;
        FrameWidgets widgets;
        widgets.Form = &window;
        widgets.ProgressBar = new TProgressBar(&window);
        widgets.StatusBar = new TStatusBar(&window);
        auto *animate = new QProgressBar(&window);
        window.show();
        BusyAnimation busy(animate, ctx.Settings);
        ProgressDisplay display(ctx, session, widgets, busy);
        int64_t draws = 0;
        // Each ProgressChanged signal counts as one draw.
        QObject::connect(&display, &ProgressDisplay::ProgressChanged, [&draws] { ++draws; });
        ctx.Session.TransferLabel = QStringLiteral("文件名“bench”");
        // The total is the byte count of the first run, so the display has a full size to measure
        // against.
        ctx.Session.ProgressTotal = bytes;
        // Downloads to the same local path again, overwriting the first copy.
        const double shown = Download(session, file, local);
        Print("display", session.BytesReceived(), shown, " " + std::to_string(draws) + " draws");
        session.Close();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        std::remove(local.c_str());
        return 1;
    }
    // The downloaded file is removed on success and on failure alike.
    std::remove(local.c_str());
    return 0;
}
