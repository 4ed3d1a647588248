/*
 * A modal folder chooser in which the tree holds the chosen folder and the path label and edit
 * only mirror it through DirTreeChange. Pressing Enter in the edit or picking a folder in the
 * system dialog sets the tree's folder and then fires its pending change, so the mirrors follow.
 * ChooseDirectory wraps the dialog: it seeds the tree, runs the dialog, and copies the tree's
 * folder back only when "完成" closed it and a real folder is selected.
 */
#include "client/local/set_directory_form.h"

#include <QCompleter>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <stdexcept>

#include "client/local/dir_tree.h"
#include "common/paths.h"
#include "common/platform/dialogs.h"
#include "common/platform/services.h"
#include "common/platform/window_geometry.h"

namespace {

QString Text(const std::string &s)
{
    return QString::fromStdString(s);
}

QPushButton *Button(QWidget *parent, const char *name, const QString &text)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    // Enter belongs to the path edit, never to a button.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

}  // namespace

TSetDirectoryForm::TSetDirectoryForm(IniFile &settings, QWidget *parent, VolumeSource volumes)
    : QDialog(parent), tree_(new TDirTree(this)), pathLabel_(new QLabel(this)), edit_(new QLineEdit(this))
{
    // The object name and the section passed to KeepWindowGeometry are the same kSection.
    setObjectName(QLatin1String(kSection));
    setWindowTitle(QStringLiteral("选择目录"));
    resize(360, 420);
    tree_->setObjectName(QStringLiteral("DirTree"));
    tree_->SetFastLoad(true);
    tree_->SetVolumeSource(std::move(volumes));
    pathLabel_->setObjectName(QStringLiteral("PathLabel"));
    pathLabel_->setTextFormat(Qt::PlainText);
    edit_->setObjectName(QStringLiteral("PathEdit"));
    auto *model = new QFileSystemModel(this);
    // The model starts at "/", so the completer can offer any absolute path.
    model->setRootPath(QStringLiteral("/"));
    auto *completer = new QCompleter(model, this);
    edit_->setCompleter(completer);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tree_, 1);
    auto *labelRow = new QHBoxLayout;
    labelRow->addWidget(new QLabel(QStringLiteral("路经："), this));
    labelRow->addWidget(pathLabel_, 1);
    layout->addLayout(labelRow);
    auto *editRow = new QHBoxLayout;
    editRow->addWidget(new QLabel(QStringLiteral("当前路经为："), this));
    editRow->addWidget(edit_, 1);
    layout->addLayout(editRow);
    auto *buttons = new QHBoxLayout;
    QPushButton *done = Button(this, "DoneButton", QStringLiteral("完成"));
    QPushButton *quit = Button(this, "QuitButton", QStringLiteral("退出"));
    QPushButton *browse = Button(this, "BrowseButton", QStringLiteral("系统目录选择对话"));
    buttons->addWidget(browse);
    buttons->addStretch(1);
    buttons->addWidget(done);
    buttons->addWidget(quit);
    layout->addLayout(buttons);

    connect(tree_, &TDirTree::DirTreeChange, this, &TSetDirectoryForm::DirTreeChange);
    connect(edit_, &QLineEdit::returnPressed, this, &TSetDirectoryForm::PathEditReturn);
    connect(done, &QPushButton::clicked, this, &TSetDirectoryForm::DoneButtonClick);
    connect(quit, &QPushButton::clicked, this, &TSetDirectoryForm::QuitButtonClick);
    connect(browse, &QPushButton::clicked, this, &TSetDirectoryForm::BrowseButtonClick);
    // This runs after resize(360, 420), so whatever geometry it applies comes after that default
    // size.
    KeepWindowGeometry(*this, settings, kSection);
}

void TSetDirectoryForm::SetPath(const std::string &path)
{
    // An empty path becomes "?", the tree's value for no selection; the pending change is then
    // fired at once so the label and edit show the start folder.
    tree_->SetDirectory(path.empty() ? std::string("?") : path);
    tree_->FirePendingChange();
}

std::string TSetDirectoryForm::Path() const
{
    return tree_->Directory();
}

void TSetDirectoryForm::DirTreeChange()
{
    const QString folder = Text(tree_->Directory());
    pathLabel_->setText(folder);
    edit_->setText(folder);
}

void TSetDirectoryForm::PathEditReturn()
{
    // Blank or whitespace-only input does nothing.
    const std::string typed = edit_->text().trimmed().toStdString();
    if (typed.empty())
        return;
    // A missing folder is created only after "Yes"; if creation fails there is a beep and the tree
    // stays as it was, and if it succeeds the tree is reloaded before the folder is selected in
    // it.
    if (!DirectoryExistsAt(typed)) {
        const QString question = QStringLiteral("目录 \"%1\"  没有找到\r\r确定要创建它吗？").arg(Text(typed));
        if (AppDialogs().Ask(MessageKind::Question, windowTitle(), question, DialogButton::Yes | DialogButton::No) ==
            DialogButton::Yes) {
            if (!EnsureDirectory(typed)) {
                AppServices().Beep();
                return;
            }
            tree_->Reload();
        } else {
            return;
        }
    }
    tree_->SetDirectory(typed);
    tree_->FirePendingChange();
}

void TSetDirectoryForm::DoneButtonClick()
{
    // completed_ tells ChooseDirectory that "完成" closed the dialog; Esc, "退出" and closing the
    // window leave it false.
    completed_ = true;
    accept();
}

void TSetDirectoryForm::QuitButtonClick()
{
    completed_ = false;
    reject();
}

void TSetDirectoryForm::BrowseButtonClick()
{
    const QString folder = AppDialogs().ChooseFolder(windowTitle(), Text(tree_->Directory()));
    // An empty result, as when the system dialog is cancelled, leaves the tree unchanged.
    if (folder.isEmpty())
        return;
    tree_->SetDirectory(folder.toStdString());
    tree_->FirePendingChange();
}

bool ChooseDirectory(std::string &path, IniFile &settings, QWidget *parent, VolumeSource volumes)
{
    TSetDirectoryForm form(settings, parent, std::move(volumes));
    form.SetPath(path);
    form.exec();
    // The chooser also counts as refused while the tree still holds "?", so the caller's path is
    // overwritten only with a real selection.
    if (!form.Completed() || form.Path() == "?")
        return false;
    path = form.Path();
    return true;
}
