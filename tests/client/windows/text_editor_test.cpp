/*
 * Tests the text editor dialog through its TextEditors entry points. View, edit and edit-new each
 * set the enabled commands, the read-only state and whether the name box shows. Saving covers new
 * names, refused names, replacing another file, GBK input written as UTF-8 with its CR LF line
 * ends, and the question asked on closing with changes. Dialog answers come from the
 * ScriptedDialogs script. Each test acts on the modal editor from a zero-delay timer set before
 * the blocking entry point is called. RTF files open as rich text with a source switch.
 */
#include <QApplication>
#include <QLineEdit>
#include <QTextEdit>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

#include "client/windows/rtf_document.h"
#include "client/windows/text_browse_form.h"
#include "common/encoding.h"
#include "common/ini_file.h"
#include "common/platform/scripted_dialogs.h"
#include "tests/client/windows/qstring_printer.h"
#include "tests/support/temp_dir.h"

namespace {

using amb::test::TempDir;

class TextEditorTest : public ::testing::Test {
protected:
    TempDir dir;
    IniFile settings{dir.path() + "AMBL2000.INI"};
    ScriptedDialogs dialogs;
    ScopedAppDialogs scope{dialogs};
    TextEditors editors{settings};
    // Set by the timer only when it found an editor, so a test can tell whether one was shown.
    bool shown = false;

    TextEditorTest()
    {
        // Failures reported by the scripted dialogs are turned into test failures.
        dialogs.SetFailureHandler([](const QString &what) { ADD_FAILURE() << what.toStdString(); });
    }

    // Runs `act` on the editor once its modal loop runs. An editor still
    // open afterwards is closed, so a test never waits.
    void WhenShown(std::function<void(TTextBrowseForm &)> act)
    {
        // The entry point blocks in the editor's modal loop, so the timer must be set first. It
        // fires inside that loop, where activeModalWidget is the editor. With no editor shown, it
        // finds none and returns without setting shown.
        QTimer::singleShot(0, [this, act] {
            auto *form = qobject_cast<TTextBrowseForm *>(QApplication::activeModalWidget());
            if (!form)
                return;
            shown = true;
            act(*form);
            if (form->isVisible())
                form->done(QDialog::Rejected);
        });
    }
    // Lets a pending WhenShown run when no editor was shown.
    void Settle() { QCoreApplication::processEvents(); }
};

// Whether a command is enabled in view mode, in edit-new mode and in edit mode, in that order.
struct StateCase {
    EditorCommand command;
    bool view, editNew, edit;
};

// Copy is on in every mode. New, Open and SaveAs are off in all three. The switch is on except
// when editing an existing file, and the remaining commands are on only in the two edit modes.
const StateCase kStates[] = {
    {EditorCommand::New, false, false, false},
    {EditorCommand::Open, false, false, false},
    {EditorCommand::Save, false, true, true},
    {EditorCommand::SaveAs, false, false, false},
    {EditorCommand::Undo, false, true, true},
    {EditorCommand::Cut, false, true, true},
    {EditorCommand::Copy, true, true, true},
    {EditorCommand::Paste, false, true, true},
    {EditorCommand::InsertTime, false, true, true},
    {EditorCommand::InsertDate, false, true, true},
    {EditorCommand::PlainTextSwitch, true, true, false},
};

TEST_F(TextEditorTest, EntryPointsSetTheCommandStates)
{
    const std::string file = dir.write("a.txt", "text");
    WhenShown([](TTextBrowseForm &form) {
        EXPECT_EQ(form.Mode(), EditorMode::View);
        for (const auto &c : kStates)
            EXPECT_EQ(form.Action(c.command)->isEnabled(), c.view) << static_cast<int>(c.command);
        for (auto c : {EditorCommand::Print, EditorCommand::Font, EditorCommand::Bold, EditorCommand::BackgroundColor})
            EXPECT_FALSE(form.Action(c)->isEnabled()) << static_cast<int>(c);  // "only Copy and the switch"
        EXPECT_TRUE(form.Editor()->isReadOnly());
        // In view mode the name box is hidden, and the editor is read-only.
        EXPECT_FALSE(form.NameBox()->isVisibleTo(&form));
        EXPECT_EQ(form.windowTitle(), QStringLiteral("查看"));
    });
    editors.ViewTextFile(file, "查看");
    EXPECT_TRUE(shown);

    shown = false;
    std::string path = file;
    WhenShown([](TTextBrowseForm &form) {
        for (const auto &c : kStates)
            EXPECT_EQ(form.Action(c.command)->isEnabled(), c.editNew) << static_cast<int>(c.command);
        EXPECT_FALSE(form.Editor()->isReadOnly());
        EXPECT_TRUE(form.NameBox()->isVisibleTo(&form));
        EXPECT_EQ(form.NameBox()->text(), QStringLiteral("a.txt"));
    });
    // The timer closed the dialog with Rejected, so the call returns false and leaves path
    // unchanged.
    EXPECT_FALSE(editors.EditNewTextFile(path, "新建"));
    EXPECT_TRUE(shown);
    EXPECT_EQ(path, file);

    shown = false;
    WhenShown([](TTextBrowseForm &form) {
        for (const auto &c : kStates)
            EXPECT_EQ(form.Action(c.command)->isEnabled(), c.edit) << static_cast<int>(c.command);
        EXPECT_FALSE(form.Editor()->isReadOnly());
        EXPECT_FALSE(form.NameBox()->isVisibleTo(&form));
    });
    EXPECT_FALSE(editors.EditTextFile(file, "编辑"));
    EXPECT_TRUE(shown);
}

TEST_F(TextEditorTest, MissingFiles)
{
    WhenShown([](TTextBrowseForm &) {});
    editors.ViewTextFile(dir.path() + "missing.txt", "查看");
    // A missing file shows no editor to view or edit. Settle lets the pending timer run now, so it
    // cannot fire during a later call.
    Settle();
    EXPECT_FALSE(shown);

    WhenShown([](TTextBrowseForm &) {});
    EXPECT_FALSE(editors.EditTextFile(dir.path() + "missing.txt", "编辑"));
    Settle();
    EXPECT_FALSE(shown);

    // A new file: the editor starts empty.
    std::string path = dir.path() + "missing.txt";
    // Edit-new on a missing path opens an empty editor instead of refusing.
    WhenShown([](TTextBrowseForm &form) { EXPECT_TRUE(form.Editor()->toPlainText().isEmpty()); });
    EXPECT_FALSE(editors.EditNewTextFile(path, "新建"));
    EXPECT_TRUE(shown);
}

TEST_F(TextEditorTest, SavingANewFileUnderTheNameInTheNameBox)
{
    std::string path = dir.path() + "readme.txt";
    WhenShown([](TTextBrowseForm &form) {
        form.Editor()->insertPlainText(QStringLiteral("你好\n世界"));
        form.NameBox()->setText(QStringLiteral("新文件.txt"));
        // Save uses the name box's name in path's folder, accepts the dialog and writes the new
        // full path back into path. Nothing is written under the first name.
        form.Action(EditorCommand::Save)->trigger();
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(form.result(), QDialog::Accepted);
    });
    EXPECT_TRUE(editors.EditNewTextFile(path, "新建"));
    EXPECT_EQ(path, dir.path() + "新文件.txt");
    EXPECT_EQ(dir.read("新文件.txt"), "你好\n世界");
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "readme.txt"));
}

