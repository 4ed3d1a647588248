/*
 * Tests the desktop services. On the Qt side it covers the help lookup that opens a page at a
 * keyword, starting a program in a given working folder, and the clipboard. It also covers the
 * recording implementation, which logs calls in place of the desktop while a scope guard installs
 * it as the process-wide services.
 */
#include "common/platform/qt_services.h"
#include "common/platform/recording_services.h"

#include "tests/support/temp_dir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <gtest/gtest.h>

namespace {

using amb::test::TempDir;

TEST(QtServices, HelpOpensThePageAtTheKeywordOrNothing)
{
    TempDir dir;
    QtServices services;
    EXPECT_TRUE(services.HelpPage().endsWith("/AMBL2000.html"));
    std::vector<QUrl> shown;
    // The viewer callback takes the place of the real help browser, so each opened URL is captured
    // rather than shown.
    services.SetHelpViewer([&](const QUrl &url) { shown.push_back(url); });

    services.SetHelpPage(QString::fromStdString(dir.path() + "missing.html"));
    // ShowHelp looks for the page file first, so a missing page returns false and never calls the
    // viewer.
    EXPECT_FALSE(services.ShowHelp("UseAsync"));
    EXPECT_TRUE(shown.empty());

    const std::string page = dir.write("帮助.html", "<html><a name=\"UseAsync\"></a></html>");
    services.SetHelpPage(QString::fromStdString(page));
    EXPECT_TRUE(services.ShowHelp("UseAsync"));
    ASSERT_EQ(shown.size(), 1u);
    // The opened URL is a local file URL of the page, carrying the keyword as its fragment.
    EXPECT_EQ(shown[0].toLocalFile(), QString::fromStdString(page));
    EXPECT_EQ(shown[0].fragment(), "UseAsync");
}

TEST(QtServices, StartsAProgramInTheGivenFolder)
{
    TempDir dir;
    const std::string folder = dir.mkdir("工作");
    QtServices services;
    // The shell writes to a temporary name and then renames the file, so where.txt appears only
    // when it is complete, and the wait loop never reads a partial line.
    ASSERT_TRUE(services.StartProgram("/bin/sh", {"-c", "pwd > where.tmp && mv where.tmp where.txt"},
                                      QString::fromStdString(folder)));
    const QString result = QString::fromStdString(folder + "/where.txt");
    QElapsedTimer guard;  // only against a hang; the file's appearance decides
    guard.start();
    while (!QFileInfo::exists(result) && guard.elapsed() < 60000)
        QThread::msleep(10);
    ASSERT_TRUE(QFileInfo::exists(result));
    EXPECT_EQ(amb::test::readFile(result.toStdString()),
              QFileInfo(QString::fromStdString(folder)).canonicalFilePath().toStdString() + "\n");

    EXPECT_FALSE(services.StartProgram("/nonexistent/program", {}, QString::fromStdString(folder)));
}

TEST(QtServices, ClipboardKeepsText)
{
    QtServices services;
    services.SetClipboardText("ftp://host/下载/");
    EXPECT_EQ(services.ClipboardText(), "ftp://host/下载/");
}

TEST(RecordingServices, StandsInForTheDesktop)
{
    RecordingServices recording;
    {
        ScopedAppServices scope(recording);
        AppServices().Beep();
        EXPECT_TRUE(AppServices().StartProgram("dockhand", {"-x"}, "/opt"));
        recording.SetSucceeds(false);
        EXPECT_FALSE(AppServices().OpenWithDefaultProgram("/tmp/a.txt"));
        AppServices().SetClipboardText("abc");
        EXPECT_EQ(AppServices().ClipboardText(), "abc");
    }
    EXPECT_NE(&AppServices(), &recording);
    EXPECT_EQ(recording.Beeps(), 1);
    // Calls()[1] is the program start, and Calls()[2] is the open, which is recorded even though
    // SetSucceeds(false) made it fail.
    ASSERT_EQ(recording.Calls().size(), 3u);
    EXPECT_EQ(recording.Calls()[1].kind, ServiceCall::Start);
    EXPECT_EQ(recording.Calls()[1].target, "dockhand");
    EXPECT_EQ(recording.Calls()[1].arguments, QStringList{"-x"});
    EXPECT_EQ(recording.Calls()[1].folder, "/opt");
    EXPECT_EQ(recording.Calls()[2].target, "/tmp/a.txt");
}

}  // namespace
