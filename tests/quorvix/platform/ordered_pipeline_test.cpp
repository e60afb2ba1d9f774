/*
 * Submits jobs to a pipeline over a worker pool and checks what comes back: results in the order
 * of submission, exceptions at the Take that asks for them, and std::logic_error when a full
 * pipeline is given a job or an empty one is asked for a result. The usual path is Submit until
 * Full, then Take until InFlight is zero. The pool is declared before the pipeline that points to
 * it, so the pipeline goes first. The last test covers how many workers a call gets from its
 * processors.
 */
#include "quorvix/platform/ordered_pipeline.h"

#include "tests/quorvix/pretend_processors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quorvix::test {
namespace {

// The worker counts the tests run with: none (every job in Submit), one, several.
const int WorkerCounts[] = {0, 1, 3};

// Jobs that finish out of their order: the earlier ones sleep longer.
std::chrono::microseconds Delay(int job) {
    // Job 0 sleeps 2100 microseconds, job 1 1800, and so on down to nothing for job 7; job 8
    // starts again at 2100.
    return std::chrono::microseconds((7 - job % 8) * 300);
}

TEST(OrderedPipeline, ResultsComeInTheOrderTheJobsWereSubmitted) {
    for (int workers : WorkerCounts) {
        SCOPED_TRACE(workers);
        TWorkerPool pool(workers);
        TOrderedPipeline<int> pipeline(&pool, 5);
        std::vector<int> taken;
        for (int job = 0; job < 40; ++job) {
            // Submit throws on a full pipeline, so the oldest result makes room first. With depth
            // 5, jobs 0 to 4 go straight in, each later one follows a Take, and five results
            // remain for the loop below.
            if (pipeline.Full()) {
                taken.push_back(pipeline.Take());
            }
            pipeline.Submit([job] {
                std::this_thread::sleep_for(Delay(job));
                return job;
            });
        }
        while (pipeline.InFlight() > 0) {
            taken.push_back(pipeline.Take());
        }
        std::vector<int> expected;
        for (int job = 0; job < 40; ++job) {
            expected.push_back(job);
        }
        EXPECT_EQ(taken, expected);
    }
}

TEST(OrderedPipeline, HoldsNoMoreThanItsDepthAndNoMoreRunAtOnceThanItsWorkers) {
    for (int workers : WorkerCounts) {
        SCOPED_TRACE(workers);
        TWorkerPool pool(workers);
        TOrderedPipeline<int> pipeline(&pool, 4);
        std::atomic<int> running{0};
        std::atomic<int> most{0};
        int submitted = 0;
        // Ends only because finished jobs count until they are taken: without workers each job is
        // done when Submit returns, yet the fourth still fills the pipeline.
        for (; !pipeline.Full(); ++submitted) {
            pipeline.Submit([&running, &most] {
                int now = ++running;
                // Raises the peak to this job's count. A failed exchange reloads `seen`, so the
                // loop ends once the value is stored or another job has recorded one at least as
                // high.
                for (int seen = most.load();
                     now > seen && !most.compare_exchange_weak(seen, now);) {
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                --running;
                return 0;
            });
        }
        EXPECT_EQ(submitted, 4);
        EXPECT_THROW(pipeline.Submit([] { return 0; }), std::logic_error);
        while (pipeline.InFlight() > 0) {
            pipeline.Take();
        }
        // Without workers the jobs run one after another in Submit, so the bound is one, not zero.
        EXPECT_LE(most.load(), std::max(workers, 1));
        EXPECT_THROW(pipeline.Take(), std::logic_error);
    }
}

TEST(OrderedPipeline, WhatAJobThrowsReachesItsTakerAndTheOthersGoOn) {
    for (int workers : WorkerCounts) {
        SCOPED_TRACE(workers);
        TWorkerPool pool(workers);
        TOrderedPipeline<std::string> pipeline(&pool, 3);
        pipeline.Submit([] { return std::string("first"); });
        // The return type must be spelled out: a body that only throws would be deduced as void.
        // Without workers this throws while Submit runs, and must still wait for the Take.
        pipeline.Submit([]() -> std::string { throw std::runtime_error("the second failed"); });
        pipeline.Submit([] { return std::string("third"); });
        EXPECT_EQ(pipeline.Take(), "first");
        try {
            pipeline.Take();
            ADD_FAILURE() << "the second job's exception was not thrown";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "the second failed");
        }
        // The Take that threw used up the second job's place, so the next one gets the third
        // result.
        EXPECT_EQ(pipeline.Take(), "third");
    }
}

TEST(OrderedPipeline, WithoutWorkersEveryJobRunsInSubmitOnTheCallingThread) {
    const std::thread::id caller = std::this_thread::get_id();
    TWorkerPool none(0);
    for (TWorkerPool* pool : {static_cast<TWorkerPool*>(nullptr), &none}) {
        TOrderedPipeline<std::thread::id> pipeline(pool, 2);
        // A plain bool is enough, as the job runs on this thread before Submit returns.
        bool ran = false;
        pipeline.Submit([&ran] {
            ran = true;
            return std::this_thread::get_id();
        });
        EXPECT_TRUE(ran);
        EXPECT_EQ(pipeline.Take(), caller);
    }
    EXPECT_EQ(none.Workers(), 0);
}

TEST(OrderedPipeline, APoolRunsEveryJobLeftInFlightBeforeItIsGone) {
    // Declared outside the block because jobs may still count here while the pool is being
    // destroyed.
    std::atomic<int> done{0};
    {
        TWorkerPool pool(2);
        TOrderedPipeline<int> pipeline(&pool, 8);
        for (int job = 0; job < 8; ++job) {
            pipeline.Submit([job, &done] {
                std::this_thread::sleep_for(Delay(job));
                ++done;
                return job;
            });
        }
        EXPECT_EQ(pipeline.Take(), 0); // and the others never taken
    }
    EXPECT_EQ(done.load(), 8);
}

TEST(OrderedPipeline, ACallTakesOneWorkerFewerThanItsProcessorsAndNoMoreThanSeven) {
    // The pretended count belongs to the whole process; without this, the last row's 64 would
    // remain for later tests.
    TRealProcessorsAfter restore;
    const struct {
        int Processors;
        int Workers;
    } cases[] = {{1, 0}, {2, 1}, {4, 3}, {8, 7}, {64, MostWorkers}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Processors);
        PretendProcessors(c.Processors);
        EXPECT_EQ(MachineWorkers(), c.Workers);
    }
    EXPECT_EQ(MostWorkers, 7);
}

} // namespace
} // namespace quorvix::test
