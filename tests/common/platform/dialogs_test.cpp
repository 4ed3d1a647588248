/*
 * Tests the two dialog implementations behind one interface: a scripted one that replays queued
 * answers and records every question, and the Qt one that shows real modal boxes. The scripted
 * tests queue answers with chained calls, install the script as the process-wide dialogs through a
 * scope guard, and then compare both the returned values and the recorded questions. The Qt tests
 * cannot press a modal box's buttons from the calling code, because the call blocks. WhenShown
 * therefore schedules an action that finds the box once the event loop shows it and clicks,
 * accepts or rejects it.
 */
#include "common/platform/qt_dialogs.h"
#include "common/platform/scripted_dialogs.h"

#include <QApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

TEST(ScriptedDialogs, AnswersInOrderAndRecordsEveryQuestion)
{
    ScriptedDialogs scripted;
    // Answers are used in queue order, and each must fit the kind of question it meets. Cancel
    // queues a refusal for one dialog kind, which the password input and the last message box meet
    // here.
    scripted.Answer(DialogButton::No)
        .AnswerText("anonymous")
        .Cancel(DialogKind::InputText)
        .AnswerFiles({"/tmp/a", "/tmp/b"})
        .AnswerFolder("/srv")
        .AnswerColor(Qt::red)
        .Cancel(DialogKind::Message);
    {
        // Deep code reaches the scripted dialogs through the process-wide accessor.
        ScopedAppDialogs scope(scripted);
        Dialogs &d = AppDialogs();
        EXPECT_EQ(d.Ask(MessageKind::Question, "确认", "覆盖文件吗？", DialogButton::Yes | DialogButton::No,
                        DialogButton::No),
                  DialogButton::No);
        QString user = "guest";
        EXPECT_TRUE(d.InputText("登录", "用户名", user));
        EXPECT_EQ(user, "anonymous");
        QString password = "old";
        // The queued InputText refusal answers the password input as well, so one input kind
        // serves both echo modes, as q[2] confirms below.
        EXPECT_FALSE(d.InputPassword("登录", "口令", password));
        EXPECT_EQ(password, "old");  // a cancelled input leaves the text alone
        EXPECT_EQ(d.ChooseFilesToOpen("上传", "/home", "All (*)", true), (QStringList{"/tmp/a", "/tmp/b"}));
        EXPECT_EQ(d.ChooseFolder("目录", "/"), "/srv");
        QColor color = Qt::blue;
        EXPECT_TRUE(d.ChooseColor("颜色", color));
        EXPECT_EQ(color, QColor(Qt::red));
        // Closing a box without a choice gives its escape button.
        EXPECT_EQ(
            d.Ask(MessageKind::Error, "错误", "失败", DialogButton::Abort | DialogButton::Retry | DialogButton::Ignore),
            DialogButton::Abort);
    }
    // Leaving the scope puts the previous dialogs back. Every queued answer was used, and no
    // failure was recorded.
    EXPECT_NE(&AppDialogs(), &scripted);
    EXPECT_EQ(scripted.PendingAnswers(), 0u);
    EXPECT_TRUE(scripted.Failures().empty());

    const auto &q = scripted.Questions();
    // There is one entry per call, in call order, so q[4] is the folder choice, and its start
    // folder is kept in initial.
    ASSERT_EQ(q.size(), 7u);
    EXPECT_EQ(q[0].kind, DialogKind::Message);
    EXPECT_EQ(q[0].messageKind, MessageKind::Question);
    EXPECT_EQ(q[0].caption, "确认");
    EXPECT_EQ(q[0].text, "覆盖文件吗？");
    EXPECT_EQ(q[0].buttons, DialogButton::Yes | DialogButton::No);
    EXPECT_EQ(q[0].defaultButton, DialogButton::No);
    EXPECT_EQ(q[1].kind, DialogKind::InputText);
    EXPECT_EQ(q[1].initial, "guest");
    EXPECT_EQ(q[1].echo, TextEcho::Normal);
    EXPECT_EQ(q[2].echo, TextEcho::Password);
    EXPECT_TRUE(q[3].several);
    EXPECT_EQ(q[3].filter, "All (*)");
    EXPECT_EQ(q[4].initial, "/");
    EXPECT_EQ(q[6].messageKind, MessageKind::Error);
}

