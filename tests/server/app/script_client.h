#pragma once
#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace amb::test {

// Runs this thread's events until done() holds; false when the hang guard
// ran out first.
inline bool PumpUntil(const std::function<bool()> &done, int guardMs = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > guardMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// An ftplib client (ftp_script.py) in a child process, served by the server
// running on this thread's event loop while the test reads its lines.
class ScriptClient {
public:
    ScriptClient(int port, const std::vector<std::string> &steps) : child_(Arguments(port, steps)) { }

    // The next line of the client; "" once it has ended or the hang guard ran out.
    std::string Next()
    {
        std::string line;
        bool got = false;
        PumpUntil([&] {
            if (child_.readLine(line, 2))
                return got = true;
            if (ended_)
                return true;
            ended_ = child_.wait(0) != -1;  // what it wrote last is read once more
            return false;
        });
        return got ? line : std::string();
    }
    // Every line up to the client's end.
    std::vector<std::string> Rest()
    {
        std::vector<std::string> lines;
        for (std::string line = Next(); !line.empty() && line != "done"; line = Next())
            lines.push_back(line);
        return lines;
    }
    // The client vanishes without a word (its sockets close with it).
    void Kill() { child_.stop(9); }

private:
    static std::vector<std::string> Arguments(int port, const std::vector<std::string> &steps)
    {
        std::vector<std::string> argv{systemPython(), std::string(AMB_SOURCE_DIR) + "/tests/server/app/ftp_script.py",
                                      std::to_string(port)};
        argv.insert(argv.end(), steps.begin(), steps.end());
        return argv;
    }

    ChildProcess child_;
    bool ended_ = false;
};

}  // namespace amb::test
