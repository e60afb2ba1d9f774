// The value model's dictionary: its keys found, set and removed right at every size, small ones
// looked through and large ones indexed, and copies that share nothing that a change could show.
#include "quorvix/pdf/value.h"

#include "tests/quorvix/value_support.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace quorvix::test {
namespace {

using namespace std::string_literals;
using TEntries = std::vector<TDictionary::TEntry>;

// What a dictionary holds, read through its iteration.
TEntries EntriesOf(const TDictionary& dictionary) {
    return TEntries(dictionary.begin(), dictionary.end());
}

// The same keys looked up in `dictionary` and in `model` (the entries it must hold, in order).
void ExpectSame(const TDictionary& dictionary, const TEntries& model,
                const std::vector<std::string>& absent) {
    ASSERT_EQ(EntriesOf(dictionary), model);
    EXPECT_EQ(dictionary.Size(), model.size());
    for (const auto& [key, value] : model) {
        const TValue* found = dictionary.Find(key);
        ASSERT_NE(found, nullptr) << key;
        EXPECT_EQ(*found, value) << key;
        EXPECT_EQ(dictionary.Get(key), value) << key;
    }
    for (const std::string& key : absent) {
        EXPECT_EQ(dictionary.Find(key), nullptr) << key;
        EXPECT_TRUE(dictionary.Get(key).IsNull()) << key;
    }
}

std::string KeyNumber(size_t n) {
    std::string key = "K"; // not "K" + ...: GCC 12's -Wrestrict takes that for an overlap at -O3
    key += std::to_string(n);
    return key;
}

TEST(Dictionary, FindsEveryKeyAtEverySize) {
    // Around the size where the index begins, and well past it.
    for (size_t size : {0u, 1u, 15u, 16u, 17u, 18u, 33u, 64u, 65u, 1000u, 20000u}) {
        SCOPED_TRACE(size);
        TDictionary dictionary;
        TEntries model;
        for (size_t n = 0; n < size; ++n) {
            // Set and Append alike, keys that share their starts and their ends.
            std::string key = n % 3 == 0 ? KeyNumber(n) : KeyNumber(n) + "#tail";
            if (n % 2 == 0) {
                dictionary.Set(key, Int(static_cast<int64_t>(n)));
            } else {
                dictionary.Append(key, Int(static_cast<int64_t>(n)));
            }
            model.emplace_back(key, Int(static_cast<int64_t>(n)));
        }
        ExpectSame(dictionary, model, {"", "K", KeyNumber(size), KeyNumber(size) + "#tail", "K0#"});
    }
}

TEST(Dictionary, SetsRemovesAndAppendsAsAListInOrderWould) {
    // Random changes, held against a plain list of entries looked through one by one.
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        TDictionary dictionary;
        TEntries model;
        for (int step = 0; step < 6000; ++step) {
            // Few distinct keys early, many later: the dictionary grows past the index and
            // shrinks back below it.
            size_t keys = step < 3000 ? 40 : 400;
            std::string key = KeyNumber(random() % keys);
            auto known = std::find_if(model.begin(), model.end(),
                                      [&](const auto& entry) { return entry.first == key; });
            uint32_t what = static_cast<uint32_t>(random() % 10);
            if (what < 6) {
                TValue value = Int(step);
                dictionary.Set(key, value);
                if (known != model.end()) {
                    known->second = value;
                } else {
                    model.emplace_back(key, value);
                }
            } else if (what < 9 || step > 5000) {
                EXPECT_EQ(dictionary.Remove(key), known != model.end());
                if (known != model.end()) {
                    model.erase(known);
                }
            } else {
                EXPECT_EQ(dictionary.Has(key), known != model.end());
            }
            if (step % 500 == 0 || step == 5999) {
                ExpectSame(dictionary, model, {KeyNumber(keys), "absent"});
            }
        }
    }
}

TEST(Dictionary, KeysOfAnyBytesAndLengthsAreTheirOwn) {
    // Keys that differ only in their length, a zero byte or a byte past ASCII, and keys longer
    // than any block the hash takes at once.
    const std::vector<std::string> keys = {"",
                                           std::string(1, '\0'),
                                           std::string(2, '\0'),
                                           "a",
                                           "a\0"s,
                                           "\xFF",
                                           "\xFF\xFF",
                                           "12345678",
                                           "123456789",
                                           "1234567",
                                           std::string(1000, 'x'),
                                           std::string(1001, 'x'),
                                           std::string(999, 'x') + "y"};
    TDictionary dictionary;
    TEntries model;
    for (size_t n = 0; n < keys.size(); ++n) {
        dictionary.Set(keys[n], Int(static_cast<int64_t>(n)));
        model.emplace_back(keys[n], Int(static_cast<int64_t>(n)));
    }
    // And enough others for the index.
    for (size_t n = 0; n < 40; ++n) {
        dictionary.Set(KeyNumber(n), Name("v"));
        model.emplace_back(KeyNumber(n), Name("v"));
    }
    ExpectSame(dictionary, model, {"b", std::string(3, '\0'), std::string(1002, 'x')});
}

TEST(Dictionary, ACopyChangedLeavesTheOriginalAsItWas) {
    TEntries model;
    for (size_t n = 0; n < 300; ++n) {
        model.emplace_back(KeyNumber(n), Int(static_cast<int64_t>(n)));
    }
    const TValue original = Dict(model);
    TValue copy = original;
    copy.EditDict().Remove("K0");
    copy.EditDict().Set("K299", Name("changed"));
    copy.EditDict().Set("New", Name("new"));

    ExpectSame(original.Dict(), model, {"New"});
    TEntries changed(model.begin() + 1, model.end());
    changed.back().second = Name("changed");
    changed.emplace_back("New", Name("new"));
    ExpectSame(copy.Dict(), changed, {"K0"});
}

TEST(Dictionary, MadeFromEntriesTheLaterOfAKeyStandsInTheEarlierPlace) {
    for (size_t extra : {0u, 50u}) {
        SCOPED_TRACE(extra);
        TEntries entries = {{"A", Int(1)}, {"B", Int(2)}};
        for (size_t n = 0; n < extra; ++n) {
            entries.emplace_back(KeyNumber(n), Int(0));
        }
        entries.emplace_back("A", Int(3));
        TDictionary dictionary(entries);
        TEntries expected(entries.begin(), entries.end() - 1);
        expected[0].second = Int(3);
        ExpectSame(dictionary, expected, {"C"});
    }
}

TEST(Dictionary, ItsMemoryCountsTheIndex) {
    TDictionary small;
    for (size_t n = 0; n < 8; ++n) {
        small.Set(KeyNumber(n), Int(1));
    }
    EXPECT_EQ(small.IndexSize(), 0u);

    TDictionary large;
    for (size_t n = 0; n < 5000; ++n) {
        large.Set(KeyNumber(n), Int(1));
    }
    // An index of at most four slots of four bytes an entry, and at least one.
    EXPECT_GE(large.IndexSize(), 5000 * sizeof(uint32_t));
    EXPECT_LE(large.IndexSize(), 8 * 5000 * sizeof(uint32_t));
    const size_t withoutIndex = 5000 * (sizeof(TDictionary::TEntry));
    EXPECT_GE(MemorySize(TValue::Dictionary(large)), withoutIndex + large.IndexSize());
}

} // namespace
} // namespace quorvix::test
