// The engine's event hub and the shared context: many listeners, events from
// a worker thread arriving on the GUI thread in order, protocol lines in the
// status list from a real session, and the lifecycle's order.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "client/session/busy_animation.h"
#include "client/session/client_context.h"
#include "client/session/remote_pane.h"
#include "client/session/session_control.h"
#include "client/shell/main_widgets.h"
#include "common/ini_file.h"
#include "tests/server/app/dockhand_process.h"
#include "tests/support/temp_dir.h"

namespace {

// Processes GUI events until done() holds; the worker threads of these
// tests end on their own, so this never waits long.
template <typename F> void PumpUntil(F done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

TEST(EngineEventsTest, EveryListenerHearsEachEvent)
{
    TFtpEngine engine;
    EngineEvents hub(engine);
    std::vector<std::string> first, second;
    QObject::connect(&hub, &EngineEvents::Status, [&](const QString &t) { first.push_back(t.toStdString()); });
    QObject::connect(&hub, &EngineEvents::Status, [&](const QString &t) { second.push_back(t.toStdString()); });
    int connects = 0;
    QObject::connect(&hub, &EngineEvents::Connected, [&] { ++connects; });
    QObject::connect(&hub, &EngineEvents::Connected, [&] { ++connects; });

    engine.OnStatus("220 ready");
    engine.OnConnect();
    EXPECT_EQ(first, std::vector<std::string>{"220 ready"});
    EXPECT_EQ(second, first);
    EXPECT_EQ(connects, 2);

    // A released hub leaves the engine without callbacks.
    hub.Release();
    EXPECT_FALSE(engine.OnStatus);
    EXPECT_FALSE(engine.OnFailure);
}

TEST(EngineEventsTest, WorkerEventsArriveOnTheGuiThreadInOrder)
{
    TFtpEngine engine;
    EngineEvents hub(engine);
    QThread *gui = QThread::currentThread();
    std::vector<std::string> seen;
    bool allOnGui = true;
    QObject::connect(&hub, &EngineEvents::Status, [&](const QString &t) {
        allOnGui = allOnGui && QThread::currentThread() == gui;
        seen.push_back(t.toStdString());
    });
    QObject::connect(&hub, &EngineEvents::TransactionStop, [&] {
        allOnGui = allOnGui && QThread::currentThread() == gui;
        seen.push_back("stop");
    });
    // An answer asked from the worker comes back to it.
    QObject::connect(&hub, &EngineEvents::Failure, [&](bool &handled, TCmdType) {
        allOnGui = allOnGui && QThread::currentThread() == gui;
        handled = true;
    });

    constexpr int kLines = 200;
    std::atomic<bool> finished{false};
    bool answer = false;
    std::thread worker([&] {
        for (int i = 0; i < kLines; ++i)
            engine.OnStatus("line " + std::to_string(i));
        engine.OnFailure(answer, TCmdType::List);
        engine.OnTransactionStop();
        finished = true;
    });
    PumpUntil([&] { return finished.load() && seen.size() == kLines + 1; });
    worker.join();

    EXPECT_TRUE(allOnGui);
    EXPECT_TRUE(answer);
    ASSERT_EQ(seen.size(), size_t{kLines + 1});
    for (int i = 0; i < kLines; ++i)
        EXPECT_EQ(seen[static_cast<size_t>(i)], "line " + std::to_string(i));
    EXPECT_EQ(seen.back(), "stop");
}

// Records the calls of the lifecycle.
class RecordingSubsystem : public ClientSubsystem {
public:
    RecordingSubsystem(std::string name, std::vector<std::string> &log, bool mayClose = true,
                       const TFtpEngine *engine = nullptr)
        : name_(std::move(name)), log_(log), mayClose_(mayClose), engine_(engine)
    { }
    bool MayClose() override
    {
        log_.push_back(name_ + " asked");
        return mayClose_;
    }
    void ShutDown() override { log_.push_back(name_ + " shut down"); }
    void SessionOpened() override { log_.push_back(name_ + " opened"); }
    void SessionClosing() override
    {
        log_.push_back(name_ + (engine_ && engine_->Connected() ? " closing while connected" : " closing"));
    }

private:
    std::string name_;
    std::vector<std::string> &log_;
    bool mayClose_;
    const TFtpEngine *engine_;
};

TEST(ClientLifecycleTest, AsksInTurnAndShutsDownInReverse)
{
    std::vector<std::string> log;
    RecordingSubsystem a("a", log), b("b", log, false), c("c", log);
    ClientLifecycle lifecycle;
    for (ClientSubsystem *part : std::initializer_list<ClientSubsystem *>{&a, &b, &c})
        lifecycle.Add(*part);

    EXPECT_FALSE(lifecycle.MayClose());
    EXPECT_EQ(log, (std::vector<std::string>{"a asked", "b asked"}));  // b's refusal ends the questions
    log.clear();
    lifecycle.ShutDown();
    EXPECT_EQ(log, (std::vector<std::string>{"c shut down", "b shut down", "a shut down"}));
    log.clear();
    lifecycle.Remove(b);
    EXPECT_TRUE(lifecycle.MayClose());
    EXPECT_EQ(log, (std::vector<std::string>{"a asked", "c asked"}));
}

class SessionWithDockhand : public ::testing::Test {
protected:
    SessionWithDockhand()
        : server(root.path(), {"--user", "ann", "--password", "pw"}), ini(home.path() + "AMBL2000.INI", 0600),
          ctx(ini, statusList)
    {
        ctx.Engine.Host = "127.0.0.1";
        ctx.Engine.Port = server.Port();
        ctx.Engine.UserID = "ann";
        ctx.Engine.Password = "pw";
        ctx.Engine.TimeOut = 30000;  // hang guard only
    }

    std::vector<std::string> EngineLines() const
    {
        std::vector<std::string> lines;
        for (int row = 0; row < statusList.rowCount(); ++row)
            if (statusList.KindAt(row) == 1)
                lines.push_back(statusList.MessageAt(row).toStdString());
        return lines;
    }

    static bool Holds(const std::vector<std::string> &lines, const std::string &start)
    {
        for (const std::string &line : lines)
            if (line.rfind(start, 0) == 0)
                return true;
        return false;
    }

    amb::test::TempDir root;
    amb::test::TempDir home;
    DockhandProcess server;
    IniFile ini;
    StatusLogModel statusList;
    ClientContext ctx;
};

TEST_F(SessionWithDockhand, ProtocolLinesReachTheStatusList)
{
    ctx.Engine.ReportLevel = 1;
    ctx.Engine.Connect();
    ctx.Engine.CurrentDir();
    const std::vector<std::string> lines = EngineLines();
    EXPECT_TRUE(Holds(lines, "220")) << statusList.rowCount();
    EXPECT_TRUE(Holds(lines, "USER ann"));
    EXPECT_TRUE(Holds(lines, "PWD"));
    EXPECT_TRUE(Holds(lines, "257"));
    ctx.Engine.Disconnect();
}

TEST_F(SessionWithDockhand, NothingAboveTheReportLevelAndNothingWhileTheListIsOff)
{
    ctx.Engine.ReportLevel = 0;
    ctx.Engine.Connect();
    EXPECT_TRUE(EngineLines().empty());
    ctx.Engine.ReportLevel = 1;
    ctx.Settings.AllowDisplayFTPStatus = false;
    ctx.Engine.CurrentDir();
    EXPECT_TRUE(EngineLines().empty());
    ctx.Engine.Disconnect();
}

TEST_F(SessionWithDockhand, SessionEndIsAnnouncedWhileStillConnected)
{
    std::vector<std::string> log;
    RecordingSubsystem cache("cache", log, true, &ctx.Engine);
    MainWidgets widgets;  // no window: every control is absent
    RemotePane pane(ctx, widgets);
    BusyAnimation busy(nullptr, ctx.Settings);
    SessionControl session(ctx, widgets, widgets, widgets, widgets, widgets, pane, busy);
    ctx.Lifecycle.Add(cache);
    ctx.Lifecycle.Add(session);
    ctx.Engine.Connect();
    ctx.Session.SessionOpen = true;
    ctx.Lifecycle.SessionOpened();

    ctx.Lifecycle.ShutDown();
    EXPECT_EQ(log, (std::vector<std::string>{"cache opened", "cache closing while connected", "cache shut down"}));
    EXPECT_FALSE(ctx.Engine.Connected());
    EXPECT_FALSE(ctx.Session.SessionOpen);
    ctx.Lifecycle.Remove(cache);
    ctx.Lifecycle.Remove(session);
}

}  // namespace
