#pragma once

// A bounded, ordered pipeline over a TWorkerPool: jobs are submitted in order, run on the pool's
// workers (or at once, where it has none), and their results are taken in the order the jobs
// came, whatever order they finish in. At most Depth jobs are in flight (submitted and not yet
// taken), which bounds the memory their inputs and results hold.

#include "quorvix/platform/worker_pool.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>

namespace quorvix {

template <typename T> class TOrderedPipeline {
public:
    // A pipeline of at most `depth` jobs in flight (at least 1) on `pool`; null: no pool, every
    // job runs in Submit.
    TOrderedPipeline(TWorkerPool* pool, size_t depth)
        : Pool(pool), Depth(depth == 0 ? 1 : depth), Shared(std::make_shared<TShared>()) {}

    // Jobs still running when the pipeline goes are left to finish on their own: each holds what
    // it needs, and the pool runs them all before it is destroyed.
    ~TOrderedPipeline() = default;

    TOrderedPipeline(const TOrderedPipeline&) = delete;
    TOrderedPipeline& operator=(const TOrderedPipeline&) = delete;

    // Whether Depth jobs are in flight: Submit must wait for a Take.
    bool Full() const { return Slots.size() >= Depth; }
    // Jobs submitted and not yet taken.
    size_t InFlight() const { return Slots.size(); }

    // Starts `job`, which must own what it reads. What it returns, or throws, is kept for Take.
    // A full pipeline is a fault of the caller: std::logic_error.
    void Submit(std::function<T()> job) {
        if (Full()) {
            throw std::logic_error("a job submitted to a full pipeline");
        }
        auto slot = std::make_shared<TSlot>();
        Slots.push_back(slot);
        auto run = [shared = Shared, slot, job = std::move(job)]() noexcept {
            std::optional<T> value;
            std::exception_ptr error;
            try {
                value.emplace(job());
            } catch (...) {
                error = std::current_exception();
            }
            {
                // Handed over whole: once Done, the worker holds nothing of the result, so what a
                // job threw is released by its taker alone.
                std::lock_guard<std::mutex> guard(shared->Lock);
                slot->Value = std::move(value);
                slot->Error = std::move(error);
                slot->Done = true;
            }
            shared->Finished.notify_all();
        };
        if (Pool == nullptr) {
            run();
            return;
        }
        try {
            Pool->Post(std::move(run));
        } catch (...) {
            Slots.pop_back();
            throw;
        }
    }

    // Returns the result of the oldest job not yet taken, waiting for it to finish, or throws
    // what it threw. Taking from an empty pipeline is a fault of the caller: std::logic_error.
    T Take() {
        if (Slots.empty()) {
            throw std::logic_error("a result taken from an empty pipeline");
        }
        std::shared_ptr<TSlot> slot = std::move(Slots.front());
        Slots.pop_front();
        std::optional<T> value;
        std::exception_ptr error;
        {
            // Taken out of the slot, which the worker may be the last to let go of: the result
            // and the exception are then never released on the worker's thread.
            std::unique_lock<std::mutex> guard(Shared->Lock);
            Shared->Finished.wait(guard, [&slot] { return slot->Done; });
            value = std::move(slot->Value);
            error = std::move(slot->Error);
        }
        if (error) {
            std::rethrow_exception(error);
        }
        return std::move(*value);
    }

private:
    struct TShared {
        std::mutex Lock;
        std::condition_variable Finished;
    };
    struct TSlot {
        bool Done = false;
        std::optional<T> Value;
        std::exception_ptr Error;
    };

    TWorkerPool* Pool;
    size_t Depth;
    std::shared_ptr<TShared> Shared;
    std::deque<std::shared_ptr<TSlot>> Slots;
};

} // namespace quorvix
