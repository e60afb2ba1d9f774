#pragma once

// Threads that run jobs for one call of the library: started when the first job comes, joined
// when the pool is destroyed. Nothing of them outlives the pool; no thread is ever detached.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvix {

// The most worker threads a pool takes, whatever the machine has: beside the calling thread,
// which copies while they work, more would wait on it.
constexpr int MostWorkers = 7;

// Returns how many worker threads a call may start: one fewer than the processors the process may
// run on (calls::Processors; the calling thread takes one), at most MostWorkers; 0 on one.
int MachineWorkers();

class TWorkerPool {
public:
    // A pool of `workers` threads (0 or fewer: none, and every job runs where it is posted).
    explicit TWorkerPool(int workers);
    // Runs the jobs still queued, then joins every thread.
    ~TWorkerPool();

    TWorkerPool(const TWorkerPool&) = delete;
    TWorkerPool& operator=(const TWorkerPool&) = delete;

    // The threads the pool runs jobs on (0: jobs run in Post). Fewer than asked for when the
    // system could not start them all.
    int Workers();

    // Runs `job` on a worker, or at once when the pool has none. `job` must not throw: what it
    // computes, and what it throws, it hands over itself (TOrderedPipeline does).
    void Post(std::function<void()> job);

private:
    void Start();
    void Work();

    int Wanted;
    bool Started = false;
    std::mutex Lock;
    std::condition_variable Ready;
    std::deque<std::function<void()>> Jobs;
    bool Stopping = false;
    std::vector<std::thread> Threads;
};

} // namespace quorvix
