// The progress display: its texts, its throttled drawing on a clock of the
// test's own, and a real download from `dockhand --headless` drawn into the
// status panel offscreen.
#include "client/session/progress_display.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QMainWindow>
#include <QProgressBar>
#include <filesystem>

#include "client/core/client_context.h"
#include "client/remote/remote_session.h"
#include "client/widgets/busy_animation.h"
#include "client/widgets/main_widgets.h"
#include "client/widgets/progress_bar.h"
#include "client/widgets/status_bar.h"
#include "common/ini_file.h"
#include "tests/client/remote/local_request.h"
#include "tests/server/app/dockhand_process.h"
#include "tests/support/temp_dir.h"

namespace {

// The first case is 512 KB of 1 MB, which gives 50%, and over 2000 ms gives 256 KB/s. The sending
// flag only shows in the tip's spacing: three spaces before 平均带宽 when receiving, two when sending.
// In the third case 2048 bytes over the 1 ms floor is 2,048,000 bytes/s, about 1.95 MB, and it
// reads as 1MB/s.
TEST(TransferProgressTexts, TitlePanelsAndHint)
{
    const QString label = QStringLiteral("文件名“a.zip”");
    struct Case {
        int64_t bytes, total, elapsedMs;
        bool sending;
        const char *title, *info, *tip, *traffic;
    } cases[] = {
        {512 * 1024, 1024 * 1024, 2000, false, "已完成：50%", "文件名“a.zip”  已完成：512KB",
         "文件名“a.zip”   平均带宽：256KB/s", "256KB/s"},
        {1024 * 1024, 1024 * 1024, 1000, true, "已完成：100%", "文件名“a.zip”  已完成：1MB",
         "文件名“a.zip”  平均带宽：1MB/s", "1MB/s"},
        // A total not known yet (or a listing) reads as 0%; no time yet counts as a millisecond.
        {2048, 0, 0, false, "已完成：0%", "文件名“a.zip”  已完成：2KB", "文件名“a.zip”   平均带宽：1MB/s", "1MB/s"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        const ProgressTexts texts = TransferProgressTexts(label, c.bytes, c.total, c.elapsedMs, c.sending);
        EXPECT_EQ(texts.Title.toStdString(), c.title);
        EXPECT_EQ(texts.Info.toStdString(), c.info);
        EXPECT_EQ(texts.Tip.toStdString(), c.tip);
        EXPECT_EQ(texts.Traffic.toStdString(), c.traffic);
    }
}

class ProgressDisplayTest : public ::testing::Test {
protected:
    // The widgets are children of window, and busy and display come later among the members, so
    // they are destroyed before the window and the widgets they point at.
    ProgressDisplayTest() : ini(home.path() + "AMBL2000.INI", 0600), ctx(ini, statusList), remote(ctx)
    {
        widgets.Form = &window;
        widgets.ProgressBar = new TProgressBar(&window);
        widgets.StatusBar = new TStatusBar(&window);
        animate = new QProgressBar(&window);
        busy = std::make_unique<BusyAnimation>(animate, ctx.Settings);
        display = std::make_unique<ProgressDisplay>(ctx, remote, widgets, *busy);
        // Records every ProgressChanged, so a test can count the draws that one packet causes.
        QObject::connect(display.get(), &ProgressDisplay::ProgressChanged,
                         [this](int64_t position, int64_t maximum, const QString &tip) {
                             draws.push_back({position, maximum, tip});
                         });
        QObject::connect(&window, &QWidget::windowTitleChanged,
                         [this](const QString &title) { titles.push_back(title.toStdString()); });
    }

    struct Draw {
        int64_t position, maximum;
        QString tip;
    };

    // The fixture's constructor puts a TProgressBar here, so the cast holds.
    TProgressBar &Bar() { return *static_cast<TProgressBar *>(widgets.ProgressBar); }

    amb::test::TempDir home;
    IniFile ini;
    StatusLogModel statusList;
    ClientContext ctx;
    RemoteSession remote;
    QMainWindow window;
    FrameWidgets widgets;
    QProgressBar *animate = nullptr;
    std::unique_ptr<BusyAnimation> busy;
    std::unique_ptr<ProgressDisplay> display;
    std::vector<Draw> draws;
    std::vector<std::string> titles;
};

TEST_F(ProgressDisplayTest, BlocksAreDrawnAtMostOncePerInterval)
{
    // The display reads time only through Clock, so time moves only when the test sets now.
    int64_t now = 1000;
    display->Clock = [&now] { return now; };
    AimAtLocalHost(remote);
    emit remote.Events().TransactionStart();
    EXPECT_EQ(widgets.StatusBar->panelText(TStatusBar::InfoPanel).toStdString(), "节点 “127.0.0.1” 开始传输信息");
    EXPECT_TRUE(widgets.StatusBar->panelEnabled(TStatusBar::TransferGaugePanel));
    EXPECT_EQ(window.windowTitle().toStdString(), "正在传送");
    EXPECT_TRUE(busy->Showing());
    EXPECT_EQ(busy->Kind(), BusyKind::CopyFiles);
    draws.clear();

    // (time of the block, drawn?)
    const std::pair<int64_t, bool> blocks[] = {
        {1000, true}, {1050, false}, {1099, false}, {1100, true}, {1150, false}, {1300, true},
    };
    // Draws happen at 1000, 1100 and 1300: 1050 and 1099 come less than 100 ms after 1000, and
    // 1150 comes 50 ms after 1100, so the interval is counted from the last block drawn and 100 ms
    // is enough.
    for (const auto &[at, drawn] : blocks) {
        SCOPED_TRACE(at);
        now = at;
        const size_t before = draws.size();
        emit remote.Events().PacketRecvd();
        EXPECT_EQ(draws.size() - before, drawn ? 1u : 0u);
    }
    // Every packet counts as a block, drawn or not.
    EXPECT_EQ(display->BlockCount(), 6);

    // Stop clears the block count, the traffic panel, the gauge, the bar's maximum and tip, and
    // puts back the window's plain title.
    emit remote.Events().TransactionStop();
    EXPECT_EQ(display->BlockCount(), 0);
    EXPECT_EQ(widgets.StatusBar->panelText(TStatusBar::InfoPanel).toStdString(), "节点 “127.0.0.1” 的信息传输结束");
    EXPECT_TRUE(widgets.StatusBar->panelText(TStatusBar::TrafficPanel).isEmpty());
    EXPECT_FALSE(widgets.StatusBar->panelEnabled(TStatusBar::TransferGaugePanel));
    EXPECT_EQ(window.windowTitle().toStdString(), "Ambrel2000 中文版");
    EXPECT_FALSE(busy->Showing());
    EXPECT_EQ(Bar().Maximum64(), 0);
    EXPECT_TRUE(Bar().toolTip().isEmpty());
}

TEST_F(ProgressDisplayTest, AnimationOnlyWhileTheSettingAllowsIt)
{
    // With the setting off, a transaction start neither marks the animation as showing nor shows
    // its widget.
    ctx.Settings.AllowDisplayAnimate = false;
    emit remote.Events().TransactionStart();
    EXPECT_FALSE(busy->Showing());
    EXPECT_TRUE(animate->isHidden());
}

TEST_F(ProgressDisplayTest, AnimationStaysUpBetweenTheFilesOfAQueue)
{
    window.show();
    // Between the files of a queue, Showing turns false at once, but the widget stays visible
    // until events are processed, so three stop and start pairs cause no Hide at all.
    emit remote.Events().TransactionStart();
    ASSERT_FALSE(animate->isHidden());
    int hides = 0;
    struct HideCounter : QObject {
        int &count;
        explicit HideCounter(int &c) : count(c) { }
        bool eventFilter(QObject *, QEvent *event) override
        {
            // Counts each Hide and returns false, so the widget still gets the event.
            count += event->type() == QEvent::Hide;
            return false;
        }
    } counter(hides);
    animate->installEventFilter(&counter);
    for (int file = 0; file < 3; ++file) {
        emit remote.Events().TransactionStop();
        EXPECT_FALSE(busy->Showing());
        emit remote.Events().TransactionStart();
    }
    emit remote.Events().TransactionStop();
    EXPECT_EQ(hides, 0);
    EXPECT_FALSE(animate->isHidden());
    // Hidden once the window's event loop turns.
    QCoreApplication::processEvents();
    EXPECT_TRUE(animate->isHidden());
    EXPECT_EQ(hides, 1);
}

TEST_F(ProgressDisplayTest, DownloadFromDockhandEndsOnItsLastBlockDrawn)
{
    amb::test::TempDir root;
    // 3 MB and 17 bytes, so the size is not a whole number of megabytes and the download spans
    // many blocks.
    const std::string content(3 * 1024 * 1024 + 17, 'x');
    root.write("big.bin", content);
    DockhandProcess server(root.path(), {});
    amb::test::TempDir local;
    ASSERT_EQ(remote.Connector().ConnectOnce(LocalRequest(server.Port())), 0);
    // The label and total are set before Download, because the tip and the percentage title are
    // built from them.
    ctx.Session.TransferLabel = QStringLiteral("文件名“big.bin”");
    ctx.Session.ProgressTotal = static_cast<int64_t>(content.size());
    ASSERT_TRUE(
        remote.Download("big.bin", local.path() + "big.bin", static_cast<int64_t>(content.size()), false, false));
    ASSERT_TRUE(remote.Close());
    ASSERT_EQ(std::filesystem::file_size(local.path() + "big.bin"), content.size());

    // The first and the last block are always drawn, whatever the speed.
    const auto lastBlock =
        std::find_if(draws.rbegin(), draws.rend(), [](const Draw &draw) { return draw.maximum != 0; });
    // The final draw resets the maximum to 0, as the check on draws.back() shows, so the search
    // runs from the back to the last draw with a nonzero maximum.
    ASSERT_NE(lastBlock, draws.rend());
    const Draw &last = *lastBlock;
    EXPECT_EQ(last.position, static_cast<int64_t>(content.size()));
    EXPECT_EQ(last.maximum, static_cast<int64_t>(content.size()));
    EXPECT_TRUE(last.tip.startsWith(QStringLiteral("文件名“big.bin”   平均带宽："))) << last.tip.toStdString();
    EXPECT_TRUE(last.tip.endsWith(QStringLiteral("/s")));
    // Some title during the download reached 100%, even though the window ends with its plain
    // title.
    EXPECT_NE(std::find(titles.begin(), titles.end(), "已完成：100%"), titles.end());
    EXPECT_EQ(draws.back().maximum, 0);
    EXPECT_EQ(window.windowTitle().toStdString(), "Ambrel2000 中文版");
}

}  // namespace
