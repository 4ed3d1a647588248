/*
 * Picks the escape button of a button set and reaches the process-wide Dialogs, which is QtDialogs
 * unless SetAppDialogs put another object in place.
 */
#include "common/platform/dialogs.h"

#include "common/platform/qt_dialogs.h"

DialogButton EscapeButtonOf(DialogButtons buttons)
{
    for (const DialogButton b : {DialogButton::Cancel, DialogButton::No, DialogButton::Abort, DialogButton::Ok})
        if (buttons.testFlag(b))
            return b;
    // Falls back to the lowest set bit, so Yes|Retry gives Yes; an empty set gives None.
    for (unsigned bit = 1; bit <= static_cast<unsigned>(DialogButton::Ignore); bit <<= 1)
        if (buttons.testFlag(static_cast<DialogButton>(bit)))
            return static_cast<DialogButton>(bit);
    return DialogButton::None;
}

Dialogs &AppDialogs()
{
    return AppSlot<Dialogs, QtDialogs>::Get();
}

Dialogs *SetAppDialogs(Dialogs *dialogs)
{
    return AppSlot<Dialogs, QtDialogs>::Set(dialogs);
}
