// The remote pane's logic against our own server, `dockhand --headless`, and
// against pyftpdlib: listing, moving, the cache, creating paths and deleting
// trees, with the exchange read back from the server's log.
#include "client/remote/remote_browser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "client/core/session_state.h"
#include "client/ftp/ftp_engine.h"
#include "client/remote/cache_key.h"
#include "client/remote/listing_cache_view.h"
#include "client/remote/remote_paths.h"
#include "tests/server/app/dockhand_process.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using amb::test::TempDir;

// How dockhand's log shows a command that a client sent.
const std::string kRequestRow = "用户请求： 127.0.0.1 ";

// SetUp only writes the tree; a test may add to it before calling Connect, which starts the
// server. The file sizes are a/x 1, a/b/y 2, top.txt 3 and skip.bin 4.
class RemoteBrowserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root.write("a/x", "x");
        root.write("a/b/y", "yy");
        root.write("top.txt", "top");
        root.write("skip.bin", "1234");
        root.mkdir("empty");
        root.mkdir("pub/incoming");
        root.write("pub/readme.txt", "r");
    }

    void Connect()
    {
        // The server runs on the temporary root with write access for a single user, ann with
        // password pw.
        server = std::make_unique<DockhandProcess>(
            root.path(), std::vector<std::string>{"--write", "--user", "ann", "--password", "pw"});
        engine.Host = "127.0.0.1";
        engine.Port = server->Port();
        engine.UserID = "ann";
        engine.Password = "pw";
        engine.TimeOut = 20000;  // hang guard only
        engine.OnListItem = [this](const std::string &line) { browser.AddListingLine(line); };
        // Failures are left unhandled and only their command type is recorded.
        engine.OnFailure = [this](bool &handled, TCmdType type) {
            handled = false;
            failures.push_back(static_cast<int>(type));
        };
        engine.Connect();
        session.SessionOpen = true;
        // The session starts from the engine's directory after login, in normalized form.
        session.CurrentRemoteDir = NormalizeRemotePath(engine.CurrentDir());
        browser.Log = [this](int, const std::string &text) { log.push_back(text); };
        // Marks here, so the login exchange is left out of the first Commands().
        Mark();
    }

    // Starts a new stretch of the server's exchange.
    void Mark()
    {
        // Syncs first, so the mark falls after everything sent so far.
        Sync();
        marked = server->Log().size();
    }

    // The commands the server received since the last mark (without the
    // NOOP that makes sure the log has caught up).
    std::vector<std::string> Commands()
    {
        Sync();
        std::string all = server->Log().substr(marked);
        std::vector<std::string> commands;
        size_t pos = 0;
        while (pos < all.size()) {
            size_t end = all.find('\n', pos);
            std::string line = all.substr(pos, end - pos);
            pos = end + 1;
            // Only lines that carry the kRequestRow prefix are commands. For example, a line
            // ending in that prefix plus "CWD pub " gives "CWD pub" once the trailing spaces are
            // trimmed.
            size_t at = line.find(kRequestRow);
            if (at == std::string::npos)
                continue;
            std::string command = line.substr(at + kRequestRow.size());
            while (!command.empty() && command.back() == ' ')
                command.pop_back();
            if (command == "MLSD")
                command = "LIST";  // either is the listing of the current directory
            // NOOP from Sync, PORT and TYPE are per-transfer noise and are not counted.
            if (command != "NOOP" && command.rfind("PORT ", 0) != 0 && command != "TYPE A" && command != "TYPE I")
                commands.push_back(command);
        }
        // Moves the mark forward, so each call returns only what is new since the last one.
        marked = server->Log().size();
        return commands;
    }

    void Sync()
    {
        engine.DoCommand("NOOP");
        // noops counts every NOOP sent, including those from Mark and earlier calls. The loop
        // waits until the log holds at least that many, polling every 10 ms for up to 3000 tries,
        // about 30 s.
        ++noops;
        // Waits until the server has logged every NOOP so far.
        for (int tries = 0; tries < 3000; ++tries) {
            std::string all = server->Log();
            int seen = 0;
            const std::string noop = kRequestRow + "NOOP";
            for (size_t at = all.find(noop); at != std::string::npos; at = all.find(noop, at + 1))
                ++seen;
            if (seen >= noops)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // FAIL() records the failure and returns from Sync; the caller then reads whatever the log
        // holds.
        FAIL() << "server log did not catch up";
    }

    std::vector<std::string> RowNames() const
    {
        std::vector<std::string> names;
        for (const RemoteRow &row : browser.Rows)
            names.push_back(row.Name + (row.IsDirectory ? "/" : ""));
        return names;
    }

    // Sets the flag on every row, so rows not named lose any earlier selection.
    void Select(const std::vector<std::string> &names)
    {
        for (RemoteRow &row : browser.Rows)
            row.Selected = std::find(names.begin(), names.end(), row.Name) != names.end();
    }

    TempDir root;
    std::unique_ptr<DockhandProcess> server;
    TFtpEngine engine;
    SessionState session;
    ListingCacheView cache;
    // Declared after engine, session and cache, so the references it takes point to objects that
    // are already constructed.
    RemoteBrowser browser{engine, session, cache};
    std::vector<std::string> log;
    std::vector<int> failures;
    // A byte offset into the server log where the current stretch begins.
    size_t marked = 0;
    int noops = 0;
};

