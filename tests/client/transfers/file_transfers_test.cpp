// Downloads and uploads through the main window (offscreen, scripted
// dialogs) against dockhand and pyftpdlib: the questions asked, the files
// that result byte for byte, the task rows, the queue runners and the drops.
#include <QObject>

#include "common/paths.h"

#include "tests/client/transfers/transfer_window.h"

namespace {

// 1000 random bytes, the remote file for most tests; the single-download cases build their
// expected results from this length, e.g. 999 local bytes plus kRemote.substr(999) gives 1000
// bytes.
const std::string kRemote = RandomBytes(1000, 1);

// Exact text expected when the local file is shorter than the remote one (the 999-byte cases); the
// local path sits in quotes and CR LF separates the two parts.
QString ResumeOffer(const std::string &path)
{
    return QStringLiteral("文件 \"") + QString::fromStdString(path) +
        QStringLiteral("\" 找到！\r\n而且它符合续传的要求，要使用续传下载吗？，如果选中“No”原有文件将被覆盖");
}

// Exact text expected when the local file is as long as or longer than the remote one, and for any
// text file whatever its length.
QString OverwriteQuestion(const std::string &path)
{
    return QStringLiteral("文件 \"") + QString::fromStdString(path) + QStringLiteral("\" 找到！\r\n  要覆盖它吗？");
}

// Parameterized by Peer, so each test here runs once against dockhand and once against pyftpdlib.
class SingleDownload : public TransferWindow { };

TEST_P(SingleDownload, LocalFileDecidesTheQuestion)
{
    // Which question, if any, the download must raise for a case.
    enum class Asked { Nothing, Resume, Overwrite };
    // One byte short of the remote file, so a resume appends only the last remote byte.
    const std::string stale(999, 'z');
    const struct Case {
        // When not empty, the text is parsed with stoi and that many 'z' bytes are written as the
        // local file.
        const char *local;  // "", or the contents' kind
        DialogButton answer;
        Asked asked;
        // Local contents after the download. A 999-byte file answered Yes becomes 999 'z' plus one
        // remote byte; Cancel keeps the 999 'z'; No to the overwrite question keeps the 1000 'z'.
        std::string expected;
    } cases[] = {
        {"", DialogButton::None, Asked::Nothing, kRemote},
        {"999", DialogButton::Yes, Asked::Resume, stale + kRemote.substr(999)},
        {"999", DialogButton::No, Asked::Resume, kRemote},
        {"999", DialogButton::Cancel, Asked::Resume, stale},
        {"1000", DialogButton::Yes, Asked::Overwrite, kRemote},
        {"1000", DialogButton::No, Asked::Overwrite, std::string(1000, 'z')},
        {"1001", DialogButton::Yes, Asked::Overwrite, kRemote},
    };
    // One remote file serves every case.
    root.write("pub/f.bin", kRemote);
    Open(GetParam());
    const std::string path = local.path() + "f.bin";
    for (const Case &c : cases) {
        // Labels failures with the local length and the answer's integer value.
        SCOPED_TRACE(std::string(c.local) + " answered " + std::to_string(static_cast<int>(c.answer)));
        ::unlink(path.c_str());
        // Cases with no local length leave the path empty after the unlink above.
        if (*c.local)
            amb::test::writeFile(path, std::string(static_cast<size_t>(std::stoi(c.local)), 'z'));
        // Baseline count, so each iteration checks only the message its own download raised.
        const size_t before = Messages().size();
        // An answer is queued only when a question is expected, so the no-file case queues
        // nothing.
        if (c.asked != Asked::Nothing)
            dialogs.Answer(c.answer);
        SelectRemote("f.bin");
        Files().DownloadSelected();
        const std::vector<QString> asked = Messages();
        // Exactly one new message when a question is expected, none otherwise.
        ASSERT_EQ(asked.size(), before + (c.asked == Asked::Nothing ? 0 : 1));
        if (c.asked != Asked::Nothing) {
            // The message must name the full local path.
            EXPECT_EQ(asked.back(), c.asked == Asked::Resume ? ResumeOffer(path) : OverwriteQuestion(path));
        }
        // Byte-for-byte comparison of the resulting local file.
        EXPECT_EQ(amb::test::readFile(path), c.expected);
        // Every busy flag must be clear again, or the next iteration's download would be refused.
        EXPECT_FALSE(Ctx().Session.CommandBusy || Ctx().Session.DownloadBusy || Ctx().Session.UploadBusy);
    }
    // After the loop the label and total still describe the last download of the 1000-byte file.
    EXPECT_EQ(Ctx().Session.TransferLabel, QStringLiteral("文件名“f.bin”"));
    EXPECT_EQ(Ctx().Session.ProgressTotal, 1000);

    // A folder of that name is no file: nothing is asked, the download
    // fails and the folder stays.
    ::unlink(path.c_str());
    // A directory now occupies the path the download would write to.
    local.mkdir("f.bin");
    SelectRemote("f.bin");
    const size_t before = Messages().size();
    Files().DownloadSelected();
    // No question is added for a directory.
    EXPECT_EQ(Messages().size(), before);
    // The failed download leaves the directory in place.
    EXPECT_TRUE(DirectoryExistsAt(path));
    // The failure still clears the command flag.
    EXPECT_FALSE(Ctx().Session.CommandBusy);
}

TEST_P(SingleDownload, TextFileIsNeverResumedAndGetsLfLineEnds)
{
    std::string text;
    // Appends "line N\n", where N is the length so far, until the text reaches 1000 bytes.
    while (text.size() < 1000)
        text += "line " + std::to_string(text.size()) + "\n";
    // Cutting to exactly 1000 bytes may split a line, so the last byte is forced to LF to end the
    // file on a line end.
    text.resize(1000);
    text.back() = '\n';
    // The remote text already uses only LF, so the expected local copy equals it exactly.
    root.write("pub/t.txt", text);
    Open(GetParam());
    // 999 bytes would lead to the resume offer for a binary file; for a text file the overwrite
    // question is asked instead.
    const std::string path = local.write("t.txt", std::string(999, 'z'));
    dialogs.Answer(DialogButton::Yes);
    SelectRemote("t.txt");
    Files().DownloadSelected();
    // Only the overwrite question is raised, no resume offer.
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], OverwriteQuestion(path));
    EXPECT_EQ(amb::test::readFile(path), text);
    // A caller that asks for a resume gets the whole file as well.
    amb::test::writeFile(path, text.substr(0, 500));
    // The 500-byte partial file is replaced rather than extended: the result is the whole text.
    EXPECT_TRUE(Files().ResumeDownloadFile("/pub/", "t.txt", path, 1000));
    EXPECT_EQ(amb::test::readFile(path), text);
}