TEST(ScriptedDialogs, QuestionsWithoutAFittingAnswerFailLoudly)
{
    ScriptedDialogs scripted;
    // Without a handler, an unanswered question throws. Its description still lands in Failures,
    // as the first expected entry below shows.
    EXPECT_THROW(scripted.Ask(MessageKind::Warning, "警告", "x", DialogButton::Ok), UnexpectedDialog);

    // With a recording handler the question is answered as if closed.
    std::vector<QString> reported;
    scripted.SetFailureHandler([&](const QString &d) { reported.push_back(d); });
    EXPECT_EQ(scripted.Ask(MessageKind::Question, "问", "继续？", DialogButton::Yes | DialogButton::Cancel),
              DialogButton::Cancel);
    scripted.AnswerText("text");
    QString path;
    // The queued text answer does not fit a save-file question, so the handler is told, an empty
    // path comes back, and the answer stays queued for the next input box.
    EXPECT_EQ(scripted.ChooseFileToSave("保存", path, {}), QString());  // an answer of another kind
    EXPECT_EQ(scripted.PendingAnswers(), 1u);
    EXPECT_TRUE(scripted.InputText("a", "b", path));  // the answer was kept for its own question

    scripted.Answer(DialogButton::Retry);  // a button the box does not have
    // An answer that names a button the box lacks is reported, and the box acts as closed: a
    // Yes/No box gives No.
    EXPECT_EQ(scripted.Ask(MessageKind::Question, "问", "删除？", DialogButton::Yes | DialogButton::No),
              DialogButton::No);
    scripted.AnswerFiles({"/a", "/b"});
    // A list of files cannot answer a question that allows only one file, so the result is empty.
    EXPECT_TRUE(scripted.ChooseFilesToOpen("打开", "/", {}, false).isEmpty());

    ASSERT_EQ(reported.size(), 4u);
    EXPECT_EQ(scripted.Failures(),
              (std::vector<QString>{
                  "no answer queued for message box \"警告\": x",
                  reported[0],
                  reported[1],
                  reported[2],
                  reported[3],
              }));
    EXPECT_TRUE(reported[0].contains("继续？"));
    EXPECT_TRUE(reported[1].contains("input box"));
    EXPECT_TRUE(reported[2].contains("Retry"));
    // The question that threw is recorded too, giving six questions for six calls, the consumed
    // InputText included.
    EXPECT_EQ(scripted.Questions().size(), 6u);
}

// Acts on the next modal dialog of type T as soon as the event loop shows it.
template <typename T> void WhenShown(std::function<void(T *)> act)
{
    // A zero timer runs once the event loop is free. If the modal dialog is not up yet, or is of
    // another type, the lambda schedules itself again, so the action waits for as long as the box
    // takes to appear.
    QTimer::singleShot(0, [act] {
        if (auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget()))
            act(dialog);
        else
            WhenShown<T>(act);
    });
}

TEST(QtDialogs, MessageBoxShowsTheQuestionAndReturnsTheButtonPressed)
{
    QtDialogs dialogs;
    QString caption, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttonCount = 0;
    // The action must be scheduled before Ask, because Ask blocks in the box's own event loop
    // until a button is pressed.
    WhenShown<QMessageBox>([&](QMessageBox *box) {
        caption = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttonCount = static_cast<int>(box->buttons().size());
        box->button(QMessageBox::No)->click();
    });
    EXPECT_EQ(dialogs.Ask(MessageKind::Question, "确认", "覆盖吗？",
                          DialogButton::Yes | DialogButton::No | DialogButton::YesToAll | DialogButton::Cancel),
              DialogButton::No);
    EXPECT_EQ(caption, "确认");
    EXPECT_EQ(text, "覆盖吗？");
    EXPECT_EQ(icon, QMessageBox::Question);
    EXPECT_EQ(buttonCount, 4);

    // Escape gives the escape button; an error box carries the critical icon.
    WhenShown<QMessageBox>([&](QMessageBox *box) {
        icon = box->icon();
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(box, &escape);
    });
    EXPECT_EQ(dialogs.Ask(MessageKind::Error, "错误", "失败", DialogButton::Retry | DialogButton::Abort),
              DialogButton::Abort);
    EXPECT_EQ(icon, QMessageBox::Critical);
}

TEST(QtDialogs, InputBoxReturnsTheAcceptedText)
{
    QtDialogs dialogs;
    QLineEdit::EchoMode echo = QLineEdit::Normal;
    QString shownDefault;
    WhenShown<QInputDialog>([&](QInputDialog *input) {
        echo = input->textEchoMode();
        shownDefault = input->textValue();
        input->setTextValue("secret");
        input->accept();
    });
    QString text = "default";
    EXPECT_TRUE(dialogs.InputPassword("登录", "口令", text));
    EXPECT_EQ(text, "secret");
    EXPECT_EQ(echo, QLineEdit::Password);
    EXPECT_EQ(shownDefault, "default");

    WhenShown<QInputDialog>([](QInputDialog *input) { input->reject(); });
    EXPECT_FALSE(dialogs.InputText("名称", "新名称", text));
    EXPECT_EQ(text, "secret");
}

}  // namespace
