/*
 * Drives the user manager dialog over a real account store. A temporary folder holds the home and
 * share folders and an INI file, the store writes accounts into that file, and scripted dialogs
 * answer any message box or folder picker. Tests fill the edits, click buttons found by object
 * name, and check the INI entries, of the form name=flag,folder,password with flag 1 for an
 * administrator. They also check what the store authenticates and what the form shows.
 */
#include "server/app/user_manager_form.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include "common/ini_file.h"
#include "common/platform/scripted_dialogs.h"
#include "server/app/accounts.h"
#include "tests/support/temp_dir.h"

namespace {

using amb::test::TempDir;

class UserManagerTest : public ::testing::Test {
protected:
    // Members are built in declaration order: the folders before the INI file and the store that
    // takes home as its default, and the scripted dialogs are installed before the form is made.
    TempDir dir;
    std::string home = dir.mkdir("home");
    std::string share = dir.mkdir("share");
    IniFile ini{dir.path() + "FTPServer.INI", 0600};
    TAccountStore accounts{ini, home};
    ScriptedDialogs dialogs;
    ScopedAppDialogs scoped{dialogs};
    TUserManagerFrom form{accounts};

    // Finds the button by its object name and clicks it.
    void Click(const char *button) { form.findChild<QPushButton *>(QString::fromLatin1(button))->click(); }
    QStringList Names() const
    {
        QStringList names;
        for (int i = 0; i < form.UserList()->count(); ++i)
            names << form.UserList()->item(i)->text();
        return names;
    }
    // setCurrentItem does not emit itemClicked, which is what the form reacts to, so the signal is
    // emitted by hand.
    void Select(const QString &name)
    {
        QListWidgetItem *item = form.UserList()->findItems(name, Qt::MatchExactly).value(0);
        ASSERT_NE(item, nullptr) << name.toStdString();
        form.UserList()->setCurrentItem(item);
        emit form.UserList()->itemClicked(item);
    }
};

TEST_F(UserManagerTest, AddChangeAndDelete)
{
    // Before any selection the folder shows home, and neither password choice is made.
    EXPECT_EQ(form.FolderEdit()->text().toStdString(), home);
    EXPECT_FALSE(form.AnyPasswordRadio()->isChecked());
    EXPECT_FALSE(form.CustomPasswordRadio()->isChecked());

    form.UserNameEdit()->setText(QStringLiteral("guest"));
    form.AnyPasswordRadio()->click();
    // Choosing any password fills in the mask '*'.
    EXPECT_EQ(form.PasswordEdit()->text(), QStringLiteral("*"));
    form.FolderEdit()->setText(QString::fromStdString(share));
    Click("AddButton");
    EXPECT_EQ(ini.ReadString("User", "guest", ""), "0," + share + ",*");
    EXPECT_TRUE(form.UserNameEdit()->text().isEmpty());  // back to the opening state

    form.UserNameEdit()->setText(QStringLiteral("admin"));
    form.CustomPasswordRadio()->click();
    form.PasswordEdit()->setText(QStringLiteral("Secret"));
    form.AdministratorBox()->setChecked(true);
    Click("AddButton");
    EXPECT_EQ(Names(), (QStringList{"admin", "guest"}));  // sorted

    Select(QStringLiteral("admin"));
    EXPECT_EQ(form.UserNameEdit()->text(), QStringLiteral("admin"));
    EXPECT_TRUE(form.PasswordEdit()->text().isEmpty());  // never shown
    EXPECT_TRUE(form.CustomPasswordRadio()->isChecked());
    EXPECT_TRUE(form.AdministratorBox()->isChecked());
    EXPECT_EQ(form.FolderEdit()->text().toStdString(), home);
    const std::string stored = ini.ReadString("User", "admin", "");
    // The stored entry must not contain the typed password's letters.
    EXPECT_EQ(stored.find("ecret"), std::string::npos) << stored;
    form.AdministratorBox()->setChecked(false);
    Click("ChangeButton");  // an empty password edit keeps the password
    // Unchecking administrator takes write access away.
    EXPECT_FALSE(accounts.MayWrite("admin"));
    // Passwords match regardless of case: 'sECRET' opens the account set with 'Secret'.
    EXPECT_TRUE(accounts.Authenticate("admin", "sECRET"));

    Select(QStringLiteral("admin"));
    form.PasswordEdit()->setText(QStringLiteral("Other"));
    Click("ChangeButton");
    // The new password replaces the old one.
    EXPECT_TRUE(accounts.Authenticate("admin", "other"));
    EXPECT_FALSE(accounts.Authenticate("admin", "Secret"));

    Select(QStringLiteral("guest"));
    EXPECT_TRUE(form.AnyPasswordRadio()->isChecked());
    EXPECT_EQ(form.FolderEdit()->text().toStdString(), share);

    form.UserList()->clearSelection();
    // Both accounts are selected and removed in one click, without any question being asked.
    form.UserList()->findItems(QStringLiteral("admin"), Qt::MatchExactly)[0]->setSelected(true);
    form.UserList()->findItems(QStringLiteral("guest"), Qt::MatchExactly)[0]->setSelected(true);
    Click("DeleteButton");
    EXPECT_TRUE(Names().isEmpty());
    EXPECT_FALSE(accounts.Find("guest"));
    EXPECT_TRUE(dialogs.Questions().empty());
}

// A password is not shown to whoever looks over the shoulder; the mask that
// takes any password hides nothing, and a typed mask shows on request.
TEST_F(UserManagerTest, PasswordsAreEchoedAsDotsAndMasksStayUsable)
{
    QLineEdit *password = form.PasswordEdit();
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    password->setText(QStringLiteral("Secret"));
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    form.AnyPasswordRadio()->click();
    EXPECT_EQ(password->echoMode(), QLineEdit::Normal);

    form.CustomPasswordRadio()->click();
    password->setText(QStringLiteral("a?c*"));
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    form.ShowPasswordBox()->setChecked(true);
    EXPECT_EQ(password->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(password->displayText(), QStringLiteral("a?c*"));
    form.ShowPasswordBox()->setChecked(false);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);

    form.UserNameEdit()->setText(QStringLiteral("masked"));
    form.FolderEdit()->setText(QString::fromStdString(share));
    Click("AddButton");
    EXPECT_EQ(ini.ReadString("User", "masked", ""), "0," + share + ",a?c*");
    // The mask a?c* matches ABCDEF regardless of case: a takes A, ? takes B, c takes C and * takes
    // DEF.
    EXPECT_TRUE(accounts.Authenticate("masked", "ABCDEF"));
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);  // emptied with the rest
}