// PeerName gives each instantiation a readable test name.
INSTANTIATE_TEST_SUITE_P(Peers, SingleDownload, testing::Values(Peer::Dockhand, Peer::Pyftpd), PeerName);

// Unparameterized fixture; Open() with no argument uses the fixture's default peer.
class WindowTransfers : public TransferWindow { };

TEST_F(WindowTransfers, SaveDialogChoosesTheNameWithoutItsOwnOverwriteQuestion)
{
    root.write("pub/f.bin", kRemote);
    Open();
    // With this switch on, the download raises a save dialog for the local name.
    Ctx().Switches.DownloadFileMessage = true;
    // A name and subfolder that differ from the remote file, to show the dialog's choice is used.
    const std::string other = local.path() + "sub/other.bin";
    dialogs.AnswerSaveFile(QString::fromStdString(other));
    SelectRemote("f.bin");
    Files().DownloadSelected();
    // One question only: the save dialog, with no separate overwrite prompt.
    ASSERT_EQ(dialogs.Questions().size(), 1u);
    const DialogQuestion &q = dialogs.Questions()[0];
    EXPECT_EQ(q.kind, DialogKind::SaveFile);
    EXPECT_EQ(q.caption, QStringLiteral("保存.."));
    EXPECT_EQ(q.filter, QStringLiteral("所有文件 (*)"));
    // The dialog is told not to ask about overwriting itself.
    EXPECT_EQ(q.overwrite, Dialogs::SaveOverwrite::CallerAsks);
    // The suggested name is the local pane's directory joined with the remote file name.
    EXPECT_EQ(q.initial.toStdString(), local.path() + "f.bin");
    EXPECT_EQ(amb::test::readFile(other), kRemote);
    // The task row takes its name from the chosen path; row texts are name|status|number.
    EXPECT_EQ(TaskRowTexts(), (std::vector<std::string>{"other.bin|完成！|1"}));
}

