#pragma once
#include "common/platform/dialogs.h"

#include <deque>
#include <functional>
#include <vector>

// Dialogs for tests: each question takes the next queued answer, and every
// question is recorded. A question without a fitting answer is reported to
// the failure handler (by default it throws UnexpectedDialog) and then
// answered as if the user had closed the dialog; nothing ever waits for input.

enum class DialogKind { Message, Choice, InputText, OpenFiles, SaveFile, Folder, Font, Color };

struct DialogQuestion {
    DialogKind kind = DialogKind::Message;
    QString caption;
    QString text;  // the message, or the prompt of an input box
    MessageKind messageKind = MessageKind::Information;
    DialogButtons buttons;
    DialogButton defaultButton = DialogButton::None;
    QStringList choices;  // the button captions of a choice
    QString initial;  // default text, start folder or path
    QString filter;
    TextEcho echo = TextEcho::Normal;
    bool several = false;
    Dialogs::SaveOverwrite overwrite = Dialogs::SaveOverwrite::ChooserAsks;  // a save dialog's
};

class UnexpectedDialog : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

class ScriptedDialogs : public Dialogs {
public:
    ScriptedDialogs();

    // Queue answers, in the order the questions will come.
    ScriptedDialogs &Answer(DialogButton button);
    // The index of the button pressed in a choice.
    ScriptedDialogs &AnswerChoice(int index);
    ScriptedDialogs &AnswerText(const QString &text);
    ScriptedDialogs &AnswerFiles(const QStringList &files);
    ScriptedDialogs &AnswerSaveFile(const QString &path);
    ScriptedDialogs &AnswerFolder(const QString &folder);
    ScriptedDialogs &AnswerFont(const QFont &font);
    ScriptedDialogs &AnswerColor(const QColor &color);
    // The user closes the next dialog, which must be of this kind, without a
    // choice (a message box then gives its escape button).
    ScriptedDialogs &Cancel(DialogKind kind);

    const std::vector<DialogQuestion> &Questions() const { return questions_; }
    const std::vector<QString> &Failures() const { return failures_; }
    size_t PendingAnswers() const { return answers_.size(); }
    // Called with a description of each question that found no fitting answer.
    void SetFailureHandler(std::function<void(const QString &)> handler) { failureHandler_ = std::move(handler); }

    DialogButton Ask(MessageKind kind, const QString &caption, const QString &text, DialogButtons buttons,
                     DialogButton defaultButton = DialogButton::None) override;
    int Choose(MessageKind kind, const QString &caption, const QString &text, const QStringList &choices,
               int defaultChoice, int escapeChoice) override;
    bool InputText(const QString &caption, const QString &prompt, QString &text,
                   TextEcho echo = TextEcho::Normal) override;
    QStringList ChooseFilesToOpen(const QString &caption, const QString &folder, const QString &filter,
                                  bool several) override;
    QString ChooseFileToSave(const QString &caption, const QString &path, const QString &filter,
                             SaveOverwrite overwrite = SaveOverwrite::ChooserAsks) override;
    QString ChooseFolder(const QString &caption, const QString &folder) override;
    bool ChooseFont(const QString &caption, QFont &font) override;
    bool ChooseColor(const QString &caption, QColor &color) override;

private:
    struct ScriptedAnswer {
        DialogKind kind;
        bool accepted;
        DialogButton button = DialogButton::None;
        QString text;
        QStringList files;
        QFont font;
        QColor color;
        int choice = -1;
    };

    ScriptedDialogs &Queue(ScriptedAnswer answer);
    // Records the question and takes the next answer when it fits; otherwise
    // reports the failure and gives nullptr.
    const ScriptedAnswer *Take(const DialogQuestion &question);
    void Fail(const QString &description);

    std::deque<ScriptedAnswer> answers_;
    ScriptedAnswer current_;
    std::vector<DialogQuestion> questions_;
    std::vector<QString> failures_;
    std::function<void(const QString &)> failureHandler_;
};

QString DialogKindName(DialogKind kind);
