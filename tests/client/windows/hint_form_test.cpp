/*
 * Tests the hint window, a tool window kept on top whose centred, word-wrapped label shows the
 * hint text. The user cannot close it until SetMayClose(true) allows it, though hide works at any
 * time. A click on the label asks the font dialog for a new font. The chosen font is kept in the
 * settings file, so a later window built on the same settings starts with it.
 */
#include "client/windows/hint_form.h"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include "common/ini_file.h"
#include "common/platform/scripted_dialogs.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(HintForm, OnlyTheProgramClosesIt)
{
    amb::test::TempDir dir;
    IniFile settings(dir.path() + "AMBL2000.INI");
    THintForm hint(settings);
    EXPECT_EQ(hint.windowTitle(), QStringLiteral("提示窗体"));
    EXPECT_TRUE(hint.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(hint.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    hint.SetHintText(QStringLiteral("文件：/home/user/很长的文件名.txt"));
    EXPECT_TRUE(hint.TextLabel()->wordWrap());
    EXPECT_EQ(hint.TextLabel()->alignment(), Qt::AlignCenter);

    hint.show();
    // close() is refused while closing is not allowed, so the window stays visible.
    EXPECT_FALSE(hint.close());
    EXPECT_TRUE(hint.isVisible());
    hint.hide();  // the hint switch hides it
    EXPECT_FALSE(hint.isVisible());
    EXPECT_TRUE(settings.SectionExists("HintForm"));
    hint.show();
    hint.SetMayClose(true);
    EXPECT_TRUE(hint.close());
    EXPECT_FALSE(hint.isVisible());
}

TEST(HintForm, AClickOnTheTextChoosesItsFont)
{
    amb::test::TempDir dir;
    IniFile settings(dir.path() + "AMBL2000.INI");
    ScriptedDialogs dialogs;
    ScopedAppDialogs scope(dialogs);
    dialogs.SetFailureHandler([](const QString &what) { ADD_FAILURE() << what.toStdString(); });
    QFont chosen(QStringLiteral("WenQuanYi Micro Hei"), 15);
    chosen.setBold(true);
    // The script answers the first font dialog with chosen and cancels the second one.
    dialogs.AnswerFont(chosen).Cancel(DialogKind::Font);
    {
        THintForm hint(settings);
        hint.show();
        QTest::mouseClick(hint.TextLabel(), Qt::LeftButton);
        EXPECT_EQ(hint.TextLabel()->font(), chosen);
        QTest::mouseClick(hint.TextLabel(), Qt::LeftButton);  // cancelled: unchanged
        EXPECT_EQ(hint.TextLabel()->font(), chosen);
        EXPECT_EQ(dialogs.Questions().size(), 2u);
    }
    THintForm next(settings);
    EXPECT_EQ(next.TextLabel()->font(), chosen);
}

}  // namespace
