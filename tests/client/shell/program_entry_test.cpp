/*
 * Tests RunStartMode for each start mode, using the fixture's recorded dialogs and ini. Modal
 * windows block inside RunStartMode, so each check is queued on a timer that runs inside the modal
 * event loop, inspects the window and closes it so the call can return. Help mode must only raise
 * the usage question. Each switch mode must show its one window and set the display name. Client
 * mode's main form is found by polling the top-level widgets.
 */
#include <QComboBox>
#include <QTimer>

#include "client/shell/program_entry.h"
#include "client/windows/about_box.h"
#include "client/windows/text_browse_form.h"
#include "client/windows/web_browse_form.h"
#include "form_fixture.h"

namespace {

// Runs check on the modal window that the mode shows, then closes it.
template <typename Window> void CloseModalWhenShown(std::function<void(Window &)> check, bool *seen)
{
    // A zero-delay timer fires only once RunStartMode's modal loop is processing events, so the
    // check runs after the window is opened.
    QTimer::singleShot(0, [check, seen] {
        auto *window = qobject_cast<Window *>(QApplication::activeModalWidget());
        if (!window) {
            // No modal window of this type is active yet, so the helper queues itself again and
            // retries on the next pass of the event loop.
            CloseModalWhenShown<Window>(check, seen);
            return;
        }
        *seen = true;
        check(*window);
        // Rejecting ends the modal loop so RunStartMode can return; seen lets the test prove the
        // check actually ran.
        window->reject();
    });
}

}  // namespace

class ProgramEntryTest : public FormFixture { };

TEST_F(ProgramEntryTest, HelpShowsTheUsageBoxAndNoWindow)
{
    // One Yes answer is queued for the single usage question expected below.
    dialogs.Answer(DialogButton::Yes);
    EXPECT_EQ(RunStartMode(StartMode::Help, {"/Help"}, *ini), 0);
    ASSERT_EQ(dialogs.Questions().size(), 1u);
    const DialogQuestion &q = dialogs.Questions().front();
    EXPECT_EQ(q.messageKind, MessageKind::Error);
    EXPECT_EQ(q.buttons, DialogButtons(DialogButton::Yes));
    EXPECT_TRUE(q.text.startsWith(QString::fromStdString(CommandLine()) + "\n参数错误！\n"));
    // Help returns after the question, so no top-level widget may be left visible.
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty() ||
                std::none_of(QApplication::topLevelWidgets().begin(), QApplication::topLevelWidgets().end(),
                             [](QWidget *w) { return w->isVisible(); }));
}

TEST_F(ProgramEntryTest, SwitchModesRunTheirOneWindow)
{
    bool seen = false;
    CloseModalWhenShown<TAboutBox>([](TAboutBox &) {}, &seen);
    EXPECT_EQ(RunStartMode(StartMode::About, {"/about"}, *ini), 0);
    EXPECT_TRUE(seen);
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), "关于");

    seen = false;
    CloseModalWhenShown<TTextBrowseForm>(
        [](TTextBrowseForm &editor) { EXPECT_EQ(editor.Mode(), EditorMode::Standalone); }, &seen);
    EXPECT_EQ(RunStartMode(StartMode::Edit, {"/EDIT"}, *ini), 0);
    EXPECT_TRUE(seen);
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), "文本编辑器");

    seen = false;
    CloseModalWhenShown<TWebBrowseForm>([](TWebBrowseForm &) {}, &seen);
    EXPECT_EQ(RunStartMode(StartMode::WebBrowse, {"/WebBrowse"}, *ini), 0);
    EXPECT_TRUE(seen);
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), "内嵌 Web 浏览器");
    EXPECT_TRUE(dialogs.Questions().empty());
}

TEST_F(ProgramEntryTest, ClientModeTakesEveryArgumentAndReportsTheRejectedOnes)
{
    const std::string folder = home.mkdir("site");
    // The missing file and the drive root are rejected, each with the usage box.
    dialogs.Answer(DialogButton::Yes).Answer(DialogButton::Yes);
    bool checked = false;
    // The main form is not modal, so this scans the top-level widgets for a visible TAMBLForm
    // instead, retries every 1 ms until it appears, then closes it so RunStartMode returns.
    std::function<void()> whenShown = [&] {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            auto *form = qobject_cast<TAMBLForm *>(top);
            if (!form || !form->isVisible())
                continue;
            checked = true;
            EXPECT_EQ(Widgets(*form).DirectInputConnectHostComboBox->currentText(), "ftp://h.example/pub");
            EXPECT_EQ(Widgets(*form).DirectInputConnectHostComboBox->count(), 1);
            // Of the four arguments, the URL fills the host box and the folder becomes the one
            // upload entry. The missing file and "/" account for the two questions counted below.
            EXPECT_EQ(UploadPlan(*form).Count(), 1);
            form->close();
            return;
        }
        QTimer::singleShot(1, whenShown);
    };
    QTimer::singleShot(0, whenShown);
    EXPECT_EQ(RunStartMode(StartMode::Client, {"ftp://h.example/pub", home.path() + "missing.txt", folder, "/"}, *ini),
              0);
    EXPECT_TRUE(checked);
    EXPECT_EQ(dialogs.Questions().size(), 2u);
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), "正在释放内存");
}
