/*
 * Drives TAssociateForm, which maps file masks to icon indexes, and TTextAssociateForm, which
 * edits a list of text-file masks, through real Qt widgets and key clicks. The fixture gives each
 * test a temporary directory, an INI file inside it, and FileTypeTables over it. It also installs
 * recording services, which count beeps, and scripted dialogs, which answer message boxes,
 * app-wide for the life of the test. The dialogs edit their own lists and write back to the tables
 * only on OK. Their position and size are saved under a settings section per dialog.
 */
#include "client/local/associate_forms.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "client/local/file_types.h"
#include "common/ini_file.h"
#include "common/platform/recording_services.h"
#include "common/platform/scripted_dialogs.h"
#include "tests/support/temp_dir.h"

namespace {

using amb::test::TempDir;

// Each icon gets its own hue, so images can be told apart. For 21 images the hue runs from 0 to
// 300.
std::vector<QIcon> SomeImages(int count)
{
    std::vector<QIcon> images;
    for (int i = 0; i < count; ++i) {
        QPixmap picture(16, 16);
        picture.fill(QColor::fromHsv(i * 15, 200, 200));
        images.emplace_back(picture);
    }
    return images;
}

// The match is on the exact caption. When no button matches, a non-fatal failure is recorded and
// nullptr is returned.
QPushButton *ButtonOf(QWidget &dialog, const QString &text)
{
    for (auto *button : dialog.findChildren<QPushButton *>()) {
        if (button->text() == text)
            return button;
    }
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
}

QStringList Rows(const QListWidget &list)
{
    QStringList rows;
    for (int i = 0; i < list.count(); ++i)
        rows << list.item(i)->text();
    return rows;
}

void PressKey(QWidget *widget, Qt::Key key)
{
    QTest::keyClick(widget, key);
}

// Members are built in declaration order. dir therefore exists before settings and tables use its
// path, and each scope object comes after what it installs. Destruction runs in reverse, so the
// scopes are undone before their targets go.
class AssociateFormsTest : public ::testing::Test {
protected:
    TempDir dir;
    IniFile settings{dir.path() + "AMBL2000.INI"};
    RecordingServices services;
    ScopedAppServices scope{services};
    ScriptedDialogs dialogs;
    ScopedAppDialogs dialogScope{dialogs};
    FileTypeTables tables{dir.path()};
};

TEST_F(AssociateFormsTest, FileTypeDialogEditsTheTableOnlyOnOk)
{
    // Each table entry is "mask,image index".
    tables.SetImageTable({"*.TXT,2", "*.GIF,7", "*.ZIP,19"});
    TAssociateForm form(tables, settings, SomeImages(21));
    form.show();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("文件关联"));
    EXPECT_GE(form.minimumWidth(), 470);
    EXPECT_GE(form.minimumHeight(), 361);

    // Icons 2..20, captioned from "0"; the current icon starts as image 2.
    ASSERT_EQ(form.IconList()->count(), 19);
    EXPECT_EQ(form.IconList()->item(0)->text(), "0");
    EXPECT_EQ(form.IconList()->item(18)->text(), "18");
    // Rows start at image 2, so caption n stands for image n + 2. With 21 images (0 to 20) that
    // gives 19 rows.
    EXPECT_EQ(form.CurrentIcon(), 2);
    EXPECT_EQ(Rows(*form.AssociationList()), (QStringList{"*.TXT", "*.GIF", "*.ZIP"}));

    // Typing shows capitals; Enter adds with the current icon and empties the box.
    form.MaskEdit()->setFocus();
    QTest::keyClicks(form.MaskEdit(), "*.md");
    // The mask box turns typed letters into capitals.
    EXPECT_EQ(form.MaskEdit()->text(), "*.MD");
    PressKey(form.MaskEdit(), Qt::Key_Return);
    EXPECT_TRUE(form.isVisible());  // Enter does not close the dialog
    EXPECT_EQ(Rows(*form.AssociationList()).last(), "*.MD");
    // Each row keeps its image index under Qt::UserRole.
    EXPECT_EQ(form.AssociationList()->item(3)->data(Qt::UserRole).toInt(), 2);
    EXPECT_TRUE(form.MaskEdit()->text().isEmpty());

    // Another icon: caption "5" is image 7.
    form.IconList()->setCurrentRow(5);
    EXPECT_EQ(form.CurrentIcon(), 7);
    form.MaskEdit()->setText("*.PNG");
    ButtonOf(form, "加入")->click();
    EXPECT_EQ(form.AssociationList()->item(4)->data(Qt::UserRole).toInt(), 7);

