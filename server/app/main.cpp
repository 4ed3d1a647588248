#include <QApplication>
#include <QMainWindow>

#include "server/app/headless.h"

int main(int argc, char **argv) {
    // Decided before any application object exists: the headless mode must
    // not need a display.
    if (IsHeadlessCommandLine(argc, argv))
        return RunHeadless(argc, argv);
    QApplication app(argc, argv);
    QMainWindow window;
    window.setObjectName("FtpServerForm");
    window.setWindowTitle(QStringLiteral("Ambrel 服务器"));
    window.resize(640, 420);
    window.show();
    return app.exec();
}
