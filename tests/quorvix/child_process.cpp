/*
 * Forks a child that takes on a umask and, if asked, another user, runs a function there and sends
 * its 32-bit result back through a pipe. The parent waits for the end of the child and reports
 * either the result or the signal that killed it.
 */
#include "tests/quorvix/child_process.h"

#include <cerrno>
#include <csignal>
#include <grp.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quorvix::test {

TIdentity Nobody() {
    return TIdentity{65534, 65534, {}};
}

TChildEnd RunInChild(const std::function<int32_t()>& work, const TIdentity* identity, mode_t umask,
                     const std::function<void(pid_t)>& started) {
    int channel[2];
    if (::pipe(channel) != 0) {
        throw std::runtime_error("pipe failed");
    }
    pid_t child = ::fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        (void)::close(channel[0]);
        (void)::umask(umask);
        // The user is changed last: once root is given up, the groups can no longer be set.
        if (identity != nullptr &&
            (::setgroups(identity->Groups.size(), identity->Groups.data()) != 0 ||
             ::setresgid(identity->Group, identity->Group, identity->Group) != 0 ||
             ::setresuid(identity->User, identity->User, identity->User) != 0)) {
            ::_exit(120);
        }
        int32_t result = work();
        // The child leaves by _exit, so it does not run the exit handlers or flush the buffers it
        // inherited from the parent.
        bool sent = ::write(channel[1], &result, sizeof(result)) == sizeof(result);
        ::_exit(sent ? 0 : 121);
    }
    (void)::close(channel[1]);
    if (started) {
        started(child);
    }
    int32_t result = 0;
    // Blocks until the child has written or has ended. The parent closed its own writing end
    // before, otherwise a killed child would leave this read waiting forever.
    ssize_t got = ::read(channel[0], &result, sizeof(result));
    (void)::close(channel[0]);
    int status = 0;
    // A signal to the parent can interrupt the wait, which is then simply repeated.
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            throw std::runtime_error("waitpid failed");
        }
    }
    TChildEnd end;
    // A signal is a valid outcome, for tests that kill the child. A result counts only with exit
    // code 0 and all its bytes received.
    if (WIFSIGNALED(status)) {
        end.Signal = WTERMSIG(status);
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && got == sizeof(result)) {
        end.Returned = true;
        end.Result = result;
    } else {
        throw std::runtime_error("the child could not run as asked (exit code " +
                                 std::to_string(WEXITSTATUS(status)) + ")");
    }
    return end;
}

} // namespace quorvix::test
