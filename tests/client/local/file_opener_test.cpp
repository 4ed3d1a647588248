/*
 * Tests that the file opener shows a file in a modal text form whose mode depends on the
 * internal-view switch, refuses any path that is not a plain absolute file path, and hands
 * runnable files to the desktop services. The fixture members are built in declaration order, so
 * the temporary folder exists before the settings file in it, and the recording services are
 * installed for the test's scope before the editors and opener that use them. Watch is called
 * before each opening call and returns a record that holds what the form showed.
 */
#include "client/local/file_opener.h"

#include <QApplication>
#include <QTimer>
#include <gtest/gtest.h>

#include "client/windows/text_browse_form.h"
#include "common/ini_file.h"
#include "common/platform/recording_services.h"
#include "common/platform/scripted_dialogs.h"
#include "tests/support/temp_dir.h"

namespace {

using amb::test::TempDir;

class FileOpenerTest : public ::testing::Test {
protected:
    TempDir dir;
    IniFile settings{dir.path() + "AMBL2000.INI"};
    RecordingServices services;
    ScopedAppServices servicesScope{services};
    TextEditors editors{settings};
    FileOpener opener{editors};

    // The mode and caption of the editor that the next call shows, if any.
    struct Seen {
        bool shown = false;
        EditorMode mode = EditorMode::Standalone;
        QString caption;
    };
    std::shared_ptr<Seen> Watch()
    {
        auto seen = std::make_shared<Seen>();
        // A zero-delay timer fires only once an event loop runs, so it fires inside the loop of
        // the modal form the next call opens. It records that form's mode and title and rejects it
        // so the call can return. If no text form is modal at that moment, shown stays false.
        QTimer::singleShot(0, [seen] {
            if (auto *form = qobject_cast<TTextBrowseForm *>(QApplication::activeModalWidget())) {
                *seen = {true, form->Mode(), form->windowTitle()};
                form->done(QDialog::Rejected);
            }
        });
        // The shared pointer keeps the record alive for the queued lambda after Watch returns, and
        // the test reads it after the opening call.
        return seen;
    }
};

TEST_F(FileOpenerTest, ViewFileUsesTheViewerOrTheEditor)
{
    const std::string file = dir.write("a b/x.txt", "text");
    EXPECT_TRUE(opener.AllowInternalView());
    auto seen = Watch();
    EXPECT_TRUE(opener.ViewFile(file));
    EXPECT_TRUE(seen->shown);
    EXPECT_EQ(seen->mode, EditorMode::View);
    EXPECT_EQ(seen->caption, QStringLiteral("Ambrel2000 内部文本查看器"));

    // With internal view off the same file opens in the editor, in Edit mode, and the title starts
    // with the file's base name.
    opener.SetAllowInternalView(false);
    seen = Watch();
    EXPECT_TRUE(opener.ViewFile(file));
    EXPECT_TRUE(seen->shown);
    EXPECT_EQ(seen->mode, EditorMode::Edit);
    EXPECT_EQ(seen->caption, QStringLiteral("x.txt - 文本编辑器"));
}

TEST_F(FileOpenerTest, PathsThatAreNoPlainFilePathsAreRefused)
{
    dir.write("sub/x.txt", "text");
    for (const std::string &path : {std::string("x.txt"), dir.path() + "sub/../sub/x.txt", dir.path() + "sub//x.txt",
                                    dir.path() + "sub/", dir.path() + "sub/.", std::string("/"), std::string()}) {
        auto seen = Watch();
        EXPECT_FALSE(opener.ViewFile(path)) << path;
        EXPECT_FALSE(opener.RunFile(path)) << path;
        // No form ran an event loop here, so this fires the queued timer; shown staying false
        // proves that no text form was opened.
        QCoreApplication::processEvents();
        EXPECT_FALSE(seen->shown) << path;
    }
    // Refused paths never reach the desktop services.
    EXPECT_TRUE(services.Calls().empty());
}

TEST_F(FileOpenerTest, RunFileAsksTheDesktop)
{
    const std::string file = dir.write("setup.exe", "MZ");
    EXPECT_TRUE(opener.RunFile(file));
    ASSERT_EQ(services.Calls().size(), 1u);
    EXPECT_EQ(services.Calls()[0].kind, ServiceCall::Open);
    EXPECT_EQ(services.Calls()[0].target, QString::fromStdString(file));
    // Once the recorded service reports failure, RunFile returns false as well.
    services.SetSucceeds(false);
    EXPECT_FALSE(opener.RunFile(file));
}

}  // namespace
