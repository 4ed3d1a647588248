/*
 * Drives the directory chooser form both directly and through ChooseDirectory. Pressing Return on
 * a typed path selects an existing folder without asking, and offers to create a missing one,
 * following a scripted Yes or No. Browse takes a scripted folder answer. Done returns the chosen
 * path with a trailing slash, while Quit leaves the caller's path untouched and still saves the
 * window's placement into a temporary settings file.
 */
#include "client/local/set_directory_form.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include "client/local/dir_tree.h"
#include "common/ini_file.h"
#include "common/paths.h"
#include "common/platform/recording_services.h"
#include "common/platform/scripted_dialogs.h"
#include "tests/support/temp_dir.h"

namespace {

using amb::test::TempDir;

class SetDirectoryFormTest : public ::testing::Test {
protected:
    TempDir dir;
    IniFile settings{dir.path() + "AMBL2000.INI"};
    ScriptedDialogs dialogs;
    ScopedAppDialogs dialogsScope{dialogs};
    RecordingServices services;
    ScopedAppServices servicesScope{services};
    // The same two volumes as in the pane tests, the root and the temporary folder.
    VolumeSource volumes = [this] {
        return std::vector<TVolume>{{"/", QStringLiteral("/"), TVolume::Root},
                                    {dir.path(), QStringLiteral("temp"), TVolume::Fixed}};
    };

    // Presses a button of the chooser once it is shown modally.
    void PressWhenShown(const char *button, const QString &typed = {})
    {
        // The callback runs once the form's modal loop spins, so activeModalWidget() is the form.
        // An empty typed text skips the Return step; the button is then found by its object name.
        QTimer::singleShot(0, [button, typed] {
            auto *form = qobject_cast<TSetDirectoryForm *>(QApplication::activeModalWidget());
            ASSERT_NE(form, nullptr);
            if (!typed.isEmpty()) {
                form->PathEdit().setText(typed);
                form->PathEditReturn();
            }
            form->findChild<QPushButton *>(QLatin1String(button))->click();
        });
    }
};

TEST_F(SetDirectoryFormTest, EnterOnAMissingFolderOffersToCreateIt)
{
    dir.mkdir("start");
    TSetDirectoryForm form(settings, nullptr, volumes);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("选择目录"));
    form.SetPath(dir.path() + "start");
    // SetPath adds the trailing slash, and the label shows the same text as the edit.
    EXPECT_EQ(form.PathEdit().text(), QString::fromStdString(dir.path() + "start/"));
    EXPECT_EQ(form.findChild<QLabel *>(QStringLiteral("PathLabel"))->text(),
              QString::fromStdString(dir.path() + "start/"));

    const std::string wanted = dir.path() + "new/deeper";
    dialogs.Answer(DialogButton::Yes);
    form.PathEdit().setText(QString::fromStdString(wanted));
    form.PathEditReturn();
    // Return on a missing path asks exactly one question before creating anything.
    ASSERT_EQ(dialogs.Questions().size(), 1u);
    EXPECT_EQ(dialogs.Questions()[0].text,
              QStringLiteral("目录 \"%1\"  没有找到\r\r确定要创建它吗？").arg(QString::fromStdString(wanted)));
    // With Yes, both new and new/deeper are created in a single step.
    EXPECT_TRUE(DirectoryExistsAt(wanted));
    EXPECT_EQ(form.Path(), wanted + "/");

    // No: nothing is created and the tree stays.
    dialogs.Answer(DialogButton::No);
    form.PathEdit().setText(QString::fromStdString(dir.path() + "declined"));
    form.PathEditReturn();
    EXPECT_FALSE(DirectoryExistsAt(dir.path() + "declined"));
    EXPECT_EQ(form.Path(), wanted + "/");

    // An existing folder is simply selected, without a question.
    form.PathEdit().setText(QString::fromStdString(dir.path() + "start"));
    form.PathEditReturn();
    EXPECT_EQ(form.Path(), dir.path() + "start/");
    // The count is still 2, so selecting an existing folder asked nothing.
    EXPECT_EQ(dialogs.Questions().size(), 2u);

    // Scripts the answer of the folder dialog that Browse opens.
    dialogs.AnswerFolder(QString::fromStdString(dir.path() + "new"));
    form.BrowseButtonClick();
    EXPECT_EQ(form.Path(), dir.path() + "new/");
}

TEST_F(SetDirectoryFormTest, DoneReturnsTheFolderAndQuitGivesUp)
{
    dir.mkdir("a/b");
    std::string path = dir.path() + "a";
    PressWhenShown("DoneButton", QString::fromStdString(dir.path() + "a/b"));
    // Done makes ChooseDirectory return true and rewrites path in place, with the trailing slash.
    EXPECT_TRUE(ChooseDirectory(path, settings, nullptr, volumes));
    EXPECT_EQ(path, dir.path() + "a/b/");

    path = dir.path() + "a";
    PressWhenShown("QuitButton", QString::fromStdString(dir.path() + "a/b"));
    // Quit gives false and leaves path byte for byte as it was, without a slash added.
    EXPECT_FALSE(ChooseDirectory(path, settings, nullptr, volumes));
    EXPECT_EQ(path, dir.path() + "a");
    // The window's placement was kept.
    EXPECT_TRUE(settings.ValueExists(TSetDirectoryForm::kSection, "Width"));
}

}  // namespace
