// Lists a remote directory into the real remote pane (offscreen), then
// shows it again from the in-memory listing cache, with other directories
// cached beside it.
//   remote_pane_bench --host H --port P --dir D [--user U --password W] [--cached N]
// prints "list <n> entries <s> s" and "cached <n> entries <s> s".
#include <QApplication>
#include <QMainWindow>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "client/session/client_context.h"
#include "client/session/remote_pane.h"
#include "client/session/remote_paths.h"
#include "client/shell/list_view.h"
#include "client/shell/main_widgets.h"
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
    RemotePane pane(ctx, widgets);

    ctx.Engine.Host = host;
    ctx.Engine.Port = port;
    ctx.Engine.UserID = user;
    ctx.Engine.Password = password;
    ctx.Engine.TimeOut = 60000;
    try {
        ctx.Engine.Connect();
        ctx.Session.SessionOpen = true;
        ctx.Session.CurrentRemoteDir = NormalizeRemotePath(ctx.Engine.CurrentDir());
        pane.EnableView();
        if (!pane.Browser().GoRemoteDir(dir, false, false)) {
            std::fprintf(stderr, "cannot enter %s\n", dir.c_str());
            return 1;
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "connect: %s\n", e.what());
        return 1;
    }
    for (int i = 0; i < otherDirs; ++i)
        pane.Cache().AddListing("/other/dir" + std::to_string(i),
                                {"-rw-r--r-- 1 ann staff 100 Mar  7 14:05 file" + std::to_string(i)});

    auto start = std::chrono::steady_clock::now();
    if (pane.Browser().ListCurrentRemoteDir() != 0) {
        std::fprintf(stderr, "listing failed\n");
        return 1;
    }
    QApplication::processEvents();
    std::printf("list %zu entries %.3f s\n", pane.Browser().Rows.size(), SecondsSince(start));

    start = std::chrono::steady_clock::now();
    pane.Browser().ListCurrentRemoteDir();
    QApplication::processEvents();
    std::printf("cached %zu entries %.3f s\n", pane.Browser().Rows.size(), SecondsSince(start));
    ctx.Engine.Disconnect();
    return 0;
}
