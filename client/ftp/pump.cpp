/*
 * Each thread keeps its own hook; with none installed, PumpThreadEvents does nothing.
 */
#include "client/ftp/pump.h"

#include <utility>

namespace {
thread_local std::function<void()> threadPumpHook;
}

void SetThreadPumpHook(std::function<void()> hook)
{
    threadPumpHook = std::move(hook);
}

void PumpThreadEvents()
{
    if (threadPumpHook)
        threadPumpHook();
}