TEST_F(TextEditorTest, ANameThatIsNoFileNameIsRefused)
{
    std::string path = dir.path() + "sub/readme.txt";
    dir.mkdir("sub");
    // One Ok answers each refused name, and the first of them is an error message.
    dialogs.Answer(DialogButton::Ok).Answer(DialogButton::Ok);
    WhenShown([](TTextBrowseForm &form) {
        form.Editor()->insertPlainText(QStringLiteral("x"));
        // A name with .. and an empty name are both refused, and the dialog stays open each time.
        for (const char *bad : {"../evil.txt", ""}) {
            form.NameBox()->setText(QString::fromUtf8(bad));
            form.Action(EditorCommand::Save)->trigger();
            EXPECT_TRUE(form.isVisible()) << bad;
        }
        form.NameBox()->setText(QStringLiteral("good.txt"));
        form.Action(EditorCommand::Save)->trigger();
    });
    EXPECT_TRUE(editors.EditNewTextFile(path, "新建"));
    // The accepted name lands in path's folder, sub/.
    EXPECT_EQ(path, dir.path() + "sub/good.txt");
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "evil.txt"));
    ASSERT_EQ(dialogs.Questions().size(), 2u);
    EXPECT_EQ(dialogs.Questions()[0].messageKind, MessageKind::Error);
}

