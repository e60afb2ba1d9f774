#pragma once

// Runs a piece of a test in a child process (POSIX only): to see what a run does when it is
// killed, or what it does for a caller other than root.

#include <cstdint>
#include <functional>
#include <sys/types.h>
#include <vector>

namespace quorvix::test {

// Who the child runs as.
struct TIdentity {
    uid_t User = 0;
    gid_t Group = 0;
    std::vector<gid_t> Groups; // its supplementary groups
};

// An ordinary user with no supplementary groups: "nobody".
TIdentity Nobody();

// How the child ended: with the result `work` returned, or killed by `Signal`.
struct TChildEnd {
    bool Returned = false;
    int32_t Result = 0;
    int Signal = 0;
};

// Runs `work` in a child process, as `identity` when given (which needs root), with the umask
// `umask`, and waits for it. `started`, when given, runs in the parent once the child runs, with
// its process id.
TChildEnd RunInChild(const std::function<int32_t()>& work, const TIdentity* identity = nullptr,
                     mode_t umask = 022, const std::function<void(pid_t)>& started = nullptr);

} // namespace quorvix::test
