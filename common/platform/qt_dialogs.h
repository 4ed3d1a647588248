/*
 * Declares QtDialogs, which puts every Dialogs question to the user with Qt's standard dialogs.
 * The parent is held in a QPointer and can be changed after construction with SetParent, so the
 * object can outlive the window it was given. Parent() falls back to the active window when no
 * parent is set or the parent has been destroyed.
 */
#pragma once
#include "common/platform/dialogs.h"

#include <QPointer>
#include <QWidget>

// Dialogs shown with Qt's standard dialogs, modal to the parent window
// (or, without one, to the active window).
class QtDialogs : public Dialogs {
public:
    explicit QtDialogs(QWidget *parent = nullptr) : parent_(parent) { }
    // Takes effect for the next dialog shown; nullptr selects the active window.
    void SetParent(QWidget *parent) { parent_ = parent; }

    int Choose(MessageKind kind, const QString &caption, const QString &text, const QStringList &choices,
               int defaultChoice, int escapeChoice) override;
    DialogButton Ask(MessageKind kind, const QString &caption, const QString &text, DialogButtons buttons,
                     DialogButton defaultButton = DialogButton::None) override;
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
    QWidget *Parent() const;

    QPointer<QWidget> parent_;
};
