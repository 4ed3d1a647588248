#pragma once
#include <QTimer>

class QWidget;
struct MainSettings;

// What the window is busy with, as the animation beside the remote toolbar
// shows it.
enum class BusyKind {
    SearchFolder = 1,  // listing a directory
    SearchComputer = 3,  // connecting
    CopyFiles = 4,  // transferring
};

// The animation "正在运做中..." that tells the user the window works, shown
// only while the setting AllowDisplayAnimate is on. The widget is hidden at
// the event loop's next turn, so that a queue of small files, which starts and
// stops the animation once a file, does not lay out the window twice a file.
class BusyAnimation {
public:
    // animate: the animated widget; it is hidden until asked for.
    BusyAnimation(QWidget *animate, const MainSettings &settings);

    void ShowBusyAnimation(BusyKind kind);
    void HideBusyAnimation();
    bool Showing() const { return showing_; }
    BusyKind Kind() const { return kind_; }

private:
    QWidget *animate_;
    QTimer hideLater_;
    const MainSettings &settings_;
    bool showing_ = false;
    BusyKind kind_ = BusyKind::SearchFolder;
};
