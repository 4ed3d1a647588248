#pragma once
#include <QObject>

#include "client/session/lifecycle.h"

class ClientContext;

// The session's part in the window's life: when the window closes, the
// session announces its end to the other subsystems and the connection is
// dropped.
class SessionControl : public QObject, public ClientSubsystem {
    Q_OBJECT
public:
    SessionControl(ClientContext &context, QObject *parent = nullptr);

    // Ends the session: the other subsystems hear SessionClosing while the
    // engine is still connected, then the running transfer is aborted and
    // the connection closed. Nothing happens without an open session.
    void EndSession();

    void ShutDown() override;

private:
    ClientContext &ctx_;
};
