/*
 * Tests how StatusLogModel trims old rows, how StatusLogger's allow flag gates writes, and what
 * the model shows for display and decoration. Fill appends count lines whose text is the running
 * index and whose kind cycles 0, 1, 2, so the row texts show which lines survived a trim.
 */
#include "client/core/status_log.h"

#include <gtest/gtest.h>

namespace {

void Fill(StatusLogModel &model, int count)
{
    for (int i = 0; i < count; ++i)
        model.Append(i % 3, QString::number(i), QDateTime::currentDateTime());
}

}  // namespace

TEST(StatusLogTest, TrimsTheOldestLinesWhenTheListGrowsTooLong)
{
    StatusLogModel model;
    Fill(model, 1002);
    ASSERT_EQ(model.rowCount(), 1002);
    // This 1003rd append triggers a trim. The 1002 old lines are cut to their newest 980, indices
    // 22 to 1001, and the new line follows them, giving 981 rows.
    model.Append(0, QStringLiteral("new"), QDateTime::currentDateTime());
    ASSERT_EQ(model.rowCount(), 981);
    EXPECT_EQ(model.MessageAt(0), QStringLiteral("22"));  // the 980 newest of the old lines
    EXPECT_EQ(model.MessageAt(979), QStringLiteral("1001"));
    EXPECT_EQ(model.MessageAt(980), QStringLiteral("new"));
}

TEST(StatusLogTest, NeverHoldsMoreThan1002Lines)
{
    StatusLogModel model;
    Fill(model, 1001);
    model.Append(0, QStringLiteral("a"), QDateTime::currentDateTime());
    EXPECT_EQ(model.rowCount(), 1002);
    // After 5000 more appends the count stays between 981 and 1002, the range a trim leaves it in.
    Fill(model, 5000);
    EXPECT_LE(model.rowCount(), 1002);
    EXPECT_GE(model.rowCount(), 981);
}

TEST(StatusLogTest, LoggerWritesOnlyWhileAllowed)
{
    StatusLogModel model;
    bool allow = true;
    // The logger follows later changes to the local allow flag on each LogStatus call.
    StatusLogger logger(model, allow);
    logger.LogStatus(1, QStringLiteral("220 ready"));
    allow = false;
    // Fill with 0 appends nothing. The count of 1 checked below shows the "hidden" line is also
    // dropped while allow is false.
    Fill(model, 0);
    logger.LogStatus(0, QStringLiteral("hidden"));
    EXPECT_EQ(model.rowCount(), 1);
    allow = true;
    logger.LogStatus(2, QStringLiteral("异步消息：done"));
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.KindAt(1), 2);
}

TEST(StatusLogTest, DisabledLoggerDoesNotTrim)
{
    StatusLogModel model;
    Fill(model, 1002);
    bool allow = false;
    StatusLogger logger(model, allow);
    // With logging off the line is never appended, so the full 1002 rows are not trimmed either.
    logger.LogStatus(0, QStringLiteral("x"));
    EXPECT_EQ(model.rowCount(), 1002);
}

TEST(StatusLogTest, ShowsMessageTimeAndKindIcon)
{
    StatusLogModel model;
    QPixmap pixmap(8, 8);
    pixmap.fill(Qt::red);
    model.SetKindIcons({QIcon(), QIcon(pixmap), QIcon()});
    const QDateTime when(QDate(2026, 12, 12), QTime(12, 41, 35));
    model.Append(1, QStringLiteral("PWD"), when);
    // Column 0 shows the message and its kind's icon; column 1 shows the time in the locale's
    // short format.
    EXPECT_EQ(model.data(model.index(0, 0), Qt::DisplayRole).toString(), QStringLiteral("PWD"));
    EXPECT_EQ(model.data(model.index(0, 1), Qt::DisplayRole).toString(),
              QLocale().toString(when, QLocale::ShortFormat));
    EXPECT_FALSE(model.data(model.index(0, 0), Qt::DecorationRole).value<QIcon>().isNull());
    model.Clear();
    EXPECT_EQ(model.rowCount(), 0);
}
