#pragma once

// The system calls through which the platform's file layer (platform_file_*.cpp) opens, writes,
// flushes, closes and names files: each does exactly what the system call of its name does and
// reports failure as it does (errno, GetLastError). They live in a library of their own
// (quorvix_file_calls), so that a test program can link calls that fail or stop at a chosen
// moment in their place; the library itself carries nothing of that.

#ifdef _WIN32
#  define WIN32_LEAN_AND_MEAN
#  include <windows.h>
#else
#  include <cstddef>
#  include <sys/types.h>
#endif

namespace quorvix::calls {

#ifdef _WIN32
HANDLE Create(const wchar_t* path, DWORD access, DWORD share, DWORD disposition, DWORD flags);
BOOL Write(HANDLE file, const void* data, DWORD length, DWORD* written);
BOOL Flush(HANDLE file);
BOOL Close(HANDLE file);
BOOL Move(const wchar_t* from, const wchar_t* to, DWORD flags);
// CreateHardLinkW(to, from, nullptr)
BOOL Link(const wchar_t* to, const wchar_t* from);
#else
int Open(const char* path, int flags, mode_t mode);
ssize_t Write(int fd, const void* data, size_t length);
int Sync(int fd);
int Close(int fd);
// linkat(AT_FDCWD, from, AT_FDCWD, to, AT_SYMLINK_FOLLOW)
int Link(const char* from, const char* to);
int Rename(const char* from, const char* to);
#endif

} // namespace quorvix::calls
