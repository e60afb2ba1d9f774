#include "quorvix/platform/platform_file.h"

#include "quorvix.h"
#include "quorvix/error.h"
#include "quorvix/platform/file_calls.h"

#include <algorithm>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

// Windows files have no permission bits: the index file gets the access rights that its
// directory gives new files, and Access() is always 0666 without a group.

namespace quorvix {
namespace {

// ReadFile and WriteFile move at most this many bytes per call.
constexpr size_t MaxTransfer = 1u << 30;

HANDLE Native(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

bool IsOpen(std::intptr_t handle) {
    return Native(handle) != INVALID_HANDLE_VALUE;
}

std::wstring RandomSuffix(std::random_device& random) {
    static constexpr wchar_t Digits[] = L"0123456789abcdefghijklmnopqrstuvwxyz";
    std::wstring suffix;
    for (int i = 0; i < 10; ++i) {
        suffix += Digits[random() % (std::size(Digits) - 1)];
    }
    return suffix;
}

// A name beside `target` for a temporary file: short, so that it fits wherever the final name
// fits.
std::filesystem::path TemporaryName(const std::filesystem::path& target,
                                    std::random_device& random) {
    return target.parent_path() / (L".quorvix-" + RandomSuffix(random));
}

// What CreateHardLinkW says on a volume without hard links (FAT, exFAT, many network shares).
bool NoHardLinks(DWORD error) {
    return error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION ||
           error == ERROR_INVALID_PARAMETER || error == ERROR_ACCESS_DENIED;
}

} // namespace

TReadOnlyFile::TReadOnlyFile(const std::filesystem::path& path) {
    // Other programs may go on reading, writing, renaming or deleting the file meanwhile. Opening
    // waits for nothing; what was opened is looked at before anything is read.
    HANDLE file = calls::Create(path.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    if (file == INVALID_HANDLE_VALUE) {
        throw TQuorvixError(QUORVIX_E_UNREADABLE);
    }
    Adopt(reinterpret_cast<std::intptr_t>(file));
}

void TReadOnlyFile::Adopt(std::intptr_t handle) {
    HANDLE file = Native(handle);
    LARGE_INTEGER size{};
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || !::GetFileSizeEx(file, &size)) {
        (void)::CloseHandle(file); // only read from: nothing is lost
        throw TQuorvixError(QUORVIX_E_UNREADABLE);
    }
    Handle = handle;
    SizeValue = static_cast<int64_t>(size.QuadPart);
}

TReadOnlyFile::TReadOnlyFile(TReadOnlyFile&& other) noexcept
    : Handle(other.Handle), SizeValue(other.SizeValue), AccessValue(other.AccessValue) {
    other.Handle = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);
}

TReadOnlyFile::~TReadOnlyFile() {
    if (IsOpen(Handle)) {
        (void)::CloseHandle(Native(Handle)); // only read from: nothing is lost
    }
}

size_t TReadOnlyFile::ReadAt(char* data, size_t length, int64_t offset) {
    size_t got = 0;
    while (got < length) {
        // The file is not opened for overlapped input: ReadFile reads at the offset the
        // OVERLAPPED gives and returns when it is done.
        uint64_t at = static_cast<uint64_t>(offset) + got;
        OVERLAPPED position{};
        position.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
        position.OffsetHigh = static_cast<DWORD>(at >> 32);
        DWORD want = static_cast<DWORD>(std::min(length - got, MaxTransfer));
        DWORD n = 0;
        if (!::ReadFile(Native(Handle), data + got, want, &n, &position)) {
            if (::GetLastError() == ERROR_HANDLE_EOF) {
                break;
            }
            throw std::runtime_error("read error");
        }
        if (n == 0) {
            break; // the end, or the file got shorter meanwhile
        }
        got += n;
    }
    return got;
}

TReplacementFile::TReplacementFile(std::filesystem::path target, const TFileAccess& access)
    : Target(std::move(target)) {
    CreateNamed(access);
}

void TReplacementFile::CreateNamed(const TFileAccess&) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Deleted by the system when its handle is closed, also when the process ends first: only
        // a second name, given once it is complete, outlasts it. Others may read it, but neither
        // write nor delete it.
        std::filesystem::path candidate = TemporaryName(Target, random);
        HANDLE file = calls::Create(candidate.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                    FILE_SHARE_READ | FILE_SHARE_DELETE, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE);
        if (file == INVALID_HANDLE_VALUE) {
            DWORD error = ::GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
                continue;
            }
            throw TQuorvixError(QUORVIX_E_WRITE);
        }
        Handle = reinterpret_cast<std::intptr_t>(file);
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
        DWORD want = static_cast<DWORD>(std::min(length, MaxTransfer));
        DWORD n = 0;
        if (!IsOpen(Handle) || !calls::Write(Native(Handle), data, want, &n) || n == 0) {
            Discard();
            throw TQuorvixError(QUORVIX_E_WRITE);
        }
        data += n;
        length -= n;
    }
}

