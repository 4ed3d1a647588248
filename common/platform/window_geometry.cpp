/*
 * Stores and restores a window's outer bounds and state in its section of an IniFile, and reads
 * and writes a list view's style there. LoadWindowGeometry works in a fixed order: size, then
 * position, then state. Qt sizes the client area, so the stored outer size has the frame taken
 * off. When the frame is not yet known, a FrameCorrection waits for the first event that reveals
 * it and resizes once. GeometryKeeper watches the window's events so that it loads on the first
 * Show and saves on each later Hide. Both helpers are QObject children of the window, so they are
 * destroyed with it.
 */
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

// Only each screen's available area counts, not its full area. Example: a 300x200 rectangle that
// overlaps a screen by 40x200 fails, because 40 < 48.
bool LiesOnSomeScreen(const QRect &outer)
{
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QRect common = screen->availableGeometry().intersected(outer);
        if (common.width() >= kMinVisible && common.height() >= kMinVisible)
            return true;
    }
    return false;
}

// Frame size around the client area; zero until the window manager framed it.
QSize FrameExtra(const QWidget &window)
{
    // Example: an 820x640 frame geometry around an 800x600 client gives 20x40.
    return window.frameGeometry().size() - window.size();
}

// Minimised is tested first, so a window that is minimised from maximised is saved as code 1.
WindowStyleCode StyleOf(const QWidget &window)
{
    if (window.isMinimized())
        return WindowStyleCode::Minimized;
    if (window.isMaximized())
        return WindowStyleCode::Maximized;
    return WindowStyleCode::Normal;
}

bool HasKeys(const IniFile &ini, const std::string &section, const char *a, const char *b)
{
    return ini.ValueExists(section, a) && ini.ValueExists(section, b);
}

int ReadInt(const IniFile &ini, const std::string &section, const char *key)
{
    // A missing key reads as 0. Callers check HasKeys first, so a 0 here is a stored zero, which
    // the size check then rejects.
    return static_cast<int>(ini.ReadInteger(section, key, 0));
}

// A window placed before its frame is known would come out larger by the
// frame than stored; once the frame is known, its size is corrected once.
class FrameCorrection : public QObject {
public:
    FrameCorrection(QWidget &window, QSize outer) : QObject(&window), window_(window), outer_(outer)
    {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != &window_)
            return false;
        const auto type = event->type();
        // A window hidden before it was framed drops the correction. deleteLater is used because
        // this filter is still running.
        if (type == QEvent::Hide) {
            deleteLater();
        } else if ((type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize) &&
                   !FrameExtra(window_).isNull()) {
            // The filter is removed first, so the resize below cannot re-enter it.
            window_.removeEventFilter(this);
            // A maximised or minimised window keeps the size the window manager gave it. Example:
            // a stored 820x640 with a 20x40 frame gives an 800x600 client.
            if (StyleOf(window_) == WindowStyleCode::Normal)
                window_.resize(outer_ - FrameExtra(window_));
            deleteLater();
        }
        return false;
    }

private:
    QWidget &window_;
    QSize outer_;
};

// Restores on first show and saves on every hide.
class GeometryKeeper : public QObject {
public:
    GeometryKeeper(QWidget &window, IniFile &ini, std::string section)
        : QObject(&window), window_(window), ini_(ini), section_(std::move(section))
    {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != &window_)
            return false;
        // restored_ makes loading happen only on the first Show. It also stops a Hide that comes
        // before any Show from overwriting the stored placement.
        if (event->type() == QEvent::Show && !restored_) {
            restored_ = true;
            LoadWindowGeometry(ini_, section_, window_);
        } else if (event->type() == QEvent::Hide && restored_) {
            SaveWindowGeometry(ini_, section_, window_);
        }
        return false;
    }

private:
    QWidget &window_;
    IniFile &ini_;
    std::string section_;
    bool restored_ = false;
};

}  // namespace

void LoadWindowGeometry(const IniFile &ini, const std::string &section, QWidget &window)
{
    if (HasKeys(ini, section, "Width", "Height")) {
        const QSize outer(ReadInt(ini, section, "Width"), ReadInt(ini, section, "Height"));
        if (outer.width() > 0 && outer.height() > 0) {
            // resize takes the client size. Before framing, FrameExtra is zero, so the client
            // briefly gets the whole outer size until FrameCorrection shrinks it.
            window.resize(outer - FrameExtra(window));
            if (FrameExtra(window).isNull())
                new FrameCorrection(window, outer);
        }
    }
    // Both corner keys must exist; with only one of them, the position stays as it is.
    if (HasKeys(ini, section, "Left", "TOP")) {
        const QPoint topLeft(ReadInt(ini, section, "Left"), ReadInt(ini, section, "TOP"));
        // The stored corner is tested with the frame size just set. On failure the window keeps
        // its current position.
        if (LiesOnSomeScreen(QRect(topLeft, window.frameGeometry().size())))
            window.move(topLeft);
    }
    if (ini.ValueExists(section, "WindowStyle")) {
        const auto code = ini.ReadInteger(section, "WindowStyle", 0);
        // Other state bits are kept and only minimised and maximised are replaced. Every code
        // other than 2, including 1, gives a normal window.
        const Qt::WindowStates others = window.windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
        window.setWindowState(code == static_cast<int>(WindowStyleCode::Maximized) ? others | Qt::WindowMaximized
                                                                                   : others);
    }
}

void SaveWindowGeometry(IniFile &ini, const std::string &section, const QWidget &window)
{
    // Saves the frame geometry, the same outer rectangle from which Load subtracts the frame.
    const QRect outer = window.frameGeometry();
    ini.WriteInteger(section, "WindowStyle", static_cast<int>(StyleOf(window)));
    ini.WriteInteger(section, "Height", outer.height());
    ini.WriteInteger(section, "Width", outer.width());
    ini.WriteInteger(section, "TOP", outer.y());
    ini.WriteInteger(section, "Left", outer.x());
}

void KeepWindowGeometry(QWidget &window, IniFile &ini, const std::string &section)
{
    // Not deleted here: the window owns the keeper as its QObject child.
    new GeometryKeeper(window, ini, section);
}

ListViewStyle ReadListViewStyle(const IniFile &ini, const std::string &section, const std::string &listView,
                                ListViewStyle def)
{
    // Out-of-range codes fall back to def. Example: a stored 7 or -1 returns def, and a stored 2
    // returns LargeIcon.
    const auto code = ini.ReadInteger(section, listView, static_cast<int>(def));
    if (code < static_cast<int>(ListViewStyle::Report) || code > static_cast<int>(ListViewStyle::List))
        return def;
    return static_cast<ListViewStyle>(code);
}

void WriteListViewStyle(IniFile &ini, const std::string &section, const std::string &listView, ListViewStyle style)
{
    ini.WriteInteger(section, listView, static_cast<int>(style));
}
