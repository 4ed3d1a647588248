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

#include "client/core/client_context.h"
#include "client/remote/remote_session.h"
#include "client/session/session_control.h"
#include "client/widgets/busy_animation.h"
#include "client/widgets/main_widgets.h"
#include "common/ini_file.h"
#include "tests/client/remote/local_request.h"
#include "tests/server/app/dockhand_process.h"
#include "tests/support/temp_dir.h"

namespace {

// Processes GUI events until done() holds; the worker threads of these
// tests end on their own, so this never waits long.
template <typename F> void PumpUntil(F done)
{
    // Each pass hands queued signals to their slots on this thread, waiting at most 10 ms, and
    // then checks the condition again.
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Two slots on each signal show that the hub passes every engine callback to all of its listeners,
// not just the last one connected.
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

    // Called on the GUI thread, the callbacks reach the slots at once: the expectations below hold
    // without pumping any events.
    engine.OnStatus("220 ready");
    engine.OnConnect();
    EXPECT_EQ(first, std::vector<std::string>{"220 ready"});
    EXPECT_EQ(second, first);
    EXPECT_EQ(connects, 2);

    // A released hub leaves the engine without callbacks.
    hub.Release();
    // The engine's callbacks test as empty once the hub lets go of them.
    EXPECT_FALSE(engine.OnStatus);
    EXPECT_FALSE(engine.OnFailure);
}

// The worker sends 200 status lines, a failure and a transaction stop; the pump waits for 201
// entries, because the Failure slot adds nothing to seen.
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
    // Atomic because the worker writes it and the pump loop reads it on the GUI thread.
    std::atomic<bool> finished{false};
    // Starts false, so only the Failure slot can make the later check pass.
    bool answer = false;
    std::thread worker([&] {
        for (int i = 0; i < kLines; ++i)
            engine.OnStatus("line " + std::to_string(i));
        engine.OnFailure(answer, TCmdType::List);
        engine.OnTransactionStop();
        finished = true;
    });
    // Waits for both conditions: finished alone could leave queued events undelivered.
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
    // log is held by reference, so every recorder appends to one shared vector, which must outlive
    // them; remote is optional and only affects what SessionClosing writes.
    RecordingSubsystem(std::string name, std::vector<std::string> &log, bool mayClose = true,
                       const RemoteSession *remote = nullptr)
        : name_(std::move(name)), log_(log), mayClose_(mayClose), remote_(remote)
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
        // With no remote given, this always logs plain " closing".
        log_.push_back(name_ + (remote_ && remote_->Connected() ? " closing while connected" : " closing"));
    }

private:
    std::string name_;
    std::vector<std::string> &log_;
    bool mayClose_;
    const RemoteSession *remote_;
};

// b refuses, so asking stops at b and c is never asked; ShutDown still reaches all three, in the
// reverse of the order they were added; once b is removed, a and c are asked and both agree.
TEST(ClientLifecycleTest, AsksInTurnAndShutsDownInReverse)
{
    std::vector<std::string> log;
    RecordingSubsystem a("a", log), b("b", log, false), c("c", log);
    ClientLifecycle lifecycle;
    // The order of Add sets the order of asking and, reversed, the order of shutting down.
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
    // Members are built in declaration order, so root and home exist before the server and the ini
    // file use their paths, and ini and statusList exist before ctx, which exists before remote.
    SessionWithDockhand()
        : server(root.path(), {"--user", "ann", "--password", "pw"}), ini(home.path() + "AMBL2000.INI", 0600),
          ctx(ini, statusList), remote(ctx)
    { }

    // ConnectOnce reports success as 0; the server is started with this user and password.
    void Connect() { ASSERT_EQ(remote.Connector().ConnectOnce(LocalRequest(server.Port(), "ann", "pw")), 0); }

    // The level is set in ctx.Connection and then applied through ApplyConnection.
    void SetReportLevel(int level)
    {
        ctx.Connection.ReportLevel = level;
        ctx.ApplyConnection();
    }

    // Keeps only rows of kind 1, which these tests read as the engine's protocol lines.
    std::vector<std::string> EngineLines() const
    {
        std::vector<std::string> lines;
        for (int row = 0; row < statusList.rowCount(); ++row)
            if (statusList.KindAt(row) == 1)
                lines.push_back(statusList.MessageAt(row).toStdString());
        return lines;
    }

    // rfind with position 0 only matches at the start, so this is a prefix test; for example "257"
    // matches the PWD reply.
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
    RemoteSession remote;
};

// At report level 1, a single connect leaves the greeting, the USER command, PWD and its 257 reply
// in the status list.
TEST_F(SessionWithDockhand, ProtocolLinesReachTheStatusList)
{
    SetReportLevel(1);
    Connect();
    const std::vector<std::string> lines = EngineLines();
    EXPECT_TRUE(Holds(lines, "220")) << statusList.rowCount();
    EXPECT_TRUE(Holds(lines, "USER ann"));
    EXPECT_TRUE(Holds(lines, "PWD"));
    EXPECT_TRUE(Holds(lines, "257"));
    EXPECT_TRUE(remote.Close());
}

// Level 0 lets no engine line through; raising the level to 1 while AllowDisplayFTPStatus is off
// still adds nothing after a PWD, so both settings must allow a line.
TEST_F(SessionWithDockhand, NothingAboveTheReportLevelAndNothingWhileTheListIsOff)
{
    SetReportLevel(0);
    Connect();
    EXPECT_TRUE(EngineLines().empty());
    SetReportLevel(1);
    ctx.Settings.AllowDisplayFTPStatus = false;
    ASSERT_TRUE(remote.RawCommand("PWD"));
    EXPECT_TRUE(EngineLines().empty());
    EXPECT_TRUE(remote.Close());
}

// Shutdown runs in reverse, so the session control ends before the cache: the cache hears that the
// session is closing while the remote is still connected, and its own ShutDown comes last.
TEST_F(SessionWithDockhand, SessionEndIsAnnouncedWhileStillConnected)
{
    std::vector<std::string> log;
    RecordingSubsystem cache("cache", log, true, &remote);
    MainWidgets widgets;  // no window: every control is absent
    BusyAnimation busy(nullptr, ctx.Settings);
    SessionControl session(ctx, remote, widgets, widgets, widgets, widgets, widgets, busy);
    ctx.Lifecycle.Add(cache);
    ctx.Lifecycle.Add(session);
    Connect();  // the session control announces the login

    ctx.Lifecycle.ShutDown();
    EXPECT_EQ(log, (std::vector<std::string>{"cache opened", "cache closing while connected", "cache shut down"}));
    EXPECT_FALSE(remote.Connected());
    EXPECT_FALSE(ctx.Session.SessionOpen);
    // ctx outlives these local objects, so they are taken out of its lifecycle before they are
    // destroyed.
    ctx.Lifecycle.Remove(cache);
    ctx.Lifecycle.Remove(session);
}

}  // namespace
