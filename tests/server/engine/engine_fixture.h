#pragma once
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <chrono>
#include <exception>
#include <functional>
#include <string>
#include <thread>

#include "server/engine/ftp_server.h"
#include "tests/server/engine/ftp_test_client.h"
#include "tests/support/temp_dir.h"

// The engine on this thread's event loop, listening on 127.0.0.1 with a
// port the system picks. The home folder is <temp>/home/; <temp>/outside/
// lies beside it. The account "user" / "secret" is accepted and may write;
// every other event keeps its preset.
class EngineTest : public ::testing::Test {
protected:
    amb::test::TempDir temp;
    std::string home;
    std::string outside;
    TFtpServer server;
    int port = 0;

    void SetUp() override
    {
        home = temp.mkdir("home") + "/";
        outside = temp.mkdir("outside") + "/";
        server.Addr = "127.0.0.1";
        server.Port = "0";
        server.OnAuthenticate = [this](TFtpServer &, TFtpCtrlSocket &client, const std::string &user,
                                       const std::string &password, TFtpAuthAnswer &answer) {
            answer = user == "user" && password == "secret" ? ftpaAccepted : ftpaRefused;
            client.HomeDirectory = home;
        };
        auto allow = [](TFtpServer &, TFtpCtrlSocket &, std::string &, bool &allowed) { allowed = true; };
        for (TFtpSrvValidateXferEvent *event :
             {&server.OnValidatePut, &server.OnValidateDele, &server.OnValidateRnFr, &server.OnValidateRnTo})
            *event = allow;
        server.OnMakeDirectory = [](TFtpServer &, TFtpCtrlSocket &, const std::string &, bool &allowed) {
            allowed = true;
        };
        server.Start();
        port = server.ListeningPort();
    }

    // Runs `body` on a client thread while this thread serves; an exception
    // in the body fails the test.
    void RunClient(const std::function<void()> &body)
    {
        QEventLoop loop;
        std::exception_ptr failure;
        std::thread client([&] {
            try {
                body();
            } catch (...) {
                failure = std::current_exception();
            }
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        loop.exec();
        client.join();
        if (failure)
            std::rethrow_exception(failure);
    }

    // Runs `action` on the serving thread from the client thread and waits for it.
    void OnServerThread(const std::function<void()> &action)
    {
        QMetaObject::invokeMethod(&server, action, Qt::BlockingQueuedConnection);
    }

    // Serves until `done` holds; the limit only guards against a hang.
    void ServeUntil(const std::function<bool()> &done)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done()) {
            ASSERT_LT(std::chrono::steady_clock::now(), limit) << "the server did not get there";
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
};
