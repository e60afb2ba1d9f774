/*
 * Checks GuardPageText as a function from a field's text and its upper bound to an optional
 * replacement: "1" for a text below the range, the bound for one above it, nothing for one that
 * may stay. The order is that of character codes, not of numbers, so "10000" stays under the bound
 * "9999" because '1' sorts before '9'. Two tables run through ExpectGuard, one for each bound, and
 * the last test feeds the replacements back in.
 */
#include "core/page_guard.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tarn {
namespace {

struct TGuardCase {
    // A std::string and not a char pointer, since one case is a single zero byte, which a C string
    // would lose.
    std::string Text;
    // std::nullopt means that the text stays as it is.
    std::optional<std::string> Replacement;
};

void ExpectGuard(const std::string& upperBound, const std::initializer_list<TGuardCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE("bound " + upperBound + ", text '" + c.Text + "'");
        EXPECT_EQ(GuardPageText(c.Text, upperBound), c.Replacement);
    }
}

// Both ends belong to the range: "1" and "9999" stay. The bytes from \x80 up must compare as
// unsigned; as signed values they would be negative, fall below "1" and be replaced by the wrong
// end.
TEST(GuardPageText, SeparateAtPageField) {
    const std::string bound = SeparateAtPageUpperBound;
    ExpectGuard(bound, {
                           // below "1": empty, codes up to 48 first
                           {"", "1"},
                           {"0", "1"},
                           {"05", "1"},
                           {"-3", "1"},
                           {"+5", "1"},
                           {"$1F", "1"},
                           {" 7", "1"},
                           {"\t9", "1"},
                           {std::string("\0", 1), "1"},
                           {"/", "1"},
                           // inside the range, numbers or not
                           {"1", std::nullopt},
                           {"5", std::nullopt},
                           {"95", std::nullopt},
                           {"999", std::nullopt},
                           {"9999", std::nullopt},
                           {"1x", std::nullopt},
                           {"10000", std::nullopt},
                           {"1 ", std::nullopt},
                           {"9998z", std::nullopt},
                           // above the bound: codes from 58 up first, or longer than the bound
                           {"99999", "9999"},
                           {"9a", "9999"},
                           {"a", "9999"},
                           {"x10", "9999"},
                           {":", "9999"},
                           {"\x7F", "9999"},
                           {"\x80", "9999"},
                           {"\xC3\xBC", "9999"},
                       });
}

// With the bound "999", "1000" and "9000" stay because a character decides before the length does,
// while "9999" starts with the whole bound and is longer, so it lies above.
TEST(GuardPageText, PageCountField) {
    const std::string bound = PageCountUpperBound;
    ExpectGuard(bound, {
                           {"", "1"},
                           {"0", "1"},
                           {"9000", std::nullopt},
                           {"1000", std::nullopt},
                           {"99", std::nullopt},
                           {"998", std::nullopt},
                           {"999", std::nullopt},
                           {"9999", "999"},
                           {"9990", "999"},
                           {"A", "999"},
                       });
}

TEST(GuardPageText, ReplacementsAreLeftAlone) {
    // Setting the replacement raises the change again; the nested run must leave it.
    for (const std::string bound : {SeparateAtPageUpperBound, PageCountUpperBound}) {
        // The first two texts lie below the range and the last two above it, for both bounds, so
        // each kind of replacement is run again.
        for (const std::string text : {"", "0", "a", "99999"}) {
            const auto replacement = GuardPageText(text, bound);
            ASSERT_TRUE(replacement.has_value());
            EXPECT_EQ(GuardPageText(*replacement, bound), std::nullopt) << bound << " " << text;
        }
    }
}

} // namespace
} // namespace tarn
