// Speed of the server's logging (every command and answer adds a row, and
// every 2,001 rows go to the log file), in the window and without it, and of
// checking a login against many accounts. Prints one line per figure.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>

#include "common/ini_file.h"
#include "common/program.h"
#include "server/app/accounts.h"
#include "server/app/ftp_server_form.h"
#include "server/app/server_log.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Rows as a busy server adds them: a few per turn of the event loop.
double AddRows(TServerLog &log, int rows)
{
    const QString message =
        QStringLiteral("服务器响应： 127.0.0.1 150 Opening data connection for 下载的文件名称.txt.");
    const auto start = Clock::now();
    for (int i = 0; i < rows; ++i) {
        log.Add(liServer, QStringLiteral("服务器"), message);
        if (i % 4 == 0)
            QCoreApplication::processEvents();
    }
    log.Flush();
    return rows / SecondsSince(start);
}

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    qputenv("DOCKHAND_HOME", dir.path().toLocal8Bit());
    InitProgram("dockhand", argc, argv);
    IniFile ini(dir.filePath(QStringLiteral("FTPServer.INI")).toStdString(), 0600);

    {
        TServerLog log(dir.filePath(QStringLiteral("alone.log")));
        std::printf("%-42s %10.0f rows/s\n", "log rows without a window", AddRows(log, 400000));
    }
    {
        TFtpServerForm form(ini);
        form.resize(800, 500);
        form.show();
        std::printf("%-42s %10.0f rows/s\n", "log rows shown in the window", AddRows(form.Log(), 100000));
    }
    std::printf("%-42s %10.1f MB\n", "log file written by the window",
                QFileInfo(dir.filePath(QStringLiteral("FTPServer.log"))).size() / 1e6);

    const int accounts = 10000;
    for (int i = 0; i < accounts; ++i)
        ini.WriteString("User", "user" + std::to_string(i), "0,/srv/ftp,Password" + std::to_string(i));
    TAccountStore store(ini, QDir::homePath().toStdString());
    const int logins = 200000;
    int accepted = 0;
    const auto start = Clock::now();
    for (int i = 0; i < logins; ++i) {
        int n = i % accounts;
        accepted += store.Authenticate("USER" + std::to_string(n), "password" + std::to_string(n)).has_value();
    }
    std::printf("%-42s %10.0f logins/s  (%d accepted)\n", "login checks among 10,000 accounts",
                logins / SecondsSince(start), accepted);
    return 0;
}
