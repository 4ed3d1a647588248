// A download from the remote list while the local navigator is hidden: the
// directory chooser asks for the target folder first, starting at the local
// tree's folder.
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "client/local/set_directory_form.h"
#include "tests/client/transfers/transfer_window.h"

namespace {

const std::string kRemote = RandomBytes(1000, 4);

class DownloadChooser : public TransferWindow {
protected:
    void HideNavigator()
    {
        QAction *navigator = Widgets(*form).LocalMyComputer_PanelMenuItem;
        ASSERT_TRUE(navigator->isChecked());
        navigator->trigger();
        ASSERT_FALSE(navigator->isChecked());
    }

    // Once the chooser is shown: notes the folder it starts at, runs meanwhile,
    // types folder (when given) and presses the button.
    void WhenChooserShown(const std::string &folder, const char *button, std::function<void()> meanwhile = {})
    {
        startedAt = "(no chooser)";
        QTimer::singleShot(0, form, [this, folder, button, meanwhile] {
            auto *chooser = qobject_cast<TSetDirectoryForm *>(QApplication::activeModalWidget());
            if (chooser == nullptr) {
                ADD_FAILURE() << "the chooser is not shown";
                return;
            }
            startedAt = chooser->Path();
            if (meanwhile)
                meanwhile();
            if (!folder.empty()) {
                chooser->PathEdit().setText(QString::fromStdString(folder));
                chooser->PathEditReturn();
            }
            chooser->findChild<QPushButton *>(QLatin1String(button))->click();
        });
    }

    bool LocalListShows(const std::string &name)
    {
        LocalFileModel &model = Pane().Model();
        for (int i = 0; i < model.rowCount(); ++i)
            if (model.Row(i).Name == name)
                return true;
        return false;
    }

    std::string startedAt;
};

TEST_F(DownloadChooser, CancelStopsAndConfirmDownloadsIntoTheChosenFolder)
{
    root.write("pub/f.bin", kRemote);
    const std::string other = local.mkdir("other") + "/";
    Open();
    HideNavigator();

    // Cancel: nothing is downloaded; the tree is read again, so it shows a
    // file made while the chooser was open.
    WhenChooserShown("", "QuitButton", [this] { local.write("made-meanwhile", "x"); });
    SelectRemote("f.bin");
    Files().DownloadSelected();
    EXPECT_EQ(startedAt, local.path());
    EXPECT_FALSE(Exists(local.path() + "f.bin"));
    EXPECT_FALSE(Exists(other + "f.bin"));
    EXPECT_EQ(Pane().CurrentDirectory(), local.path());
    EXPECT_TRUE(LocalListShows("made-meanwhile"));

    // Confirmed with another folder: the file goes there and the tree follows.
    WhenChooserShown(other, "DoneButton");
    SelectRemote("f.bin");
    Files().DownloadSelected();
    EXPECT_EQ(startedAt, local.path());
    EXPECT_EQ(amb::test::readFile(other + "f.bin"), kRemote);
    EXPECT_FALSE(Exists(local.path() + "f.bin"));
    EXPECT_EQ(Pane().CurrentDirectory(), other);
    EXPECT_TRUE(Messages().empty());

    // The next download starts the chooser at the new folder; a file there
    // brings the usual question after it.
    WhenChooserShown("", "DoneButton");
    dialogs.Answer(DialogButton::No);
    SelectRemote("f.bin");
    Files().DownloadSelected();
    EXPECT_EQ(startedAt, other);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(amb::test::readFile(other + "f.bin"), kRemote);
}

TEST_F(DownloadChooser, ARemoteListingChangedMeanwhileIsReadAgain)
{
    root.write("pub/f.bin", kRemote);
    root.write("pub/sub/g.bin", "other file");
    root.write("pub/sub/h.bin", "other file");
    const std::string other = local.mkdir("other") + "/";
    Open();
    HideNavigator();
    // While the chooser is open the remote list moves on: nothing is selected
    // there any more, so nothing is downloaded.
    WhenChooserShown(other, "DoneButton", [this] { ASSERT_TRUE(Remote().ChangeFolder("/pub/sub/", true, false)); });
    SelectRemote("f.bin");
    Files().DownloadSelected();
    EXPECT_EQ(startedAt, local.path());
    EXPECT_EQ(Pane().CurrentDirectory(), other);
    EXPECT_FALSE(Exists(other + "f.bin"));
    EXPECT_FALSE(Exists(other + "g.bin"));
    EXPECT_FALSE(Exists(other + "h.bin"));
    EXPECT_EQ(TaskRows().Count(), 0);
}

}  // namespace
