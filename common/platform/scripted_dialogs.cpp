/*
 * Answers Dialogs questions from a queue, for tests. Each override fills a DialogQuestion and
 * passes it to Take, which records it, checks that the front answer has the same kind, and moves
 * that answer into current_. A missing or mismatched answer goes to Fail, which logs the
 * description in failures_ and calls the handler. Each override then turns a null or cancelled
 * answer into what a closed dialog gives: the escape button, escapeChoice, false, or an empty
 * string or list.
 */
#include "common/platform/scripted_dialogs.h"

namespace {

QString ButtonName(DialogButton button)
{
    switch (button) {
    case DialogButton::None: return "None";
    case DialogButton::Ok: return "Ok";
    case DialogButton::Cancel: return "Cancel";
    case DialogButton::Yes: return "Yes";
    case DialogButton::No: return "No";
    case DialogButton::YesToAll: return "YesToAll";
    case DialogButton::NoToAll: return "NoToAll";
    case DialogButton::Abort: return "Abort";
    case DialogButton::Retry: return "Retry";
    case DialogButton::Ignore: return "Ignore";
    }
    return "?";
}

// For example, a message box captioned "Copy" with text "Overwrite?" is described as: message box
// "Copy": Overwrite?
QString Describe(const DialogQuestion &q)
{
    return DialogKindName(q.kind) + " \"" + q.caption + "\": " + q.text;
}

}  // namespace

QString DialogKindName(DialogKind kind)
{
    switch (kind) {
    case DialogKind::Message: return "message box";
    case DialogKind::Choice: return "choice box";
    case DialogKind::InputText: return "input box";
    case DialogKind::OpenFiles: return "file-open dialog";
    case DialogKind::SaveFile: return "file-save dialog";
    case DialogKind::Folder: return "folder dialog";
    case DialogKind::Font: return "font dialog";
    case DialogKind::Color: return "colour dialog";
    }
    return "dialog";
}

// By default a failure throws UnexpectedDialog out of the dialog call, so the test stops at the
// first unexpected question; SetFailureHandler can replace this to collect failures and go on.
ScriptedDialogs::ScriptedDialogs()
    : failureHandler_([](const QString &description) { throw UnexpectedDialog(description.toStdString()); })
{ }

ScriptedDialogs &ScriptedDialogs::Queue(ScriptedAnswer answer)
{
    answers_.push_back(std::move(answer));
    return *this;
}

ScriptedDialogs &ScriptedDialogs::Answer(DialogButton button)
{
    // The aggregate fills the fields in declaration order (kind, accepted, button, text, files,
    // font, color); choice stays -1 unless given, as AnswerChoice does.
    return Queue({DialogKind::Message, true, button, {}, {}, {}, {}});
}

ScriptedDialogs &ScriptedDialogs::AnswerChoice(int index)
{
    return Queue({DialogKind::Choice, true, DialogButton::None, {}, {}, {}, {}, index});
}

ScriptedDialogs &ScriptedDialogs::AnswerText(const QString &text)
{
    // Text answers for the input box, the save dialog and the folder dialog are all carried in the
    // text field.
    return Queue({DialogKind::InputText, true, DialogButton::None, text, {}, {}, {}});
}

ScriptedDialogs &ScriptedDialogs::AnswerFiles(const QStringList &files)
{
    return Queue({DialogKind::OpenFiles, true, DialogButton::None, {}, files, {}, {}});
}

ScriptedDialogs &ScriptedDialogs::AnswerSaveFile(const QString &path)
{
    return Queue({DialogKind::SaveFile, true, DialogButton::None, path, {}, {}, {}});
}

ScriptedDialogs &ScriptedDialogs::AnswerFolder(const QString &folder)
{
    return Queue({DialogKind::Folder, true, DialogButton::None, folder, {}, {}, {}});
}

ScriptedDialogs &ScriptedDialogs::AnswerFont(const QFont &font)
{
    return Queue({DialogKind::Font, true, DialogButton::None, {}, {}, font, {}});
}

ScriptedDialogs &ScriptedDialogs::AnswerColor(const QColor &color)
{
    return Queue({DialogKind::Color, true, DialogButton::None, {}, {}, {}, color});
}

ScriptedDialogs &ScriptedDialogs::Cancel(DialogKind kind)
{
    // A cancel is an answer with accepted false; its kind must still match the next question.
    return Queue({kind, false, DialogButton::None, {}, {}, {}, {}});
}

void ScriptedDialogs::Fail(const QString &description)
{
    failures_.push_back(description);
    // Without a handler, the failure is only recorded and the caller gets the closed-dialog
    // result.
    if (failureHandler_)
        failureHandler_(description);
}

