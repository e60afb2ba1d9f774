/*
 * Settles each object number by the first entry or free mark that reaches it, so sections must be
 * fed newest first. Table and Settled stay the same length and cover the low numbers, while free
 * marks past their end wait in FreedPast as runs that never overlap. An entry in use past the end
 * makes Grow lengthen both and turn the waiting runs it reaches into settled slots.
 */
#include "quorvix/read/xref_entries.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <utility>

namespace quorvix {

bool TXRefEntries::Decided(int32_t number) const {
    auto slot = static_cast<size_t>(number);
    if (slot < Table.size()) {
        return Settled[slot] != 0;
    }
    // Only the last run starting at or before the number can hold it: with a run 10 → 15, 14 is
    // decided and 15 is not.
    auto after = FreedPast.upper_bound(number);
    return after != FreedPast.begin() && number < std::prev(after)->second;
}

void TXRefEntries::Grow(size_t size) {
    Table.resize(size);
    Settled.resize(size, 0);
    while (!FreedPast.empty() && static_cast<size_t>(FreedPast.begin()->first) < size) {
        auto [first, end] = *FreedPast.begin();
        FreedPast.erase(FreedPast.begin());
        auto stop = std::min<int64_t>(end, static_cast<int64_t>(size));
        std::fill(Settled.begin() + static_cast<std::ptrdiff_t>(first),
                  Settled.begin() + static_cast<std::ptrdiff_t>(stop), uint8_t{1});
        // Growing to 12 with a run 10 → 15 settles 10 and 11 and leaves 12 → 15 waiting.
        if (end > stop) {
            FreedPast.emplace(stop, end);
        }
    }
}

TXRefEntries::TXRefEntries(int32_t highest) : Highest(std::max(highest, 0)) {
    Table.reserve(static_cast<size_t>(Highest) + 1);
    Settled.reserve(static_cast<size_t>(Highest) + 1);
}

void TXRefEntries::UsePast(int32_t number, const TXRefEntry& entry) {
    if (number < 0 || number > Highest || Decided(number)) {
        return;
    }
    auto slot = static_cast<size_t>(number);
    if (slot >= Table.size()) {
        // In steps of half its length at least, within the room reserved.
        Grow(std::min(std::max(slot + 1, Table.size() + Table.size() / 2),
                      static_cast<size_t>(Highest) + 1));
    }
    Table[slot] = entry;
    Settled[slot] = 1;
}

void TXRefEntries::Free(int64_t first, int64_t end) {
    first = std::max<int64_t>(first, 0);
    if (first >= end) {
        return;
    }
    auto size = static_cast<int64_t>(Table.size());
    if (first < size) {
        // Only the marks are written: a slot settled earlier keeps its entry, and an unsettled one
        // still holds the default, which is Free.
        std::fill(Settled.begin() + static_cast<std::ptrdiff_t>(first),
                  Settled.begin() + static_cast<std::ptrdiff_t>(std::min(end, size)), uint8_t{1});
        first = size;
        if (first >= end) {
            return;
        }
    }
    // Past the table, as one run with the runs it meets.
    auto it = FreedPast.upper_bound(first);
    if (it != FreedPast.begin()) {
        auto before = std::prev(it);
        // Touching runs join too, 5 → 10 and 10 → 12 giving 5 → 12; Decided looks at a single run,
        // so none may overlap.
        if (before->second >= first) {
            first = before->first;
            end = std::max(end, before->second);
            it = FreedPast.erase(before);
        }
    }
    while (it != FreedPast.end() && it->first <= end) {
        end = std::max(end, it->second);
        it = FreedPast.erase(it);
    }
    FreedPast.emplace(first, end);
}

std::vector<TXRefEntry> TXRefEntries::Take() {
    // The table grew ahead of the numbers: it ends at the highest number in use.
    size_t used = Table.size();
    while (used > 0 && Table[used - 1].Type == TXRefEntry::TType::Free) {
        --used;
    }
    Table.resize(used);
    // Shrinking may copy the table, so modest slack stays: 4000 entries keep up to 2024 spare.
    if (Table.capacity() - used > used / 4 + 1024) {
        Table.shrink_to_fit();
    }
    std::vector<TXRefEntry> table = std::move(Table);
    Table.clear();
    Settled.clear();
    FreedPast.clear();
    return table;
}

} // namespace quorvix
