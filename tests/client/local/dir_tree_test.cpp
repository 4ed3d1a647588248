/*
 * Checks TDirTree, a lazily read folder tree, against a temporary directory. The fixture swaps the
 * volume list for "/" and the temporary directory. It wraps OnFindDir to count, per folder, each
 * enumeration started with first set, and still passes the call to PlatformFindDir, so the tests
 * can tell which folders were actually read. A folder whose contents are unknown gets a "**"
 * placeholder child with an empty path, which makes it show an expand button. The tests cover lazy
 * reading, hidden-folder filters, the trash, path normalisation, delayed change signals,
 * reloading, letter case, symlink loops, network volumes and fast loading. The last test checks
 * how a mount table is turned into volumes.
 */
#include "client/local/dir_tree.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <map>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "common/find.h"
#include "tests/support/temp_dir.h"

namespace {

using amb::test::TempDir;

std::vector<std::string> ChildNames(QTreeWidgetItem *node)
{
    std::vector<std::string> names;
    for (int i = 0; i < node->childCount(); ++i)
        names.push_back(node->child(i)->text(0).toStdString());
    return names;
}

// A "**" placeholder counts as a child, so this is true for a folder that was only found to have
// subfolders.
bool HasExpandButton(QTreeWidgetItem *node)
{
    return node->childCount() > 0;
}

class DirTreeTest : public ::testing::Test {
protected:
    TempDir dir;
    TDirTree tree;
    std::map<std::string, int> enumerations;  // folder -> number of enumerations started

    void SetUp() override
    {
        // The root volume is listed first, so "/" is the first top-level entry.
        tree.SetVolumeSource([this] {
            return std::vector<TVolume>{{"/", QStringLiteral("/"), TVolume::Root},
                                        {dir.path(), QStringLiteral("temp"), TVolume::Fixed}};
        });
        // Only calls with first set are counted, so a folder whose enumeration takes several calls
        // still counts once.
        tree.OnFindDir = [this](TDirTree &, const std::string &folder, TDirRec &rec, bool first) {
            if (first)
                ++enumerations[folder];
            return TDirTree::PlatformFindDir(folder, rec, first);
        };
    }

