#pragma once
#include "common/platform/app_slot.h"

#include <QColor>
#include <QFlags>
#include <QFont>
#include <QString>
#include <QStringList>

// Every question and message that the programs put to the user goes through
// Dialogs: the windows use QtDialogs, tests put ScriptedDialogs in its place.

enum class MessageKind { Information, Warning, Error, Question };

enum class DialogButton {
    None = 0,
    Ok = 1 << 0,
    Cancel = 1 << 1,
    Yes = 1 << 2,
    No = 1 << 3,
    YesToAll = 1 << 4,
    NoToAll = 1 << 5,
    Abort = 1 << 6,
    Retry = 1 << 7,
    Ignore = 1 << 8,
};
Q_DECLARE_FLAGS(DialogButtons, DialogButton)
Q_DECLARE_OPERATORS_FOR_FLAGS(DialogButtons)

// The buttons a message box offers: those asked for, or Ok when none was.
inline DialogButtons OfferedButtons(DialogButtons buttons)
{
    return buttons ? buttons : DialogButton::Ok;
}

// The button that closing a message box without a choice stands for:
// Cancel, else No, else Abort, else Ok, else the first button offered.
DialogButton EscapeButtonOf(DialogButtons buttons);

enum class TextEcho { Normal, Password };

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // A message box with the buttons offered (OfferedButtons); returns the
    // button pressed. defaultButton None lets the box choose.
    virtual DialogButton Ask(MessageKind kind, const QString &caption, const QString &text, DialogButtons buttons,
                             DialogButton defaultButton = DialogButton::None) = 0;
    // A message box whose buttons carry the given captions, in order;
    // returns the index of the one pressed, or escapeChoice when the box is
    // closed without a choice.
    virtual int Choose(MessageKind kind, const QString &caption, const QString &text, const QStringList &choices,
                       int defaultChoice, int escapeChoice) = 0;
    // A message with an OK button.
    void Inform(MessageKind kind, const QString &caption, const QString &text)
    {
        Ask(kind, caption, text, DialogButton::Ok);
    }

    // A one-line input box; text holds the default on entry and the answer
    // when the user accepts (true). On false, text is unchanged.
    virtual bool InputText(const QString &caption, const QString &prompt, QString &text,
                           TextEcho echo = TextEcho::Normal) = 0;
    bool InputPassword(const QString &caption, const QString &prompt, QString &text)
    {
        return InputText(caption, prompt, text, TextEcho::Password);
    }

    // File choosers; filter in Qt's form ("Text (*.txt);;All files (*)").
    // An empty result means the user cancelled.
    virtual QStringList ChooseFilesToOpen(const QString &caption, const QString &folder, const QString &filter,
                                          bool several) = 0;
    QString ChooseFileToOpen(const QString &caption, const QString &folder, const QString &filter)
    {
        const QStringList files = ChooseFilesToOpen(caption, folder, filter, false);
        return files.isEmpty() ? QString() : files.front();
    }
    // With SaveOverwrite::CallerAsks the chooser puts no question of its own
    // about an existing file: the caller asks it.
    enum class SaveOverwrite { ChooserAsks, CallerAsks };
    virtual QString ChooseFileToSave(const QString &caption, const QString &path, const QString &filter,
                                     SaveOverwrite overwrite = SaveOverwrite::ChooserAsks) = 0;
    virtual QString ChooseFolder(const QString &caption, const QString &folder) = 0;

    // font and color hold the start value and, when the user accepts (true), the choice.
    virtual bool ChooseFont(const QString &caption, QFont &font) = 0;
    virtual bool ChooseColor(const QString &caption, QColor &color) = 0;
};

// The dialogs of the process: QtDialogs unless another one was put in place.
// For use on the GUI thread.
Dialogs &AppDialogs();
// Puts dialogs in place (nullptr brings back the Qt ones) and returns the
// one that was in place before; the caller keeps ownership.
Dialogs *SetAppDialogs(Dialogs *dialogs);
// Puts dialogs in place for the lifetime of the object.
using ScopedAppDialogs = ScopedAppObject<Dialogs, SetAppDialogs>;
