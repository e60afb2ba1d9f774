#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace quorvix {

// Where one object lies, as the newest cross-reference section that lists its number says.
struct TXRefEntry {
    enum class TType : uint8_t { Free, InFile, InStream };
    int64_t Offset = 0; // InFile: in the file (from its first byte); InStream: the stream's number
    // InFile: the object's generation; InStream: its place in the stream (as the third field of
    // a cross-reference stream's entry means either).
    int32_t GenerationOrIndex = 0;
    TType Type = TType::Free;
};

// The entries of a file's cross-reference sections, decided newest first into one table: the
// first entry given for a number decides it, later (older) ones for it are passed over. The
// table is as long as the highest number in use decided: a free entry costs nothing past it (a
// number past the table is free), whatever the sections list.
class TXRefEntries {
public:
    // A table for numbers up to `highest` (at least 0), which the caller bounds. Room for all
    // of them is reserved, not filled: what is never written costs no memory of the process.
    explicit TXRefEntries(int32_t highest);

    // Makes `entry` (InFile or InStream) the entry of `number` unless a newer one decided it.
    // `number` must be at most the highest given.
    void Use(int32_t number, const TXRefEntry& entry) {
        auto slot = static_cast<size_t>(number);
        if (number >= 0 && slot < Table.size()) {
            if (Settled[slot] == 0) {
                Table[slot] = entry;
                Settled[slot] = 1;
            }
            return;
        }
        UsePast(number, entry);
    }

    // Makes the numbers from `first` to before `end` free where no newer entry decided.
    void Free(int64_t first, int64_t end);

    // Returns the table, by object number, and leaves this empty.
    std::vector<TXRefEntry> Take();

private:
    // Use for a number past the table.
    void UsePast(int32_t number, const TXRefEntry& entry);
    bool Decided(int32_t number) const;
    // Makes the table `size` long, taking in the free numbers below it.
    void Grow(size_t size);

    int32_t Highest = 0;
    std::vector<TXRefEntry> Table;
    std::vector<uint8_t> Settled; // by number, as Table: 1 when an entry decided it
    // Numbers past the table that a section made free, as runs: first → one past the last.
    std::map<int64_t, int64_t> FreedPast;
};

} // namespace quorvix
