#pragma once
#include <vector>

// How a subsystem of the client takes part in the window's life and in the
// session's. Each hook has a harmless default, so a subsystem overrides only
// what it needs.
class ClientSubsystem {
public:
    virtual ~ClientSubsystem() = default;

    // May the window close now? A subsystem with running work asks the user
    // and answers false to keep the window open.
    virtual bool MayClose() { return true; }
    // The window closes: end running work and keep what must be kept. No
    // engine wait runs below this call.
    virtual void ShutDown() { }
    // A session has logged in.
    virtual void SessionOpened() { }
    // The session is about to end (disconnect or close), while the engine
    // is still connected: the place to save what belongs to the session,
    // such as the listing cache.
    virtual void SessionClosing() { }
};

// The subsystems of the window in the order in which they were built. The
// window asks them in turn; the session announces itself through it.
class ClientLifecycle {
public:
    // The subsystem must outlive this object or be removed first.
    void Add(ClientSubsystem &subsystem) { parts_.push_back(&subsystem); }
    void Remove(ClientSubsystem &subsystem);

    // True when every subsystem agrees; the first one that refuses ends the
    // questions.
    bool MayClose() const;
    // The last built shuts down first, so that nothing uses a part that
    // has already shut down.
    void ShutDown() const;
    void SessionOpened() const;
    void SessionClosing() const;

private:
    std::vector<ClientSubsystem *> parts_;
};
