#include "core/failure_report.h"

#include <gtest/gtest.h>

namespace tarn {
namespace {

TEST(FailureReportText, AppendsFullStopOnlyAfterCodesAboveFullStop) {
    const struct {
        std::string Message;
        std::string Shown;
    } cases[] = {
        {"", ""},
        {"'' ist kein g\xC3\xBCltiger Integerwert", "'' ist kein g\xC3\xBCltiger Integerwert."},
        {"Disk full", "Disk full."},
        {"Done.", "Done."},          // ends in the full stop itself
        {"Really?", "Really?."},     // '?' (63) sorts after '.'
        {"Value 7", "Value 7."},     // digits sort after '.'
        {"Path is /", "Path is /."}, // '/' (47) is the first code after '.'
        {"Stop!", "Stop!"},          // '!' (33) sorts before '.'
        {"Range -", "Range -"},      // '-' (45)
        {"trailing ", "trailing "},  // blank
        {"line\n", "line\n"},
        {"caf\xC3\xA9", "caf\xC3\xA9."}, // a last byte from 128 up sorts after '.'
        {"'x'", "'x'"},                  // apostrophe (39)
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("message: '" + c.Message + "'");
        EXPECT_EQ(FailureReportText(c.Message), c.Shown);
    }
}

} // namespace
} // namespace tarn
