/*
 * Starts a program with posix_spawnp, its standard output redirected into a pipe, and reads that
 * pipe through the string buffer_, which fill() tops up with one poll and one read at a time.
 * readLine, waitForLine and readAll all drain the same buffer_, so bytes taken by one are gone for
 * the others. eof_ is set once a read returns nothing. wait() polls waitpid and keeps the status
 * in status_, which stop() and the destructor check so that a reaped child is never signalled or
 * waited for again.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char **environ;

namespace amb::test {
namespace {

long long nowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Milliseconds on the monotonic clock, e.g. 3 s and 250000000 ns give 3250; used only for
    // deadlines, so wall-clock changes don't move them.
    return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string> &argv, const std::vector<std::string> &env)
{
    int fds[2];
    // O_CLOEXEC keeps both ends out of the child, while the dup2 copy on descriptor 1 lacks that
    // flag, so only standard output stays connected to the pipe.
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);

    std::vector<std::string> envStrings;
    for (char **e = environ; *e; ++e)
        envStrings.emplace_back(*e);
    // Extra entries are appended after the inherited ones, so a NAME already present is listed
    // twice rather than replaced.
    for (const auto &extra : env)
        envStrings.push_back(extra);
    std::vector<char *> envp;
    for (auto &s : envStrings)
        envp.push_back(s.data());
    envp.push_back(nullptr);

    // Copied because the argument array needs non-const char pointers that stay valid through the
    // spawn call.
    std::vector<std::string> args = argv;
    std::vector<char *> argp;
    for (auto &a : args)
        argp.push_back(a.data());
    argp.push_back(nullptr);

    const int rc = posix_spawnp(&pid_, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its write end so that reads see end of file once every holder of the
    // child's output has closed it.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
    }
    out_ = fds[0];
}

ChildProcess::~ChildProcess()
{
    // Only a child not yet reaped is killed and waited for, so none stays running or as a zombie
    // after the test.
    if (status_ == -1 && pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0)
        close(out_);
}

bool ChildProcess::fill(int timeoutMs)
{
    if (eof_)
        return false;
    pollfd p{out_, POLLIN, 0};
    const int r = poll(&p, 1, timeoutMs);
    // Zero is a timeout and a negative value a poll error; neither sets eof_, so a later call may
    // still read.
    if (r <= 0)
        return false;
    char chunk[4096];
    const ssize_t n = read(out_, chunk, sizeof chunk);
    // A read of 0 means every writer closed the pipe; an error is treated the same and stops all
    // further fills.
    if (n <= 0) {
        eof_ = true;
        return false;
    }
    buffer_.append(chunk, static_cast<size_t>(n));
    return true;
}

bool ChildProcess::readLine(std::string &line, int timeoutMs)
{
    const long long deadline = nowMs() + timeoutMs;
    for (;;) {
        const auto nl = buffer_.find('\n');
        if (nl != std::string::npos) {
            line = buffer_.substr(0, nl);
            // Strips a CRLF ending, so "ok\r\n" yields "ok".
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            buffer_.erase(0, nl + 1);
            return true;
        }
        const long long left = deadline - nowMs();
        // Only the time left is handed to poll, so the whole call stays near timeoutMs however
        // many chunks arrive.
        if (left <= 0 || !fill(static_cast<int>(left))) {
            // A last line without a newline is returned once output has ended; on a plain timeout
            // partial text stays buffered.
            if (eof_ && !buffer_.empty()) {
                line.swap(buffer_);
                buffer_.clear();
                return true;
            }
            return false;
        }
    }
}

bool ChildProcess::waitForLine(const std::string &text, std::string *line, int timeoutMs)
{
    std::string l;
    // Each readLine gets the full timeoutMs, so the total wait can exceed it while lines keep
    // arriving; lines that don't match are consumed.
    while (readLine(l, timeoutMs)) {
        if (l.find(text) != std::string::npos) {
            if (line)
                *line = l;
            return true;
        }
    }
    return false;
}

std::string ChildProcess::readAll(int timeoutMs)
{
    const long long deadline = nowMs() + timeoutMs;
    while (!eof_) {
        const long long left = deadline - nowMs();
        if (left <= 0 || !fill(static_cast<int>(left)))
            break;
    }
    std::string all;
    // Swapping leaves buffer_ empty and includes lines already buffered but not yet read.
    all.swap(buffer_);
    return all;
}

int ChildProcess::wait(int timeoutMs)
{
    if (status_ != -1)
        return status_;
    const long long deadline = nowMs() + timeoutMs;
    for (;;) {
        int st = 0;
        const pid_t r = waitpid(pid_, &st, WNOHANG);
        if (r == pid_) {
            // A death by signal maps to 128 plus its number, as shells do: SIGKILL (9) gives 137.
            status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            return status_;
        }
        if (nowMs() >= deadline)
            return -1;
        // Sleeps 5 ms between WNOHANG checks, since waitpid itself takes no timeout.
        usleep(5000);
    }
}

int ChildProcess::stop(int signal, int timeoutMs)
{
    if (status_ == -1)
        kill(pid_, signal);
    return wait(timeoutMs);
}

int runCommand(const std::vector<std::string> &argv, std::string *out, int timeoutMs)
{
    ChildProcess child(argv);
    // Output is drained before waiting, so a child blocked on a full pipe can still finish; the
    // two timeouts add up.
    std::string all = child.readAll(timeoutMs);
    if (out)
        *out = std::move(all);
    return child.wait(timeoutMs);
}

}  // namespace amb::test