TEST_F(WindowTransfers, DownloadAndRunOpensTheFile)
{
    root.write("pub/f.bin", kRemote);
    Open();
    SelectRemote("f.bin");
    Files().DownloadAndRun();
    // The first run downloads into the local pane and opens exactly that file.
    ASSERT_EQ(services.Calls().size(), 1u);
    EXPECT_EQ(services.Calls()[0].target.toStdString(), local.path() + "f.bin");
    // An existing file of the same size: only Yes downloads and runs.
    dialogs.Answer(DialogButton::Cancel);
    Files().DownloadAndRun();
    // This question names only the file, not its full path.
    EXPECT_EQ(Messages().back(), QStringLiteral("是否要覆盖文件 \"f.bin\" ?"));
    // After Cancel nothing new is opened.
    EXPECT_EQ(services.Calls().size(), 1u);
}

TEST_F(WindowTransfers, TaskRowsWithAutoClearOnAndOff)
{
    root.write("pub/f.bin", kRemote);
    Open();
    const std::string path = local.path() + "f.bin";
    // With auto-clear on, a finished transfer leaves no row.
    Ctx().Switches.AutoClearTasks = true;
    // Arguments are the remote directory, name, local path and expected size; true means success.
    EXPECT_TRUE(Files().DownloadFile("/pub/", "f.bin", path, 1000));
    EXPECT_TRUE(TaskRowTexts().empty());
    Ctx().Switches.AutoClearTasks = false;
    EXPECT_TRUE(Files().DownloadFile("/pub/", "f.bin", path, 1000));
    // With auto-clear off, the finished row stays with status text and 1.
    EXPECT_EQ(TaskRowTexts(), (std::vector<std::string>{"f.bin|完成！|1"}));
    // A failed transfer keeps its running row.
    EXPECT_FALSE(Files().DownloadFile("/pub/", "missing.bin", local.path() + "missing.bin", 5));
    // The failed row keeps the running status and 0.
    EXPECT_EQ(TaskRowTexts().back(), "missing.bin|下载中...|0");
    // Row 1 is the failed row; it records both directories, the local one with its trailing
    // separator.
    EXPECT_EQ(TaskRows().RowAt(1).LocalDir, local.path());
    EXPECT_EQ(TaskRows().RowAt(1).RemoteDir, "/pub/");
}

TEST_F(WindowTransfers, BusyRefusesAndAFailureFreesTheNextCommand)
{
    // 4 << 20 is 4 MiB, large enough for the transfer to span several packets.
    root.write("pub/big.bin", RandomBytes(4 << 20, 2));
    root.write("pub/f.bin", kRemote);
    Open();
    // A command that arrives while a transfer runs (here at its first data
    // packet) does nothing.
    std::vector<bool> inner;
    // On the first received packet the handler starts a nested download; the empty check limits it
    // to one attempt.
    QObject::connect(&Remote().Events(), &EngineEvents::PacketRecvd, form, [&] {
        if (inner.empty())
            inner.push_back(Files().DownloadFile("/pub/", "f.bin", local.path() + "inner.bin", 1000));
    });
    // The outer transfer is not disturbed by the nested call.
    EXPECT_TRUE(Files().DownloadFile("/pub/", "big.bin", local.path() + "big.bin", 4 << 20));
    // The nested download was tried once and refused.
    ASSERT_EQ(inner, std::vector<bool>{false});
    // The refused download created no file.
    EXPECT_FALSE(Exists(local.path() + "inner.bin"));
    // A failing command between two good ones.
    EXPECT_FALSE(Files().DownloadFile("/pub/", "missing.bin", local.path() + "m.bin", 5));
    // The failure frees every busy flag.
    EXPECT_FALSE(Ctx().Session.CommandBusy || Ctx().Session.DownloadBusy || Ctx().Session.UploadBusy);
    // So the next command runs normally.
    EXPECT_TRUE(Files().DownloadFile("/pub/", "f.bin", local.path() + "f.bin", 1000));
    EXPECT_EQ(amb::test::readFile(local.path() + "f.bin"), kRemote);
}