TEST_F(TextEditorTest, ANewNameNeverReplacesAnotherFileUnasked)
{
    const std::string other = dir.write("other.txt", "keep me");
    std::string path = dir.path() + "new.txt";
    // The first Save asks before replacing other.txt, and No keeps the dialog open. The second
    // Save asks again, and Yes replaces the file.
    dialogs.Answer(DialogButton::No).Answer(DialogButton::Yes);
    WhenShown([](TTextBrowseForm &form) {
        form.Editor()->insertPlainText(QStringLiteral("new text"));
        form.NameBox()->setText(QStringLiteral("other.txt"));
        form.Action(EditorCommand::Save)->trigger();
        EXPECT_TRUE(form.isVisible());
        form.Action(EditorCommand::Save)->trigger();
    });
    EXPECT_TRUE(editors.EditNewTextFile(path, "新建"));
    EXPECT_EQ(path, other);
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "new.txt"));
    EXPECT_EQ(dir.read("other.txt"), "new text");
    EXPECT_EQ(dialogs.Questions().size(), 2u);
}

TEST_F(TextEditorTest, EditingAGbkFileSavesUtf8WithItsLineEnds)
{
    // The GBK file with CR LF shows as plain text with newlines. The save writes UTF-8 and puts CR
    // LF back, while the appended line gets no line end.
    const std::string file = dir.write("old.txt", Utf8ToGbk("第一行\r\n第二行\r\n"));
    WhenShown([](TTextBrowseForm &form) {
        EXPECT_EQ(form.Editor()->toPlainText(), QStringLiteral("第一行\n第二行\n"));
        EXPECT_FALSE(form.IsRichText());
        form.Editor()->moveCursor(QTextCursor::End);
        form.Editor()->insertPlainText(QStringLiteral("第三行"));
        form.Action(EditorCommand::Save)->trigger();
    });
    EXPECT_TRUE(editors.EditTextFile(file, "编辑"));
    EXPECT_EQ(dir.read("old.txt"), "第一行\r\n第二行\r\n第三行");
}

TEST_F(TextEditorTest, ClosingWithChangesAsksFirst)
{
    const std::string file = dir.write("keep.txt", "original\n");
    // Answering No to the save question closes the dialog without writing anything.
    dialogs.Answer(DialogButton::No);
    WhenShown([](TTextBrowseForm &form) {
        form.Editor()->insertPlainText(QStringLiteral("changed "));
        form.close();
        EXPECT_FALSE(form.isVisible());
    });
    EXPECT_FALSE(editors.EditTextFile(file, "编辑"));
    EXPECT_EQ(dir.read("keep.txt"), "original\n");

    // Cancel keeps the dialog open. Yes saves, and the call returns true, so two more questions
    // bring the total to 3.
    dialogs.Answer(DialogButton::Cancel).Answer(DialogButton::Yes);
    WhenShown([](TTextBrowseForm &form) {
        form.Editor()->insertPlainText(QStringLiteral("changed "));
        form.reject();  // Esc
        EXPECT_TRUE(form.isVisible());
        form.reject();  // this time: save
    });
    EXPECT_TRUE(editors.EditTextFile(file, "编辑"));
    EXPECT_EQ(dir.read("keep.txt"), "changed original\n");
    EXPECT_EQ(dialogs.Questions().size(), 3u);

    // Nothing changed: no question.
    WhenShown([](TTextBrowseForm &form) { form.close(); });
    EXPECT_FALSE(editors.EditTextFile(file, "编辑"));
    EXPECT_EQ(dialogs.Questions().size(), 3u);
}

TEST_F(TextEditorTest, RtfFilesAreRichTextAndTheSwitchShowsTheirSource)
{
    const std::string file = dir.write("Doc.Rtf",
                                       "{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0\\fcharset134 x;}}"
                                       "\\f0 plain \\b \\'b4\\'d6\\'cc\\'e5\\b0\\par}");
    WhenShown([](TTextBrowseForm &form) {
        EXPECT_TRUE(form.IsRichText());
        EXPECT_EQ(form.Editor()->toPlainText(), QStringLiteral("plain 粗体"));
        EXPECT_FALSE(form.Action(EditorCommand::PlainTextSwitch)->isChecked());
        // The switch shows the file's RTF source as plain text, and switching back restores the
        // rich view.
        form.Action(EditorCommand::PlainTextSwitch)->trigger();
        EXPECT_FALSE(form.IsRichText());
        EXPECT_TRUE(form.Editor()->toPlainText().startsWith(QStringLiteral("{\\rtf1")));
        form.Action(EditorCommand::PlainTextSwitch)->trigger();
        EXPECT_TRUE(form.IsRichText());
        EXPECT_EQ(form.Editor()->toPlainText(), QStringLiteral("plain 粗体"));
    });
    editors.ViewTextFile(file, "查看");
    EXPECT_TRUE(shown);

    WhenShown([](TTextBrowseForm &form) {
        // Editing an existing file turns the switch off, as kStates says, while rich text enables
        // formatting.
        EXPECT_FALSE(form.Action(EditorCommand::PlainTextSwitch)->isEnabled());
        EXPECT_TRUE(form.Action(EditorCommand::Italic)->isEnabled());
        form.Editor()->selectAll();
        form.Action(EditorCommand::Italic)->trigger();
        form.Action(EditorCommand::Save)->trigger();
    });
    EXPECT_TRUE(editors.EditTextFile(file, "编辑"));
    const QByteArray saved = QByteArray::fromStdString(dir.read("Doc.Rtf"));
    ASSERT_TRUE(LooksLikeRtf(saved));
    QTextDocument back;
    ReadRtf(saved, back);
    EXPECT_EQ(back.toPlainText(), QStringLiteral("plain 粗体"));
    QTextCursor at(&back);
    // A cursor at 8 has the format of character 7, the second character of the bold word, which
    // must now be italic and still bold.
    at.setPosition(8);
    EXPECT_TRUE(at.charFormat().fontItalic());
    EXPECT_GE(at.charFormat().fontWeight(), QFont::DemiBold);
}

