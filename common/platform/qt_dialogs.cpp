/*
 * Shows the Dialogs questions with Qt's standard dialogs, each modal to Parent(). Message boxes
 * translate between DialogButton flags and QMessageBox standard buttons through the kButtons
 * table, whose order is also the order in which buttons are added. Choices use caption buttons and
 * map the clicked one back to its index. Input, font and colour dialogs write into the caller's
 * reference only when the user accepts.
 */
#include "common/platform/qt_dialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>
#include <vector>

namespace {

// ToQt and FromQt search this table in both directions; None has no entry, so it maps to NoButton,
// and NoButton maps back to None.
const std::pair<DialogButton, QMessageBox::StandardButton> kButtons[] = {
    {DialogButton::Ok, QMessageBox::Ok},
    {DialogButton::Cancel, QMessageBox::Cancel},
    {DialogButton::Yes, QMessageBox::Yes},
    {DialogButton::No, QMessageBox::No},
    {DialogButton::YesToAll, QMessageBox::YesToAll},
    {DialogButton::NoToAll, QMessageBox::NoToAll},
    {DialogButton::Abort, QMessageBox::Abort},
    {DialogButton::Retry, QMessageBox::Retry},
    {DialogButton::Ignore, QMessageBox::Ignore},
};

QMessageBox::StandardButton ToQt(DialogButton button)
{
    for (const auto &[ours, qt] : kButtons)
        if (ours == button)
            return qt;
    return QMessageBox::NoButton;
}

DialogButton FromQt(int button)
{
    for (const auto &[ours, qt] : kButtons)
        if (qt == button)
            return ours;
    return DialogButton::None;
}

QMessageBox::Icon IconOf(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Information: return QMessageBox::Information;
    case MessageKind::Warning: return QMessageBox::Warning;
    case MessageKind::Error: return QMessageBox::Critical;
    case MessageKind::Question: return QMessageBox::Question;
    }
    // Reached only for a value outside the enumeration.
    return QMessageBox::NoIcon;
}

}  // namespace

QWidget *QtDialogs::Parent() const
{
    // QPointer turns null when the parent widget is destroyed, so a deleted parent falls back to
    // the active window.
    return parent_ ? parent_.data() : QApplication::activeWindow();
}

DialogButton QtDialogs::Ask(MessageKind kind, const QString &caption, const QString &text, DialogButtons buttons,
                            DialogButton defaultButton)
{
    // With no buttons asked for, Ok is offered, so the box always has a button to close it.
    buttons = OfferedButtons(buttons);
    QMessageBox box(IconOf(kind), caption, text, QMessageBox::NoButton, Parent());
    for (const auto &[ours, qt] : kButtons)
        if (buttons.testFlag(ours))
            box.addButton(qt);
    // A default that is not among the offered buttons is ignored and Qt picks one.
    if (defaultButton != DialogButton::None && buttons.testFlag(defaultButton))
        box.setDefaultButton(ToQt(defaultButton));
    box.setEscapeButton(ToQt(EscapeButtonOf(buttons)));
    box.exec();
    // When no standard button was clicked, clickedButton is null and standardButton gives
    // NoButton, so the result becomes the escape button, the same answer ScriptedDialogs gives for
    // a cancel.
    const DialogButton pressed = FromQt(box.standardButton(box.clickedButton()));
    return pressed == DialogButton::None ? EscapeButtonOf(buttons) : pressed;
}

int QtDialogs::Choose(MessageKind kind, const QString &caption, const QString &text, const QStringList &choices,
                      int defaultChoice, int escapeChoice)
{
    QMessageBox box(IconOf(kind), caption, text, QMessageBox::NoButton, Parent());
    std::vector<QPushButton *> buttons;
    for (const QString &choice : choices)
        buttons.push_back(box.addButton(choice, QMessageBox::ActionRole));
    // An out-of-range defaultChoice or escapeChoice is ignored; for example, escapeChoice -1 sets
    // no escape button.
    if (defaultChoice >= 0 && defaultChoice < static_cast<int>(buttons.size()))
        box.setDefaultButton(buttons[static_cast<size_t>(defaultChoice)]);
    if (escapeChoice >= 0 && escapeChoice < static_cast<int>(buttons.size()))
        box.setEscapeButton(buttons[static_cast<size_t>(escapeChoice)]);
    box.exec();
    const auto pressed = std::find(buttons.begin(), buttons.end(), box.clickedButton());
    // A close without a click on any of these buttons returns escapeChoice as given, even when it
    // is out of range, such as -1.
    return pressed == buttons.end() ? escapeChoice : static_cast<int>(pressed - buttons.begin());
}

bool QtDialogs::InputText(const QString &caption, const QString &prompt, QString &text, TextEcho echo)
{
    bool accepted = false;
    const QString answer =
        QInputDialog::getText(Parent(), caption, prompt,
                              echo == TextEcho::Password ? QLineEdit::Password : QLineEdit::Normal, text, &accepted);
    // On cancel, text keeps the caller's default.
    if (accepted)
        text = answer;
    return accepted;
}

QStringList QtDialogs::ChooseFilesToOpen(const QString &caption, const QString &folder, const QString &filter,
                                         bool several)
{
    if (several)
        return QFileDialog::getOpenFileNames(Parent(), caption, folder, filter);
    const QString file = QFileDialog::getOpenFileName(Parent(), caption, folder, filter);
    // The single-file chooser signals a cancel with an empty name, which becomes an empty list,
    // the same as getOpenFileNames gives.
    return file.isEmpty() ? QStringList() : QStringList{file};
}

QString QtDialogs::ChooseFileToSave(const QString &caption, const QString &path, const QString &filter,
                                    SaveOverwrite overwrite)
{
    const QFileDialog::Options options =
        overwrite == SaveOverwrite::CallerAsks ? QFileDialog::DontConfirmOverwrite : QFileDialog::Options();
    return QFileDialog::getSaveFileName(Parent(), caption, path, filter, nullptr, options);
}

QString QtDialogs::ChooseFolder(const QString &caption, const QString &folder)
{
    return QFileDialog::getExistingDirectory(Parent(), caption, folder);
}

bool QtDialogs::ChooseFont(const QString &caption, QFont &font)
{
    bool accepted = false;
    const QFont chosen = QFontDialog::getFont(&accepted, font, Parent(), caption);
    if (accepted)
        font = chosen;
    return accepted;
}

bool QtDialogs::ChooseColor(const QString &caption, QColor &color)
{
    const QColor chosen = QColorDialog::getColor(color, Parent(), caption);
    // getColor signals a cancel only by an invalid colour; color is then left untouched.
    if (!chosen.isValid())
        return false;
    color = chosen;
    return true;
}