TEST_F(WindowTransfers, CachedTextServesDownloadsWithoutRetr)
{
    // Only the folder exists; notes.txt is never on the server.
    root.mkdir("pub");
    Open();
    // Three cached lines, the middle one empty, keyed by directory and name.
    Remote().Cache().AddText(CacheKey("/pub/", "notes.txt"), {"one", "", "三"});
    const std::string path = local.path() + "notes.txt";
    // Size 9 equals the written file: "one", LF, LF, the 3-byte UTF-8 character, LF is 3+1+1+3+1
    // bytes.
    EXPECT_TRUE(Files().DownloadFile("/pub/", "notes.txt", path, 9));
    EXPECT_EQ(amb::test::readFile(path), "one\n\n三\n");
    TransferQueue &q = Files().Queue;
    // One download entry aimed at a subfolder that does not yet exist locally.
    q.Build(TransferQueue::DownloadKind, false,
            {{"/pub/", "notes.txt", 9, local.path() + "q/notes.txt", "", 21, "", "", 0, "", 0, false}});
    {
        // The queue runner needs this hold; the block ends its lifetime right after the run.
        const auto hold = Files().BeginDownload();
        ASSERT_TRUE(hold);
        EXPECT_TRUE(Files().RunDownloadQueue(*hold));
    }
    // The queue path writes the same LF-ended text and creates the missing q folder.
    EXPECT_EQ(amb::test::readFile(local.path() + "q/notes.txt"), "one\n\n三\n");
    // The server log shows no RETR, so both copies came from the cache.
    EXPECT_EQ(server->Dockhand()->Log().find("RETR"), std::string::npos);
}

// Uploads of a file the remote pane lists: the mode the user picks.
TEST_F(WindowTransfers, UploadModesOnTheServer)
{
    // The returned path is the file on disk behind the server's pub/a.bin.
    const std::string remotePath = root.write("pub/a.bin", "REMOTE");
    Open();
    // 10 local bytes against 6 remote bytes.
    local.write("a.bin", "LOCALDATA!");
    struct Case {
        // The value the upload-mode hook returns; its effect is traced by the cases below.
        int mode;
        const char *position;  // the answer to the position box, nullptr: not asked
        std::string expected;
    };
    // 1111 appends the whole local file; 2222 asks for a position, and "6" appends local bytes
    // from offset 6 ("ATA!") to "REMOTE"; other, past-end, negative or exponent answers leave it
    // unchanged; 3333 replaces it; 6666 leaves it unchanged.
    const Case cases[] = {
        {1111, nullptr, "REMOTELOCALDATA!"},
        {2222, "6", "REMOTEATA!"},
        {2222, "abc", "REMOTE"},
        {2222, "11", "REMOTE"},  // beyond the local file
        {2222, "-1", "REMOTE"},
        {2222, "1e1", "REMOTE"},
        {3333, nullptr, "LOCALDATA!"},
        {6666, nullptr, "REMOTE"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + (c.position ? c.position : ""));
        // Each case starts from the same 6-byte remote file.
        amb::test::writeFile(remotePath, "REMOTE");
        // Dropping the cache and relisting makes the pane show the current 6-byte size used as the
        // position box's initial value.
        Remote().Cache().DropCachedListing("/pub/");
        ASSERT_TRUE(Remote().List());
        // The hook returns the current case's mode.
        Files().Hooks().AskUploadMode = [&] { return c.mode; };
        // A position answer is queued only when the case expects the box.
        if (c.position)
            dialogs.AnswerText(QString::fromLatin1(c.position));
        SelectLocal("a.bin");
        Files().UploadSelected();
        EXPECT_EQ(amb::test::readFile(remotePath), c.expected);
        if (c.position) {
            const DialogQuestion &q = dialogs.Questions().back();
            // The caption joins the host and the file name.
            EXPECT_EQ(q.caption, QStringLiteral("FTP://127.0.0.1/a.bin"));
            // The text carries the local file's 10-byte size.
            EXPECT_EQ(q.text, QStringLiteral("Please Input Size:10"));
            EXPECT_EQ(q.initial, QStringLiteral("6"));  // the size the remote pane lists
        }
    }
    // Every queued position answer was consumed, so each expected box was actually shown.
    EXPECT_EQ(dialogs.PendingAnswers(), 0u);
}

