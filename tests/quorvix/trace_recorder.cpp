/*
 * Keeps what the library reports through the quorvix::trace functions in globals that share one
 * mutex, so reports may come from several threads. Tests drain the reasons and the parse counts
 * with the Take functions, which also reset them. The marker hits are never reset: they build up
 * over the whole process until the global test environment compares them with the list at the end.
 */
#include "tests/quorvix/trace_recorder.h"

#include "quorvix/trace.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <utility>

namespace quorvix::test {
namespace {

std::mutex Lock;
std::set<std::string> Hits;
std::vector<std::string> Reasons;
TRepairParses Parses;

// Lines are taken whole, without trimming, so a trailing space makes a different marker. A file
// that cannot be opened gives an empty set, which the caller treats as a failure.
std::set<std::string> ListedMarkers(const std::string& path) {
    std::set<std::string> listed;
    std::ifstream list(path);
    std::string line;
    while (std::getline(list, line)) {
        if (!line.empty() && line[0] != '#') {
            listed.insert(line);
        }
    }
    return listed;
}

// The markers that the library's sources under `root` name.
std::set<std::string> MarkersInSources(const std::filesystem::path& root) {
    std::set<std::string> found;
    // The raw string needs its own delimiter because the pattern itself contains a parenthesis
    // followed by a quote. Group 1 is the name alone: QUORVIX_COVERAGE("a b") yields a b.
    std::regex marker(R"re(QUORVIX_COVERAGE\("([^"]+)"\))re");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        std::string extension = entry.path().extension().string();
        if (extension != ".cpp" && extension != ".h") {
            continue;
        }
        std::ifstream file(entry.path());
        std::stringstream text;
        text << file.rdbuf();
        std::string source = text.str();
        for (std::sregex_iterator it(source.begin(), source.end(), marker), end; it != end; ++it) {
            found.insert((*it)[1]);
        }
    }
    return found;
}

// At the end of a whole run, the markers against the list and the sources.
class TMarkerCheck : public testing::Environment {
public:
    void TearDown() override {
        const char* list = std::getenv("TARN_COVERAGE_MARKERS");
        // Without the variable nothing is checked, so a run of a few selected tests can still
        // pass.
        if (list == nullptr) {
            return;
        }
        std::set<std::string> listed = ListedMarkers(list);
        ASSERT_FALSE(listed.empty()) << "no markers in " << list;
        std::filesystem::path sources = std::filesystem::path(list).parent_path();
        // Equality of the sets fails both for a marker missing from the list and for a listed one
        // gone from the sources.
        EXPECT_EQ(MarkersInSources(sources), listed)
            << "the markers of the sources under " << sources.string() << " and of " << list;
        std::lock_guard<std::mutex> hold(Lock);
        for (const std::string& marker : listed) {
            EXPECT_EQ(Hits.count(marker), 1u) << "no test ran the branch \"" << marker << "\"";
        }
    }
};

// Registered during static initialisation, before the tests run; googletest owns the object and
// deletes it.
[[maybe_unused]] testing::Environment* const Check =
    testing::AddGlobalTestEnvironment(new TMarkerCheck);

} // namespace

std::vector<std::string> TakeQpdfReasons() {
    std::lock_guard<std::mutex> hold(Lock);
    std::vector<std::string> taken;
    taken.swap(Reasons);
    return taken;
}

TRepairParses TakeRepairParses() {
    std::lock_guard<std::mutex> hold(Lock);
    return std::exchange(Parses, TRepairParses{});
}

} // namespace quorvix::test

namespace quorvix::trace {

void Hit(const char* marker) noexcept {
    // An exception leaving a noexcept function would end the process, so a failed allocation or
    // lock only loses this record.
    try {
        std::lock_guard<std::mutex> hold(test::Lock);
        test::Hits.insert(marker);
    } catch (...) {
    }
}

void GoesToQpdf(const std::string& reason) noexcept {
    try {
        std::lock_guard<std::mutex> hold(test::Lock);
        test::Reasons.push_back(reason);
    } catch (...) {
    }
}

void RepairParses(size_t bytes) noexcept {
    try {
        std::lock_guard<std::mutex> hold(test::Lock);
        ++test::Parses.Values;
        test::Parses.Bytes += bytes;
    } catch (...) {
    }
}

} // namespace quorvix::trace
