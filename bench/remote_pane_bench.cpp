// Lists a remote directory into the real remote pane (offscreen), then
// shows it again from the in-memory listing cache, with other directories
// cached beside it.
//   remote_pane_bench --host H --port P --dir D [--user U --password W] [--cached N]
// prints "list <n> entries <s> s", "cached <n> entries <s> s" and
// "maxrss <KiB> KiB" (the process's peak resident memory).
#include <QApplication>
#include <QMainWindow>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/resource.h>

#include "bench/bench_request.h"
#include "client/core/client_context.h"
#include "client/remote/remote_paths.h"
#include "client/remote/remote_session.h"
#include "client/session/remote_pane.h"
#include "client/widgets/list_view.h"
#include "client/widgets/main_widgets.h"
#include "common/ini_file.h"
#include "common/program.h"

namespace {

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::string host = "127.0.0.1", dir = "/", user = "anonymous", password = "anonymous";
    int port = 21;
    int otherDirs = 1000;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const std::string value = argv[i + 1];
        if (option == "--host")
            host = value;
        else if (option == "--port")
            port = std::stoi(value);
        else if (option == "--dir")
            dir = value;
        else if (option == "--user")
            user = value;
        else if (option == "--password")
            password = value;
        else if (option == "--cached")
            otherDirs = std::stoi(value);
    }

    IniFile ini(TempPath() + "remote_pane_bench.INI", 0600);
    StatusLogModel statusList;
    ClientContext ctx(ini, statusList);
    ctx.PumpEventsDuringWaits();
    QMainWindow window;
    MainWidgets widgets;
    widgets.FTPListView = new TListView(QStringLiteral("FTPListView"), &window);
    window.setCentralWidget(widgets.FTPListView);
    window.resize(800, 600);
    window.show();
    RemoteSession session(ctx);
    RemotePane pane(ctx, session, widgets);

    // The connect lists the root; the folder measured is entered afterwards.
    const ConnectRequest request = BenchRequest(host, port, user, password);
    if (session.Connector().ConnectOnce(request) != 0) {
        std::fprintf(stderr, "cannot connect to %s:%d\n", host.c_str(), port);
        return 1;
    }
    pane.EnableView();
    if (!session.ChangeFolder(dir, false, false)) {
        std::fprintf(stderr, "cannot enter %s\n", dir.c_str());
        return 1;
    }
    for (int i = 0; i < otherDirs; ++i)
        session.Cache().AddListing("/other/dir" + std::to_string(i),
                                   {"-rw-r--r-- 1 ann staff 100 Mar  7 14:05 file" + std::to_string(i)});

    auto start = std::chrono::steady_clock::now();
    if (!session.List()) {
        std::fprintf(stderr, "listing failed\n");
        return 1;
    }
    QApplication::processEvents();
    std::printf("list %zu entries %.3f s\n", session.Browser().Rows.size(), SecondsSince(start));

    start = std::chrono::steady_clock::now();
    session.List();
    QApplication::processEvents();
    std::printf("cached %zu entries %.3f s\n", session.Browser().Rows.size(), SecondsSince(start));
    session.Close();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("maxrss %ld KiB\n", usage.ru_maxrss);
    return 0;
}
