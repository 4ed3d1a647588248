// The remote session without any window, against our own server and against
// pyftpdlib: connect, list, change folders, rename, chmod, make paths and
// delete trees; the busy marks inside the operations; the settings and the
// connection record reaching the rows and the engine.
#include "client/remote/remote_session.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <sys/stat.h>

#include "client/core/client_context.h"
#include "client/remote/remote_paths.h"
#include "common/ini_file.h"
#include "common/texts.h"
#include "tests/client/remote/local_request.h"
#include "tests/server/app/dockhand_process.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using amb::test::TempDir;

// The parameter of each test, choosing which server process Connect starts.
enum class Peer { Dockhand, Pyftpdlib };

class RemoteSessionTest : public ::testing::TestWithParam<Peer> {
protected:
    // The members are built in declaration order: root, home, ini, statusList, ctx, then remote.
    // So home exists before ini opens its file there with mode 0600, and ctx and remote are built
    // from members that already exist.
    RemoteSessionTest() : ini(home.path() + "AMBL2000.INI", 0600), ctx(ini, statusList), remote(ctx) { }

    void SetUp() override
    {
        // The fixture tree has two files under a/ (one of them in a/b/), two top-level files whose
        // names differ in case, and an empty folder. The expected row lists below are drawn from
        // it.
        root.write("a/x.txt", "x");
        root.write("a/b/y.bin", "yy");
        root.write("top.txt", "top");
        root.write("Notes.TXT", "n");
        root.mkdir("empty");
    }

    // Starts the peer of the parameter over root and logs in at "/".
    void Connect()
    {
        int port = 0;
        // Dockhand is started with write access and the same ann/pw login that pyftpdlib gets.
        if (GetParam() == Peer::Dockhand) {
            dockhand = std::make_unique<DockhandProcess>(
                root.path(), std::vector<std::string>{"--write", "--user", "ann", "--password", "pw"});
            port = dockhand->Port();
        } else {
            pyftpd = std::make_unique<amb::test::ChildProcess>(std::vector<std::string>{
                amb::test::systemPython(), std::string(AMB_SOURCE_DIR) + "/tests/support/pyftpd_server.py", "--root",
                root.path(), "--user", "ann", "--password", "pw"});
            std::string first;
            ASSERT_TRUE(pyftpd->readLine(first));
            ASSERT_EQ(first.rfind("listening on 127.0.0.1:", 0), 0u) << first;
            port = std::stoi(first.substr(first.rfind(':') + 1));
        }
        // ConnectOnce returns 0 on success. A failing ASSERT here only leaves this helper, and the
        // calling test goes on.
        ASSERT_EQ(remote.Connector().ConnectOnce(LocalRequest(port, "ann", "pw")), 0);
        ASSERT_TRUE(ctx.Session.SessionOpen);
    }

    // Folders first, then files, each part sorted (servers list in their own order).
    std::vector<std::string> RowNames() const
    {
        std::vector<std::string> folders, files;
        for (const RemoteRow &row : remote.Browser().Rows)
            (row.IsDirectory ? folders : files).push_back(row.Name + (row.IsDirectory ? "/" : ""));
        std::sort(folders.begin(), folders.end());
        std::sort(files.begin(), files.end());
        // The sorted files are appended after the sorted folders, giving one list to compare.
        folders.insert(folders.end(), files.begin(), files.end());
        return folders;
    }

    void Select(const std::vector<std::string> &names)
    {
        // Marks exactly the named rows and clears every other row, so a selection from an earlier
        // step never carries over.
        for (RemoteRow &row : remote.Browser().Rows)
            row.Selected = std::find(names.begin(), names.end(), row.Name) != names.end();
    }

    TempDir root;
    TempDir home;
    IniFile ini;
    StatusLogModel statusList;
    ClientContext ctx;
    RemoteSession remote;
    std::unique_ptr<DockhandProcess> dockhand;
    std::unique_ptr<amb::test::ChildProcess> pyftpd;
};

