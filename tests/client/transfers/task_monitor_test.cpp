// The task monitor's rows: the states a transfer takes them through, with
// auto-clear on and off, exact matching of local names, and the row
// positions after many changes, checked against a plain list and Qt's
// model tester.
#include "client/transfers/task_monitor.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <random>

namespace {

// Flattens each row into "name|status|state" in the model's row order, so a whole table can be
// checked with one EXPECT_EQ against a literal list.
std::vector<std::string> Rows(const TaskMonitorModel &m)
{
    std::vector<std::string> rows;
    for (int i = 0; i < m.Count(); ++i) {
        const auto &r = m.RowAt(i);
        rows.push_back(r.Name + "|" + r.Status + "|" + std::to_string(r.State));
    }
    return rows;
}

TEST(TaskMonitor, TransferStatesWithAndWithoutAutoClear)
{
    // Runs the same calls twice, so the two expectations at the end differ only by what AutoClear
    // returns.
    for (bool autoClear : {false, true}) {
        TaskMonitorModel m;
        // In Fatal mode the tester aborts the test as soon as a row insert, remove or change
        // signal disagrees with the model's contents.
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
        // The model asks this callable, so the copy of the loop flag it captures decides the
        // behaviour for each pass.
        m.AutoClear = [autoClear] { return autoClear; };
        // A queued row (waiting) and a transfer that nobody queued.
        m.AddTaskRow("a.bin", "下载", 2, 0, "/l/", "/r/");
        // "a.bin" already has a queued row, which is updated in place. "b.bin" has none, so the
        // next call appends one, giving two rows rather than three.
        m.SetTaskRowState("a.bin", "下载", "下载中...", 0, "/l/", "/r/");
        m.SetTaskRowState("b.bin", "下载", "下载中...", 0, "/l/", "/r/");
        EXPECT_EQ(Rows(m), (std::vector<std::string>{"a.bin|下载中...|0", "b.bin|下载中...|0"}));
        m.SetTaskRowState("a.bin", "下载中...", "完成！", 1, "/l/", "/r/");
        m.SetTaskRowState("b.bin", "下载中...", "下载", 2, "/l/", "/r/");  // failed in a queue
        m.SetTaskRowState("c.bin", "下载中...", "完成！", 1, "/l/", "/r/");  // finished without a row
        // With auto-clear on, every row that reached "完成！" with state 1 is gone, and "c.bin" never
        // gets a row. Only "b.bin", back in state 2, stays. With it off, "c.bin" is appended as a
        // row of its own.
        if (autoClear)
            EXPECT_EQ(Rows(m), (std::vector<std::string>{"b.bin|下载|2"}));
        else
            EXPECT_EQ(Rows(m), (std::vector<std::string>{"a.bin|完成！|1", "b.bin|下载|2", "c.bin|完成！|1"}));
    }
}

TEST(TaskMonitor, NamesAndDirectoriesCompareExactly)
{
    TaskMonitorModel m;
    m.AutoClear = [] { return false; };
    // Names that differ only in case, or that hold wildcard characters, each get their own row, so
    // a lookup must not match by pattern or ignore case.
    for (const char *name : {"a.txt", "A.TXT", "*", "?.txt"})
        m.AddTaskRow(name, "上载", 2, 0, "/l/", "/r/");
    // The same name as the first row, but its local directory differs only in case, which makes a
    // fifth row that must stay untouched.
    m.AddTaskRow("a.txt", "上载", 2, 0, "/L/", "/r/");
    m.SetTaskRowState("*", "上载", "上载中...", 0, "/l/", "/r/");
    m.SetTaskRowState("a.txt", "上载", "上载中...", 0, "/l/", "/r/");
    // Only the first "a.txt" and "*" changed. "*" did not act as a wildcard, and "a.txt" with
    // "/l/" skipped both "A.TXT" and the "/L/" row.
    EXPECT_EQ(Rows(m),
              (std::vector<std::string>{"a.txt|上载中...|0", "A.TXT|上载|2", "*|上载中...|0", "?.txt|上载|2",
                                        "a.txt|上载|2"}));
    // The row matching the name, both directories and the status is row 0. It is renamed and given
    // the new local directory, so the later state change must find it by "b.txt" and "/m/".
    m.MoveTaskRows("a.txt", "/l/", "/r/", "上载中...", "b.txt", "/m/");
    EXPECT_EQ(m.RowAt(0).Name, "b.txt");
    EXPECT_EQ(m.RowAt(0).LocalDir, "/m/");
    m.SetTaskRowState("b.txt", "上载中...", "完成！", 1, "/m/", "/r/");
    EXPECT_EQ(m.RowAt(0).Status, "完成！");
    // There are still five rows, because the rename and the completion changed row 0 in place.
    EXPECT_EQ(m.Count(), 5);
}

TEST(TaskMonitor, PositionsStayRightThroughManyChanges)
{
    TaskMonitorModel m;
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    bool autoClear = true;
    // The flag is captured by reference so the loop can set it. It stays true here, so every
    // completion removes its row.
    m.AutoClear = [&] { return autoClear; };
    std::vector<std::string> reference;  // names in row order
    // A fixed seed makes the 30000 steps the same on every run, so a reported step can be
    // reproduced.
    std::mt19937 random(7);
    int next = 0;
    for (int step = 0; step < 30000; ++step) {
        // An add has 5 chances in 10, a completion 3 and a direct removal 2. An empty list always
        // adds, so the modulo by reference.size() below never divides by zero.
        const unsigned op = random() % 10;
        if (op < 5 || reference.empty()) {
            const std::string name = "f" + std::to_string(next++);
            m.AddTaskRow(name, "下载", 2, 0, "/l/", "/r/");
            reference.push_back(name);
        } else if (op < 8) {
            const size_t at = random() % reference.size();
            autoClear = true;
            m.SetTaskRowState(reference[at], "下载", "完成！", 1, "/l/", "/r/");
            // Mirrors the auto-clear: the completed row leaves the model, so the name leaves the
            // reference at the same index.
            reference.erase(reference.begin() + static_cast<long>(at));
        } else {
            const size_t at = random() % reference.size();
            m.RemoveRowsAt({static_cast<int>(at)});
            reference.erase(reference.begin() + static_cast<long>(at));
        }
        // The whole table is compared only on every 997th step, starting at step 0, so the run
        // stays short but is still checked often.
        if (step % 997 == 0) {
            ASSERT_EQ(m.Count(), static_cast<int>(reference.size()));
            for (size_t i = 0; i < reference.size(); ++i)
                ASSERT_EQ(m.RowAt(static_cast<int>(i)).Name, reference[i]) << "step " << step;
        }
    }
}

TEST(TaskMonitor, DeletingManySelectedRowsRemovesExactlyThose)
{
    // Rows removed earlier leave gaps; deleting a large selection then makes
    // the model close them up while it removes.
    TaskMonitorModel m;
    m.AutoClear = [] { return false; };
    std::vector<std::string> reference;
    for (int i = 0; i < 6000; ++i) {
        reference.push_back("f" + std::to_string(i));
        m.AddTaskRow(reference.back(), "下载", 2, 0, "/l/", "/r/");
    }
    // The tester is attached only after the 6000 inserts, so it watches the removals alone.
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    for (int i = 0; i < 50; ++i)
        m.RemoveRowsAt({0});
    // Removing position 0 fifty times leaves f50 first, so the reference drops the same fifty
    // names.
    reference.erase(reference.begin(), reference.begin() + 50);
    std::vector<int> selected;
    // Selects positions 1000 to 5949 but skips the ten with p % 500 == 3 (1003, 1503, …, 5503), so
    // the selection splits into many separate ranges.
    for (int p = 1000; p < 5950; ++p)
        if (p % 500 != 3)  // a few rows left unselected inside the range
            selected.push_back(p);
    m.RemoveRowsAt(selected);
    std::vector<std::string> kept;
    // Rebuilds the expected list by the same rule from the 5950 names left: positions below 1000
    // plus the ten skipped ones, 1010 names in all.
    for (int p = 0; p < static_cast<int>(reference.size()); ++p)
        if (p < 1000 || p % 500 == 3)
            kept.push_back(reference[static_cast<size_t>(p)]);
    ASSERT_EQ(m.Count(), static_cast<int>(kept.size()));
    for (size_t i = 0; i < kept.size(); ++i)
        ASSERT_EQ(m.RowAt(static_cast<int>(i)).Name, kept[i]) << i;
    // The rows that are left are still found by name.
    m.SetTaskRowState(kept.back(), "下载", "下载中...", 0, "/l/", "/r/");
    // The last kept row is position 5503, which is f5553. It is still found by name after the
    // large removal and is still the last row.
    EXPECT_EQ(m.RowAt(m.Count() - 1).Status, "下载中...");
    EXPECT_EQ(m.Count(), static_cast<int>(kept.size()));
}

TEST(TaskMonitor, HoverTexts)
{
    TaskMonitorModel m;
    // An index of -1 asks for the summary of the whole table. With no rows that is the empty-table
    // text.
    EXPECT_EQ(m.HoverText(-1), QStringLiteral("无任务"));
    m.AddTaskRow("a.bin", "下载", 2, 0, "/l/", "/r/");
    m.AddTaskRow("b.bin", "上载", 2, 0, "/l/", "/r/");
    EXPECT_EQ(m.HoverText(1), QStringLiteral("b.bin    任务类型：上载"));
    // With two rows the -1 summary carries the count, while a row index gives that row's name and
    // task type.
    EXPECT_EQ(m.HoverText(-1), QStringLiteral("目前总共 “2”条任务"));
    m.Clear();
    EXPECT_EQ(m.Count(), 0);
}

}  // namespace
