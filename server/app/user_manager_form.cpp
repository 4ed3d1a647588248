/*
 * Builds and drives a Qt dialog that lists the accounts of a TAccountStore and edits one at a
 * time. The list sits on the left; editors for the name, password, password type, home folder and
 * administrator flag sit on the right. Clicking a list entry loads that account into the editors
 * and keeps its stored password in shownPassword_. Saving checks the editors with CheckAccount,
 * checks that the folder exists, then writes through accounts_.Save. Every save or delete ends in
 * ResetState, which clears the editors and refills the list from the store.
 */
#include "server/app/user_manager_form.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <stdexcept>

#include "common/paths.h"
#include "common/platform/dialogs.h"
#include "server/app/accounts.h"

namespace {

// Window title, and the caption of every warning and error box the dialog raises.
const char kCaption[] = "用户注册与权限管理";
// Password text that selects the any-password type. UserListClick compares the stored password
// with it, and both UserListClick and AnyPasswordClick put it into the password edit.
const char kAnyPassword[] = "*";

// Turns a CheckAccount result into the warning text shown; None gives an empty string.
QString ProblemText(AccountProblem problem)
{
    switch (problem) {
    case AccountProblem::EmptyName: return QStringLiteral("请输入用户名。");
    case AccountProblem::BadName:
        return QStringLiteral("用户名不能包含“=”，不能以“[”或“;”开头，也不能以空格开头或结尾。");
    case AccountProblem::CommaInPassword: return QStringLiteral("密码不能包含“,”。");
    case AccountProblem::CommaInFolder: return QStringLiteral("文件夹的名字不能包含“,”。");
    case AccountProblem::RelativeFolder: return QStringLiteral("请选择允许访问的文件夹。");
    case AccountProblem::None: break;
    }
    return {};
}

}  // namespace

