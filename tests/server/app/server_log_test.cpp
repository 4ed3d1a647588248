/*
 * Tests TServerLog, a three-column table model of log rows that also appends rows to a log file.
 * Add stores a row in Rows() at once, but the model shows new rows only after Publish or once the
 * event loop runs. Flush writes the stored rows to the file in CRLF blocks and empties the list.
 * The tests cover the file layout, the automatic flush at the 2002nd row, logging switched off,
 * and a file that cannot be written.
 */
#include "server/app/server_log.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include "tests/server/app/script_client.h"
#include "tests/support/temp_dir.h"

namespace {

using amb::test::TempDir;

class ServerLogTest : public ::testing::Test {
protected:
    TempDir dir;
    // dir.path() ends in a separator, so the file sits directly in the temporary folder.
    QString fileName = QString::fromStdString(dir.path() + "FTPServer.log");
    std::string FileText() const { return dir.read("FTPServer.log"); }
};

TEST_F(ServerLogTest, RowsShowTypeMessageTimeAndIcon)
{
    TServerLog log(fileName);
    log.Add(liServer, QStringLiteral("启动"), QStringLiteral("服务器响应： 已经启动"));
    log.Publish();
    // Publish made the row visible to the model.
    ASSERT_EQ(log.rowCount(), 1);
    EXPECT_EQ(log.columnCount(), 3);
    EXPECT_EQ(log.data(log.index(0, TServerLog::colType)).toString(), QStringLiteral("启动"));
    EXPECT_EQ(log.data(log.index(0, TServerLog::colMessage)).toString(), QStringLiteral("服务器响应： 已经启动"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"))
                    .match(log.data(log.index(0, TServerLog::colTime)).toString())
                    .hasMatch());
    // IconRole returns the kind passed to Add.
    EXPECT_EQ(log.data(log.index(0, 0), TServerLog::IconRole).toInt(), liServer);
    EXPECT_EQ(log.headerData(1, Qt::Horizontal).toString(), QStringLiteral("信息"));
}

TEST_F(ServerLogTest, FlushAppendsTheFileLayoutAndEmptiesTheList)
{
    dir.write("FTPServer.log", "older\r\n");
    TServerLog log(fileName);
    log.Add(liClient, QStringLiteral("登陆"), QStringLiteral("用户请求： 127.0.0.1 开始与服务器连接"));
    log.Add(liError, QStringLiteral("错误"), QStringLiteral("错误！！！ 127.0.0.1 Data sent. Error #32"));
    // Times are taken before Flush, which empties Rows().
    std::string time0 = log.Rows()[0].Time.toStdString();
    std::string time1 = log.Rows()[1].Time.toStdString();
    log.Flush();
    EXPECT_TRUE(log.Rows().empty());
    // Each row becomes a '-= type =-' line, the message, the time and a blank line, all ending in
    // CRLF, appended after the text already in the file.
    EXPECT_EQ(FileText(),
              "older\r\n"
              "-= 登陆 =-\r\n用户请求： 127.0.0.1 开始与服务器连接\r\n" +
                  time0 +
                  "\r\n\r\n"
                  "-= 错误 =-\r\n错误！！！ 127.0.0.1 Data sent. Error #32\r\n" +
                  time1 + "\r\n\r\n");
    // A second Flush with no rows leaves the file as it was.
    log.Flush();  // nothing more to write
    EXPECT_EQ(FileText().substr(0, 7), "older\r\n");
}

TEST_F(ServerLogTest, The2002ndRowFlushesTheFirst2001)
{
    TServerLog log(fileName);
    // Up to 2001 rows stay in memory, and no file is made.
    for (int i = 1; i <= 2001; ++i)
        log.Add(liClient, QStringLiteral("用户"), QStringLiteral("row %1").arg(i));
    EXPECT_EQ(log.Rows().size(), 2001u);
    EXPECT_FALSE(QFile::exists(fileName));
    // The 2002nd row first flushes the 2001 rows before it, then stays alone in the list.
    log.Add(liClient, QStringLiteral("用户"), QStringLiteral("row 2002"));
    ASSERT_EQ(log.Rows().size(), 1u);
    EXPECT_EQ(log.Rows()[0].Message, QStringLiteral("row 2002"));
    std::string text = FileText();
    // 'row 1' with its line end cannot be matched by 'row 10' or 'row 1000'.
    EXPECT_NE(text.find("row 1\r\n"), std::string::npos);
    EXPECT_NE(text.find("row 2001\r\n"), std::string::npos);
    EXPECT_EQ(text.find("row 2002"), std::string::npos);
    size_t rows = 0;
    // Each written row starts with '-= ', so counting them counts the rows.
    for (size_t at = text.find("-= "); at != std::string::npos; at = text.find("-= ", at + 1))
        ++rows;
    EXPECT_EQ(rows, 2001u);
}

TEST_F(ServerLogTest, NewRowsReachTheTableTogether)
{
    TServerLog log(fileName);
    std::vector<std::pair<int, int>> inserted;
    QObject::connect(&log, &QAbstractItemModel::rowsInserted,
                     [&](const QModelIndex &, int first, int last) { inserted.emplace_back(first, last); });
    for (int i = 0; i < 50; ++i)
        log.Add(liClient, QStringLiteral("用户"), QStringLiteral("row %1").arg(i));
    // Add alone inserts nothing into the model.
    EXPECT_EQ(log.rowCount(), 0);
    // Running events lets the 50 queued rows arrive as one insertion, rows 0 to 49.
    ASSERT_TRUE(amb::test::PumpUntil([&] { return log.rowCount() == 50; }));
    log.Add(liClient, QStringLiteral("用户"), QStringLiteral("row 50"));
    // Publish inserts the 51st row at once, as rows 50 to 50.
    log.Publish();
    EXPECT_EQ(inserted, (std::vector<std::pair<int, int>>{{0, 49}, {50, 50}}));
    EXPECT_EQ(log.data(log.index(50, TServerLog::colMessage)).toString(), QStringLiteral("row 50"));
    log.Flush();
    EXPECT_EQ(log.rowCount(), 0);
}

TEST_F(ServerLogTest, WithLoggingOffNothingIsAddedOrWritten)
{
    TServerLog log(fileName);
    log.SetEnabled(false);
    int added = 0;
    // RowAdded must not fire while logging is off.
    QObject::connect(&log, &TServerLog::RowAdded, [&] { ++added; });
    log.Add(liClient, QStringLiteral("用户"), QStringLiteral("x"));
    log.Flush();
    EXPECT_TRUE(log.Rows().empty());
    EXPECT_EQ(added, 0);
    EXPECT_FALSE(QFile::exists(fileName));
}

TEST_F(ServerLogTest, AnUnwritableFileIsReportedAndTheRowsAreDropped)
{
    // A folder that does not exist makes the file impossible to open.
    TServerLog log(QString::fromStdString(dir.path() + "missing/FTPServer.log"));
    QStringList failures;
    QObject::connect(&log, &TServerLog::LogFileFailed, [&](const QString &error) { failures << error; });
    log.Add(liClient, QStringLiteral("用户"), QStringLiteral("x"));
    log.Flush();
    EXPECT_TRUE(log.Rows().empty());
    // One flush gives one report naming the file, and the rows are dropped rather than kept for
    // later.
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].contains(QStringLiteral("FTPServer.log")));
}

}  // namespace