const ScriptedDialogs::ScriptedAnswer *ScriptedDialogs::Take(const DialogQuestion &question)
{
    // The question is recorded before any check, so Questions() also lists the ones that failed.
    questions_.push_back(question);
    if (answers_.empty()) {
        Fail("no answer queued for " + Describe(question));
        return nullptr;
    }
    if (answers_.front().kind != question.kind) {
        Fail("the next answer is for the " + DialogKindName(answers_.front().kind) + ", not for this " +
             Describe(question));
        return nullptr;
    }
    // Moved into current_ so that the returned pointer stays valid after pop_front, until the next
    // Take overwrites it.
    current_ = std::move(answers_.front());
    answers_.pop_front();
    return &current_;
}

DialogButton ScriptedDialogs::Ask(MessageKind kind, const QString &caption, const QString &text, DialogButtons buttons,
                                  DialogButton defaultButton)
{
    DialogQuestion q;
    q.kind = DialogKind::Message;
    q.caption = caption;
    q.text = text;
    q.messageKind = kind;
    q.buttons = OfferedButtons(buttons);
    q.defaultButton = defaultButton;
    const ScriptedAnswer *answer = Take(q);
    if (!answer || !answer->accepted)
        return EscapeButtonOf(q.buttons);
    // An answer with a button the box does not offer is a failure; for example, Answer(Yes) for an
    // Ok-only box returns the escape button Ok.
    if (!q.buttons.testFlag(answer->button)) {
        Fail("the answer " + ButtonName(answer->button) + " is not a button of " + Describe(q));
        return EscapeButtonOf(q.buttons);
    }
    return answer->button;
}

int ScriptedDialogs::Choose(MessageKind kind, const QString &caption, const QString &text, const QStringList &choices,
                            int /*defaultChoice*/, int escapeChoice)
{
    DialogQuestion q;
    q.kind = DialogKind::Choice;
    q.caption = caption;
    q.text = text;
    q.messageKind = kind;
    q.choices = choices;
    const ScriptedAnswer *answer = Take(q);
    if (!answer || !answer->accepted)
        return escapeChoice;
    // With three choices only indices 0 to 2 fit; the -1 left by other answer helpers never can.
    if (answer->choice < 0 || answer->choice >= choices.size()) {
        Fail(QStringLiteral("the answer %1 is not a choice of ").arg(answer->choice) + Describe(q));
        return escapeChoice;
    }
    return answer->choice;
}

bool ScriptedDialogs::InputText(const QString &caption, const QString &prompt, QString &text, TextEcho echo)
{
    DialogQuestion q;
    q.kind = DialogKind::InputText;
    q.caption = caption;
    q.text = prompt;
    // initial keeps the default text the caller offered, and echo records whether it was a
    // password box, so tests can check both.
    q.initial = text;
    q.echo = echo;
    const ScriptedAnswer *answer = Take(q);
    if (!answer || !answer->accepted)
        return false;
    text = answer->text;
    return true;
}

QStringList ScriptedDialogs::ChooseFilesToOpen(const QString &caption, const QString &folder, const QString &filter,
                                               bool several)
{
    DialogQuestion q;
    q.kind = DialogKind::OpenFiles;
    q.caption = caption;
    q.initial = folder;
    q.filter = filter;
    q.several = several;
    const ScriptedAnswer *answer = Take(q);
    if (!answer || !answer->accepted)
        return {};
    // A single-file chooser answered with two files is a failure and returns an empty list, as a
    // cancel does.
    if (!several && answer->files.size() > 1) {
        Fail("several files answer a " + Describe(q) + " that takes one");
        return {};
    }
    return answer->files;
}

QString ScriptedDialogs::ChooseFileToSave(const QString &caption, const QString &path, const QString &filter,
                                          SaveOverwrite overwrite)
{
    DialogQuestion q;
    q.kind = DialogKind::SaveFile;
    q.overwrite = overwrite;
    q.caption = caption;
    q.initial = path;
    q.filter = filter;
    const ScriptedAnswer *answer = Take(q);
    // AnswerSaveFile stored the path in text.
    return answer && answer->accepted ? answer->text : QString();
}

QString ScriptedDialogs::ChooseFolder(const QString &caption, const QString &folder)
{
    DialogQuestion q;
    q.kind = DialogKind::Folder;
    q.caption = caption;
    q.initial = folder;
    const ScriptedAnswer *answer = Take(q);
    return answer && answer->accepted ? answer->text : QString();
}

bool ScriptedDialogs::ChooseFont(const QString &caption, QFont &font)
{
    DialogQuestion q;
    q.kind = DialogKind::Font;
    q.caption = caption;
    // The starting font is recorded as text through QFont::toString, because DialogQuestion holds
    // every start value in initial.
    q.initial = font.toString();
    const ScriptedAnswer *answer = Take(q);
    if (!answer || !answer->accepted)
        return false;
    font = answer->font;
    return true;
}

bool ScriptedDialogs::ChooseColor(const QString &caption, QColor &color)
{
    DialogQuestion q;
    q.kind = DialogKind::Color;
    q.caption = caption;
    // The starting colour is recorded as its name, for example "#ff0000".
    q.initial = color.name();
    const ScriptedAnswer *answer = Take(q);
    if (!answer || !answer->accepted)
        return false;
    color = answer->color;
    return true;
}
