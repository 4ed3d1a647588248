#pragma once
#include <functional>

// Engine calls block their caller but keep the calling thread's own events
// moving while they wait: every wait calls the thread's pump hook between
// polls. The GUI thread installs a hook that processes its pending events;
// worker threads usually leave it empty. The hook belongs to the thread
// that installs it.
void SetThreadPumpHook(std::function<void()> hook);

// Runs the calling thread's pump hook, if it has one.
void PumpThreadEvents();
