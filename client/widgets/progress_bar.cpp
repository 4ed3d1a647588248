#include "client/widgets/progress_bar.h"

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
    const int value = max_ <= min_
        ? 0
        : static_cast<int>(static_cast<double>(pos_ - min_) / static_cast<double>(max_ - min_) * kSteps);
    if (value == this->value())
        return;
    // QProgressBar repaints at once on a visible change; a queue of small
    // files would then paint twice per file. The bar is drawn with the
    // window's next update instead (enabling updates again schedules one).
    setUpdatesEnabled(false);
    setValue(value);
    setUpdatesEnabled(true);
}
