#pragma once
#include <QDialog>
#include <QTimer>

class QCheckBox;
class QProgressBar;
class QPushButton;

// "上载模式": how to upload a file that the remote pane already lists.
// Counts ten seconds down (a bar of 100 ticks) and then chooses the plain
// upload; moving the mouse over a button or focusing one starts the count
// again, and unchecking "时间运转中" stops it. Escape, "放弃" and closing the
// window give Cancel.
class TUploadModeDialogForm : public QDialog {
    Q_OBJECT
public:
    enum Result { Append = 1111, Resume = 2222, Overwrite = 3333, Cancel = 6666 };

    explicit TUploadModeDialogForm(QWidget *parent = nullptr);

    int UploadModeResult() const { return result_; }

    // One step of the countdown (the timer's, or a test's).
    void Tick();
    // The timer that drives Tick every 100 ms while the box is checked.
    QTimer &Ticker() { return ticker_; }
    QProgressBar *Bar() const { return bar_; }
    QCheckBox *RunningBox() const { return running_; }
    QPushButton *Button(Result result) const;

    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Choose(Result result);

    QProgressBar *bar_;
    QCheckBox *running_;
    QPushButton *append_;
    QPushButton *resume_;
    QPushButton *overwrite_;
    QPushButton *cancel_;
    QTimer ticker_;
    int result_ = Cancel;
};
