// The one table that the cross-reference sections are decided into, newest first.
#include "quorvix/read/xref_entries.h"

#include <gtest/gtest.h>
#include <vector>

namespace quorvix {
namespace {

// One step: the numbers from First to before End free, or First in use at Offset.
struct TStep {
    int64_t First = 0;
    int64_t End = -1; // -1: in use
    int64_t Offset = 0;
};

TStep InUse(int32_t number, int64_t offset) {
    return {number, -1, offset};
}
TStep Freed(int64_t first, int64_t end) {
    return {first, end, 0};
}

// Each row feeds its steps to a fresh table and compares the whole result, so the table's length
// counts too. In the row of runs that meet, the runs cover 5 to 29 and 40: numbers 25, 29 and 40
// stay hidden, 4 and 30 are taken, and the table ends at 30 with 31 entries.
TEST(XRefEntriesTest, TheNewestEntryOfANumberDecides) {
    struct TCase {
        const char* Name;
        std::vector<TStep> Steps;      // newest first
        std::vector<int64_t> Expected; // by number: the offset in use, or -1 for free
        int32_t Highest = 1000;
    } cases[] = {
        {"an older entry in use is passed over", {InUse(3, 100), InUse(3, 200)}, {-1, -1, -1, 100}},
        {"a newer free entry hides an older one in use",
         {InUse(5, 1), Freed(2, 3), InUse(2, 9)},
         {-1, -1, -1, -1, -1, 1}},
        {"a free entry past the table hides an older one in use",
         {Freed(10, 11), InUse(2, 5), InUse(10, 7)},
         {-1, -1, 5}},
        {"free numbers past the table are taken in as it grows",
         {Freed(4, 8), InUse(9, 1), InUse(5, 2), InUse(8, 3)},
         {-1, -1, -1, -1, -1, -1, -1, -1, 3, 1}},
        {"runs of free numbers that meet hide all they cover",
         {Freed(10, 20), Freed(20, 30), Freed(5, 12), Freed(40, 41), InUse(25, 1), InUse(4, 2),
          InUse(29, 3), InUse(30, 4), InUse(40, 5)},
         {-1, -1, -1, -1, 2,  -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
          -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 4}},
        {"the table ends at the highest number in use",
         {InUse(3, 1), Freed(0, 1000000)},
         {-1, -1, -1, 1}},
        {"nothing past the highest number given", {InUse(2, 1), InUse(6, 2)}, {-1, -1, 1}, 5},
        {"a free number 0 first", {Freed(0, 1), InUse(0, 7), InUse(1, 8)}, {-1, 8}},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.Name);
        TXRefEntries entries(row.Highest);
        for (const TStep& step : row.Steps) {
            if (step.End < 0) {
                TXRefEntry entry;
                entry.Type = TXRefEntry::TType::InFile;
                entry.Offset = step.Offset;
                // The first call that names a number settles it, so the steps must go in newest
                // first, as the rows list them. The rows' numbers are small, so the cast loses
                // nothing.
                entries.Use(static_cast<int32_t>(step.First), entry);
            } else {
                entries.Free(step.First, step.End);
            }
        }
        std::vector<TXRefEntry> table = entries.Take();
        std::vector<int64_t> got;
        for (const TXRefEntry& entry : table) {
            // Free entries become -1, which no row uses as an offset, so one list shows both kind
            // and place. With Freed(10, 11) before InUse(2, 5) the list is -1, -1, 5: nothing
            // stands for the free number 10.
            got.push_back(entry.Type == TXRefEntry::TType::Free ? -1 : entry.Offset);
        }
        EXPECT_EQ(got, row.Expected);
    }
}

} // namespace
} // namespace quorvix
