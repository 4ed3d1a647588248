/*
 * Test fixture that starts a FakeFtpServer on a loopback port and a TFtpEngine aimed at it. The
 * engine gets fixed login details and callbacks that record every status line and event as text.
 * The server member is declared first, so it exists and its port is known when the constructor
 * body configures the engine. Tests add server rules, drive the engine, then query Saw, Reported
 * and CommandsAfterLogin.
 */
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "client/ftp/ftp_engine.h"
#include "tests/client/ftp/fake_ftp_server.h"

namespace amb::test {

// An engine aimed at a fake server, recording what it reports.
struct EngineSession {
    explicit EngineSession(const std::string &greeting = "220 Fake server ready.")
        : server(std::make_unique<FakeFtpServer>(greeting))
    {
        engine.Host = "127.0.0.1";
        engine.Port = server->port();
        engine.UserID = "ann";
        engine.Password = "secret";
        engine.TimeOut = 20000;  // hang guard only
        engine.UseMlsd = false;  // no FEAT in the exchanges; the MLSD tests turn it on
        engine.ReportLevel = 1;
        // The callbacks capture this, so the fixture must stay in place and alive for as long as
        // the engine can call them.
        engine.OnStatus = [this](const std::string &text) { status.push_back(text); };
        engine.OnSuccess = [this](TCmdType type) { events.push_back("success " + Name(type)); };
        engine.OnConnect = [this] { events.push_back("connect"); };
        engine.OnConnectionFailed = [this] { events.push_back("connection failed"); };
        engine.OnDisconnect = [this] { events.push_back("disconnect"); };
        engine.OnUnSupportedFunction = [this](TCmdType type) { events.push_back("unsupported " + Name(type)); };
    }

    // Command types are recorded by their numeric value, so expected events must be built the same
    // way, as "success " + Name(type).
    static std::string Name(TCmdType type) { return std::to_string(static_cast<int>(type)); }

    // Records failures and answers them with the given Handled.
    void HandleFailures(bool handled)
    {
        // The handler writes the chosen value into h, which the engine then reads as whether the
        // failure was handled.
        engine.OnFailure = [this, handled](bool &h, TCmdType type) {
            events.push_back("failure " + Name(type));
            h = handled;
        };
    }

    bool Saw(const std::string &event) const
    {
        for (const std::string &e : events)
            if (e == event)
                return true;
        return false;
    }

    bool Reported(const std::string &line) const
    {
        for (const std::string &s : status)
            if (s == line)
                return true;
        return false;
    }

    // The commands after the login.
    std::vector<std::string> CommandsAfterLogin() const
    {
        std::vector<std::string> all = server->commands();
        size_t first = 0;
        // rfind at position 0 is a prefix test. Only the leading run of USER and PASS lines is
        // skipped, so a USER or PASS sent later stays in the result.
        while (first < all.size() && (all[first].rfind("USER ", 0) == 0 || all[first].rfind("PASS ", 0) == 0))
            ++first;
        return {all.begin() + static_cast<long>(first), all.end()};
    }

    std::unique_ptr<FakeFtpServer> server;
    TFtpEngine engine;
    std::vector<std::string> status;
    std::vector<std::string> events;
};

}  // namespace amb::test
