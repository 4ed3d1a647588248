// Speed of the server's logging (every command and answer adds a row, and
// every 2,001 rows go to the log file) and of checking a login against many
// accounts. Prints one line per figure.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTableView>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>

#include "common/ini_file.h"
#include "server/app/accounts.h"
#include "server/app/server_log.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void AddRows(TServerLog &log, int rows, bool pumpEvents) {
    const QString message = QStringLiteral("服务器响应： 127.0.0.1 150 Opening data connection for 下载的文件名称.txt.");
    for (int i = 0; i < rows; ++i) {
        log.Add(liServer, QStringLiteral("服务器"), message);
        if (pumpEvents && i % 100 == 0)
            QCoreApplication::processEvents();
    }
}

void MeasureLog(const char *label, const QString &file, int rows, bool withView) {
    TServerLog log(file);
    QTableView view;
    if (withView) {
        view.setModel(&log);
        QObject::connect(&log, &QAbstractItemModel::rowsInserted, &view, &QTableView::scrollToBottom);
        view.resize(640, 400);
        view.show();
    }
    const auto start = Clock::now();
    AddRows(log, rows, withView);
    log.Flush();
    const double seconds = SecondsSince(start);
    std::printf("%-40s %10.0f rows/s\n", label, rows / seconds);
}

}  // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString logFile = dir.filePath(QStringLiteral("FTPServer.log"));

    MeasureLog("log rows, list only (flush every 2,001)", logFile, 400000, false);
    MeasureLog("log rows shown in the list view", logFile, 100000, true);
    std::printf("%-40s %10.1f MB\n", "log file written", QFileInfo(logFile).size() / 1e6);

    IniFile ini(dir.filePath(QStringLiteral("FTPServer.INI")).toStdString(), 0600);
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
    std::printf("%-40s %10.0f logins/s  (%d accepted)\n", "login checks, 10,000 accounts", logins / SecondsSince(start),
                accepted);
    return 0;
}
