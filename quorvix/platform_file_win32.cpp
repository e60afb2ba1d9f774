#include "quorvix/platform_file.h"

#include "quorvix.h"
#include "quorvix/error.h"

#include <algorithm>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

// Windows files have no permission bits: the index file gets the access rights that its
// directory gives new files, and Permissions() is always 0666.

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

} // namespace

TReadOnlyFile::TReadOnlyFile(const std::filesystem::path& path) {
    // Other programs may go on reading, writing, renaming or deleting the file meanwhile.
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        throw TQuorvixError(QUORVIX_E_UNREADABLE);
    }
    LARGE_INTEGER size{};
    if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileSizeEx(file, &size)) {
        (void)::CloseHandle(file);
        throw TQuorvixError(QUORVIX_E_UNREADABLE);
    }
    Handle = reinterpret_cast<std::intptr_t>(file);
    SizeValue = static_cast<int64_t>(size.QuadPart);
}

TReadOnlyFile::~TReadOnlyFile() {
    (void)::CloseHandle(Native(Handle));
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

TReplacementFile::TReplacementFile(std::filesystem::path target, uint32_t)
    : Target(std::move(target)) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Short, so that it fits wherever the final name fits. Others may read it (the library
        // reads it back before it replaces the target), but neither write nor delete it.
        std::wstring name = L".quorvix-" + RandomSuffix(random);
        std::filesystem::path candidate = Target.parent_path() / name;
        HANDLE file = ReplacementFaultDue(TReplacementStep::Create)
                          ? (::SetLastError(ERROR_DISK_FULL), INVALID_HANDLE_VALUE)
                          : ::CreateFileW(candidate.c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                          nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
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
        if (!IsOpen(Handle) || ReplacementFaultDue(TReplacementStep::Write) ||
            !::WriteFile(Native(Handle), data, want, &n, nullptr) || n == 0) {
            Discard();
            throw TQuorvixError(QUORVIX_E_WRITE);
        }
        data += n;
        length -= n;
    }
}

void TReplacementFile::Replace() {
    bool ok = IsOpen(Handle) && !ReplacementFaultDue(TReplacementStep::Flush) &&
              ::FlushFileBuffers(Native(Handle));
    bool closed = IsOpen(Handle) && ::CloseHandle(Native(Handle));
    ok = closed && !ReplacementFaultDue(TReplacementStep::Close) && ok;
    Handle = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);
    // Fails, and changes nothing, while another program holds the target open without letting
    // others delete it.
    if (!ok || ReplacementFaultDue(TReplacementStep::Replace) ||
        !::MoveFileExW(Temporary.c_str(), Target.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        Discard();
        throw TQuorvixError(QUORVIX_E_WRITE);
    }
    Temporary.clear();
}

void TReplacementFile::Discard() noexcept {
    if (IsOpen(Handle)) {
        (void)::CloseHandle(Native(Handle));
        Handle = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);
    }
    if (!Temporary.empty()) {
        (void)::DeleteFileW(Temporary.c_str());
        Temporary.clear();
    }
}

} // namespace quorvix
