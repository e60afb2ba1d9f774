#pragma once

// The test program's own system calls of the library's file layer (quorvix/platform/file_calls.h):
// they do what the real ones do until a test asks one of them to fail as a full disk would, to stop
// the process at that moment, or to open differently.

#include <functional>

namespace quorvix::test {

// The steps of writing an index file at which the system can fail.
enum class TReplacementStep { Create, Write, Flush, Close, Replace, Count };

// Makes the `nth` next `step` of writing an index file fail as a full disk would (counting from
// 1: 1 is the next one); 0 turns that fault off. One process, one thread.
void InjectReplacementFault(TReplacementStep step, int nth);

// Makes the file system look as if it could not name a file only once it is complete: Linux's
// O_TMPFILE fails with EOPNOTSUPP, Windows' CreateHardLinkW with ERROR_NOT_SUPPORTED (as on FAT).
void PretendNoUnnamedFiles(bool pretend);

#ifndef _WIN32
// Makes the process end with `signal` just before the `nth` next `step` of writing an index
// file; 0 turns that off.
void StopAtReplacementStep(TReplacementStep step, int nth, int signal);

// Runs `beforeOpen` with the path of each file the library opens for reading, just before it is
// opened; an empty function turns that off.
void BeforeOpeningForReading(std::function<void(const char* path)> beforeOpen);

// Makes every other open, write and flush fail with EINTR, as when a signal arrives while the
// call waits, so that each is interrupted once before it runs; false turns that off.
void InterruptEveryOtherCall(bool interrupt);
#endif

// Turns everything above off when it goes, however a test ends.
struct TRealFileCallsAfter {
    ~TRealFileCallsAfter();
};

} // namespace quorvix::test
