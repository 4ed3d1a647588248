#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setObjectName("AMBLForm");
    window.setWindowTitle(QStringLiteral("Ambrel2000 中文版"));
    window.resize(800, 600);
    window.show();
    return app.exec();
}