bool Contains(const std::vector<std::string> &lines, const std::string &text)
{
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

TEST_F(RemoteBrowserTest, ListsDirectoriesFirstThenFilesFittingTheMask)
{
    Connect();
    browser.ListMask = "*.txt";
    ASSERT_EQ(browser.ListCurrentRemoteDir(), 0);
    EXPECT_EQ(RowNames(), (std::vector<std::string>{"a/", "empty/", "pub/", "top.txt"}));
    // The counts cover the whole listing, not only the rows that fit the mask. The two files are
    // top.txt and skip.bin, and 3 + 4 bytes give the minimum of 7.
    EXPECT_EQ(browser.Counts().Directories, 3);
    EXPECT_EQ(browser.Counts().Files, 2);
    EXPECT_GE(browser.Counts().TotalSize, 7);  // both files, whatever the directories count
    EXPECT_TRUE(Contains(log, "Current Dir \"/\" Wait List Command ....."));
    EXPECT_FALSE(session.CommandBusy);
    EXPECT_EQ(Commands(), (std::vector<std::string>{"LIST"}));

    // The second listing comes from the cache: nothing is sent.
    ASSERT_EQ(browser.ListCurrentRemoteDir(), 0);
    EXPECT_EQ(RowNames().size(), 4u);
    EXPECT_TRUE(Contains(log, "Begin Loading Cache ..........."));
    EXPECT_TRUE(Commands().empty());
}

TEST_F(RemoteBrowserTest, BusyMarkRefusesEveryOtherStarter)
{
    Connect();
    // The flag is set from outside; every starter refuses, leaves the flag set and sends nothing.
    session.CommandBusy = true;
    EXPECT_NE(browser.ListCurrentRemoteDir(), 0);
    EXPECT_FALSE(browser.GoRemoteDir("pub", true, false));
    EXPECT_FALSE(browser.MakeRemotePath("new"));
    EXPECT_FALSE(browser.DeleteRemoteSelection());
    EXPECT_TRUE(session.CommandBusy);
    EXPECT_TRUE(Commands().empty());
}

TEST_F(RemoteBrowserTest, GoRemoteDirPositionsListsAndRecovers)
{
    Connect();
    ASSERT_TRUE(browser.GoRemoteDir("pub", true, false));
    EXPECT_EQ(session.CurrentRemoteDir, "/pub/");  // as dockhand's PWD gives it
    EXPECT_EQ(RowNames(), (std::vector<std::string>{"incoming/", "readme.txt"}));
    // CWD is followed by PWD to learn the server's form of the path, then by LIST.
    EXPECT_EQ(Commands(), (std::vector<std::string>{"CWD pub", "PWD", "LIST"}));

    // The current directory in another case: nothing sent, nothing refreshed.
    ASSERT_TRUE(browser.GoRemoteDir("/PUB", true, false));
    EXPECT_TRUE(Commands().empty());
    // A name with wildcards is not a mask that fits the current directory.
    EXPECT_FALSE(browser.GoRemoteDir("/pu*", true, false));
    EXPECT_EQ(session.CurrentRemoteDir, "/pub/");

    // A refused CWD leaves the pane as it was.
    Commands();
    EXPECT_FALSE(browser.GoRemoteDir("missing", true, false));
    EXPECT_EQ(session.CurrentRemoteDir, "/pub/");
    EXPECT_EQ(RowNames().size(), 2u);
    // After the refused CWD, the browser goes back to the previous folder and confirms it with
    // PWD. The rows are kept without a new LIST.
    EXPECT_EQ(Commands(), (std::vector<std::string>{"CWD missing", "CWD /pub/", "PWD"}));

    // Refresh of the current directory drops its cached listing and lists anew.
    ASSERT_TRUE(browser.GoRemoteDir("/pub", true, true));
    EXPECT_EQ(Commands(), (std::vector<std::string>{"LIST"}));
    // Exactly one cached row is captioned "/pub/", so the refresh replaced the listing rather than
    // adding a second one.
    size_t listings = 0;
    for (const auto &row : cache.Rows())
        listings += row.Caption == "/pub/" ? 1 : 0;
    EXPECT_EQ(listings, 1u);

    ASSERT_TRUE(browser.GoRemoteDir("..", true, false));
    EXPECT_EQ(session.CurrentRemoteDir, "/");
    EXPECT_FALSE(session.CommandBusy);
}

TEST_F(RemoteBrowserTest, CachedRowsAreMarked)
{
    Connect();
    ASSERT_TRUE(browser.GoRemoteDir("pub", true, false));
    ASSERT_TRUE(browser.GoRemoteDir("/", true, false));
    // A text entry for top.txt is cached under CacheKey; the listing of /pub/ is already cached
    // from the visit above.
    cache.AddText(CacheKey("/", "top.txt"), {"top"});
    browser.FillRemoteList();
    for (const RemoteRow &row : browser.Rows)
        EXPECT_EQ(row.Cached, row.Name == "pub" || row.Name == "top.txt") << row.Name;
}

TEST_F(RemoteBrowserTest, MakeRemotePathCreatesEachMissingComponent)
{
    root.mkdir("x");
    Connect();
    // The start is remembered with PWD. x exists, so CWD x is enough; y and z each fail CWD, then
    // get MKD and a second CWD. A final CWD / returns to the start.
    ASSERT_TRUE(browser.MakeRemotePath("x/y/z"));
    EXPECT_TRUE(fs::is_directory(root.path() + "x/y/z"));
    EXPECT_EQ(Commands(),
              (std::vector<std::string>{"PWD", "CWD x", "PWD", "CWD y", "MKD y", "CWD y", "PWD", "CWD z", "MKD z",
                                        "CWD z", "PWD", "CWD /", "PWD"}));
    EXPECT_EQ(session.CurrentRemoteDir, "/");

    ASSERT_TRUE(browser.MakeRemotePath("new"));
    // A single missing component is made with one MKD, without moving.
    EXPECT_EQ(Commands(), (std::vector<std::string>{"MKD new"}));
    // An empty path and "/" are refused before anything is sent.
    EXPECT_FALSE(browser.MakeRemotePath(""));
    EXPECT_FALSE(browser.MakeRemotePath("/"));
    EXPECT_TRUE(Commands().empty());

    // A refused MKD gives false and returns to the start.
    ASSERT_TRUE(browser.GoRemoteDir("pub", false, false));
    // MKD cannot create under the file top.txt; the result is false, and the session is back at
    // /pub/.
    EXPECT_FALSE(browser.MakeRemotePath("/top.txt/sub"));
    EXPECT_EQ(session.CurrentRemoteDir, "/pub/");
    EXPECT_FALSE(session.CommandBusy);
}

TEST_F(RemoteBrowserTest, DeletesATreeChildrenBeforeParents)
{
    Connect();
    ASSERT_EQ(browser.ListCurrentRemoteDir(), 0);
    Select({"a", "top.txt"});
    std::vector<std::string> removed;
    browser.DirectoryRemoved = [&](const std::string &dir) { removed.push_back(dir); };
    // Clears the log stretch, so only the deletion's commands are read.
    Commands();
    ASSERT_TRUE(browser.DeleteRemoteSelection());
    std::vector<std::string> deletions;
    // Only DELE and RMD are kept, since the walk also sends CWD, PWD and LIST.
    for (const std::string &c : Commands())
        if (c.rfind("DELE", 0) == 0 || c.rfind("RMD", 0) == 0)
            deletions.push_back(c);
    // The pane lists directories first, so the walk reaches a/b before a/x.
    EXPECT_EQ(deletions, (std::vector<std::string>{"DELE top.txt", "DELE y", "DELE x", "RMD /a/b", "RMD /a"}));
    // Each removed directory is reported with a trailing slash, children before parents.
    EXPECT_EQ(removed, (std::vector<std::string>{"/a/b/", "/a/"}));
    EXPECT_FALSE(fs::exists(root.path() + "a"));
    EXPECT_FALSE(fs::exists(root.path() + "top.txt"));
    EXPECT_EQ(session.CurrentRemoteDir, "/");
    EXPECT_EQ(RowNames(), (std::vector<std::string>{"empty/", "pub/", "skip.bin"}));
    EXPECT_FALSE(session.CommandBusy);
}

TEST_F(RemoteBrowserTest, DeletingFilesOfTheCurrentDirectorySendsNoCwd)
{
    Connect();
    ASSERT_TRUE(browser.GoRemoteDir("pub", true, false));
    // The file is written after /pub/ was cached; the refresh below makes the rows include it.
    root.write("pub/second.txt", "2");
    ASSERT_TRUE(browser.GoRemoteDir("/pub", true, true));
    Select({"readme.txt", "second.txt"});
    Commands();
    ASSERT_TRUE(browser.DeleteRemoteSelection());
    // Files of the current directory are deleted by bare name, and a single LIST then refreshes
    // the rows.
    EXPECT_EQ(Commands(), (std::vector<std::string>{"DELE readme.txt", "DELE second.txt", "LIST"}));
    EXPECT_EQ(RowNames(), (std::vector<std::string>{"incoming/"}));
}

TEST_F(RemoteBrowserTest, DeleteRefusedTwiceEndsTheCommand)
{
    Connect();
    ASSERT_EQ(browser.ListCurrentRemoteDir(), 0);
    // The rows are sorted, so skip.bin is deleted before top.txt. Its failure ends the command
    // before top.txt is reached.
    Select({"skip.bin", "top.txt"});
    fs::remove(root.path() + "skip.bin");  // gone behind the pane's back: refused twice
    ASSERT_FALSE(browser.DeleteRemoteSelection());
    EXPECT_TRUE(fs::exists(root.path() + "top.txt"));
    EXPECT_FALSE(session.CommandBusy);
    // The pane shows the server's state again.
    EXPECT_EQ(RowNames(), (std::vector<std::string>{"a/", "empty/", "pub/", "top.txt"}));
}

TEST_F(RemoteBrowserTest, WalkCollectsEveryFileBelowTheSelection)
{
    Connect();
    ASSERT_EQ(browser.ListCurrentRemoteDir(), 0);
    Select({"a", "empty", "top.txt"});
    RemoteWalkLists lists;
    // The four lists are parallel: each file's name, remote directory, size and local subpath
    // share one index, for example top.txt in "/" with size "3" and subpath "". Visited holds each
    // directory walked, including the empty one.
    ASSERT_TRUE(browser.CollectRemoteSelection(lists));
    EXPECT_EQ(lists.Names, (std::vector<std::string>{"top.txt", "y", "x"}));
    EXPECT_EQ(lists.RemoteDirectories, (std::vector<std::string>{"/", "/a/b/", "/a/"}));
    EXPECT_EQ(lists.Sizes, (std::vector<std::string>{"3", "2", "1"}));
    EXPECT_EQ(lists.LocalSubpaths, (std::vector<std::string>{"", "a/b", "a"}));
    EXPECT_EQ(lists.Visited, (std::vector<std::string>{"/a/b/", "/a/", "/empty/"}));
    EXPECT_EQ(session.CurrentRemoteDir, "/");
    EXPECT_FALSE(session.CommandBusy);
}

TEST(RemoteBrowserPyftpd, WalkAndDeleteAgainstAnotherServer)
{
    TempDir root;
    root.write("d/e/f.txt", "f");
    root.write("d/g.txt", "g");
    // A second, independent server implementation is started from a Python script, with its own
    // root and user.
    amb::test::ChildProcess server({amb::test::systemPython(),
                                    std::string(AMB_SOURCE_DIR) + "/tests/support/pyftpd_server.py", "--root",
                                    root.path(), "--user", "bob", "--password", "pw"});
    std::string first;
    ASSERT_TRUE(server.readLine(first));
    ASSERT_EQ(first.rfind("listening on 127.0.0.1:", 0), 0u) << first;
    TFtpEngine engine;
    SessionState session;
    ListingCacheView cache;
    RemoteBrowser browser(engine, session, cache);
    engine.Host = "127.0.0.1";
    engine.Port = std::stoi(first.substr(first.rfind(':') + 1));
    engine.UserID = "bob";
    engine.Password = "pw";
    engine.TimeOut = 20000;
    engine.OnListItem = [&](const std::string &line) { browser.AddListingLine(line); };
    engine.Connect();
    session.SessionOpen = true;
    session.CurrentRemoteDir = NormalizeRemotePath(engine.CurrentDir());
    ASSERT_EQ(browser.ListCurrentRemoteDir(), 0);
    // The root holds only the folder d; deleting it removes the whole tree, and the refreshed rows
    // are empty.
    ASSERT_EQ(browser.Rows.size(), 1u);
    browser.Rows[0].Selected = true;
    ASSERT_TRUE(browser.DeleteRemoteSelection());
    EXPECT_FALSE(fs::exists(root.path() + "d"));
    EXPECT_TRUE(browser.Rows.empty());
    EXPECT_EQ(session.CurrentRemoteDir, "/");
}

}  // namespace
