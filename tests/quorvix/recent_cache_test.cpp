// The cache that keeps what was used lately within a budget.
#include "quorvix/recent_cache.h"

#include <gtest/gtest.h>
#include <string>

namespace quorvix::test {
namespace {

int Held(TRecentCache<int, std::string>& cache, int last) {
    int held = 0;
    for (int key = 0; key <= last; ++key) {
        held += cache.Find(key) != nullptr ? 1 : 0;
    }
    return held;
}

TEST(RecentCache, HoldsTheLatestEntriesWithinTwoBudgets) {
    // Costs of 10 against a budget of 100: never more than 20 entries, never fewer than the last
    // 10 added, however many were.
    for (int added : {5, 10, 11, 25, 1000}) {
        SCOPED_TRACE(added);
        TRecentCache<int, std::string> cache(100);
        for (int key = 0; key < added; ++key) {
            cache.Add(key, std::to_string(key), 10);
        }
        int latest = 0;
        for (int key = std::max(0, added - 10); key < added; ++key) {
            std::string* found = cache.Find(key);
            ASSERT_NE(found, nullptr) << key;
            EXPECT_EQ(*found, std::to_string(key));
            ++latest;
        }
        EXPECT_EQ(latest, std::min(added, 10));
        EXPECT_LE(Held(cache, added), 20);
    }
}

TEST(RecentCache, KeepsWhatIsUsedAndDropsWhatIsNot) {
    TRecentCache<int, std::string> cache(100);
    cache.Add(0, "used", 10);
    cache.Add(1, "not used", 10);
    for (int key = 2; key < 200; ++key) {
        cache.Add(key, std::to_string(key), 10);
        ASSERT_NE(cache.Find(0), nullptr) << key; // found again and again: never dropped
    }
    EXPECT_EQ(*cache.Find(0), "used");
    EXPECT_EQ(cache.Find(1), nullptr);
}

TEST(RecentCache, AnEntryDearerThanTheBudgetIsHeldThenDroppedAsAnyOther) {
    TRecentCache<int, std::string> cache(100);
    cache.Add(0, "small", 10);
    EXPECT_EQ(cache.Add(1, "big", 500), "big");
    ASSERT_NE(cache.Find(1), nullptr);
    for (int key = 2; key < 30; ++key) {
        cache.Add(key, std::to_string(key), 10);
    }
    EXPECT_EQ(cache.Find(1), nullptr);
    EXPECT_EQ(cache.Find(0), nullptr);
    EXPECT_NE(cache.Find(29), nullptr);
}

TEST(RecentCache, WithACeilingEntriesUsedInTurnStopBeingAddedAgain) {
    // `count` entries of cost 60 used in turn, against a budget of 50: each use a miss unless
    // the budget grows (two of them the two generations hold). A cache without a ceiling, or
    // too low a one, keeps missing; one with a ceiling that holds a few misses a few times,
    // then never.
    struct TCase {
        const char* Name;
        int Count;
        size_t Ceiling;
        int MostMisses;
    } cases[] = {
        {"two entries, no ceiling", 2, 0, 2},
        {"three entries, no ceiling", 3, 0, 300},
        {"three entries, a ceiling that holds them", 3, 400, 12},
        {"four entries, a ceiling that holds them", 4, 800, 16},
        {"four entries, a ceiling too low", 4, 100, 400},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.Name);
        TRecentCache<int, std::string> cache(50, row.Ceiling);
        int misses = 0;
        for (int round = 0; round < 100; ++round) {
            for (int key = 0; key < row.Count; ++key) {
                if (cache.Find(key) == nullptr) {
                    ++misses;
                    cache.Add(key, std::to_string(key), 60);
                }
            }
        }
        if (row.MostMisses >= 100 * row.Count) {
            EXPECT_EQ(misses, 100 * row.Count);
        } else {
            EXPECT_LE(misses, row.MostMisses);
        }
        EXPECT_LE(cache.CurrentBudget(), std::min<size_t>(std::max<size_t>(50, row.Ceiling), 400));
    }
    // Entries that are never used again leave the budget as it was, and so do small ones used
    // in turn: each costs little to add again.
    TRecentCache<int, std::string> once(50, 400);
    for (int key = 0; key < 1000; ++key) {
        once.Add(key, std::to_string(key), 60);
    }
    EXPECT_EQ(once.CurrentBudget(), 50u);
    TRecentCache<int, std::string> small(100, 800);
    for (int round = 0; round < 10; ++round) {
        for (int key = 0; key < 100; ++key) {
            if (small.Find(key) == nullptr) {
                small.Add(key, std::to_string(key), 10);
            }
        }
    }
    EXPECT_EQ(small.CurrentBudget(), 100u);
}

} // namespace
} // namespace quorvix::test