TEST_F(WindowTransfers, RemoteLetterCaseDecidesWhetherTheModeIsAsked)
{
    root.write("pub/a.txt", "lower");
    Open();
    // Differs from the remote a.txt only in letter case.
    local.write("A.TXT", "UPPER\n");
    // This switch makes an upload without a matching remote file ask for confirmation, as seen
    // below.
    Ctx().Switches.UploadFileMessage = true;
    int modeAsked = 0;
    // Counts calls; 6666 leaves a remote file unchanged, as the previous test shows.
    Files().Hooks().AskUploadMode = [&] {
        ++modeAsked;
        return 6666;
    };
    // Ignoring case, A.TXT matches a.txt: the mode hook is asked and no dialog appears.
    Ctx().Settings.RemoteIgnoreCase = true;
    SelectLocal("A.TXT");
    Files().UploadSelected();
    EXPECT_EQ(modeAsked, 1);
    EXPECT_TRUE(dialogs.Questions().empty());

    // Case-sensitive, there is no match: the hook is skipped and the confirmation message is
    // shown, answered Yes.
    Ctx().Settings.RemoteIgnoreCase = false;
    dialogs.Answer(DialogButton::Yes);
    Files().UploadSelected();
    EXPECT_EQ(modeAsked, 1);
    ASSERT_EQ(Messages().size(), 1u);
    // The message carries the local path, the 6-byte size and the target host and directory.
    EXPECT_EQ(Messages()[0],
              QStringLiteral("上载的文件：\"") + QString::fromStdString(local.path()) +
                  QStringLiteral("A.TXT\"\r\n 大小为：6Byte 准确大小为： \"6\"\r\n"
                                 "上载到FTP目录：\"127.0.0.1//pub/\" \r\n准备上载吗？"));
    // The upload made a second file instead of touching a.txt.
    EXPECT_EQ(amb::test::readFile(root.path() + "pub/A.TXT"), "UPPER\n");
    EXPECT_EQ(amb::test::readFile(root.path() + "pub/a.txt"), "lower");
}

// A download queue of three entries whose second (and in one case third)
// file exists locally, with the answers to the conflict box.
class DownloadQueue : public TransferWindow { };

