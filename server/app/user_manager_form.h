#pragma once
#include <QDialog>
#include <string>

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class TAccountStore;

// The account dialog: adds, changes and deletes the accounts of the store.
class TUserManagerFrom : public QDialog {
    Q_OBJECT
public:
    TUserManagerFrom(TAccountStore &accounts, QWidget *parent = nullptr);

    QListWidget *UserList() const { return userList_; }
    QLineEdit *UserNameEdit() const { return userName_; }
    QLineEdit *PasswordEdit() const { return password_; }
    QCheckBox *ShowPasswordBox() const { return showPassword_; }
    QLineEdit *FolderEdit() const { return folder_; }
    QRadioButton *AnyPasswordRadio() const { return anyPassword_; }
    QRadioButton *CustomPasswordRadio() const { return customPassword_; }
    QCheckBox *AdministratorBox() const { return administrator_; }

public slots:
    // "添加" and "修改" both store the edited account under the edited name.
    void SaveClick();
    void DeleteClick();
    void BrowseClick();
    void UserListClick();
    void AnyPasswordClick();
    // A password is echoed as dots unless the person asks to see it.
    void ShowPasswordEcho();

private:
    void ResetState();

    TAccountStore &accounts_;
    QListWidget *userList_;
    QLineEdit *userName_;
    QLineEdit *password_;
    QCheckBox *showPassword_;
    QLineEdit *folder_;
    QRadioButton *anyPassword_;
    QRadioButton *customPassword_;
    // The stored password of the account last shown: an empty password edit
    // keeps it. Empty when no account is shown.
    std::string shownPassword_;
    QButtonGroup *passwordType_;
    QCheckBox *administrator_;
};
