// Runs that meet a name changing under them or end half way: nothing waits for ever, nothing is
// left behind, the older index stays whole. POSIX only (FIFOs, signals, O_TMPFILE).
#include "quorvix.h"
#include "tests/quorvix/child_process.h"
#include "tests/quorvix/failing_file_calls.h"
#include "tests/quorvix/test_support.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quorvix::test {
namespace {

// Pages enough that writing their index takes many writes.
constexpr int BigPages = 400;

// A document of `pages` pages whose content does not compress (a comment of pseudo-random
// digits): its index takes many blocks of writes, so that runs can be stopped half way through.
fs::path WeightyPdf(const TTempDir& dir, const std::string& name, int pages) {
    TPdfBuilder builder;
    uint32_t state = 12345;
    for (int page = 0; page < pages; ++page) {
        std::string content = "% ";
        for (int i = 0; i < 3000; ++i) {
            state = state * 1103515245u + 12345u;
            content += static_cast<char>('0' + (state >> 16) % 10);
        }
        builder.AddPage(content + "\n0 0 m 10 10 l S");
    }
    fs::path path = dir / name;
    builder.Save(path);
    return path;
}

TEST(Interrupted, ANameThatBecomesAFifoJustBeforeItIsOpenedIsUnreadable) {
    struct TCase {
        const char* Name;
        bool Directory;
    } cases[] = {{"one file", false}, {"the second file of a directory", true}};
    TRealFileCallsAfter realCalls;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTempDir dir;
        PlainPdf(dir, "a.pdf", 2);
        fs::path swapped = PlainPdf(dir, "b.pdf", 2);
        // Checked by name as a regular file, then a FIFO at the moment it is opened.
        BeforeOpeningForReading([&](const char* path) {
            if (fs::path(path) == swapped) {
                BeforeOpeningForReading(nullptr);
                ASSERT_EQ(::unlink(path), 0);
                ASSERT_EQ(::mkfifo(path, 0644), 0);
            }
        });
        auto run = std::async(std::launch::async,
                              [&] { return RunIndex(c.Directory ? dir.Path() : swapped, 1, 2); });
        if (run.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            ADD_FAILURE() << "the run waits on the FIFO";
            // A writer lets the waiting open return, so that the run ends and the test with it.
            int writer = ::open(swapped.c_str(), O_WRONLY | O_NONBLOCK);
            run.wait();
            (void)::close(writer);
            continue;
        }
        EXPECT_EQ(run.get(), QUORVIX_E_UNREADABLE);
        EXPECT_EQ(dir.Names(), c.Directory
                                   ? (std::vector<std::string>{"a-idx.pdf", "a.pdf", "b.pdf"})
                                   : (std::vector<std::string>{"a.pdf", "b.pdf"}));
    }
}

// The names in `dir` besides the big file and its index.
std::vector<std::string> LeftOver(const TTempDir& dir) {
    std::vector<std::string> names;
    for (const std::string& name : dir.Names()) {
        if (name != "big.pdf" && name != "big-idx.pdf") {
            names.push_back(name);
        }
    }
    return names;
}

TEST(Interrupted, ARunKilledAtAnyStepOfWritingLeavesNothingAndKeepsTheOlderIndex) {
    struct TCase {
        const char* Name;
        TReplacementStep Step;
        int Nth;
    } cases[] = {
        {"before creating the new file", TReplacementStep::Create, 1},
        {"before the first write", TReplacementStep::Write, 1},
        {"before the second write", TReplacementStep::Write, 2},
        {"half way through the writes", TReplacementStep::Write, 8},
        {"before flushing to disk", TReplacementStep::Flush, 1},
        {"before closing", TReplacementStep::Close, 1},
        {"before naming it", TReplacementStep::Replace, 1},
    };
    TRealFileCallsAfter realCalls;
    TTempDir dir;
    fs::path big = WeightyPdf(dir, "big.pdf", BigPages);
    ASSERT_EQ(RunIndex(big, 1, 1), 1);
    const std::string older = ReadFileBytes(dir / "big-idx.pdf");
    for (int signal : {SIGKILL, SIGTERM}) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + ", signal " + std::to_string(signal));
            TChildEnd end = RunInChild([&] {
                StopAtReplacementStep(c.Step, c.Nth, signal);
                return RunIndex(big, 1, BigPages);
            });
            EXPECT_EQ(end.Signal, signal);
            EXPECT_EQ(LeftOver(dir), std::vector<std::string>{});
            EXPECT_EQ(ReadFileBytes(dir / "big-idx.pdf"), older);
        }
    }
}

TEST(Interrupted, KilledBetweenNamingAndRenamingTheCompleteIndexIsLeftUnderItsTemporaryName) {
    // The one moment a name cannot be avoided: a complete, flushed file under a temporary name
    // for the instant before it is renamed over the older index.
    TRealFileCallsAfter realCalls;
    TTempDir dir;
    fs::path big = WeightyPdf(dir, "big.pdf", BigPages);
    ASSERT_EQ(RunIndex(big, 1, 1), 1);
    const std::string older = ReadFileBytes(dir / "big-idx.pdf");
    TChildEnd end = RunInChild([&] {
        StopAtReplacementStep(TReplacementStep::Replace, 3, SIGKILL);
        return RunIndex(big, 1, 3);
    });
    EXPECT_EQ(end.Signal, SIGKILL);
    EXPECT_EQ(ReadFileBytes(dir / "big-idx.pdf"), older);
    std::vector<std::string> left = LeftOver(dir);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].rfind(".quorvix-", 0), 0u);
    EXPECT_EQ(ReadPdf(dir / left[0]).Pages.size(), 3u);
}

TEST(Interrupted, RunsKilledAtManyMomentsLeaveNoPartOfAnIndex) {
    TRealFileCallsAfter realCalls;
    TTempDir dir;
    fs::path big = WeightyPdf(dir, "big.pdf", BigPages);
    ASSERT_EQ(RunIndex(big, 1, BigPages), BigPages);
    const std::string index = ReadFileBytes(dir / "big-idx.pdf");
    // The moments spread over one whole run and a little past it; every run writes the same bytes.
    auto begin = std::chrono::steady_clock::now();
    ASSERT_EQ(RunIndex(big, 1, BigPages), BigPages);
    auto oneRun = std::chrono::steady_clock::now() - begin;
    constexpr int Kills = 40;
    for (int i = 0; i < Kills; ++i) {
        int signal = i % 2 == 0 ? SIGKILL : SIGTERM;
        auto delay = oneRun * (i + 1) / (Kills - 4);
        SCOPED_TRACE("killed after " + std::to_string(i + 1) + "/" + std::to_string(Kills - 4) +
                     " of a run with signal " + std::to_string(signal));
        TChildEnd end = RunInChild(
            [&] {
                for (;;) {
                    (void)RunIndex(big, 1, BigPages);
                }
                return 0;
            },
            nullptr, 022,
            [&](pid_t child) {
                std::this_thread::sleep_for(delay);
                ASSERT_EQ(::kill(child, signal), 0);
            });
        EXPECT_EQ(end.Signal, signal);
        EXPECT_EQ(ReadFileBytes(dir / "big-idx.pdf"), index);
        // Only the one instant between naming and renaming leaves a file, and that one whole.
        for (const std::string& name : LeftOver(dir)) {
            EXPECT_EQ(ReadFileBytes(dir / name), index) << name;
            fs::remove(dir / name);
        }
    }
}

} // namespace
} // namespace quorvix::test