TEST_P(RemoteSessionTest, ListsMovesRenamesAndChangesModes)
{
    Connect();
    EXPECT_EQ(ctx.Session.CurrentRemoteDir, "/");
    EXPECT_EQ(RowNames(), (std::vector<std::string>{"a/", "empty/", "Notes.TXT", "top.txt"}));

    ASSERT_TRUE(remote.ChangeFolder("a", true, false));
    const std::string a = ctx.Session.CurrentRemoteDir;  // "/a/" or "/a", as the server says it
    EXPECT_TRUE(SameRemoteDir(a, "/a")) << a;
    EXPECT_EQ(RowNames(), (std::vector<std::string>{"b/", "x.txt"}));
    // A refused change reports Failed. The current folder must then equal the saved text exactly,
    // not just compare equal through SameRemoteDir.
    const RemoteResult missing = remote.ChangeFolder("/nowhere", true, false);
    EXPECT_EQ(missing.Status, RemoteResult::Code::Failed);
    EXPECT_EQ(ctx.Session.CurrentRemoteDir, a) << "a refused folder leaves the session where it was";

    // Keeps the folder, old name and new name of the last EntryRenamed signal.
    std::vector<QString> renamed;
    QObject::connect(&remote, &RemoteSession::EntryRenamed,
                     [&](const QString &folder, const QString &from, const QString &to) {
                         renamed = {folder, from, to};
                     });
    ASSERT_TRUE(remote.Rename("x.txt", "z.txt"));
    EXPECT_TRUE(fs::exists(root.path() + "a/z.txt"));
    EXPECT_EQ(RowNames(), (std::vector<std::string>{"b/", "z.txt"}));
    EXPECT_EQ(renamed, (std::vector<QString>{QString::fromStdString(a), "x.txt", "z.txt"}));
    EXPECT_EQ(remote.Cache().FindCachedListing(a), nullptr) << "the folder's listing is no longer true";
    // Renaming a name that does not exist must fail and must carry a message for the user.
    const RemoteResult clash = remote.Rename("nothing.txt", "other.txt");
    EXPECT_EQ(clash.Status, RemoteResult::Code::Failed);
    EXPECT_FALSE(clash.Message.empty());

    // RemoteResult converts to true on success. The mode bits on disk are then checked, where 0600
    // means read and write for the owner only.
    const RemoteResult chmod = remote.Chmod("z.txt", 0600);
    if (chmod) {
        struct stat st { };
        ASSERT_EQ(::stat((root.path() + "a/z.txt").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    } else {
        EXPECT_EQ(chmod.Status, RemoteResult::Code::Failed);  // a server without SITE CHMOD says so
    }
    // The busy mark must be cleared once every operation has returned.
    EXPECT_FALSE(ctx.Session.CommandBusy);
}

TEST_P(RemoteSessionTest, MakesPathsAndDeletesTrees)
{
    Connect();
    // Each missing level of new/deep/er is created, and the session is back in "/" afterwards.
    ASSERT_TRUE(remote.MakePath("new/deep/er"));
    EXPECT_TRUE(fs::is_directory(root.path() + "new/deep/er"));
    EXPECT_EQ(ctx.Session.CurrentRemoteDir, "/");

    // The listing refreshes the rows, so Select can find "a" and "top.txt".
    ASSERT_TRUE(remote.List());
    Select({"a", "top.txt"});
    // Deleting folder a also removes a/b/ and the files in both.
    ASSERT_TRUE(remote.DeleteSelection());
    EXPECT_FALSE(fs::exists(root.path() + "a"));
    EXPECT_FALSE(fs::exists(root.path() + "top.txt"));
    EXPECT_EQ(RowNames(), (std::vector<std::string>{"empty/", "new/", "Notes.TXT"}));
    EXPECT_EQ(ctx.Session.CurrentRemoteDir, "/");
    EXPECT_FALSE(ctx.Session.CommandBusy);
}

TEST_P(RemoteSessionTest, NoSecondCommandWhileADeleteWalks)
{
    Connect();
    Select({"a"});
    // Every listing line of the walk arrives while the delete holds its mark:
    // whatever the user starts then is refused, and nothing reaches the server.
    std::vector<RemoteResult> tries;
    // The handler fires on each listing line of the delete's walk. The empty check lets only the
    // first line make the six tries, so each command is tried exactly once.
    QObject::connect(&remote.Events(), &EngineEvents::ListItem, [&] {
        if (tries.empty()) {
            tries.push_back(remote.List());
            tries.push_back(remote.ChangeFolder("/empty", true, false));
            tries.push_back(remote.Rename("top.txt", "gone.txt"));
            tries.push_back(remote.MakePath("intruder"));
            tries.push_back(remote.RawCommand("MKD intruder"));
            tries.push_back(remote.DeleteSelection());
        }
    });
    ASSERT_TRUE(remote.DeleteSelection());
    ASSERT_EQ(tries.size(), 6u);
    for (const RemoteResult &result : tries)
        EXPECT_EQ(result.Status, RemoteResult::Code::Busy);
    // The delete itself finished, while the refused rename and the two refused MKD attempts
    // changed nothing on disk.
    EXPECT_FALSE(fs::exists(root.path() + "a"));
    EXPECT_TRUE(fs::exists(root.path() + "top.txt"));
    EXPECT_FALSE(fs::exists(root.path() + "intruder"));
}

TEST_P(RemoteSessionTest, SettingsReachTheRowsAtOnce)
{
    Connect();
    // The mask "*.txt" keeps Notes.TXT despite its upper-case extension, and the folders are
    // listed whatever the mask.
    ctx.Settings.RemoteListMask = "*.txt";
    ctx.ApplySettings();
    EXPECT_EQ(RowNames(), (std::vector<std::string>{"a/", "empty/", "Notes.TXT", "top.txt"}))
        << "the list mask ignores case";
    // The mask "t*" keeps top.txt but not Notes.TXT, while a/ and empty/ stay as folders.
    ctx.Settings.RemoteListMask = "t*";
    ctx.ApplySettings();
    EXPECT_EQ(RowNames(), (std::vector<std::string>{"a/", "empty/", "top.txt"}));

    // The case rule reaches the cache: "/A/" finds the listing of "/a/" only when case is ignored.
    ASSERT_TRUE(remote.ChangeFolder("/a/", true, false));
    // Upper-casing the folder the server reported gives a key that differs from the cached one
    // only in case.
    const std::string upper = UpperAscii(ctx.Session.CurrentRemoteDir);
    ctx.Settings.RemoteIgnoreCase = false;
    ctx.ApplySettings();
    EXPECT_EQ(remote.Cache().FindCachedListing(upper), nullptr);
    ctx.Settings.RemoteIgnoreCase = true;
    ctx.ApplySettings();
    EXPECT_NE(remote.Cache().FindCachedListing(upper), nullptr);
}

TEST_P(RemoteSessionTest, ForgetLeavesNothingForTheNextSession)
{
    Connect();
    // Connecting has already cached the root listing, so the empty cache after Forget shows that
    // it was cleared.
    ASSERT_NE(remote.Cache().FindCachedListing("/"), nullptr);
    remote.Forget();
    EXPECT_TRUE(remote.Browser().Rows.empty());
    EXPECT_TRUE(remote.Cache().Rows().empty());
    EXPECT_TRUE(ctx.Session.CurrentRemoteDir.empty());
}

// The name generator suffixes each test with its peer, as in
// ListsMovesRenamesAndChangesModes/Dockhand.
INSTANTIATE_TEST_SUITE_P(Peers, RemoteSessionTest, ::testing::Values(Peer::Dockhand, Peer::Pyftpdlib),
                         [](const auto &info) { return info.param == Peer::Dockhand ? "Dockhand" : "Pyftpdlib"; });

// Runs with no server at all. The engine's modes follow the connection record only after
// ApplyConnection, so fields set before it stay unseen.
TEST(RemoteSessionModes, TheConnectionRecordReachesTheEngine)
{
    TempDir home;
    IniFile ini(home.path() + "AMBL2000.INI", 0600);
    StatusLogModel statusList;
    ClientContext ctx(ini, statusList);
    RemoteSession remote(ctx);
    ctx.Connection.Passive = true;
    ctx.Connection.RemoteCharset = TRemoteCharset::Gbk;
    ctx.Connection.Security = TSecurity::TlsRequired;
    ctx.Connection.ReportLevel = 8;
    EXPECT_FALSE(remote.ModesInForce().Passive) << "only when the record says it changed";
    ctx.ApplyConnection();
    const ConnectionParameters modes = remote.ModesInForce();
    EXPECT_TRUE(modes.Passive);
    EXPECT_EQ(modes.RemoteCharset, TRemoteCharset::Gbk);
    EXPECT_EQ(modes.Security, TSecurity::TlsRequired);
    EXPECT_EQ(modes.ReportLevel, 8);
}

}  // namespace
