#pragma once
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace amb::test {

// Runs check in a child process under another user when the tests run as
// root (root may read and write anywhere, so permission faults only show for
// another user) and answers whether it returned true.
inline bool RunAsOtherUser(const std::function<bool()> &check)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(2);
        ::_exit(check() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace amb::test
