#pragma once

// The test program's own count of processors (quorvix/platform/processors.h), which sets how
// many worker threads a call of the library starts: the machine's until a test pretends another.

namespace quorvix::test {

// Makes the process look as if it could run on `processors` processors (a call then starts one
// fewer worker threads); 0 gives the machine's count again. One thread.
void PretendProcessors(int processors);

// The machine's count again when it goes, however a test ends.
struct TRealProcessorsAfter {
    ~TRealProcessorsAfter() { PretendProcessors(0); }
};

} // namespace quorvix::test
