/*
 * Tests the URL history list and the browser form against a real HTTP server. UrlHistory keeps
 * entries newest first with no duplicates and a size bound, saves them as CRLF lines, and reads
 * older GBK files. AddressToUrl turns typed text into a URL, or an empty one when the text cannot
 * be opened. The fixture serves a GBK page, a UTF-8 page and a binary file from a local Python
 * server. Scripted dialogs answer every prompt the form raises, and Open waits for PageFinished
 * and returns its success flag.
 */
#include "client/windows/web_browse_form.h"

#include <QComboBox>
#include <QSignalSpy>
#include <QTextCursor>
#include <filesystem>
#include <gtest/gtest.h>

#include "client/windows/url_history.h"
#include "common/encoding.h"
#include "common/ini_file.h"
#include "common/platform/scripted_dialogs.h"
#include "tests/client/windows/qstring_printer.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

using amb::test::ChildProcess;
using amb::test::TempDir;

// Upper bound for each wait on a signal, so a load that never answers fails the test instead of
// blocking it.
constexpr int kHangGuardMs = 30000;

TEST(UrlHistory, NewestFirstEachOnceAndBounded)
{
    TempDir dir;
    UrlHistory history(dir.path() + "URL.txt");
    // Loading when the file does not exist still succeeds and leaves the list empty.
    ASSERT_TRUE(history.Load());  // no file yet
    EXPECT_TRUE(history.Entries().empty());
    history.Add("http://a/");
    history.Add("http://b/");
    // Adding an address already present moves it to the front instead of storing it twice, and the
    // empty address on the next line is ignored.
    history.Add("http://a/");
    history.Add("");
    EXPECT_EQ(history.Entries(), (std::vector<std::string>{"http://a/", "http://b/"}));
    ASSERT_TRUE(history.Save());
    // Save writes one entry per line, newest first, each ended by CRLF.
    EXPECT_EQ(dir.read("URL.txt"), "http://a/\r\nhttp://b/\r\n");

    // Adding ten more than the bound drops the oldest entries, so the front is the last one added,
    // number kMaxEntries + 9.
    for (size_t i = 0; i < UrlHistory::kMaxEntries + 10; ++i)
        history.Add("http://host/" + std::to_string(i));
    EXPECT_EQ(history.Entries().size(), UrlHistory::kMaxEntries);
    EXPECT_EQ(history.Entries().front(), "http://host/" + std::to_string(UrlHistory::kMaxEntries + 9));

    // This file is GBK encoded, with a blank line, a trailing space, LF-only endings and a
    // repeated address; Load decodes, trims and skips blanks, keeping only the first occurrence.
    dir.write("URL.txt", Utf8ToGbk("http://中文.cn/\r\n\r\nhttp://x/ \nhttp://中文.cn/\n"));
    UrlHistory old(dir.path() + "URL.txt");
    ASSERT_TRUE(old.Load());
    EXPECT_EQ(old.Entries(), (std::vector<std::string>{"http://中文.cn/", "http://x/"}));

    // Saving into a folder that does not exist reports false.
    UrlHistory unwritable("/nonexistent-folder/URL.txt");
    unwritable.Add("http://a/");
    EXPECT_FALSE(unwritable.Save());
}

TEST(WebBrowseForm, AddressesItOpens)
{
    // The expected string is empty where the typed text must be refused.
    struct Case {
        const char *typed;
        const char *url;
    };
    for (const auto &c :
         {Case{"www.example.org", "http://www.example.org"}, Case{"  http://h:8080/a?b=1#c ", "http://h:8080/a?b=1#c"},
          Case{"HTTP://Host/Page", "http://host/Page"}, Case{"https://h/", "https://h/"},
          Case{"file:///tmp/a.html", "file:///tmp/a.html"}, Case{"ftp://h/", ""}, Case{"", ""}, Case{"mailto:x@y", ""}})
        EXPECT_EQ(TWebBrowseForm::AddressToUrl(QString::fromUtf8(c.typed)).toString(), QString::fromUtf8(c.url))
            << c.typed;
}

// A page server on 127.0.0.1 with a port the system picks.
class WebBrowseFormTest : public ::testing::Test {
protected:
    // Folder the server publishes.
    TempDir site;
    // Folder holding the settings file and the history file.
    TempDir home;
    IniFile settings{home.path() + "AMBL2000.INI"};
    ScriptedDialogs dialogs;
    // Routes the application's dialogs to the scripted ones for the life of the fixture.
    ScopedAppDialogs scope{dialogs};
    std::unique_ptr<ChildProcess> server;
    // Server root URL with a trailing slash, so page paths can be appended.
    QString base;

