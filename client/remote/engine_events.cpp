/*
 * Bridges the FTP engine's callback fields to Qt signals. The constructor fills every callback
 * with a lambda that wraps an emit, and Release empties them again. Notification events go through
 * Raise, which emits at once on the hub's own thread and queues the emit otherwise. Events that
 * carry an answer go through Ask, which blocks the engine's thread until the receivers have run,
 * so the reference arguments hold their answer when the callback returns. The destructor runs
 * Release, so an engine that outlives the hub no longer calls into it.
 */
#include "client/remote/engine_events.h"

#include <QThread>

#include "client/core/status_log.h"

EngineEvents::EngineEvents(TFtpEngine &engine, QObject *parent) : QObject(parent), engine_(&engine)
{
    TFtpEngine &e = engine;
    e.OnStatus = [this](const std::string &text) {
        // The text is copied into a QString inside the capture, so a queued emit does not depend
        // on the lifetime of the engine's string reference.
        Raise([this, t = QString::fromStdString(text)] { emit Status(t); });
    };
    e.OnHostResolved = [this] { Raise([this] { emit HostResolved(); }); };
    // handled is captured by reference. Ask returns only after the emit has run, so whatever the
    // receivers write reaches the engine's variable.
    e.OnInvalidHost = [this](bool &handled) { Ask([this, &handled] { emit InvalidHost(handled); }); };
    e.OnConnectionFailed = [this] { Raise([this] { emit ConnectionFailed(); }); };
    e.OnConnect = [this] { Raise([this] { emit Connected(); }); };
    e.OnDisconnect = [this] { Raise([this] { emit Disconnected(); }); };
    e.OnError = [this](int code, const std::string &text) {
        Raise([this, code, t = QString::fromStdString(text)] { emit Error(code, t); });
    };
    e.OnAuthenticationNeeded = [this](bool &handled) { Ask([this, &handled] { emit AuthenticationNeeded(handled); }); };
    e.OnConnectionRequired = [this](bool &handled) { Ask([this, &handled] { emit ConnectionRequired(handled); }); };
    e.OnSuccess = [this](TCmdType type) { Raise([this, type] { emit Success(type); }); };
    e.OnFailure = [this](bool &handled, TCmdType type) {
        Ask([this, &handled, type] { emit Failure(handled, type); });
    };
    e.OnUnSupportedFunction = [this](TCmdType type) { Raise([this, type] { emit UnSupportedFunction(type); }); };
    e.OnTransactionStart = [this] { Raise([this] { emit TransactionStart(); }); };
    e.OnTransactionStop = [this] { Raise([this] { emit TransactionStop(); }); };
    e.OnListItem = [this](const std::string &line) {
        Raise([this, l = QString::fromStdString(line)] { emit ListItem(l); });
    };
    e.OnPacketSent = [this] { Raise([this] { emit PacketSent(); }); };
    e.OnPacketRecvd = [this] { Raise([this] { emit PacketRecvd(); }); };
    e.OnVerifyCertificate = [this](const TCertificateQuestion &question) {
        TCertificateAnswer answer = TCertificateAnswer::Reject;
        Ask([this, &question, &answer] { emit VerifyCertificate(question, answer); });
        // answer is read only after Ask returns, which on another thread means after the blocking
        // call has finished.
        return answer;
    };
}

EngineEvents::~EngineEvents()
{
    Release();
}

void EngineEvents::Release()
{
    if (!engine_)
        return;
    TFtpEngine &e = *engine_;
    e.OnStatus = {};
    e.OnHostResolved = {};
    e.OnInvalidHost = {};
    e.OnConnectionFailed = {};
    e.OnConnect = {};
    e.OnDisconnect = {};
    e.OnError = {};
    e.OnAuthenticationNeeded = {};
    e.OnConnectionRequired = {};
    e.OnSuccess = {};
    e.OnFailure = {};
    e.OnUnSupportedFunction = {};
    e.OnTransactionStart = {};
    e.OnTransactionStop = {};
    e.OnListItem = {};
    e.OnPacketSent = {};
    e.OnPacketRecvd = {};
    e.OnVerifyCertificate = {};
    // Clearing engine_ turns any later Release, including the destructor's, into a no-op.
    engine_ = nullptr;
}

template <typename F> void EngineEvents::Raise(F emitter)
{
    // On the hub's own thread the emit runs inline. Otherwise the queued call hands it to the
    // event loop of the hub's thread.
    if (QThread::currentThread() == thread())
        emitter();
    else
        QMetaObject::invokeMethod(this, std::move(emitter), Qt::QueuedConnection);
}

template <typename F> void EngineEvents::Ask(F emitter)
{
    // A BlockingQueuedConnection made from the hub's own thread would deadlock, so that case emits
    // directly.
    if (QThread::currentThread() == thread())
        emitter();
    else
        QMetaObject::invokeMethod(this, std::move(emitter), Qt::BlockingQueuedConnection);
}

void ReportToStatusList(EngineEvents &events, StatusLogger &logger)
{
    // The hub is the context object, so the connection ends with the hub. The logger is captured
    // by reference and must outlive it.
    QObject::connect(&events, &EngineEvents::Status, &events,
                     [&logger](const QString &text) { logger.LogStatus(1, text); });
}