TEST_P(DownloadQueue, ConflictAnswers)
{
    // Three distinct 1000-byte contents, so each expected file shows where its bytes came from.
    const std::string r1 = RandomBytes(1000, 11), r2 = RandomBytes(1000, 12), r3 = RandomBytes(1000, 13);
    // small is shorter than the remote second file, large longer than the remote third file.
    const std::string small(500, 'z'), large(1200, 'z');
    struct Case {
        const char *name;
        // Files written into the target folder before the run.
        std::vector<std::pair<std::string, std::string>> locals;
        // Queues answers for the conflict box; gets the target folder for any save-name answer.
        std::function<void(ScriptedDialogs &, const std::string &folder)> answers;
        bool removeSecond;  // the server answers 550 for it
        bool result;
        std::vector<std::pair<std::string, std::string>> files;  // expected; "" = missing
        // Expected task rows after the run.
        std::vector<std::string> rows;
    };
    // The choice index is zero-based into Yes, No, Abort, Ignore, All; the outcomes match this
    // order. Abort, a closed box and a 550 stop the queue with false, and the remaining rows keep
    // "下载|2"; Ignore, and No followed by a cancelled save, skip q2 but finish q3.
    const Case cases[] = {
        {"ignore",
         {{"q2.bin", small}},
         [](ScriptedDialogs &d, const std::string &) { d.AnswerChoice(3); },
         false,
         true,
         {{"q1.bin", r1}, {"q2.bin", small}, {"q3.bin", r3}},
         {"q1.bin|完成！|1", "q2.bin|下载|2", "q3.bin|完成！|1"}},
        {"all",
         {{"q2.bin", small}, {"q3.bin", large}},
         [](ScriptedDialogs &d, const std::string &) { d.AnswerChoice(4); },
         false,
         true,
         {{"q1.bin", r1}, {"q2.bin", small + r2.substr(500)}, {"q3.bin", r3}},
         {"q1.bin|完成！|1", "q2.bin|完成！|1", "q3.bin|完成！|1"}},
        {"abort",
         {{"q2.bin", small}},
         [](ScriptedDialogs &d, const std::string &) { d.AnswerChoice(2); },
         false,
         false,
         {{"q1.bin", r1}, {"q2.bin", small}, {"q3.bin", ""}},
         {"q1.bin|完成！|1", "q2.bin|下载|2", "q3.bin|下载|2"}},
        {"closed like abort",
         {{"q2.bin", small}},
         [](ScriptedDialogs &d, const std::string &) { d.Cancel(DialogKind::Choice); },
         false,
         false,
         {{"q1.bin", r1}, {"q2.bin", small}, {"q3.bin", ""}},
         {"q1.bin|完成！|1", "q2.bin|下载|2", "q3.bin|下载|2"}},
        {"no with a name",
         {{"q2.bin", small}},
         [](ScriptedDialogs &d, const std::string &folder) {
             // No, then a save name in a new subfolder; the row is renamed after it.
             d.AnswerChoice(1).AnswerSaveFile(QString::fromStdString(folder + "kept/q2-new.bin"));
         },
         false,
         true,
         {{"q1.bin", r1}, {"q2.bin", small}, {"kept/q2-new.bin", r2}, {"q3.bin", r3}},
         {"q1.bin|完成！|1", "q2-new.bin|完成！|1", "q3.bin|完成！|1"}},
        {"no then cancel",
         {{"q2.bin", small}},
         [](ScriptedDialogs &d, const std::string &) { d.AnswerChoice(1).Cancel(DialogKind::SaveFile); },
         false,
         true,
         {{"q1.bin", r1}, {"q2.bin", small}, {"q3.bin", r3}},
         {"q1.bin|完成！|1", "q2.bin|下载|2", "q3.bin|完成！|1"}},
        {"550 on the second",
         {},
         [](ScriptedDialogs &, const std::string &) {},
         true,
         false,
         {{"q1.bin", r1}, {"q2.bin", ""}, {"q3.bin", ""}},
         {"q1.bin|完成！|1", "q2.bin|下载|2", "q3.bin|下载|2"}},
    };
    // q2 is written or removed per case.
    root.write("pub/q1.bin", r1);
    root.write("pub/q3.bin", r3);
    root.mkdir("pub/other");
    Open(GetParam());
    // The session starts elsewhere: the runner changes to the entries' directory.
    ASSERT_TRUE(Remote().ChangeFolder("/pub/other/", true, false));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh target folder per case keeps earlier results out.
        amb::test::TempDir target;
        const std::string remoteSecond = root.path() + "pub/q2.bin";
        if (c.removeSecond)
            ::unlink(remoteSecond.c_str());
        else
            amb::test::writeFile(remoteSecond, r2);
        for (const auto &[name, contents] : c.locals)
            target.write(name, contents);
        // One row per entry, all in the same start state, so the rows show which entries finished.
        TaskRows().Clear();
        std::vector<TransferQueueEntry> entries;
        for (const char *name : {"q1.bin", "q2.bin", "q3.bin"}) {
            entries.push_back(
                {"/pub/", name, 1000, target.path() + name, "127.0.0.1", 21, "ann", "pw", 0, "", 0, false});
            TaskRows().AddTaskRow(name, "下载", 2, 0, target.path(), "/pub/");
        }
        Files().Queue.Build(TransferQueue::DownloadKind, false, entries);
        // Answers are queued before the run, which consumes them as the box appears.
        c.answers(dialogs, target.path());
        // Baselines for the checks on messages, questions and beeps.
        const size_t asked = Messages().size();
        const size_t questions = dialogs.Questions().size();
        const int beeps = services.Beeps();
        // Sound on only for the run, so the beep count covers this case alone.
        Ctx().Switches.Sound = true;  // the conflict box comes with a beep
        bool result = false;
        {
            const auto hold = Files().BeginDownload();
            ASSERT_TRUE(hold);
            result = Files().RunDownloadQueue(*hold);
        }
        Ctx().Switches.Sound = false;
        EXPECT_EQ(result, c.result);
        // Any case with a local conflict beeps at least once.
        if (!c.locals.empty()) {
            EXPECT_GE(services.Beeps() - beeps, 1);
        }
        // The queue is emptied whatever the result.
        EXPECT_TRUE(Files().Queue.Lines.empty());
        EXPECT_EQ(dialogs.PendingAnswers(), 0u);
        if (!c.locals.empty()) {
            // One conflict message even in the All case, where q3 also exists locally.
            ASSERT_EQ(Messages().size(), asked + 1);  // All: no second question
            // Only the opening of the message is checked: the path and the 500-byte size.
            EXPECT_TRUE(Messages()[asked].startsWith(QStringLiteral("在你的计算机上找到有相同名字的文件\r\n\"") +
                                                     QString::fromStdString(target.path()) +
                                                     QStringLiteral("q2.bin\"   该文件大小：500Byte\r\n")));
            EXPECT_EQ(dialogs.Questions()[questions].choices, (QStringList{"Yes", "No", "Abort", "Ignore", "All"}));
        }
        for (const auto &[name, contents] : c.files) {
            // An empty expected content means the file must not exist.
            if (contents.empty()) {
                EXPECT_FALSE(Exists(target.path() + name)) << name;
            } else {
                EXPECT_EQ(amb::test::readFile(target.path() + name), contents) << name;
            }
        }
        EXPECT_EQ(TaskRowTexts(), c.rows);
    }
}