    void SetUp() override
    {
        // Any dialog the script did not prepare for becomes a test failure.
        dialogs.SetFailureHandler([](const QString &what) { ADD_FAILURE() << what.toStdString(); });
        // The first page is stored as GBK and declares gb2312, so the title and text only match
        // after decoding; it links relatively to the second page.
        site.write("index.html",
                   Utf8ToGbk("<html><head><meta http-equiv=\"Content-Type\" "
                             "content=\"text/html; charset=gb2312\"><title>首页</title></head>"
                             "<body><h1>欢迎光临</h1><p>第一段</p><p>第二段</p>"
                             "<a href=\"sub/page2.html\">下一页</a></body></html>"));
        // The second page is UTF-8 with no charset declaration and links back up to the binary
        // file.
        site.write("sub/page2.html", "<html><body><p>页面二</p><a href=\"../data.bin\">数据</a></body></html>");
        // The explicit length of 11 keeps the leading NUL byte in the data.
        site.write("data.bin", std::string("\x00\x01\x02\xff binary", 11));
        // Port 0 lets the system choose a free port, and -u stops output buffering so the start
        // line arrives while the test waits for it.
        server = std::make_unique<ChildProcess>(std::vector<std::string>{amb::test::systemPython(), "-u", "-m",
                                                                         "http.server", "0", "--bind", "127.0.0.1",
                                                                         "--directory", site.path()});
        std::string line;
        ASSERT_TRUE(server->waitForLine("Serving HTTP", &line));
        const auto port = line.substr(line.find(" port ") + 6);
        base = QStringLiteral("http://127.0.0.1:%1/").arg(std::stoi(port));
    }

    static bool Open(TWebBrowseForm &form, const QString &address)
    {
        // The spy is created before Navigate so that a signal emitted during the call itself is
        // caught.
        QSignalSpy finished(&form, &TWebBrowseForm::PageFinished);
        form.Navigate(address);
        // An unusable address is refused at once, before any wait.
        if (finished.isEmpty() && !finished.wait(kHangGuardMs)) {
            ADD_FAILURE() << "no answer for " << address.toStdString();
            return false;
        }
        // The first argument of PageFinished tells whether a page was shown.
        return finished.takeFirst().at(0).toBool();
    }
};

TEST_F(WebBrowseFormTest, ShowsPagesFollowsLinksAndKeepsTheHistory)
{
    const std::string historyFile = home.path() + "URL.txt";
    {
        TWebBrowseForm form(settings, historyFile);
        form.show();
        EXPECT_EQ(form.windowTitle(), QStringLiteral("WEB浏览器"));
        ASSERT_TRUE(Open(form, base + "index.html"));
        EXPECT_TRUE(form.PageText().contains(QStringLiteral("欢迎光临")));
        // After a load the title gains " - " and the page's own title, decoded from GBK.
        EXPECT_EQ(form.windowTitle(), QStringLiteral("WEB浏览器 - 首页"));

        QSignalSpy finished(&form, &TWebBrowseForm::PageFinished);
        // Emitting anchorClicked stands for a click; the relative link must be resolved against
        // the current page.
        emit form.View()->anchorClicked(QUrl(QStringLiteral("sub/page2.html")));
        ASSERT_TRUE(finished.wait(kHangGuardMs));
        EXPECT_TRUE(finished.takeFirst().at(0).toBool());
        EXPECT_EQ(form.CurrentUrl().toString(), base + "sub/page2.html");
        EXPECT_TRUE(form.PageText().contains(QStringLiteral("页面二")));

        // A failed load leaves the current address unchanged.
        EXPECT_FALSE(Open(form, base + "missing.html"));  // a 404 is no page
        EXPECT_EQ(form.CurrentUrl().toString(), base + "sub/page2.html");
        EXPECT_FALSE(Open(form, "gopher://x/"));
    }
    // The file is read after the form is destroyed at the end of the block, and it lists only the
    // pages that loaded, newest first.
    const std::string expected = (base + "sub/page2.html\r\n" + base + "index.html\r\n").toStdString();
    EXPECT_EQ(home.read("URL.txt"), expected);

    TWebBrowseForm again(settings, historyFile);
    // A new form fills its address box from the history file, in the same order, with nothing
    // typed yet.
    ASSERT_EQ(again.AddressBox()->count(), 2);
    EXPECT_EQ(again.AddressBox()->itemText(0), base + "sub/page2.html");
    EXPECT_EQ(again.AddressBox()->itemText(1), base + "index.html");
    EXPECT_TRUE(again.AddressBox()->currentText().isEmpty());
}

