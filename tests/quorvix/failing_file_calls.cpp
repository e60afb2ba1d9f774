/*
 * Stands between the library's file layer and the system: the calls in quorvix::calls go on to the
 * real ones unless a test has asked for something else. A test sets a countdown for a step; the
 * calls ask FaultDue, which counts down and, when it runs out, has the call report an error.
 * Handles of newly created files are kept in a locked set, so that writing and closing other files
 * uses up no count. The countdowns, switches and hook have no lock, so they must be set while no
 * other thread is in a call.
 */
#include "tests/quorvix/failing_file_calls.h"

#include "quorvix/platform/file_calls.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <set>

#ifndef _WIN32
#  include <csignal>
#  include <fcntl.h>
#  include <unistd.h>
#endif

namespace quorvix::test {
namespace {

// Count comes last in the enumeration, so its value is the number of steps; new ones go before it.
constexpr size_t StepCount = static_cast<size_t>(TReplacementStep::Count);

// For each step, how many more times it runs before it fails (or stops the process); 0: never.
std::array<int, StepCount> Faults{};
#ifndef _WIN32
std::array<int, StepCount> Stops{};
// Read only when the matching countdown in Stops runs out, so it needs no reset.
std::array<int, StepCount> StopSignals{};
#endif
bool NoUnnamedFiles = false;
std::function<void(const char*)> BeforeOpen;
bool Interrupting = false;

#ifndef _WIN32
bool Interrupted = false; // the last call was interrupted: this one runs

// Whether this call is to be interrupted (every other one while interrupting).
bool InterruptDue() {
    if (!Interrupting) {
        return false;
    }
    // The first call flips this to true and fails, its retry flips it back and runs. Opening,
    // writing and flushing share the one switch.
    Interrupted = !Interrupted;
    if (Interrupted) {
        errno = EINTR;
    }
    return Interrupted;
}
#endif

bool CountDown(int& left) {
    // From 2 the first call leaves 1 and gives false, the second leaves 0 and gives true. After
    // that it stays at 0, so a fault strikes once.
    return left > 0 && --left == 0;
}

// Whether `step` fails now; stops the process first when it is to stop there.
bool FaultDue(TReplacementStep step) {
    auto i = static_cast<size_t>(step);
#ifndef _WIN32
    // The signal is raised before the caller reaches the system, so the step has not happened yet.
    if (CountDown(Stops[i])) {
        (void)std::raise(StopSignals[i]);
    }
#endif
    return CountDown(Faults[i]);
}

} // namespace

void InjectReplacementFault(TReplacementStep step, int nth) {
    Faults[static_cast<size_t>(step)] = nth < 0 ? 0 : nth;
}

void PretendNoUnnamedFiles(bool pretend) {
    NoUnnamedFiles = pretend;
}

#ifndef _WIN32
void StopAtReplacementStep(TReplacementStep step, int nth, int signal) {
    Stops[static_cast<size_t>(step)] = nth < 0 ? 0 : nth;
    StopSignals[static_cast<size_t>(step)] = signal;
}

void BeforeOpeningForReading(std::function<void(const char* path)> beforeOpen) {
    BeforeOpen = std::move(beforeOpen);
}

void InterruptEveryOtherCall(bool interrupt) {
    Interrupting = interrupt;
    Interrupted = false;
}
#endif

TRealFileCallsAfter::~TRealFileCallsAfter() {
    Faults = {};
#ifndef _WIN32
    Stops = {};
#endif
    NoUnnamedFiles = false;
    BeforeOpen = nullptr;
    // Interrupted may stay set: it is not looked at while this is off, and switching on clears it.
    Interrupting = false;
}

} // namespace quorvix::test