INSTANTIATE_TEST_SUITE_P(Peers, DownloadQueue, testing::Values(Peer::Dockhand, Peer::Pyftpd), PeerName);

TEST_F(WindowTransfers, UploadQueueMakesTheMissingRemotePath)
{
    // Only pub exists; the entries' /pub/new/deep path must be created by the runner.
    root.mkdir("pub");
    Open();
    // 3000 random bytes and a 4-byte LF text file.
    const std::string a = local.write("a.bin", RandomBytes(3000, 5));
    const std::string b = local.write("b.txt", "x\ny\n");
    Files().Queue.Build(TransferQueue::UploadKind, false,
                        {{"/pub/new/deep", "a.bin", 3000, a, "", 21, "", "", 0, "", 0, false},
                         {"/pub/new/deep", "b.txt", 4, b, "", 21, "", "", 0, "", 0, false}});
    {
        const auto hold = Files().BeginUpload();
        ASSERT_TRUE(hold);
        // The runner creates the nested folders and uploads both entries.
        EXPECT_TRUE(Files().RunUploadQueue(*hold));
    }
    EXPECT_EQ(amb::test::readFile(root.path() + "pub/new/deep/a.bin"), amb::test::readFile(a));
    // The text upload arrives with its LF line ends unchanged.
    EXPECT_EQ(amb::test::readFile(root.path() + "pub/new/deep/b.txt"), "x\ny\n");
    // The runner adds its own rows, since none were added beforehand.
    EXPECT_EQ(TaskRowTexts(), (std::vector<std::string>{"a.bin|完成！|1", "b.txt|完成！|1"}));
    EXPECT_TRUE(Files().Queue.Lines.empty());
    // An empty queue does nothing and fails.
    const auto hold = Files().BeginUpload();
    // After the run the queue is empty, so running it again fails.
    EXPECT_FALSE(Files().RunUploadQueue(*hold));
}