TEST_F(UserManagerTest, AnOldDriveLetterShowsTheHomeFolder)
{
    // An old entry with a drive letter for its folder and flag 1; a second dialog is made so that
    // its list loads the entry.
    ini.WriteString("User", "old", "1,d,pw");
    TUserManagerFrom dialog(accounts);
    QListWidgetItem *item = dialog.UserList()->item(0);
    dialog.UserList()->setCurrentItem(item);
    emit dialog.UserList()->itemClicked(item);
    // The drive letter is shown as the home folder, and flag 1 as administrator.
    EXPECT_EQ(dialog.FolderEdit()->text().toStdString(), home);
    EXPECT_TRUE(dialog.AdministratorBox()->isChecked());
}

TEST_F(UserManagerTest, AccountsThatCannotBeStoredAreExplained)
{
    // Each case cannot be stored: an empty name, '=' in a name or ',' in a password, which
    // separate the parts of an entry, a folder that does not exist, and a relative folder.
    struct Case {
        const char *name;
        const char *password;
        std::string folder;
    } cases[] = {
        {"", "pw", share},         {"a=b", "pw", share}, {"bob", "a,b", share}, {"bob", "pw", dir.path() + "missing"},
        {"bob", "pw", "relative"},
    };
    for (const Case &c : cases) {
        // An OK is queued before each click to close the explanation.
        dialogs.Answer(DialogButton::Ok);
        form.UserNameEdit()->setText(QString::fromUtf8(c.name));
        form.PasswordEdit()->setText(QString::fromUtf8(c.password));
        form.FolderEdit()->setText(QString::fromStdString(c.folder));
        Click("AddButton");
        EXPECT_TRUE(accounts.UserNames().empty()) << c.name;
    }
    // One explanation per case, and no failures reported.
    EXPECT_EQ(dialogs.Questions().size(), std::size(cases));
    EXPECT_TRUE(dialogs.Failures().empty());
}

TEST_F(UserManagerTest, BrowseChoosesTheFolder)
{
    // The folder picker returns share; cancelling it afterwards keeps the folder already shown.
    dialogs.AnswerFolder(QString::fromStdString(share));
    Click("BrowseButton");
    EXPECT_EQ(form.FolderEdit()->text().toStdString(), share);
    dialogs.Cancel(DialogKind::Folder);
    Click("BrowseButton");
    EXPECT_EQ(form.FolderEdit()->text().toStdString(), share);
}

}  // namespace
