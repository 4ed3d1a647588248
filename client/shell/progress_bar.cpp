/*
 * Lets 64-bit byte counts drive a QProgressBar, which takes int, by scaling the position onto a
 * fixed range of 10000 steps.
 */
#include "client/shell/progress_bar.h"

#include <algorithm>

namespace {
constexpr int kSteps = 10000;
}

TProgressBar::TProgressBar(QWidget *parent) : QProgressBar(parent)
{
    setTextVisible(false);
    Show();
}

void TProgressBar::SetRange64(int64_t minimum, int64_t maximum)
{
    min_ = minimum;
    // A maximum below the minimum collapses to an empty range, and Show then draws 0.
    max_ = std::max(minimum, maximum);
    pos_ = std::clamp(pos_, min_, max_);
    Show();
}

void TProgressBar::SetPosition64(int64_t position)
{
    pos_ = std::clamp(position, min_, max_);
    Show();
}

void TProgressBar::Show()
{
    setRange(0, kSteps);
    if (max_ <= min_) {
        setValue(0);
        return;
    }
    // With min 0, max 4000000000 and pos 1000000000, part is 0.25 and the bar is set to 2500.
    const double part = static_cast<double>(pos_ - min_) / static_cast<double>(max_ - min_);
    setValue(static_cast<int>(part * kSteps));
}
