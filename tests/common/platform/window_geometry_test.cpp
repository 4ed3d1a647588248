/*
 * Tests saving and restoring a window's frame bounds and its normal or maximised state in an INI
 * section. It also covers the keeper that applies the stored bounds when a window is shown and
 * saves them when a dialog closes, and the stored list view styles. Each test gets its own INI
 * file in a temporary folder through the fixture. Unusable stored values leave the window's own
 * geometry in place.
 */
#include "common/platform/window_geometry.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

#include "common/ini_file.h"
#include "tests/support/temp_dir.h"

namespace {

class WindowGeometryTest : public ::testing::Test {
protected:
    amb::test::TempDir dir;
    // The INI file lies in the fixture's own temporary folder, so no test sees another's values.
    IniFile ini{dir.path() + "AMBL2000.INI"};
};

TEST_F(WindowGeometryTest, SavedBoundsAndStateComeBack)
{
    QWidget first;
    first.setGeometry(40, 50, 300, 200);
    first.show();
    SaveWindowGeometry(ini, "SomeForm", first);
    // UpdateFile writes the sections out to disk, which lets the second IniFile on the same path
    // read them.
    ini.UpdateFile();
    EXPECT_EQ(ini.ReadInteger("SomeForm", "WindowStyle", -1), 0);
    EXPECT_EQ(ini.ReadInteger("SomeForm", "Width", -1), first.frameGeometry().width());
    EXPECT_EQ(ini.ReadInteger("SomeForm", "Height", -1), first.frameGeometry().height());
    EXPECT_EQ(ini.ReadInteger("SomeForm", "Left", -1), first.frameGeometry().x());
    EXPECT_EQ(ini.ReadInteger("SomeForm", "TOP", -1), first.frameGeometry().y());

    IniFile reread(dir.path() + "AMBL2000.INI");
    QWidget second;
    LoadWindowGeometry(reread, "SomeForm", second);
    second.show();
    EXPECT_EQ(second.frameGeometry(), first.frameGeometry());
    EXPECT_FALSE(second.isMaximized());
}

TEST_F(WindowGeometryTest, StatesAsStoredMinimisedComesBackNormal)
{
    struct Case {
        int stored;
        bool maximised;
    };
    // A stored style of 1 comes back as a normal window, and saving writes only 0 or 2, so a
    // minimised state is never carried forward.
    for (const Case c : {Case{0, false}, Case{1, false}, Case{2, true}}) {
        ini.WriteInteger("F", "WindowStyle", c.stored);
        QWidget window;
        LoadWindowGeometry(ini, "F", window);
        window.show();
        EXPECT_EQ(window.isMaximized(), c.maximised) << c.stored;
        EXPECT_FALSE(window.isMinimized()) << c.stored;
        SaveWindowGeometry(ini, "F", window);
        EXPECT_EQ(ini.ReadInteger("F", "WindowStyle", -1), c.maximised ? 2 : 0) << c.stored;
    }
}

TEST_F(WindowGeometryTest, MissingOrUnusableValuesKeepTheWindowsOwn)
{
    QWidget window;
    window.setGeometry(60, 70, 320, 240);
    ini.WriteInteger("F", "Width", 500);  // alone, without Height: not used
    ini.WriteInteger("F", "Left", 20000);  // off every screen
    ini.WriteInteger("F", "TOP", 20000);
    LoadWindowGeometry(ini, "F", window);
    EXPECT_EQ(window.geometry(), QRect(60, 70, 320, 240));

    // A zero height is unusable as well, so the size stays as set even though Width and Height are
    // now both present.
    ini.WriteInteger("F", "Height", 0);
    LoadWindowGeometry(ini, "F", window);
    EXPECT_EQ(window.size(), QSize(320, 240));

    QWidget untouched;
    untouched.setGeometry(10, 20, 200, 100);
    LoadWindowGeometry(ini, "NoSuchSection", untouched);
    EXPECT_EQ(untouched.geometry(), QRect(10, 20, 200, 100));
}

TEST_F(WindowGeometryTest, KeeperRestoresOnShowAndSavesWhenADialogCloses)
{
    ini.WriteInteger("KeptForm", "Left", 30);
    ini.WriteInteger("KeptForm", "TOP", 40);
    ini.WriteInteger("KeptForm", "Width", 410);
    ini.WriteInteger("KeptForm", "Height", 310);
    QRect outer;
    {
        QDialog dialog;
        dialog.resize(100, 100);
        // The keeper applies the stored bounds at show time, replacing the earlier 100 by 100
        // resize.
        KeepWindowGeometry(dialog, ini, "KeptForm");
        dialog.show();
        EXPECT_EQ(dialog.frameGeometry(), QRect(30, 40, 410, 310));
        dialog.move(50, 60);
        dialog.resize(420, 330);
        outer = dialog.frameGeometry();
        dialog.accept();  // hides without a close event
    }
    EXPECT_EQ(ini.ReadInteger("KeptForm", "Left", -1), 50);
    EXPECT_EQ(ini.ReadInteger("KeptForm", "TOP", -1), 60);
    EXPECT_EQ(ini.ReadInteger("KeptForm", "Width", -1), outer.width());
    EXPECT_EQ(ini.ReadInteger("KeptForm", "Height", -1), outer.height());
    EXPECT_EQ(ini.ReadInteger("KeptForm", "WindowStyle", -1), 0);

    // A window never shown writes nothing.
    IniFile other(dir.path() + "other.INI");
    {
        QWidget never;
        KeepWindowGeometry(never, other, "Never");
    }
    EXPECT_FALSE(other.SectionExists("Never"));
}

TEST_F(WindowGeometryTest, ListViewStyles)
{
    for (const auto style :
         {ListViewStyle::Report, ListViewStyle::SmallIcon, ListViewStyle::LargeIcon, ListViewStyle::List}) {
        WriteListViewStyle(ini, "AMBLForm", "FTPListView", style);
        EXPECT_EQ(ReadListViewStyle(ini, "AMBLForm", "FTPListView", ListViewStyle::Report), style);
    }
    // List, the last style written, is stored as the integer 3.
    EXPECT_EQ(ini.ReadInteger("AMBLForm", "FTPListView", -1), 3);
    // Out-of-range numbers such as 4 and -1, and text that is no number, fall back to the given
    // default.
    for (const char *bad : {"4", "-1", "x"}) {
        ini.WriteString("AMBLForm", "LocalListView", bad);
        EXPECT_EQ(ReadListViewStyle(ini, "AMBLForm", "LocalListView", ListViewStyle::LargeIcon),
                  ListViewStyle::LargeIcon)
            << bad;
    }
    EXPECT_EQ(ReadListViewStyle(ini, "AMBLForm", "Missing", ListViewStyle::SmallIcon), ListViewStyle::SmallIcon);
}

}  // namespace