// Widgets are created with the dialog or the group box as parent, and the top layout is installed
// on the dialog, so Qt's object tree owns them all. Add and Change both call SaveClick: the name
// in the edit alone decides which account is written. Close only accepts the dialog.
TUserManagerFrom::TUserManagerFrom(TAccountStore &accounts, QWidget *parent) : QDialog(parent), accounts_(accounts)
{
    setObjectName(QStringLiteral("UserManagerFrom"));
    setWindowTitle(QString::fromUtf8(kCaption));

    userList_ = new QListWidget(this);
    userList_->setObjectName(QStringLiteral("UserListBox"));
    // The list stays sorted whatever order UserNames returns. Extended selection lets DeleteClick
    // remove several accounts in one click.
    userList_->setSortingEnabled(true);
    userList_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Only a click loads an account; moving the current item with the keyboard leaves the editors
    // unchanged.
    connect(userList_, &QListWidget::itemClicked, this, &TUserManagerFrom::UserListClick);

    userName_ = new QLineEdit(this);
    userName_->setObjectName(QStringLiteral("UserNameEdit"));
    password_ = new QLineEdit(this);
    password_->setObjectName(QStringLiteral("PasswordEdit"));
    showPassword_ = new QCheckBox(QStringLiteral("显示"), this);
    showPassword_->setObjectName(QStringLiteral("ShowPasswordCheckBox"));
    // Both the box and every text change recompute the echo mode, so typing or clearing the
    // any-password marker switches it at once.
    connect(showPassword_, &QCheckBox::toggled, this, &TUserManagerFrom::ShowPasswordEcho);
    connect(password_, &QLineEdit::textChanged, this, &TUserManagerFrom::ShowPasswordEcho);
    auto *passwordRow = new QHBoxLayout;
    passwordRow->addWidget(password_, 1);
    passwordRow->addWidget(showPassword_);

    auto *typeBox = new QGroupBox(QStringLiteral(" 用户密码类型 "), this);
    anyPassword_ = new QRadioButton(QStringLiteral("使用EMail地址或者匣名作为密码"), typeBox);
    anyPassword_->setObjectName(QStringLiteral("AnyPasswordRadio"));
    customPassword_ = new QRadioButton(QStringLiteral("使用定制的密码"), typeBox);
    customPassword_->setObjectName(QStringLiteral("CustomPasswordRadio"));
    // The group makes the two radios exclusive; ResetState lifts that for a moment to clear both.
    passwordType_ = new QButtonGroup(this);
    passwordType_->addButton(anyPassword_);
    passwordType_->addButton(customPassword_);
    // Only the any-password radio has a handler; choosing the custom radio leaves the edit text as
    // it is.
    connect(anyPassword_, &QRadioButton::clicked, this, &TUserManagerFrom::AnyPasswordClick);
    auto *typeLayout = new QVBoxLayout(typeBox);
    typeLayout->addWidget(anyPassword_);
    typeLayout->addWidget(customPassword_);

    folder_ = new QLineEdit(this);
    folder_->setObjectName(QStringLiteral("FolderEdit"));
    auto *browse = new QPushButton(QStringLiteral("浏览..."), this);
    browse->setObjectName(QStringLiteral("BrowseButton"));
    connect(browse, &QPushButton::clicked, this, &TUserManagerFrom::BrowseClick);
    auto *folderRow = new QHBoxLayout;
    folderRow->addWidget(folder_, 1);
    folderRow->addWidget(browse);

    administrator_ = new QCheckBox(QStringLiteral("该用户是系统管理员"), this);
    administrator_->setObjectName(QStringLiteral("AdministratorCheckBox"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("用户名："), userName_);
    form->addRow(QStringLiteral("密码："), passwordRow);

    auto *addButton = new QPushButton(QStringLiteral("添加"), this);
    addButton->setObjectName(QStringLiteral("AddButton"));
    connect(addButton, &QPushButton::clicked, this, &TUserManagerFrom::SaveClick);
    auto *changeButton = new QPushButton(QStringLiteral("修改"), this);
    changeButton->setObjectName(QStringLiteral("ChangeButton"));
    connect(changeButton, &QPushButton::clicked, this, &TUserManagerFrom::SaveClick);
    auto *deleteButton = new QPushButton(QStringLiteral("删除"), this);
    deleteButton->setObjectName(QStringLiteral("DeleteButton"));
    connect(deleteButton, &QPushButton::clicked, this, &TUserManagerFrom::DeleteClick);
    auto *closeButton = new QPushButton(QStringLiteral("关闭"), this);
    closeButton->setObjectName(QStringLiteral("CloseButton"));
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(addButton);
    buttons->addWidget(changeButton);
    buttons->addWidget(deleteButton);
    buttons->addStretch(1);
    buttons->addWidget(closeButton);

    auto *editors = new QVBoxLayout;
    editors->addLayout(form);
    editors->addWidget(typeBox);
    editors->addWidget(new QLabel(QStringLiteral("允许访问的文件夹："), this));
    editors->addLayout(folderRow);
    editors->addWidget(administrator_);
    editors->addStretch(1);

    auto *top = new QHBoxLayout;
    top->addWidget(userList_, 1);
    top->addLayout(editors, 2);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);

    // ResetState fills the list and the folder first. ShowPasswordEcho then sets the first echo
    // mode: with an empty edit and an unchecked box, that is Password.
    ResetState();
    ShowPasswordEcho();
}

void TUserManagerFrom::ShowPasswordEcho()
{
    // The any-password mask hides nothing; a typed password or mask shows
    // only on request.
    const bool clear = showPassword_->isChecked() || password_->text() == QString::fromUtf8(kAnyPassword);
    password_->setEchoMode(clear ? QLineEdit::Normal : QLineEdit::Password);
}

// Returns the dialog to "no account shown". Because shownPassword_ is cleared, a new account saved
// with an empty password edit gets an empty password rather than the last shown account's.
void TUserManagerFrom::ResetState()
{
    userName_->clear();
    password_->clear();
    password_->setPlaceholderText({});
    shownPassword_.clear();
    // The default folder is the store's UserHome, passed through RemoveBackslash the same way a
    // shown account's folder is.
    folder_->setText(QString::fromStdString(RemoveBackslash(accounts_.UserHome())));
    administrator_->setChecked(false);
    // An exclusive QButtonGroup will not uncheck its checked button, so exclusivity is off while
    // both radios are cleared and comes back afterwards.
    passwordType_->setExclusive(false);
    anyPassword_->setChecked(false);
    customPassword_->setChecked(false);
    passwordType_->setExclusive(true);
    // Rebuilt from the store, so added and removed accounts show at once.
    userList_->clear();
    for (const std::string &name : accounts_.UserNames())
        userList_->addItem(QString::fromStdString(name));
}