    // ReadDrives rebuilds the top level, and FindNode looks the temporary volume up by its path,
    // which ends in "/".
    QTreeWidgetItem *Entry()
    {
        tree.ReadDrives();
        return tree.FindNode(dir.path());
    }
};

TEST_F(DirTreeTest, ReadsLazilyAndShowsExpandButtonsOnlyWhereSubfoldersExist)
{
    dir.mkdir("a/sub/deeper");
    dir.mkdir("b");
    // "c" contains only a file, so it must end up with no expand button.
    dir.write("c/only-a-file", "");
    dir.write("file", "");
    QTreeWidgetItem *entry = Entry();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(enumerations[dir.path()], 1);  // looked for a first subfolder only
    EXPECT_EQ(enumerations[dir.path() + "a/"], 0);

    // Expanding reads the entry fully, its second enumeration. Each child is then probed once for
    // a first subfolder: "a" is probed, but "a/sub" is not.
    entry->setExpanded(true);
    EXPECT_TRUE(TDirTree::NodeRead(entry));
    EXPECT_EQ(ChildNames(entry), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(enumerations[dir.path()], 2);
    EXPECT_EQ(enumerations[dir.path() + "a/"], 1);
    EXPECT_EQ(enumerations[dir.path() + "a/sub/"], 0);
    QTreeWidgetItem *a = entry->child(0);
    EXPECT_TRUE(HasExpandButton(a));
    EXPECT_EQ(a->child(0)->text(0), QStringLiteral("**"));
    EXPECT_TRUE(TDirTree::NodePath(a->child(0)).empty());
    EXPECT_FALSE(HasExpandButton(entry->child(1)));
    EXPECT_FALSE(HasExpandButton(entry->child(2)));

    // Expanding again reads nothing again.
    entry->setExpanded(false);
    entry->setExpanded(true);
    EXPECT_EQ(enumerations[dir.path()], 2);
    a->setExpanded(true);
    EXPECT_EQ(ChildNames(a), (std::vector<std::string>{"sub"}));
    EXPECT_EQ(enumerations[dir.path() + "a/sub/deeper/"], 0);
}

TEST_F(DirTreeTest, DirTypeDecidesOnHiddenFolders)
{
    dir.mkdir(".hidden");
    dir.mkdir("shown");
    struct Case {
        TDirType type;
        std::vector<std::string> names;
    };
    // dtAll includes dot-folders alongside normal ones. dtNormal alone hides them, and dtHidden
    // alone shows only them.
    for (const Case &c : {Case{dtNormal | dtAll, {".hidden", "shown"}}, Case{dtNormal, {"shown"}},
                          Case{dtNormal | dtHidden, {".hidden", "shown"}}, Case{dtHidden, {".hidden"}}}) {
        tree.SetDirType(c.type);
        QTreeWidgetItem *entry = Entry();
        tree.ReadNode(entry);
        EXPECT_EQ(ChildNames(entry), c.names) << c.type;
    }
}

TEST_F(DirTreeTest, TrashShowsNothingBelowItWhenAskedTo)
{
    // Pointing XDG_DATA_HOME into the temporary directory moves the home trash there. Only folders
    // inside a trash's "files" count as below the trash, not the trash folder itself.
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(dir.path() + "data"));
    dir.mkdir("data/Trash/files/old");
    dir.mkdir("vol/.Trash-" + std::to_string(::getuid()) + "/files");
    EXPECT_TRUE(TDirTree::IsBelowTrash(dir.path() + "data/Trash/files/"));
    EXPECT_FALSE(TDirTree::IsBelowTrash(dir.path() + "data/Trash/"));
    EXPECT_TRUE(TDirTree::IsBelowTrash(dir.path() + "vol/.Trash-" + std::to_string(::getuid()) + "/files"));

    // With going below the trash turned off, the trash node gets no button and reading it adds
    // nothing.
    tree.SetGoBelowRecycleBin(false);
    tree.SetDirectory(dir.path() + "data/Trash");
    EXPECT_EQ(tree.Directory(), dir.path() + "data/Trash/");
    QTreeWidgetItem *trash = tree.currentItem();
    EXPECT_FALSE(HasExpandButton(trash));
    tree.ReadNode(trash);
    EXPECT_EQ(trash->childCount(), 0);

    tree.SetGoBelowRecycleBin(true);  // reloads, the trash folder stays selected
    EXPECT_EQ(tree.Directory(), dir.path() + "data/Trash/");
    tree.ReadNode(tree.currentItem());
    EXPECT_EQ(ChildNames(tree.currentItem()), (std::vector<std::string>{"files"}));
    // Unsetting the variable leaves the trash location for later tests as it was without it.
    qunsetenv("XDG_DATA_HOME");
}

TEST_F(DirTreeTest, DirectoryReadAndWrite)
{
    dir.mkdir("a/b");
    // "?" is shown before any folder is set. Setting "?" later leaves the selection unchanged,
    // while an empty path throws.
    EXPECT_EQ(tree.Directory(), "?");
    EXPECT_THROW(tree.SetDirectory(""), std::invalid_argument);
    tree.SetDirectory(dir.path() + "a/b");
    EXPECT_EQ(tree.Directory(), dir.path() + "a/b/");
    tree.SetDirectory("?");
    EXPECT_EQ(tree.Directory(), dir.path() + "a/b/");
    // The "." and ".." parts are resolved, so this ends at "a/".
    tree.SetDirectory(dir.path() + "a/./b/../");
    EXPECT_EQ(tree.Directory(), dir.path() + "a/");
    // The longest matching top-level entry holds the path.
    EXPECT_EQ(TDirTree::NodePath(tree.TopLevelOf(tree.Directory())), dir.path());
    tree.SetDirectory(dir.path());
    EXPECT_EQ(tree.currentItem(), tree.FindNode(dir.path()));
    EXPECT_EQ(tree.currentItem()->parent(), nullptr);
    tree.SetDirectory("/");
    EXPECT_EQ(tree.Directory(), "/");
    // A folder that does not exist selects "/".
    tree.SetDirectory(dir.path() + "a");
    tree.SetDirectory(dir.path() + "missing/x");
    EXPECT_EQ(tree.Directory(), "/");
    EXPECT_EQ(tree.LastVisited(dir.path()), dir.path() + "a/");
}

TEST_F(DirTreeTest, ChangesAreReportedAfterTheDelay)
{
    dir.mkdir("a");
    QSignalSpy changes(&tree, &TDirTree::DirTreeChange);
    // Two changes in a row produce one pending change and no signal yet. FirePendingChange emits
    // it once, and returns false when nothing is pending.
    tree.SetDirectory(dir.path() + "a");
    tree.SetDirectory(dir.path());
    EXPECT_TRUE(tree.ChangePending());
    EXPECT_EQ(changes.count(), 0);
    EXPECT_TRUE(tree.FirePendingChange());
    EXPECT_EQ(changes.count(), 1);
    EXPECT_FALSE(tree.FirePendingChange());
    EXPECT_EQ(changes.count(), 1);
}

TEST_F(DirTreeTest, ReloadAfterTheSelectedFolderVanished)
{
    dir.mkdir("a/b/c");
    tree.SetDirectory(dir.path() + "a/b/c");
    // The folders are removed behind the tree's back. Reload then falls back to the deepest folder
    // that still exists.
    ASSERT_EQ(::rmdir((dir.path() + "a/b/c").c_str()), 0);
    ASSERT_EQ(::rmdir((dir.path() + "a/b").c_str()), 0);
    tree.Reload();
    EXPECT_EQ(tree.Directory(), dir.path() + "a/");
    ASSERT_NE(tree.currentItem(), nullptr);
    EXPECT_FALSE(HasExpandButton(tree.currentItem()));  // read again: b is gone
    EXPECT_TRUE(tree.FindNode(dir.path() + "a/b/") == nullptr);

    // Nothing selected before: the first top-level entry whose folder was read.
    TDirTree fresh;
    fresh.SetVolumeSource([this] {
        return std::vector<TVolume>{{dir.path(), QStringLiteral("temp"), TVolume::Fixed}};
    });
    fresh.Reload();
    EXPECT_EQ(fresh.Directory(), dir.path());
}

TEST_F(DirTreeTest, LetterCaseExactNameFirst)
{
    dir.mkdir("Docs/upper");
    dir.mkdir("docs/lower");
    dir.mkdir("only/lower");
    // When both "Docs" and "docs" exist, the exact name wins. Otherwise the match ignores case and
    // resolves to the name on disk.
    tree.SetDirectory(dir.path() + "docs/lower");
    EXPECT_EQ(tree.Directory(), dir.path() + "docs/lower/");
    tree.SetDirectory(dir.path() + "Docs/upper");
    EXPECT_EQ(tree.Directory(), dir.path() + "Docs/upper/");
    tree.SetDirectory(dir.path() + "ONLY/LOWER");
    EXPECT_EQ(tree.Directory(), dir.path() + "only/lower/");  // the real path
    EXPECT_EQ(tree.FindNode(dir.path() + "DOCS/")->text(0), QStringLiteral("Docs"));
    EXPECT_EQ(ChildNames(tree.FindNode(dir.path())), (std::vector<std::string>{"Docs", "docs", "only"}));
}

TEST_F(DirTreeTest, LinkToAFolderIsAFolderAndLoopsStayHarmless)
{
    dir.mkdir("a/sub");
    // a/loop points back at "a", so the path could grow without end. Setting it builds only the
    // three levels named, and the last one stays unread.
    ASSERT_EQ(::symlink((dir.path() + "a").c_str(), (dir.path() + "a/loop").c_str()), 0);
    tree.SetDirectory(dir.path() + "a/loop/loop/loop");
    EXPECT_EQ(tree.Directory(), dir.path() + "a/loop/loop/loop/");
    EXPECT_EQ(ChildNames(tree.currentItem()), (std::vector<std::string>{"**"}));  // not read until opened
}

TEST_F(DirTreeTest, NetworkAndRemovableVolumesAreNeverTouched)
{
    dir.mkdir("net/x");
    const std::string dead = "/nonexistent-network-mount/";
    // Network and removable volumes are left unread by ReadDrives but still get an expand button.
    // A dead one reads as having no folders when it is expanded.
    tree.SetVolumeSource([&] {
        return std::vector<TVolume>{{dir.path(), QStringLiteral("temp"), TVolume::Fixed},
                                    {dir.path() + "net/", QStringLiteral("net"), TVolume::Network},
                                    {dead, QStringLiteral("dead"), TVolume::Network},
                                    {"/nonexistent-usb/", QStringLiteral("usb"), TVolume::Removable}};
    });
    tree.ReadDrives();
    EXPECT_EQ(tree.topLevelItemCount(), 4);
    EXPECT_EQ(enumerations.count(dead), 0u);
    EXPECT_EQ(enumerations.count(dir.path() + "net/"), 0u);
    EXPECT_EQ(enumerations.count("/nonexistent-usb/"), 0u);
    EXPECT_TRUE(HasExpandButton(tree.FindNode(dead)));
    // Opening one reads it; a dead one simply has no folders.
    tree.FindNode(dead)->setExpanded(true);
    EXPECT_EQ(tree.FindNode(dead)->childCount(), 0);

    // Turning network volumes off drops both of them, taking the top level from 4 entries to 2.
    tree.SetAllowNetwork(false);
    EXPECT_EQ(tree.topLevelItemCount(), 2);
    EXPECT_EQ(tree.FindNode(dead), nullptr);
    const std::string before = tree.Directory();
    tree.SetDirectory(dir.path() + "net/x");
    EXPECT_EQ(tree.Directory(), before);  // goes to the home folder, which this tree does not show
}

TEST_F(DirTreeTest, FastLoadAndRefusedFolders)
{
    dir.mkdir("keep/x");
    dir.mkdir("drop/x");
    // FastLoad gives an expand button without probing. OnAddDir refuses every path containing
    // "/drop/"; the path ends in "/", so "drop/" itself matches.
    tree.SetFastLoad(true);
    tree.OnAddDir = [](TDirTree &, const std::string &path, bool &doAdd) {
        doAdd = path.find("/drop/") == std::string::npos;
    };
    std::vector<std::string> deleted;
    tree.OnDeleteItem = [&](TDirTree &, QTreeWidgetItem *node) { deleted.push_back(TDirTree::NodePath(node)); };
    QTreeWidgetItem *entry = Entry();
    EXPECT_EQ(enumerations[dir.path()], 0);  // FastLoad: a button without a look
    EXPECT_TRUE(HasExpandButton(entry));
    tree.ReadNode(entry);
    EXPECT_EQ(ChildNames(entry), (std::vector<std::string>{"keep"}));
    // Rebuilding the top level reports every node it deletes through OnDeleteItem, kept folders
    // included.
    tree.ReadDrives();
    EXPECT_NE(std::find(deleted.begin(), deleted.end(), dir.path() + "keep/"), deleted.end());
}

TEST(MountTable, VolumesThatAFileManagerShows)
{
    TempDir dir;
    // "\040" in a mount point is the escaped form of a space.
    amb::test::writeFile(dir.path() + "mounts",
                         "proc /proc proc rw 0 0\n"
                         "/dev/sda2 / ext4 rw 0 0\n"
                         "tmpfs /run tmpfs rw 0 0\n"
                         "/dev/sda1 /boot/efi vfat rw 0 0\n"
                         "/dev/loop3 /snap/core/1 squashfs ro 0 0\n"
                         "/dev/sdb1 /media/u/My\\040Disk vfat rw 0 0\n"
                         "server:/export /mnt/nfs nfs4 rw 0 0\n"
                         "/dev/sda3 /home/u ext4 rw 0 0\n"
                         "/dev/sdc1 /data ext4 rw 0 0\n"
                         "/dev/sdd1 /data xfs rw 0 0\n");
    const auto mounts = ReadMountTable(dir.path() + "mounts");
    ASSERT_EQ(mounts.size(), 10u);
    EXPECT_EQ(mounts[5].MountPoint, "/media/u/My Disk");
    // Of the ten mounts, only three are kept. The removable disk gets its label from the last part
    // of its mount point, because the label callback returns nothing for it. "/data" comes from
    // the later line (sdd1), which gives it the label "Data". The others, including "/" and the
    // home folder "/home/u", are dropped.
    const auto volumes = VolumesOf(
        mounts, "/home/u/",
        [](const std::string &device) { return device == "/dev/sdd1" ? QStringLiteral("Data") : QString(); },
        [](const std::string &device) { return device == "/dev/sdb1"; });
    ASSERT_EQ(volumes.size(), 3u);
    EXPECT_EQ(volumes[0].Path, "/media/u/My Disk/");
    EXPECT_EQ(volumes[0].Type, TVolume::Removable);
    EXPECT_EQ(volumes[0].Label, QStringLiteral("My Disk"));
    EXPECT_EQ(volumes[1].Path, "/mnt/nfs/");
    EXPECT_EQ(volumes[1].Type, TVolume::Network);
    EXPECT_EQ(volumes[2].Path, "/data/");
    EXPECT_EQ(volumes[2].Label, QStringLiteral("Data"));
    EXPECT_EQ(volumes[2].Type, TVolume::Fixed);

    // The real system's volume list always starts with "/".
    const auto system = SystemVolumes();
    ASSERT_GE(system.size(), 1u);
    EXPECT_EQ(system[0].Path, "/");
}

}  // namespace
