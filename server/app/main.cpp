#include <QApplication>
#include <cstring>

#include "common/ini_file.h"
#include "common/platform/chinese_ui.h"
#include "common/platform/dialogs.h"
#include "common/program.h"
#include "server/app/ftp_server_form.h"
#include "server/app/headless.h"
#include "server/app/server_settings.h"

int main(int argc, char **argv)
{
    InitProgram("dockhand", argc, argv);
    // Decided before any application object exists: the headless mode must
    // not need a display.
    if (IsHeadlessCommandLine(argc, argv))
        return RunHeadless(argc, argv);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ambrel Server"));
    QApplication::setApplicationVersion(QStringLiteral(AMB_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.ambl2000.dockhand"));
    SetUpChineseInterface(app);
    // The window may live on as a tray icon alone; the program ends when it closes.
    QApplication::setQuitOnLastWindowClosed(false);

    IniFile ini(ServerSettingsFileName(), kServerSettingsMode);
    if (ini.LoadError() != 0)
        AppDialogs().Inform(
            MessageKind::Error, QStringLiteral("Ambrel 服务器"),
            QStringLiteral("无法读取设置文件 %1：%2")
                .arg(QString::fromStdString(ini.FileName()), QString::fromLocal8Bit(strerror(ini.LoadError()))));
    TFtpServerForm form(ini);
    QObject::connect(&form, &TFtpServerForm::Closed, &app, &QApplication::quit, Qt::QueuedConnection);
    form.Launch();
    return app.exec();
}