// Loads the clicked account into the editors. If Find returns none, an account parsed from a fixed
// value with the store's UserHome is shown instead. The password edit itself is left empty.
void TUserManagerFrom::UserListClick()
{
    QListWidgetItem *item = userList_->currentItem();
    if (!item)
        return;
    std::string name = item->text().toStdString();
    TServerAccount account = accounts_.Find(name).value_or(ParseAccountValue("0,C,anonymous", accounts_.UserHome()));
    userName_->setText(item->text());
    // The administrator box mirrors the account's CanWrite flag, and SaveClick writes it back to
    // that field.
    administrator_->setChecked(account.CanWrite);
    folder_->setText(QString::fromStdString(RemoveBackslash(account.HomeFolder)));
    // A stored password is never shown: an empty edit keeps it.
    shownPassword_ = account.Password;
    password_->clear();
    password_->setPlaceholderText(QStringLiteral("（不变）"));
    // For an any-password account the marker goes into the edit, and textChanged switches the echo
    // to Normal. Saving without touching the edit then sends "*" through StoredPassword instead of
    // keeping shownPassword_.
    if (account.Password == kAnyPassword) {
        anyPassword_->setChecked(true);
        password_->setText(QString::fromUtf8(kAnyPassword));
    } else {
        customPassword_->setChecked(true);
    }
}

void TUserManagerFrom::AnyPasswordClick()
{
    // textChanged fires here too, so the marker shows in clear text.
    password_->setText(QString::fromUtf8(kAnyPassword));
}

void TUserManagerFrom::BrowseClick()
{
    // The chooser starts at the current folder text. A cancelled chooser returns an empty string
    // and leaves the edit unchanged.
    QString chosen = AppDialogs().ChooseFolder(QStringLiteral("允许访问的文件夹："), folder_->text());
    if (!chosen.isEmpty())
        folder_->setText(chosen);
}

// Order of checks: CheckAccount on the typed text, then the folder's existence, then the password
// conversion. Any failure shows a message and returns, leaving the store and the editors as they
// were. Example: after clicking an account, an empty edit keeps shownPassword_; typing "secret"
// stores StoredPassword("secret").
void TUserManagerFrom::SaveClick()
{
    std::string name = userName_->text().toStdString();
    TServerAccount account;
    account.CanWrite = administrator_->isChecked();
    account.HomeFolder = folder_->text().toStdString();
    const std::string typed = password_->text().toStdString();
    account.Password = typed;
    // CheckAccount sees the text as typed, not its stored form, so its comma rule applies to what
    // the person entered.
    AccountProblem problem = CheckAccount(name, account);
    if (problem != AccountProblem::None) {
        AppDialogs().Inform(MessageKind::Warning, QString::fromUtf8(kCaption), ProblemText(problem));
        return;
    }
    if (!QDir(folder_->text()).exists()) {
        AppDialogs().Inform(MessageKind::Warning, QString::fromUtf8(kCaption),
                            QStringLiteral("文件夹“%1”不存在。").arg(folder_->text()));
        return;
    }
    // StoredPassword may throw std::runtime_error. Its message is shown as an error and nothing is
    // saved.
    try {
        account.Password = typed.empty() ? shownPassword_ : StoredPassword(typed);
    } catch (const std::runtime_error &error) {
        AppDialogs().Inform(MessageKind::Error, QString::fromUtf8(kCaption), QString::fromStdString(error.what()));
        return;
    }
    // Save writes under the edited name; ResetState then reloads the list and clears the editors.
    accounts_.Save(name, account);
    ResetState();
}

// Removes every selected entry by its text, not only the clicked one. With nothing selected, only
// the editors are reset.
void TUserManagerFrom::DeleteClick()
{
    for (QListWidgetItem *item : userList_->selectedItems())
        accounts_.Remove(item->text().toStdString());
    ResetState();
}
