#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setObjectName("FtpServerForm");
    window.setWindowTitle(QStringLiteral("Ambrel 服务器"));
    window.resize(640, 420);
    window.show();
    return app.exec();
}
