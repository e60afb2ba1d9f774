#include "quorvix/platform/platform_file.h"

#include "quorvix.h"
#include "quorvix/error.h"
#include "quorvix/platform/file_calls.h"
#include "quorvix/trace.h"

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

// Makes `call` again while a signal interrupts it (EINTR). Not for close, which releases the
// descriptor even when it is interrupted.
template <class TCall> auto Uninterrupted(TCall call) {
    auto result = call();
    while (result < 0 && errno == EINTR) {
        result = call();
    }
    return result;
}

int OpenUninterrupted(const char* path, int flags, mode_t mode) {
    return Uninterrupted([&] { return calls::Open(path, flags, mode); });
}

int SyncUninterrupted(int fd) {
    return Uninterrupted([&] { return calls::Sync(fd); });
}

std::string RandomSuffix(std::random_device& random) {
    static constexpr char Digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string suffix;
    for (int i = 0; i < 10; ++i) {
        suffix += Digits[random() % (sizeof(Digits) - 1)];
    }
    return suffix;
}

// A name beside `target` for a temporary file: short, so that it fits wherever the final name
// fits.
std::filesystem::path TemporaryName(const std::filesystem::path& target,
                                    std::random_device& random) {
    return target.parent_path() / (".quorvix-" + RandomSuffix(random));
}

std::filesystem::path DirectoryOf(const std::filesystem::path& target) {
    return target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
}

