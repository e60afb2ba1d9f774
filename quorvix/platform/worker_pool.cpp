#include "quorvix/platform/worker_pool.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#ifdef __linux__
#  include <sched.h>
#endif
#ifdef _WIN32
#  include <bit>
#  include <windows.h>
#endif

namespace quorvix {
namespace {

std::atomic<int> TestWorkers{-1};

// The processors the process may run on: those of its affinity mask where the system tells them
// (taskset -c 0 gives one; on Windows, start /affinity 1), else the machine's.
int Cores() {
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        return CPU_COUNT(&set);
    }
#endif
#ifdef _WIN32
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) != 0 && process != 0) {
        return std::popcount(static_cast<uintptr_t>(process));
    }
#endif
    return static_cast<int>(std::thread::hardware_concurrency());
}

} // namespace

int MachineWorkers() {
    int forced = TestWorkers.load(std::memory_order_relaxed);
    if (forced >= 0) {
        return forced;
    }
    return std::clamp(Cores() - 1, 0, MostWorkers);
}

void SetWorkersForTests(int workers) {
    TestWorkers.store(std::max(workers, -1), std::memory_order_relaxed);
}

TWorkerPool::TWorkerPool(int workers) : Wanted(std::max(workers, 0)) {}

TWorkerPool::~TWorkerPool() {
    {
        std::lock_guard<std::mutex> guard(Lock);
        Stopping = true;
    }
    Ready.notify_all();
    for (std::thread& thread : Threads) {
        thread.join();
    }
    // Without threads (none could start) nothing is queued: Post ran every job itself.
}

int TWorkerPool::Workers() {
    Start();
    return static_cast<int>(Threads.size());
}

void TWorkerPool::Start() {
    if (Started) {
        return;
    }
    Started = true;
    Threads.reserve(static_cast<size_t>(Wanted));
    for (int i = 0; i < Wanted; ++i) {
        try {
            Threads.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            break; // the system gives no more threads: the ones started do the work
        }
    }
}

void TWorkerPool::Post(std::function<void()> job) {
    Start();
    if (Threads.empty()) {
        job();
        return;
    }
    {
        std::lock_guard<std::mutex> guard(Lock);
        Jobs.push_back(std::move(job));
    }
    Ready.notify_one();
}

void TWorkerPool::Work() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> guard(Lock);
            Ready.wait(guard, [this] { return Stopping || !Jobs.empty(); });
            if (Jobs.empty()) {
                return; // stopping, and every job run
            }
            job = std::move(Jobs.front());
            Jobs.pop_front();
        }
        job();
    }
}

} // namespace quorvix
