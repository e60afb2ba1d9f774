/*
 * Passes each call straight to the system, so retrying after EINTR or a short write is left to the
 * caller.
 */
#include "quorvix/platform/file_calls.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace quorvix::calls {

int Open(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}

ssize_t Write(int fd, const void* data, size_t length) {
    return ::write(fd, data, length);
}

int Sync(int fd) {
    return ::fsync(fd);
}

int Close(int fd) {
    return ::close(fd);
}

int Link(const char* from, const char* to) {
    // A /proc/self/fd name is a symbolic link; the flag links the file behind it.
    return ::linkat(AT_FDCWD, from, AT_FDCWD, to, AT_SYMLINK_FOLLOW);
}

int Rename(const char* from, const char* to) {
    return std::rename(from, to);
}

} // namespace quorvix::calls
