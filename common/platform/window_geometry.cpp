#include "common/platform/window_geometry.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "common/ini_file.h"

namespace {

// How much of a restored window must lie on some screen for its stored
// position to be used.
constexpr int kMinVisible = 48;

bool LiesOnSomeScreen(const QRect &outer) {
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QRect common = screen->availableGeometry().intersected(outer);
        if (common.width() >= kMinVisible && common.height() >= kMinVisible)
            return true;
    }
    return false;
}

// Frame size around the client area; zero until the window manager framed it.
QSize FrameExtra(const QWidget &window) { return window.frameGeometry().size() - window.size(); }

WindowStyleCode StyleOf(const QWidget &window) {
    if (window.isMinimized())
        return WindowStyleCode::Minimized;
    if (window.isMaximized())
        return WindowStyleCode::Maximized;
    return WindowStyleCode::Normal;
}

bool HasKeys(const IniFile &ini, const std::string &section, const char *a, const char *b) {
    return ini.ValueExists(section, a) && ini.ValueExists(section, b);
}

int ReadInt(const IniFile &ini, const std::string &section, const char *key) {
    return static_cast<int>(ini.ReadInteger(section, key, 0));
}

// Restores on first show, saves on every hide, and once the window manager
// has put a frame around the window, corrects the size so that the outer
// bounds are what was stored.
class GeometryKeeper : public QObject {
public:
    GeometryKeeper(QWidget &window, IniFile &ini, std::string section)
        : QObject(&window), window_(window), ini_(ini), section_(std::move(section)) {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched != &window_)
            return false;
        switch (event->type()) {
        case QEvent::Show:
            if (!restored_) {
                restored_ = true;
                LoadWindowGeometry(ini_, section_, window_);
                wantedOuter_ = HasKeys(ini_, section_, "Width", "Height")
                                   ? QSize(ReadInt(ini_, section_, "Width"), ReadInt(ini_, section_, "Height"))
                                   : QSize();
                frameKnown_ = !FrameExtra(window_).isNull();
            }
            break;
        case QEvent::Move:
        case QEvent::Resize:
            if (restored_ && !frameKnown_ && !FrameExtra(window_).isNull()) {
                frameKnown_ = true;
                if (wantedOuter_.isValid() && StyleOf(window_) == WindowStyleCode::Normal)
                    window_.resize(wantedOuter_ - FrameExtra(window_));
            }
            break;
        case QEvent::Hide:
            if (restored_)
                SaveWindowGeometry(ini_, section_, window_);
            break;
        default:
            break;
        }
        return false;
    }

private:
    QWidget &window_;
    IniFile &ini_;
    std::string section_;
    bool restored_ = false;
    bool frameKnown_ = false;
    QSize wantedOuter_;
};

}  // namespace

void LoadWindowGeometry(const IniFile &ini, const std::string &section, QWidget &window) {
    if (HasKeys(ini, section, "Width", "Height")) {
        const QSize outer(ReadInt(ini, section, "Width"), ReadInt(ini, section, "Height"));
        if (outer.width() > 0 && outer.height() > 0)
            window.resize(outer - FrameExtra(window));
    }
    if (HasKeys(ini, section, "Left", "TOP")) {
        const QPoint topLeft(ReadInt(ini, section, "Left"), ReadInt(ini, section, "TOP"));
        if (LiesOnSomeScreen(QRect(topLeft, window.frameGeometry().size())))
            window.move(topLeft);
    }
    if (ini.ValueExists(section, "WindowStyle")) {
        const auto code = ini.ReadInteger(section, "WindowStyle", 0);
        const Qt::WindowStates others = window.windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
        window.setWindowState(code == static_cast<int>(WindowStyleCode::Maximized) ? others | Qt::WindowMaximized
                                                                                    : others);
    }
}

void SaveWindowGeometry(IniFile &ini, const std::string &section, const QWidget &window) {
    const QRect outer = window.frameGeometry();
    ini.WriteInteger(section, "WindowStyle", static_cast<int>(StyleOf(window)));
    ini.WriteInteger(section, "Height", outer.height());
    ini.WriteInteger(section, "Width", outer.width());
    ini.WriteInteger(section, "TOP", outer.y());
    ini.WriteInteger(section, "Left", outer.x());
}

void KeepWindowGeometry(QWidget &window, IniFile &ini, const std::string &section) {
    new GeometryKeeper(window, ini, section);
}

ListViewStyle ReadListViewStyle(const IniFile &ini, const std::string &section, const std::string &listView,
                                ListViewStyle def) {
    const auto code = ini.ReadInteger(section, listView, static_cast<int>(def));
    if (code < static_cast<int>(ListViewStyle::Report) || code > static_cast<int>(ListViewStyle::List))
        return def;
    return static_cast<ListViewStyle>(code);
}

void WriteListViewStyle(IniFile &ini, const std::string &section, const std::string &listView, ListViewStyle style) {
    ini.WriteInteger(section, listView, static_cast<int>(style));
}
