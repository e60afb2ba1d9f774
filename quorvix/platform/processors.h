#pragma once

// How many processors the process may run on, which sets how many worker threads a call starts
// (platform/worker_pool.h). It lives in a library of its own (quorvix_processors), so that a test
// program can link a count of its own in its place; the library itself carries nothing of that.

namespace quorvix::calls {

// The processors of the process's affinity mask where the system keeps one (taskset -c 0 gives
// one; on Windows, start /affinity 1), else the machine's; at least 1.
int Processors();

} // namespace quorvix::calls
