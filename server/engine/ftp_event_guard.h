#pragma once
#include <QtGlobal>
#include <exception>

// Runs an event-loop callback of the server; an error escaping it (from an
// application's event handler, say) is reported and never unwinds through
// the event loop.
template <typename F> void RunGuarded(const char *where, F &&f)
{
    try {
        f();
    } catch (const std::exception &e) {
        qWarning("FTP server, %s: %s", where, e.what());
    }
}
