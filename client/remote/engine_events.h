#pragma once
#include <QObject>
#include <QString>

#include "client/ftp/ftp_engine.h"

class StatusLogger;

// The one place that assigns an engine's callbacks. Each event comes out as
// a Qt signal that any number of subsystems may connect to, always on the
// thread this hub lives on: an event raised on another thread (a background
// transfer's engine) is queued, and events keep their order.
//
// The events that return an answer through `handled` are delivered with a
// blocking call when raised on another thread, so the engine gets the answer.
class EngineEvents : public QObject {
    Q_OBJECT
public:
    // Takes over the engine's callbacks; the engine must outlive the hub or
    // be released first (Release).
    EngineEvents(TFtpEngine &engine, QObject *parent = nullptr);
    ~EngineEvents() override;

    // Clears the engine's callbacks; later events go nowhere.
    void Release();

signals:
    void Status(const QString &text);  // at or below the engine's report level
    void HostResolved();
    void InvalidHost(bool &handled);
    void ConnectionFailed();
    void Connected();
    void Disconnected();
    void Error(int code, const QString &text);
    void AuthenticationNeeded(bool &handled);
    void ConnectionRequired(bool &handled);
    void Success(TCmdType type);
    void Failure(bool &handled, TCmdType type);
    void UnSupportedFunction(TCmdType type);
    void TransactionStart();
    void TransactionStop();
    void ListItem(const QString &line);
    void PacketSent();
    void PacketRecvd();
    // A certificate that no CA vouches for: answer is Reject unless a
    // receiver changes it.
    void VerifyCertificate(const TCertificateQuestion &question, TCertificateAnswer &answer);

private:
    // Runs emit on this hub's thread: directly when already there, queued
    // (or, for answers, blocking) otherwise.
    template <typename F> void Raise(F emitter);
    template <typename F> void Ask(F emitter);

    TFtpEngine *engine_;
};

// The status list's subscription: every status line of the engine, as an
// engine line (kind 1) of the list.
void ReportToStatusList(EngineEvents &events, StatusLogger &logger);
