/*
 * Checks that setting up the Chinese interface translates the standard message box buttons and
 * makes the font installed by the setup script the application's first font family.
 */
#include "common/platform/chinese_ui.h"

#include <QApplication>
#include <QFontDatabase>
#include <QMessageBox>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

TEST(ChineseInterface, StandardButtonsAndFontAreChinese)
{
    auto &app = *qobject_cast<QApplication *>(QCoreApplication::instance());
    ASSERT_TRUE(SetUpChineseInterface(app));
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // The button texts are checked with contains rather than equality, so any extra characters in
    // a translated label still pass.
    EXPECT_TRUE(box.button(QMessageBox::Yes)->text().contains("是"));
    EXPECT_TRUE(box.button(QMessageBox::No)->text().contains("否"));
    EXPECT_TRUE(box.button(QMessageBox::Cancel)->text().contains("取消"));
    // The setup script installs the font.
    ASSERT_TRUE(QFontDatabase::families().contains("WenQuanYi Micro Hei"));
    EXPECT_EQ(QApplication::font().families().front(), "WenQuanYi Micro Hei");
}

}  // namespace