// The calls themselves: the real ones, but for what a test asked for. Only the files of an index
// being written (those the library creates) count for the steps.
namespace quorvix::calls {
namespace {

using test::FaultDue;
using test::TReplacementStep;
#ifndef _WIN32
using test::InterruptDue;
#endif

// The files being written; the library may write several at once, from threads of its callers.
#ifdef _WIN32
using THandle = HANDLE;
#else
using THandle = int;
#endif
std::mutex WritingLock;
// A handle must leave the set when it is closed, as the system gives the same value out again.
std::set<THandle> Writing;

void StartWriting(THandle file) {
    std::lock_guard<std::mutex> hold(WritingLock);
    Writing.insert(file);
}

bool IsWriting(THandle file) {
    std::lock_guard<std::mutex> hold(WritingLock);
    return Writing.count(file) != 0;
}

bool StopWriting(THandle file) {
    std::lock_guard<std::mutex> hold(WritingLock);
    return Writing.erase(file) != 0;
}

} // namespace

#ifdef _WIN32
HANDLE Create(const wchar_t* path, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
    if (disposition != CREATE_NEW) {
        return ::CreateFileW(path, access, share, nullptr, disposition, flags, nullptr);
    }
    if (FaultDue(TReplacementStep::Create)) {
        ::SetLastError(ERROR_DISK_FULL);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE file = ::CreateFileW(path, access, share, nullptr, disposition, flags, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        StartWriting(file);
    }
    return file;
}

BOOL Write(HANDLE file, const void* data, DWORD length, DWORD* written) {
    if (IsWriting(file) && FaultDue(TReplacementStep::Write)) {
        ::SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    return ::WriteFile(file, data, length, written, nullptr);
}

BOOL Flush(HANDLE file) {
    if (IsWriting(file) && FaultDue(TReplacementStep::Flush)) {
        ::SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    return ::FlushFileBuffers(file);
}

BOOL Close(HANDLE file) {
    // Taken out of the set before the real close: afterwards another thread could be given the
    // same handle, and its entry would be the one erased.
    bool fails = StopWriting(file) && FaultDue(TReplacementStep::Close);
    BOOL closed = ::CloseHandle(file);
    // The file has really been closed by now, so nothing leaks; the error is set last so that
    // CloseHandle cannot overwrite it.
    if (fails) {
        ::SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    return closed;
}

BOOL Move(const wchar_t* from, const wchar_t* to, DWORD flags) {
    if (FaultDue(TReplacementStep::Replace)) {
        ::SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    return ::MoveFileExW(from, to, flags);
}

BOOL Link(const wchar_t* to, const wchar_t* from) {
    if (test::NoUnnamedFiles) {
        ::SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    if (FaultDue(TReplacementStep::Replace)) {
        ::SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    return ::CreateHardLinkW(to, from, nullptr);
}
#else
int Open(const char* path, int flags, mode_t mode) {
    if (InterruptDue()) {
        return -1;
    }
    // O_TMPFILE contains the bits of O_DIRECTORY, so testing for any common bit would also catch
    // the plain opening of a directory.
    bool unnamed = (flags & O_TMPFILE) == O_TMPFILE;
    if (!unnamed && (flags & O_CREAT) == 0) {
        if (test::BeforeOpen) {
            test::BeforeOpen(path);
        }
        return ::open(path, flags, mode);
    }
    // Comes before FaultDue, so a refused attempt uses up no Create count.
    if (unnamed && test::NoUnnamedFiles) {
        errno = EOPNOTSUPP;
        return -1;
    }
    if (FaultDue(TReplacementStep::Create)) {
        errno = ENOSPC;
        return -1;
    }
    int fd = ::open(path, flags, mode);
    if (fd >= 0) {
        StartWriting(fd);
    }
    return fd;
}

ssize_t Write(int fd, const void* data, size_t length) {
    if (InterruptDue()) {
        return -1;
    }
    if (IsWriting(fd) && FaultDue(TReplacementStep::Write)) {
        errno = ENOSPC;
        return -1;
    }
    return ::write(fd, data, length);
}

// Flushes count without a look at the set, which does not hold the directory's descriptor: 1
// strikes the file's flush, 2 the directory's.
int Sync(int fd) {
    if (InterruptDue()) {
        return -1;
    }
    // The index file's own flush, then the directory's after the rename.
    if (FaultDue(TReplacementStep::Flush)) {
        errno = EIO;
        return -1;
    }
    return ::fsync(fd);
}

int Close(int fd) {
    // Not interrupted like the others: Linux frees the descriptor even when close reports EINTR,
    // so a retry could close another file.
    bool fails = StopWriting(fd) && FaultDue(TReplacementStep::Close);
    int closed = ::close(fd);
    if (fails) {
        errno = EIO;
        return -1;
    }
    return closed;
}

int Link(const char* from, const char* to) {
    if (FaultDue(TReplacementStep::Replace)) {
        errno = ENOSPC;
        return -1;
    }
    // With AT_SYMLINK_FOLLOW a link under /proc/self/fd stands for the open file itself. An
    // existing `to` is not replaced but gives EEXIST.
    return ::linkat(AT_FDCWD, from, AT_FDCWD, to, AT_SYMLINK_FOLLOW);
}

int Rename(const char* from, const char* to) {
    // Shares its countdown with Link, so a link followed by a rename counts as two.
    if (FaultDue(TReplacementStep::Replace)) {
        errno = EIO;
        return -1;
    }
    return std::rename(from, to);
}
#endif

} // namespace quorvix::calls
