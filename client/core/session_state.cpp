/*
 * A guard whose mark was already set stores null, so its destructor leaves the other holder's mark
 * alone.
 */
#include "client/core/session_state.h"

BusyGuard::BusyGuard(bool &mark) : mark_(mark ? nullptr : &mark)
{
    if (mark_)
        *mark_ = true;
}

BusyGuard::~BusyGuard()
{
    if (mark_)
        *mark_ = false;
}
