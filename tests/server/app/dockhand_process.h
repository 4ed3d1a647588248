#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

// `dockhand --headless` on 127.0.0.1 with a port the system picks and a
// program folder of its own. Its log is read all the time on a thread of its
// own, so that a busy server never waits for the test to read.
class DockhandProcess {
public:
    // programFolder: a folder that outlives the process (default: one of its own).
    DockhandProcess(const std::string &root, const std::vector<std::string> &options,
                    const std::string &programFolder = "")
        : home_(programFolder.empty() ? programFolder_.path() : programFolder),
          process_(Arguments(root, options), {"DOCKHAND_HOME=" + home_})
    {
        std::string first;
        if (!process_.readLine(first) || first.rfind("dockhand listening on ", 0) != 0)
            throw std::runtime_error("dockhand did not start: " + first);
        firstLine_ = first;
        port_ = std::stoi(first.substr(first.rfind(':') + 1));
        reader_ = std::thread([this] {
            std::string line;
            while (process_.readLine(line, 600000)) {
                std::lock_guard<std::mutex> lock(mutex_);
                lines_.push_back(line);
                changed_.notify_all();
            }
            std::lock_guard<std::mutex> lock(mutex_);
            ended_ = true;
            changed_.notify_all();
        });
    }

    // Stops it as an operator would (SIGTERM): a server that does not end
    // cleanly, or reports a leak or other fault at its exit, fails the test.
    ~DockhandProcess()
    {
        if (!stopped_) {
            const int status = process_.stop(SIGTERM, 60000);
            EXPECT_EQ(status, 0) << "dockhand did not stop cleanly";
            if (status == -1)
                process_.stop(SIGKILL);
        }
        reader_.join();
    }

    int Port() const { return port_; }
    int Pid() const { return process_.pid(); }
    const std::string &FirstLine() const { return firstLine_; }
    // "FTPServer.log" of the program folder as it is now.
    std::string LogFile() const { return amb::test::readFile(home_ + "FTPServer.log"); }

    // Sends the signal; the exit status once the process has ended (-1 on a hang).
    int Stop(int signal)
    {
        stopped_ = true;
        return process_.stop(signal, 60000);
    }
    // The exit status once the process has ended by itself or by a signal
    // sent meanwhile (-1 on a hang).
    int WaitForExit()
    {
        stopped_ = true;
        return process_.wait(60000);
    }

    // Whether a log line containing `text` has come (waiting a while for it).
    bool Logged(const std::string &text)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        auto seen = [&] {
            return std::any_of(lines_.begin(), lines_.end(),
                               [&](const std::string &line) { return line.find(text) != std::string::npos; });
        };
        changed_.wait_for(lock, std::chrono::seconds(30), [&] { return seen() || ended_; });
        return seen();
    }

    std::string Log()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::string all;
        for (const std::string &line : lines_)
            all += line + "\n";
        return all;
    }

private:
    static std::vector<std::string> Arguments(const std::string &root, const std::vector<std::string> &options)
    {
        std::vector<std::string> argv = {
            std::string(AMB_BIN_DIR) + "/dockhand", "--headless", "--port", "0", "--addr", "127.0.0.1", "--root", root};
        argv.insert(argv.end(), options.begin(), options.end());
        return argv;
    }

    amb::test::TempDir programFolder_;
    std::string home_;
    amb::test::ChildProcess process_;
    std::string firstLine_;
    int port_ = 0;
    bool stopped_ = false;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
    bool ended_ = false;
};
