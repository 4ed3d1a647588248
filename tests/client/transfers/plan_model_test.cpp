/*
 * Tests for TransferPlanModel through its own API and the Qt model interface. Adding a row fails
 * when its name and directory match an existing row, ignoring letter case and reading the new
 * values as wildcard masks. Removing rows takes unsorted indexes, duplicates included, and frees
 * their keys. The model shows four columns.
 */
#include "client/transfers/plan_model.h"

#include <gtest/gtest.h>

TEST(PlanModelTest, NoTwoRowsWithTheSameNameAndDirectory)
{
    TransferPlanModel plan;
    EXPECT_TRUE(plan.AddRow({"a.txt", "/home/u/", 2, "2026-01-01", "3"}));
    // Same name and directory in other letter case are refused.
    EXPECT_FALSE(plan.AddRow({"A.TXT", "/HOME/U/", 2, "2026-01-01", "3"}));
    EXPECT_TRUE(plan.AddRow({"a.txt", "/home/v/", 2, "2026-01-01", "3"}));
    EXPECT_TRUE(plan.AddRow({"b.txt", "/home/u/", 2, "2026-01-01", "3"}));
    // The new row's values are masks.
    EXPECT_FALSE(plan.AddRow({"*.txt", "/home/u/", 2, "", ""}));
    EXPECT_FALSE(plan.AddRow({"a.txt", "/home/?/", 2, "", ""}));
    EXPECT_TRUE(plan.AddRow({"*.doc", "/home/u/", 2, "", ""}));
    // a.txt twice in different folders, b.txt and *.doc.
    EXPECT_EQ(plan.Count(), 4);
}

TEST(PlanModelTest, RemovingRowsKeepsTheOthersAndFreesTheirKeys)
{
    TransferPlanModel plan;
    for (const char *name : {"0", "1", "2", "3", "4", "5"})
        plan.AddRow({name, "/d/", 0, "", ""});
    // Unsorted indexes with 1 repeated remove rows 1, 2 and 4, leaving 0, 3 and 5.
    plan.RemoveRows({4, 1, 2, 1});
    ASSERT_EQ(plan.Count(), 3);
    EXPECT_EQ(plan.Row(0).Name, "0");
    EXPECT_EQ(plan.Row(1).Name, "3");
    EXPECT_EQ(plan.Row(2).Name, "5");
    // Name 2 was removed, so it can be added again; 3 is still present.
    EXPECT_TRUE(plan.AddRow({"2", "/d/", 0, "", ""}));
    EXPECT_FALSE(plan.AddRow({"3", "/d/", 0, "", ""}));
}

TEST(PlanModelTest, ColumnsShowTheRow)
{
    TransferPlanModel plan;
    plan.AddRow({"n", "/d/", 1, "2026-12-12", "0"});
    EXPECT_EQ(plan.columnCount(), 4);
    EXPECT_EQ(plan.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("名字"));
    EXPECT_EQ(plan.headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("时间"));
    EXPECT_EQ(plan.data(plan.index(0, 1), Qt::DisplayRole).toString(), QStringLiteral("/d/"));
    // Column 2 shows "0", the last value passed, not the 1 passed third.
    EXPECT_EQ(plan.data(plan.index(0, 2), Qt::DisplayRole).toString(), QStringLiteral("0"));
}
