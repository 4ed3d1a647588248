#pragma once
#include <QProgressBar>
#include <cstdint>

// The progress bar of the status panel. Transfer sizes are 64-bit, so the
// range and position are kept in full and shown scaled; an empty range
// (maximum not above minimum) shows an idle, empty bar rather than a
// running indicator.
class TProgressBar : public QProgressBar {
    Q_OBJECT
public:
    explicit TProgressBar(QWidget *parent = nullptr);

    void SetRange64(int64_t minimum, int64_t maximum);
    void SetPosition64(int64_t position);
    int64_t Minimum64() const { return min_; }
    int64_t Maximum64() const { return max_; }
    int64_t Position64() const { return pos_; }

private:
    void Show();
    int64_t min_ = 0;
    int64_t max_ = 0;
    int64_t pos_ = 0;
};