TEST_F(WindowTransfers, DropsRunTheirDirectoryStepThenTheCommand)
{
    root.write("pub/r.bin", kRemote);
    root.mkdir("pub/sub");
    Open();
    local.write("l.bin", "local");
    // The local subfolder, with a trailing separator, used as a drop directory.
    const std::string folder = local.mkdir("in") + "/";
    struct Case {
        // Where the items are dropped.
        DropTarget target;
        // Where the dragged items come from.
        DragSource source;
        // The directory step that precedes the command; empty for the task monitor.
        std::string directory;
        std::string expectFile;  // a file that the drop makes
        // The remote directory expected after the drop.
        std::string remoteDirAfter;
    };
    // With a directory, the drop first changes there, then transfers the selection. Changing to
    // the missing remote folder fails, so nothing is uploaded and the session stays in /pub/. Task
    // monitor drops use the current directories. Plan sources make no file.
    const Case cases[] = {
        {DropTarget::RemoteList, DragSource::LocalList, "/pub/sub/", root.path() + "pub/sub/l.bin", "/pub/sub/"},
        {DropTarget::RemoteTree, DragSource::LocalList, "/pub/missing/", "", "/pub/"},  // the step fails
        {DropTarget::LocalTree, DragSource::RemoteList, folder, folder + "r.bin", "/pub/"},
        {DropTarget::TaskMonitor, DragSource::LocalList, "", root.path() + "pub/l.bin", "/pub/"},
        {DropTarget::TaskMonitor, DragSource::RemoteList, "", local.path() + "r.bin", "/pub/"},
        {DropTarget::LocalList, DragSource::DownloadPlan, folder, "", "/pub/"},  // the plans come later
        {DropTarget::TaskMonitor, DragSource::DownloadPlan, "", "", "/pub/"},
    };
    for (const Case &c : cases) {
        // Combines both enum values into one trace number, target times ten plus source.
        SCOPED_TRACE(static_cast<int>(c.target) * 10 + static_cast<int>(c.source));
        // Every case starts from the same remote and local directories and selections.
        ASSERT_TRUE(Remote().ChangeFolder("/pub/", true, false));
        Pane().SetCurrentDirectory(local.path());
        SelectLocal("l.bin");
        SelectRemote("r.bin");
        // Removing the expected file first makes the later existence check prove the drop wrote
        // it.
        if (!c.expectFile.empty())
            ::unlink(c.expectFile.c_str());
        Files().Drop(c.target, c.source, c.directory);
        if (!c.expectFile.empty()) {
            EXPECT_TRUE(Exists(c.expectFile));
        }
        EXPECT_EQ(Ctx().Session.CurrentRemoteDir, c.remoteDirAfter);
    }
    // The failed directory step created no remote folder.
    EXPECT_FALSE(Exists(root.path() + "pub/missing"));

    // While a command runs, drops do nothing, except that the local tree moves.
    ASSERT_TRUE(Remote().ChangeFolder("/pub/", true, false));
    Pane().SetCurrentDirectory(local.path());
    SelectLocal("l.bin");
    ::unlink((root.path() + "pub/sub/l.bin").c_str());
    // Set by hand to act as a running command.
    Ctx().Session.CommandBusy = true;
    Files().Drop(DropTarget::RemoteList, DragSource::LocalList, "/pub/sub/");
    // The remote drop neither changed directory nor uploaded.
    EXPECT_EQ(Ctx().Session.CurrentRemoteDir, "/pub/");
    ::unlink((folder + "r.bin").c_str());
    Files().Drop(DropTarget::LocalTree, DragSource::RemoteList, folder);
    // The local tree drop still moves the local pane.
    EXPECT_EQ(Pane().CurrentDirectory(), folder);
    // But no download follows it.
    EXPECT_FALSE(Exists(folder + "r.bin"));
    // Cleared so later tests find no busy command.
    Ctx().Session.CommandBusy = false;
}

TEST_F(WindowTransfers, TaskMonitorCommands)
{
    root.write("pub/f.bin", kRemote);
    Open();
    TaskMonitorModel &rows = TaskRows();
    // Three rows, all "上载" with state 2.
    for (const char *name : {"a", "b", "c"})
        rows.AddTaskRow(name, "上载", 2, 0, local.path(), "/pub/");
    TListView *list = Widgets(*form).ProcessStatusListView;
    // The task list view shows this model directly.
    ASSERT_EQ(list->model(), &rows);
    list->selectionModel()->select(rows.index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Only the selected middle row, b, is removed.
    PartOf<Transfers>(*form).ClearSelectedProcessStatusListViewActionExecute();
    EXPECT_EQ(TaskRowTexts(), (std::vector<std::string>{"a|上载|2", "c|上载|2"}));
    // Clearing every row only while a session is open.
    PartOf<SessionControl>(*form).FTPDisconnectToolButtonClick();
    // Two rows remain after the trigger.
    Widgets(*form).ClearProcessStatusListViewAction->trigger();
    EXPECT_EQ(rows.Count(), 2);
    // Reconnects to the test server's port.
    ASSERT_TRUE(PartOf<SessionControl>(*form).ConnectFromAddress("ftp://127.0.0.1:" + std::to_string(server->Port())));
    Widgets(*form).ClearProcessStatusListViewAction->trigger();
    // With a session open, the same action removes every row.
    EXPECT_EQ(rows.Count(), 0);
}

}  // namespace
