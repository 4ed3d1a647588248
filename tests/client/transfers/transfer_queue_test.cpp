// The transfer queue's lines: written and read back, and damaged lists
// read no further than they hold.
#include "client/transfers/transfer_queue.h"

#include <gtest/gtest.h>

namespace {

TEST(TransferQueue, RoundTripWithLargeSizes)
{
    TransferQueueEntry a{"/pub/", "big.iso", 5'000'000'000LL, "/home/u/big.iso", "h", 2121, "ann", "pw", 30000, "",
                         0,       false};
    TransferQueueEntry b = a;
    b.RemoteName = "b.txt";
    b.Done = true;
    TransferQueue q;
    q.Build(TransferQueue::DownloadKind, true, {a, b});
    ASSERT_EQ(q.Lines.size(), 3u + 24u);
    EXPECT_EQ(q.Lines[2], "2");
    // Entry 0's size is its third line, written in full even though it exceeds 32 bits.
    EXPECT_EQ(q.Lines[3 + 2], "5000000000");
    EXPECT_EQ(q.Kind(), "queuedownload");
    EXPECT_TRUE(q.ProxySession());
    ASSERT_EQ(q.EntryCount(), 2);
    const TransferQueueEntry back = q.Entry(0);
    EXPECT_EQ(back.Size, 5'000'000'000LL);
    EXPECT_EQ(back.Port, 2121);
    EXPECT_FALSE(back.Done);
    EXPECT_TRUE(q.Entry(1).Done);
    q.SetDone(0, true);
    q.SetLocalPath(0, "/tmp/other");
    // SetDone writes "1" into the entry's twelfth and last line.
    EXPECT_EQ(q.Lines[3 + 11], "1");
    EXPECT_EQ(q.Entry(0).LocalPath, "/tmp/other");
}

TEST(TransferQueue, CountLineIsReadSafely)
{
    TransferQueueEntry e{"/", "f", 1, "/tmp/f", "h", 21, "u", "p", 0, "", 0, false};
    const struct {
        std::string countLine;
        int expected;
    } cases[] = {
        {"1", 1},     {"总数*1", 1},  // the text after the last "*"
        {"a*b*1", 1}, {"5", 1},  // more than the lines hold
        {"-3", 0},    {"x", 0},      {"", 0},
    };
    for (const auto &c : cases) {
        TransferQueue q;
        q.Build(TransferQueue::UploadKind, false, {e});
        // Only the count line is replaced. The single entry's twelve lines stay, so a count of 5
        // is capped at the one entry the lines hold.
        q.Lines[2] = c.countLine;
        EXPECT_EQ(q.EntryCount(), c.expected) << c.countLine;
    }
    TransferQueue cut;
    cut.Build(TransferQueue::UploadKind, false, {e});
    // Dropping the last line leaves the entry eleven of its twelve lines, so not even one entry is
    // counted.
    cut.Lines.pop_back();  // an entry without its status line
    EXPECT_EQ(cut.EntryCount(), 0);
    EXPECT_TRUE(TransferQueue().Empty());
}

}  // namespace
