#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace amb::test {

// A program started for a test (a peer server, our own server in headless
// mode, a command-line client). Its standard output is read line by line;
// standard error goes to the test's own. The process is killed when the
// object goes away.
class ChildProcess {
public:
    // Starts argv[0] (looked up on PATH) with the given arguments;
    // env entries of the form "NAME=value" are added to the environment.
    explicit ChildProcess(const std::vector<std::string> &argv, const std::vector<std::string> &env = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    // Next line of standard output without its line end; false at end of
    // output or when nothing arrives within timeoutMs.
    bool readLine(std::string &line, int timeoutMs = 30000);
    // Reads lines until one contains `text`; false if the output ends first.
    bool waitForLine(const std::string &text, std::string *line = nullptr, int timeoutMs = 30000);
    // Sends a signal (SIGTERM by default) and waits for the exit status; -1 on timeout.
    int stop(int signal = 15, int timeoutMs = 30000);
    // Waits for the process to end by itself; its exit status, or -1 on timeout.
    int wait(int timeoutMs = 30000);
    // Everything the process wrote to standard output after the last line read.
    std::string readAll(int timeoutMs = 30000);
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    int status_ = -1;
    std::string buffer_;
    bool eof_ = false;
    bool fill(int timeoutMs);
};

// Path of the Debian Python that has pyftpdlib (not whatever python3 is first on PATH).
inline const char *systemPython()
{
    return "/usr/bin/python3";
}

// Runs a command to its end and returns its exit status; output collected in *out.
int runCommand(const std::vector<std::string> &argv, std::string *out = nullptr, int timeoutMs = 120000);

}  // namespace amb::test