TEST_F(TextEditorTest, PlainTextHasNoFormattingCommands)
{
    const std::string file = dir.write("plain.txt", "x");
    WhenShown([](TTextBrowseForm &form) {
        // Plain text turns off the character and paragraph formatting commands but leaves Font,
        // BackgroundColor and Print on.
        for (auto c : {EditorCommand::Bold, EditorCommand::Italic, EditorCommand::Underline, EditorCommand::Bullets,
                       EditorCommand::AlignCenter})
            EXPECT_FALSE(form.Action(c)->isEnabled()) << static_cast<int>(c);
        for (auto c : {EditorCommand::Font, EditorCommand::BackgroundColor, EditorCommand::Print})
            EXPECT_TRUE(form.Action(c)->isEnabled()) << static_cast<int>(c);
    });
    EXPECT_FALSE(editors.EditTextFile(file, "编辑"));
}

}  // namespace

namespace {

TEST_F(TextEditorTest, StandaloneEditorKeepsRunningAfterASave)
{
    TTextBrowseForm form(settings, EditorMode::Standalone);
    form.show();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("文本编辑器"));
    // A standalone editor enables every command in kStates.
    for (const auto &c : kStates)
        EXPECT_TRUE(form.Action(c.command)->isEnabled()) << static_cast<int>(c.command);
    EXPECT_FALSE(form.NameBox()->isVisibleTo(&form));

    // The first save asks for the file.
    form.Editor()->insertPlainText(QStringLiteral("草稿"));
    // The first Save has no file yet, so it asks the save-file dialog. The answered path is
    // written and shown in the title.
    dialogs.AnswerSaveFile(QString::fromStdString(dir.path() + "draft.txt"));
    form.Action(EditorCommand::Save)->trigger();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(dir.read("draft.txt"), "草稿");
    EXPECT_EQ(form.windowTitle(), QStringLiteral("文本编辑器 - draft.txt"));
    form.Editor()->insertPlainText(QStringLiteral("二"));
    form.Action(EditorCommand::Save)->trigger();  // now without asking
    EXPECT_EQ(dir.read("draft.txt"), "草稿二");

    // New with unsaved changes asks; "No" drops them.
    form.Editor()->insertPlainText(QStringLiteral("x"));
    dialogs.Answer(DialogButton::No);
    form.Action(EditorCommand::New)->trigger();
    EXPECT_TRUE(form.Editor()->toPlainText().isEmpty());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("文本编辑器"));

    const std::string other = dir.write("other.rtf", "{\\rtf1 rich {\\b text}\\par}");
    // Open takes the scripted file list and loads the RTF as rich text, recording its path.
    dialogs.AnswerFiles({QString::fromStdString(other)});
    form.Action(EditorCommand::Open)->trigger();
    EXPECT_TRUE(form.IsRichText());
    EXPECT_EQ(form.Editor()->toPlainText(), QStringLiteral("rich text"));
    EXPECT_EQ(form.FilePath(), other);

    form.close();
    EXPECT_FALSE(form.isVisible());
    // There are three questions in all: the save-file dialog, the New question and the open-file
    // dialog. Closing unchanged text asks nothing.
    EXPECT_EQ(dialogs.Questions().size(), 3u);
    EXPECT_TRUE(settings.SectionExists("TextBrowseForm"));
}

}  // namespace