    // An empty box or a known mask (any case) only beeps.
    EXPECT_EQ(services.Beeps(), 0);
    // "*.gif" matches "*.GIF" regardless of case, so it beeps. The empty box then beeps too, for 2
    // beeps in all and the row count still 5.
    form.MaskEdit()->setText("*.gif");
    ButtonOf(form, "加入")->click();
    form.MaskEdit()->clear();
    ButtonOf(form, "加入")->click();
    EXPECT_EQ(services.Beeps(), 2);
    EXPECT_EQ(form.AssociationList()->count(), 5);

    EXPECT_EQ(tables.ImageTable().size(), 3u);  // nothing reaches the table yet
    ButtonOf(form, "确定")->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // On OK, the rows are written in list order as "MASK,index", with the added rows after the old
    // ones.
    EXPECT_EQ(tables.ImageTable(), (std::vector<std::string>{"*.TXT,2", "*.GIF,7", "*.ZIP,19", "*.MD,2", "*.PNG,7"}));
}

TEST_F(AssociateFormsTest, FileTypeRowsAreEditedInPlaceAndDeleted)
{
    tables.SetImageTable({"*.TXT,2", "*.GIF,7", "*.ZIP,19", "*.DOC,20"});
    TAssociateForm form(tables, settings, SomeImages(21));
    form.show();
    QListWidget *list = form.AssociationList();

    struct EditCase {
        const char *typed;
        const char *result;
    };
    // Row 0 is edited; a mask some row has (its own too, in any case) is undone.
    for (const auto &c : {EditCase{"*.gif", "*.TXT"}, EditCase{"*.txt", "*.TXT"}, EditCase{"", "*.TXT"},
                          EditCase{"*.TEXT", "*.TEXT"}, EditCase{"*.text", "*.TEXT"}, EditCase{"*.TXT", "*.TXT"}}) {
        list->item(0)->setText(QString::fromUtf8(c.typed));
        EXPECT_EQ(list->item(0)->text(), QString::fromUtf8(c.result)) << c.typed;
    }

    // Enter starts the edit in place, it does not close the dialog.
    list->setFocus();
    list->setCurrentRow(1);
    PressKey(list, Qt::Key_Return);
    EXPECT_TRUE(form.isVisible());
    auto *editor = list->findChild<QLineEdit *>();
    ASSERT_NE(editor, nullptr);
    editor->setText("*.JPG");
    PressKey(editor, Qt::Key_Return);
    QCoreApplication::processEvents();  // the view commits the edit through a queued call
    EXPECT_EQ(list->item(1)->text(), "*.JPG");
    EXPECT_TRUE(form.isVisible());

    // Delete removes the selected rows.
    list->clearSelection();
    list->item(0)->setSelected(true);
    list->item(2)->setSelected(true);
    // Row 1 was renamed to "*.JPG" above, so deleting rows 0 and 2 removes "*.TXT" and "*.ZIP".
    PressKey(list, Qt::Key_Delete);
    EXPECT_EQ(Rows(*list), (QStringList{"*.JPG", "*.DOC"}));
    ButtonOf(form, "删除所有")->click();
    EXPECT_EQ(list->count(), 0);

    // Cancel keeps the table; OK with no rows empties it.
    ButtonOf(form, "放弃")->click();
    EXPECT_EQ(tables.ImageTable().size(), 4u);
    TAssociateForm again(tables, settings, SomeImages(21));
    again.show();
    ButtonOf(again, "删除所有")->click();
    ButtonOf(again, "确定")->click();
    EXPECT_TRUE(tables.ImageTable().empty());
}

