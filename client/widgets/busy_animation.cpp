/*
 * Shows the busy widget at once, if AllowDisplayAnimate is on, and hides it through a single-shot
 * timer with zero interval, so a show that comes within the same event-loop turn stops the pending
 * hide.
 */
#include "client/widgets/busy_animation.h"

#include <QWidget>

#include "client/core/main_settings.h"

BusyAnimation::BusyAnimation(QWidget *animate, const MainSettings &settings) : animate_(animate), settings_(settings)
{
    hideLater_.setSingleShot(true);
    hideLater_.setInterval(0);
    if (animate_) {
        animate_->hide();
        QObject::connect(&hideLater_, &QTimer::timeout, animate_, [this] { animate_->hide(); });
    }
}

void BusyAnimation::ShowBusyAnimation(BusyKind kind)
{
    kind_ = kind;
    showing_ = settings_.AllowDisplayAnimate;
    hideLater_.stop();
    if (animate_)
        animate_->setVisible(showing_);
}

void BusyAnimation::HideBusyAnimation()
{
    showing_ = false;
    if (animate_ && !animate_->isHidden())
        hideLater_.start();
}
