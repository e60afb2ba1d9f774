#include "quorvix/platform/worker_pool.h"

#include "quorvix/platform/processors.h"

#include <algorithm>
#include <system_error>

namespace quorvix {

int MachineWorkers() {
    return std::clamp(calls::Processors() - 1, 0, MostWorkers);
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