TEST_F(WebBrowseFormTest, TwoWindowsKeepEachOthersAddresses)
{
    // Both forms share one history file, so the second save must keep the first form's address
    // instead of overwriting it.
    TWebBrowseForm first(settings, home.path() + "URL.txt");
    TWebBrowseForm second(settings, home.path() + "URL.txt");
    ASSERT_TRUE(Open(first, base + "index.html"));
    ASSERT_TRUE(Open(second, base + "sub/page2.html"));
    EXPECT_EQ(home.read("URL.txt"), (base + "sub/page2.html\r\n" + base + "index.html\r\n").toStdString());
}

TEST_F(WebBrowseFormTest, DownloadsThePageAndLinkTargets)
{
    TWebBrowseForm form(settings, home.path() + "URL.txt");
    ASSERT_TRUE(Open(form, base + "sub/page2.html"));

    // The save dialog's answer must be scripted before the call that opens the dialog.
    dialogs.AnswerSaveFile(QString::fromStdString(home.path() + "saved.html"));
    QSignalSpy done(&form, &TWebBrowseForm::DownloadFinished);
    form.DownloadPage();
    // Saving the current page finishes within the call, so the count is checked without waiting,
    // and the bytes match the served file.
    ASSERT_EQ(done.count(), 1);
    EXPECT_TRUE(done.takeFirst().at(0).toBool());
    EXPECT_EQ(home.read("saved.html"), site.read("sub/page2.html"));
    // The file name offered is the last segment of the page's path.
    EXPECT_EQ(dialogs.Questions().back().initial, QStringLiteral("page2.html"));

    dialogs.AnswerSaveFile(QString::fromStdString(home.path() + "data.bin"));
    // Downloading a link finishes later, hence the wait.
    form.DownloadLink(form.CurrentUrl().resolved(QUrl(QStringLiteral("../data.bin"))));
    ASSERT_TRUE(done.wait(kHangGuardMs));
    EXPECT_TRUE(done.takeFirst().at(0).toBool());
    EXPECT_EQ(home.read("data.bin"), site.read("data.bin"));

    // A missing target leaves no file behind and says why.
    dialogs.AnswerSaveFile(QString::fromStdString(home.path() + "none.bin")).Answer(DialogButton::Ok);
    form.DownloadLink(QUrl(base + "none.bin"));
    ASSERT_TRUE(done.wait(kHangGuardMs));
    EXPECT_FALSE(done.takeFirst().at(0).toBool());
    EXPECT_FALSE(std::filesystem::exists(home.path() + "none.bin"));
    EXPECT_EQ(dialogs.Questions().back().messageKind, MessageKind::Error);

    // The user cancels: nothing is written.
    dialogs.Cancel(DialogKind::SaveFile);
    form.DownloadPage();
    ASSERT_EQ(done.count(), 1);
    EXPECT_FALSE(done.takeFirst().at(0).toBool());
}

TEST_F(WebBrowseFormTest, AFileTooLargeToShowMayBeSaved)
{
    // The file is grown by resize_file to 4096 bytes over the page limit without writing its
    // contents.
    site.write("big.zip", "");
    std::filesystem::resize_file(site.path() + "big.zip", TWebBrowseForm::kMaxPageBytes + 4096);
    TWebBrowseForm form(settings, home.path() + "URL.txt");
    // No answers the question whether to save the oversized file, so the load fails and the
    // history stays empty.
    dialogs.Answer(DialogButton::No);
    EXPECT_FALSE(Open(form, base + "big.zip"));
    ASSERT_EQ(dialogs.Questions().size(), 1u);
    EXPECT_EQ(dialogs.Questions()[0].messageKind, MessageKind::Question);
    EXPECT_TRUE(form.History().Entries().empty());
}

TEST_F(WebBrowseFormTest, SearchesThePageText)
{
    TWebBrowseForm form(settings, home.path() + "URL.txt");
    ASSERT_TRUE(Open(form, base + "index.html"));
    // The text answer feeds the prompt that Search opens.
    dialogs.AnswerText(QStringLiteral("第二段"));
    form.Search();
    EXPECT_EQ(form.View()->textCursor().selectedText(), QStringLiteral("第二段"));

    // Again from there: wraps round to the one occurrence.
    dialogs.AnswerText(QStringLiteral("第二段"));
    form.Search();
    EXPECT_EQ(form.View()->textCursor().selectedText(), QStringLiteral("第二段"));
    // The prompt offers the previous search text as its initial value.
    EXPECT_EQ(dialogs.Questions().back().initial, QStringLiteral("第二段"));

    dialogs.AnswerText(QStringLiteral("没有的字")).Answer(DialogButton::Ok);
    form.Search();
    // When nothing matches, a message quotes the text, and the selection stays where it was.
    EXPECT_EQ(dialogs.Questions().back().text, QStringLiteral("找不到“没有的字”"));
    EXPECT_EQ(form.View()->textCursor().selectedText(), QStringLiteral("第二段"));
}

}  // namespace