TReadOnlyFile TReplacementFile::OpenForReading() {
    HANDLE copy = INVALID_HANDLE_VALUE;
    HANDLE process = ::GetCurrentProcess();
    if (!IsOpen(Handle) ||
        !::DuplicateHandle(process, Native(Handle), process, &copy, GENERIC_READ, FALSE, 0)) {
        throw TQuorvixError(QUORVIX_E_WRITE);
    }
    TReadOnlyFile file;
    try {
        file.Adopt(reinterpret_cast<std::intptr_t>(copy));
    } catch (const TQuorvixError&) {
        throw TQuorvixError(QUORVIX_E_WRITE);
    }
    return file;
}

namespace {

// Copies all of `from` into the new file `to` and flushes it; false when the system fails.
bool CopyInto(HANDLE from, HANDLE to) {
    std::vector<char> block(64 * 1024);
    for (uint64_t at = 0;;) {
        OVERLAPPED position{};
        position.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
        position.OffsetHigh = static_cast<DWORD>(at >> 32);
        DWORD got = 0;
        if (!::ReadFile(from, block.data(), static_cast<DWORD>(block.size()), &got, &position)) {
            if (::GetLastError() == ERROR_HANDLE_EOF) {
                break;
            }
            return false;
        }
        if (got == 0) {
            break;
        }
        for (DWORD done = 0; done < got;) {
            DWORD n = 0;
            if (!calls::Write(to, block.data() + done, got - done, &n) || n == 0) {
                return false;
            }
            done += n;
        }
        at += got;
    }
    return calls::Flush(to) != FALSE;
}

// Gives the complete file `file`, named `first`, a second name beside `target` and returns it:
// a hard link, which outlasts the first name when the file's handle is closed, or on a volume
// without hard links a copy. Empty when the system fails.
std::filesystem::path SecondName(HANDLE file, const std::filesystem::path& first,
                                 const std::filesystem::path& target) {
    std::random_device random;
    bool links = true;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path candidate = TemporaryName(target, random);
        if (links) {
            if (calls::Link(candidate.c_str(), first.c_str())) {
                return candidate;
            }
            DWORD error = ::GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
                continue;
            }
            if (!NoHardLinks(error)) {
                return {};
            }
            links = false;
        }
        HANDLE copy =
            calls::Create(candidate.c_str(), GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
        if (copy == INVALID_HANDLE_VALUE) {
            DWORD error = ::GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
                continue;
            }
            return {};
        }
        bool whole = CopyInto(file, copy);
        if (!calls::Close(copy) || !whole) {
            (void)::DeleteFileW(candidate.c_str());
            return {};
        }
        return candidate;
    }
    return {};
}

} // namespace

void TReplacementFile::Replace() {
    if (!IsOpen(Handle) || !calls::Flush(Native(Handle))) {
        Discard();
        throw TQuorvixError(QUORVIX_E_WRITE);
    }
    // Only a process that ends between naming the complete file and moving it over the target
    // leaves it behind, complete, under its second name.
    std::filesystem::path second = SecondName(Native(Handle), Temporary, Target);
    if (second.empty()) {
        Discard();
        throw TQuorvixError(QUORVIX_E_WRITE);
    }
    // Closed, the first name goes; the second one is the file now.
    bool closed = calls::Close(Native(Handle));
    Handle = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);
    Temporary = second;
    // Fails, and changes nothing, while another program holds the target open without letting
    // others delete it.
    if (!closed || !calls::Move(Temporary.c_str(), Target.c_str(),
                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        Discard();
        throw TQuorvixError(QUORVIX_E_WRITE);
    }
    Temporary.clear();
}

void TReplacementFile::Discard() noexcept {
    if (IsOpen(Handle)) {
        // Opened to be deleted on close: the file goes with its handle.
        (void)calls::Close(Native(Handle));
        Handle = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);
        Temporary.clear();
    }
    if (!Temporary.empty()) {
        (void)::DeleteFileW(Temporary.c_str());
        Temporary.clear();
    }
}

} // namespace quorvix
