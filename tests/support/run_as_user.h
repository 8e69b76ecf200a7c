// Runs a test's step as another user, in a child process (the test runs as root).
#pragma once

#include <functional>
#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testenv {

// Runs body in a child process as user uid (group the same number, no further groups) and answers
// the child's exit status: body's answer, 90 when the user could not be taken on, 100 when the child
// did not end normally.
inline int RunAsUser(uid_t uid, const std::function<int()>& body)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0)
            ::_exit(90);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

} // namespace testenv
