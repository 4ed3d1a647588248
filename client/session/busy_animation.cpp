/*
 * Shows an optional widget as a busy sign, starting hidden; showing makes it visible only when the
 * settings allow animation, and hiding always hides it.
 */
#include "client/session/busy_animation.h"

#include <QWidget>

#include "client/shell/main_settings.h"

BusyAnimation::BusyAnimation(QWidget *animate, const MainSettings &settings) : animate_(animate), settings_(settings)
{
    if (animate_)
        animate_->hide();
}

void BusyAnimation::ShowBusyAnimation(BusyKind kind)
{
    kind_ = kind;
    showing_ = settings_.AllowDisplayAnimate;
    if (animate_)
        animate_->setVisible(showing_);
}

void BusyAnimation::HideBusyAnimation()
{
    showing_ = false;
    if (animate_)
        animate_->hide();
}
