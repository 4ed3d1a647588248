// "上载模式" stepped by hand: the countdown, what starts it again, what
// stops it, and the ways to leave without a choice.
#include "client/transfers/upload_mode_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>

namespace {

// Steps the countdown by calling Tick directly instead of waiting on the dialog's real timer.
void Ticks(TUploadModeDialogForm &d, int n)
{
    for (int i = 0; i < n; ++i)
        d.Tick();
}

TEST(UploadModeDialog, HundredTicksChooseThePlainUpload)
{
    TUploadModeDialogForm d;
    d.show();
    EXPECT_EQ(d.windowTitle(), QStringLiteral("上载模式"));
    EXPECT_TRUE(d.Ticker().isActive());
    // After 99 ticks the dialog is still open. The hundredth tick closes it as accepted, with
    // Overwrite as the result.
    Ticks(d, 99);
    EXPECT_TRUE(d.isVisible());
    d.Tick();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.UploadModeResult(), TUploadModeDialogForm::Overwrite);
    EXPECT_EQ(d.result(), QDialog::Accepted);
}

TEST(UploadModeDialog, HoverAndFocusStartTheCountAgain)
{
    const QPointF at(2, 2);
    // The same point serves as the local, scene and global position. Each event goes to a fresh
    // dialog in the loop below.
    QEnterEvent enter(at, at, at);
    QMouseEvent move(QEvent::MouseMove, at, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QFocusEvent focus(QEvent::FocusIn);
    for (QEvent *event : std::initializer_list<QEvent *>{&enter, &move, &focus}) {
        TUploadModeDialogForm d;
        d.show();
        Ticks(d, 60);
        // Sent to the Append button after 60 ticks, the event resets the bar to 0. The 99 further
        // ticks must then leave the dialog open, which would fail if the count had gone on from
        // 60.
        QApplication::sendEvent(d.Button(TUploadModeDialogForm::Append), event);
        EXPECT_EQ(d.Bar()->value(), 0) << event->type();
        Ticks(d, 99);
        EXPECT_TRUE(d.isVisible()) << event->type();
    }
}

TEST(UploadModeDialog, UncheckingStopsTheCount)
{
    TUploadModeDialogForm d;
    d.show();
    Ticks(d, 50);
    // Unchecking stops the ticker. The Tick calls still made by hand leave the bar at 50.
    d.RunningBox()->setChecked(false);
    EXPECT_FALSE(d.Ticker().isActive());
    Ticks(d, 200);
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(d.Bar()->value(), 50);
    d.RunningBox()->setChecked(true);
    EXPECT_TRUE(d.Ticker().isActive());
    // Checking again resumes from 50, so 50 more ticks reach the hundred and choose Overwrite.
    Ticks(d, 50);
    EXPECT_EQ(d.UploadModeResult(), TUploadModeDialogForm::Overwrite);
}

TEST(UploadModeDialog, ButtonsEscapeAndCloseGiveTheirResults)
{
    for (auto r : {TUploadModeDialogForm::Append, TUploadModeDialogForm::Resume, TUploadModeDialogForm::Overwrite,
                   TUploadModeDialogForm::Cancel}) {
        TUploadModeDialogForm d;
        d.show();
        // Each button closes the dialog with its own result.
        d.Button(r)->click();
        EXPECT_EQ(d.UploadModeResult(), r);
        EXPECT_FALSE(d.isVisible());
    }
    TUploadModeDialogForm escaped;
    escaped.show();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Escape closes with Cancel rather than with any button's result.
    QApplication::sendEvent(&escaped, &escape);
    EXPECT_FALSE(escaped.isVisible());
    EXPECT_EQ(escaped.UploadModeResult(), TUploadModeDialogForm::Cancel);
    TUploadModeDialogForm closed;
    closed.show();
    Ticks(closed, 10);
    // Closing the window in mid-count gives Cancel and stops the timer.
    closed.close();
    EXPECT_EQ(closed.UploadModeResult(), TUploadModeDialogForm::Cancel);
    EXPECT_FALSE(closed.Ticker().isActive());
}

}  // namespace
