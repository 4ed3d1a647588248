#pragma once
#include <QDialog>

// Names the client shows of itself.
inline constexpr const char *kProgramEdition = "(GB) 简体中文免费版";
inline constexpr const char *kProgramVersion = "V0.02.B15518";

// The about box (title "关于"): program name, edition and version.
class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget *parent = nullptr);
};

// The splash window shown while the main window loads: borderless, centred
// on the desktop, 305 x 197, drawn rather than loaded from a picture.
class TStartingTitleForm : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 305;
    static constexpr int kHeight = 197;

    explicit TStartingTitleForm(QWidget *parent = nullptr);
    // Shows the window centred and paints it at once, so that it is seen
    // while the caller goes on loading without returning to the event loop.
    void ShowNow();

protected:
    void paintEvent(QPaintEvent *event) override;
};