// A comma ends the mask in "image.IDX": "*.TAR,GZ" would be stored as
// "*.TAR,GZ,2" and come back as "*.TAR". It is refused, with a message.
TEST_F(AssociateFormsTest, FileTypeMaskWithACommaIsRefused)
{
    tables.SetImageTable({"*.TXT,2"});
    TAssociateForm form(tables, settings, SomeImages(21));
    form.show();
    QListWidget *list = form.AssociationList();

    // Answer sets the reply for the next message box, and Questions records each one that was
    // shown.
    dialogs.Answer(DialogButton::Ok);
    form.MaskEdit()->setText("*.TAR,GZ");
    ButtonOf(form, "加入")->click();
    ASSERT_EQ(dialogs.Questions().size(), 1u);
    EXPECT_EQ(dialogs.Questions()[0].messageKind, MessageKind::Warning);
    EXPECT_TRUE(dialogs.Questions()[0].text.contains("*.TAR,GZ"));
    // The refused mask gives a warning, not a beep, and is left in the box.
    EXPECT_EQ(form.MaskEdit()->text(), "*.TAR,GZ");  // left to be corrected
    EXPECT_EQ(Rows(*list), QStringList{"*.TXT"});
    EXPECT_EQ(services.Beeps(), 0);

    dialogs.Answer(DialogButton::Ok);
    // An edit in place that adds a comma is undone and gives a second warning.
    list->item(0)->setText("*.A,B");
    EXPECT_EQ(list->item(0)->text(), "*.TXT");
    EXPECT_EQ(dialogs.Questions().size(), 2u);

    form.MaskEdit()->setText("*.TGZ");
    ButtonOf(form, "加入")->click();
    ButtonOf(form, "确定")->click();
    EXPECT_EQ(tables.ImageTable(), (std::vector<std::string>{"*.TXT,2", "*.TGZ,2"}));
    // A valid mask is added without any further message.
    EXPECT_EQ(dialogs.Questions().size(), 2u);
}

TEST_F(AssociateFormsTest, TextFileDialog)
{
    tables.SetTextMasks({"*.TXT", "README"});
    TTextAssociateForm form(tables, settings);
    form.show();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("文本文件关联"));
    EXPECT_GE(form.minimumWidth(), 410);
    EXPECT_GE(form.minimumHeight(), 210);
    EXPECT_EQ(Rows(*form.MaskList()), (QStringList{"*.TXT", "README"}));

    form.MaskEdit()->setFocus();
    QTest::keyClicks(form.MaskEdit(), "*.log");
    // The keypad Enter key adds just as Return does, and "*.log" is stored as "*.LOG".
    PressKey(form.MaskEdit(), Qt::Key_Enter);
    form.MaskEdit()->setText("readme");
    ButtonOf(form, "加入")->click();
    // "readme" matches "README" regardless of case, so each click beeps and the text stays in the
    // box.
    ButtonOf(form, "加入")->click();  // left in the box after the refusal: still known
    EXPECT_EQ(services.Beeps(), 2);
    EXPECT_EQ(Rows(*form.MaskList()), (QStringList{"*.TXT", "README", "*.LOG"}));

    form.MaskList()->clearSelection();
    form.MaskList()->item(0)->setSelected(true);
    form.MaskList()->item(1)->setSelected(true);
    // Deleting changes only the dialog's list. The tables keep both masks until OK.
    ButtonOf(form, "删除")->click();
    EXPECT_EQ(Rows(*form.MaskList()), (QStringList{"*.LOG"}));
    EXPECT_EQ(tables.TextMasks(), (std::vector<std::string>{"*.TXT", "README"}));

    // Escape closes the dialog without saving.
    PressKey(&form, Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(tables.TextMasks(), (std::vector<std::string>{"*.TXT", "README"}));

    TTextAssociateForm second(tables, settings);
    second.show();
    second.MaskList()->setFocus();
    second.MaskList()->setCurrentRow(1);
    // The Delete key removes the current row, here "README".
    PressKey(second.MaskList(), Qt::Key_Delete);
    ButtonOf(second, "确定")->click();
    EXPECT_EQ(tables.TextMasks(), (std::vector<std::string>{"*.TXT"}));
}

TEST_F(AssociateFormsTest, DialogsKeepTheirPlacement)
{
    {
        TAssociateForm form(tables, settings, SomeImages(21));
        form.show();
        form.move(33, 44);
        form.resize(520, 400);
        ButtonOf(form, "放弃")->click();
        TTextAssociateForm text(tables, settings);
        text.show();
        text.move(11, 22);
        text.close();
    }
    EXPECT_EQ(settings.ReadInteger("AssociateForm", "Left", -1), 33);
    EXPECT_EQ(settings.ReadInteger("AssociateForm", "TOP", -1), 44);
    EXPECT_EQ(settings.ReadInteger("TextAssociateForm", "Left", -1), 11);
    TAssociateForm again(tables, settings, SomeImages(21));
    again.show();
    // The new dialog reopens at the saved position, and its frame width matches the stored Width.
    EXPECT_EQ(again.frameGeometry().topLeft(), QPoint(33, 44));
    EXPECT_EQ(again.frameGeometry().width(), settings.ReadInteger("AssociateForm", "Width", -1));
}

}  // namespace
