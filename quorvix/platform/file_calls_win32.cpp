/*
 * Forwards each call to the matching Windows function and leaves GetLastError for the caller to
 * read.
 */
#include "quorvix/platform/file_calls.h"

namespace quorvix::calls {

HANDLE Create(const wchar_t* path, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
    // Null security attributes keep child processes from inheriting the handle.
    return ::CreateFileW(path, access, share, nullptr, disposition, flags, nullptr);
}

BOOL Write(HANDLE file, const void* data, DWORD length, DWORD* written) {
    return ::WriteFile(file, data, length, written, nullptr);
}

BOOL Flush(HANDLE file) {
    return ::FlushFileBuffers(file);
}

BOOL Close(HANDLE file) {
    return ::CloseHandle(file);
}

BOOL Move(const wchar_t* from, const wchar_t* to, DWORD flags) {
    return ::MoveFileExW(from, to, flags);
}

// The new name comes first here, the reverse of Move.
BOOL Link(const wchar_t* to, const wchar_t* from) {
    return ::CreateHardLinkW(to, from, nullptr);
}

} // namespace quorvix::calls