// The name through which the system opens the file that descriptor `fd` holds, unnamed or not.
std::string DescriptorPath(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// Whether DescriptorPath(fd) names what `fd` holds (it does not where /proc is missing).
bool DescriptorPathWorks(int fd) {
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::stat(DescriptorPath(fd).c_str(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// Gives the new file `fd` the group of `access`, or, when the caller may not, takes its group
// permissions away: nobody may read it only by being in its group.
bool TakeGroup(int fd, const TFileAccess& access) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return false;
    }
    if (access.Group < 0 || static_cast<int64_t>(info.st_gid) == access.Group) {
        return true;
    }
    if (::fchown(fd, static_cast<uid_t>(-1), static_cast<gid_t>(access.Group)) == 0) {
        return true;
    }
    return ::fchmod(fd, info.st_mode & 0707) == 0;
}

// Makes a rename in `directory` last: the rename itself is data of the directory. File systems
// that cannot flush a directory say so with EINVAL; there is nothing more to do then.
bool SyncDirectory(const std::filesystem::path& directory) {
    int fd = Uninterrupted(
        [&] { return ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0) {
        return false;
    }
    bool synced = SyncUninterrupted(fd) == 0 || errno == EINVAL;
    return ::close(fd) == 0 && synced;
}

} // namespace

TReadOnlyFile::TReadOnlyFile(const std::filesystem::path& path) {
    // O_NONBLOCK: opening a FIFO or a device waits for nothing; what was opened is looked at
    // before anything is read.
    int fd = OpenUninterrupted(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    if (fd < 0) {
        throw TQuorvixError(QUORVIX_E_UNREADABLE);
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        (void)::close(fd); // opened only for reading and never read: nothing is lost
        throw TQuorvixError(QUORVIX_E_UNREADABLE);
    }
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        (void)::close(fd);
        throw TQuorvixError(QUORVIX_E_UNREADABLE);
    }
    Adopt(fd);
}

void TReadOnlyFile::Adopt(std::intptr_t handle) {
    struct stat info {};
    if (::fstat(Fd(handle), &info) != 0) {
        (void)::close(Fd(handle));
        throw TQuorvixError(QUORVIX_E_UNREADABLE);
    }
    Handle = handle;
    SizeValue = static_cast<int64_t>(info.st_size);
    AccessValue.Permissions = static_cast<uint32_t>(info.st_mode & 07777);
    AccessValue.Group = static_cast<int64_t>(info.st_gid);
}

TReadOnlyFile::TReadOnlyFile(TReadOnlyFile&& other) noexcept
    : Handle(other.Handle), SizeValue(other.SizeValue), AccessValue(other.AccessValue) {
    other.Handle = -1;
}

TReadOnlyFile::~TReadOnlyFile() {
    if (Handle >= 0) {
        (void)::close(Fd(Handle)); // only read from: nothing is lost
    }
}

size_t TReadOnlyFile::ReadAt(char* data, size_t length, int64_t offset) {
    size_t got = 0;
    while (got < length) {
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

TReplacementFile::TReplacementFile(std::filesystem::path target, const TFileAccess& access)
    : Target(std::move(target)) {
    auto mode = static_cast<mode_t>(access.Permissions & 0777);
    int fd = OpenUninterrupted(DirectoryOf(Target).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        throw TQuorvixError(QUORVIX_E_WRITE);
    }
    if (fd >= 0 && !DescriptorPathWorks(fd)) {
        (void)calls::Close(fd); // nothing written yet
        fd = -1;
    }
    if (fd < 0) {
        // No unnamed files here (EOPNOTSUPP; EISDIR or EINVAL from a kernel without them), or
        // no way to name one later: a named temporary file.
        QUORVIX_COVERAGE("no unnamed files");
        CreateNamed(access);
    } else {
        Handle = fd;
    }
    if (!TakeGroup(Fd(Handle), access)) {
        Discard();
        throw TQuorvixError(QUORVIX_E_WRITE);
    }
}

void TReplacementFile::CreateNamed(const TFileAccess& access) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path candidate = TemporaryName(Target, random);
        int fd =
            OpenUninterrupted(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                              static_cast<mode_t>(access.Permissions & 0777));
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
        ssize_t n = Handle < 0 ? -1 : calls::Write(Fd(Handle), data, length);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            Discard();
            throw TQuorvixError(QUORVIX_E_WRITE);
        }
        data += n;
        length -= static_cast<size_t>(n);
    }
}

TReadOnlyFile TReplacementFile::OpenForReading() {
    if (Handle < 0) {
        throw TQuorvixError(QUORVIX_E_WRITE);
    }
    try {
        return TReadOnlyFile(Temporary.empty() ? std::filesystem::path(DescriptorPath(Fd(Handle)))
                                               : Temporary);
    } catch (const TQuorvixError&) {
        throw TQuorvixError(QUORVIX_E_WRITE);
    }
}

void TReplacementFile::Replace() {
    if (Handle < 0) {
        Discard();
        throw TQuorvixError(QUORVIX_E_WRITE);
    }
    // An unnamed file is held by a descriptor that carries no data (O_PATH) while it is named,
    // so that the one that wrote it is closed, and its close checked, before it has a name.
    int held = -1;
    if (Temporary.empty()) {
        held = Uninterrupted(
            [&] { return ::open(DescriptorPath(Fd(Handle)).c_str(), O_PATH | O_CLOEXEC); });
    }
    bool ok = (held >= 0 || !Temporary.empty()) && SyncUninterrupted(Fd(Handle)) == 0;
    ok = calls::Close(Fd(Handle)) == 0 && ok;
    Handle = held;
    if (!ok) {
        Discard();
        throw TQuorvixError(QUORVIX_E_WRITE);
    }
    if (Temporary.empty()) {
        // Straight to the final name when there is none yet; otherwise a temporary name first,
        // renamed over the final one below.
        std::string unnamed = DescriptorPath(Fd(Handle));
        if (calls::Link(unnamed.c_str(), Target.c_str()) != 0) {
            QUORVIX_COVERAGE("unnamed index over an older one");
            std::random_device random;
            for (int attempt = 0; errno == EEXIST && attempt < 100; ++attempt) {
                std::filesystem::path candidate = TemporaryName(Target, random);
                if (calls::Link(unnamed.c_str(), candidate.c_str()) == 0) {
                    Temporary = candidate;
                    break;
                }
            }
            if (Temporary.empty()) {
                Discard();
                throw TQuorvixError(QUORVIX_E_WRITE);
            }
        }
    }
    if (!Temporary.empty() && calls::Rename(Temporary.c_str(), Target.c_str()) != 0) {
        Discard();
        throw TQuorvixError(QUORVIX_E_WRITE);
    }
    Temporary.clear();
    Discard();
    if (!SyncDirectory(DirectoryOf(Target))) {
        throw TQuorvixError(QUORVIX_E_WRITE);
    }
}

void TReplacementFile::Discard() noexcept {
    if (Handle >= 0) {
        // Unnamed, the file goes with its descriptor; a named one is removed below. Nothing that
        // was written is kept either way, so a failing close changes nothing.
        (void)calls::Close(Fd(Handle));
        Handle = -1;
    }
    if (!Temporary.empty()) {
        (void)::unlink(Temporary.c_str());
        Temporary.clear();
    }
}

} // namespace quorvix
