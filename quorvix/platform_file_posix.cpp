/*
 * Reads and writes files through POSIX descriptors kept in Handle, where -1 means none. A
 * replacement runs in a fixed order: the constructor creates a randomly named file beside the
 * target, Write appends to it, and Replace flushes, closes and renames it, then syncs the
 * directory. Handle and Temporary record what is still to be cleaned up, and Discard acts on them
 * after a failure or on destruction. Injected faults stand in for the system calls or override
 * their results.
 */
#include "quorvix/platform_file.h"

#include "quorvix.h"
#include "quorvix/error.h"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvix {
namespace {

int Fd(std::intptr_t handle) {
    return static_cast<int>(handle);
}

std::string RandomSuffix(std::random_device& random) {
    static constexpr char Digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string suffix;
    for (int i = 0; i < 10; ++i) {
        // sizeof counts the terminating NUL, so the divisor is 36 and the index stays within 0 to
        // 35.
        suffix += Digits[random() % (sizeof(Digits) - 1)];
    }
    return suffix;
}

// Makes a rename in `directory` last: the rename itself is data of the directory.
void SyncDirectory(const std::filesystem::path& directory) noexcept {
    // A target such as "index" has an empty parent path, which stands for the current directory.
    int fd =
        ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fsync(fd);
        (void)::close(fd);
    }
}

} // namespace

TReadOnlyFile::TReadOnlyFile(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw TQuorvixError(QUORVIX_E_UNREADABLE);
    }
    struct stat info {};
    // Checks the open descriptor, not the path, so a rename in between cannot swap the file. The
    // destructor does not run when a constructor throws, hence the close here.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        (void)::close(fd);
        throw TQuorvixError(QUORVIX_E_UNREADABLE);
    }
    Handle = fd;
    SizeValue = static_cast<int64_t>(info.st_size);
    PermissionsValue = static_cast<uint32_t>(info.st_mode & 07777);
}

TReadOnlyFile::~TReadOnlyFile() {
    (void)::close(Fd(Handle));
}

size_t TReadOnlyFile::ReadAt(char* data, size_t length, int64_t offset) {
    size_t got = 0;
    while (got < length) {
        // pread may return less than asked: with length 10 and 6 bytes read, the next round asks
        // for 4 at offset + 6.
        ssize_t n = ::pread(Fd(Handle), data + got, length - got,
                            static_cast<off_t>(offset + static_cast<int64_t>(got)));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            throw std::runtime_error("read error");
        }
        if (n == 0) {
            break; // the end, or the file got shorter meanwhile
        }
        got += static_cast<size_t>(n);
    }
    return got;
}

TReplacementFile::TReplacementFile(std::filesystem::path target, uint32_t permissions)
    : Target(std::move(target)) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Short, so that it fits wherever the final name fits.
        std::string name = ".quorvix-" + RandomSuffix(random);
        std::filesystem::path candidate = Target.parent_path() / name;
        // O_EXCL makes a taken name fail with EEXIST, the one error that is retried. An injected
        // fault sets ENOSPC, so it throws at once.
        int fd =
            ReplacementFaultDue(TReplacementStep::Create)
                ? (errno = ENOSPC, -1)
                : ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                         static_cast<mode_t>(permissions & 0777));
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            throw TQuorvixError(QUORVIX_E_WRITE);
        }
        Handle = fd;
        Temporary = candidate;
        return;
    }
    throw TQuorvixError(QUORVIX_E_WRITE);
}

TReplacementFile::~TReplacementFile() {
    Discard();
}

void TReplacementFile::Write(const char* data, size_t length) {
    while (length > 0) {
        ssize_t n = Handle < 0 ? -1
                    : ReplacementFaultDue(TReplacementStep::Write)
                        ? (errno = ENOSPC, -1)
                        : ::write(Fd(Handle), data, length);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // Leaves Handle at -1, so a later Write of any bytes or Replace fails too.
            Discard();
            throw TQuorvixError(QUORVIX_E_WRITE);
        }
        data += n;
        length -= static_cast<size_t>(n);
    }
}

void TReplacementFile::Replace() {
    bool ok =
        Handle >= 0 && !ReplacementFaultDue(TReplacementStep::Flush) && ::fsync(Fd(Handle)) == 0;
    // Closes even after a failed flush, so the descriptor is not leaked.
    bool closed = Handle >= 0 && ::close(Fd(Handle)) == 0;
    ok = closed && !ReplacementFaultDue(TReplacementStep::Close) && ok;
    // Reset even when close failed, so that Discard does not close the same number again.
    Handle = -1;
    if (!ok || ReplacementFaultDue(TReplacementStep::Replace) ||
        ::rename(Temporary.c_str(), Target.c_str()) != 0) {
        Discard();
        throw TQuorvixError(QUORVIX_E_WRITE);
    }
    // The name no longer exists after the rename; cleared, it gives Discard nothing to unlink.
    Temporary.clear();
    SyncDirectory(Target.parent_path());
}

void TReplacementFile::Discard() noexcept {
    if (Handle >= 0) {
        (void)::close(Fd(Handle));
        Handle = -1;
    }
    if (!Temporary.empty()) {
        (void)::unlink(Temporary.c_str());
        Temporary.clear();
    }
}

} // namespace quorvix
