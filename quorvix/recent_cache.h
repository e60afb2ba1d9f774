#pragma once

#include <algorithm>
#include <cstddef>
#include <map>
#include <set>
#include <utility>

namespace quorvix {

// A cache that keeps what was used lately, in two generations: entries go into the newer one;
// once the costs of its entries pass the budget it becomes the older one, and the older one is
// freed. An entry found in the older generation moves into the newer one. What it holds stays
// between one and two budgets, however long the run.
//
// With a ceiling above the budget it cannot thrash: a large entry (a quarter of the budget or
// more) added again after it was freed doubles the budget, up to the ceiling, so that a run that
// needs a few large entries in turn soon holds them all, while a run that does not keeps to the
// budget. Small entries freed and added again cost little each, and leave the budget as it is.
template <typename Key, typename Value> class TRecentCache {
public:
    explicit TRecentCache(size_t budget, size_t ceiling = 0)
        : Budget(budget), Ceiling(std::max(budget, ceiling)) {}

    // The budget as it stands.
    size_t CurrentBudget() const { return Budget; }

    // The entry of `key`, or null. Valid until the next Find or Add.
    Value* Find(const Key& key) {
        if (auto it = Newer.find(key); it != Newer.end()) {
            return &it->second.Item;
        }
        auto it = Older.find(key);
        if (it == Older.end()) {
            return nullptr;
        }
        auto node = Older.extract(it);
        size_t cost = node.mapped().Cost;
        Value* value = &node.mapped().Item;
        MakeRoom(cost);
        Newer.insert(std::move(node));
        NewerCost += cost;
        return value;
    }

    // Adds `value` as the entry of `key`, which has none, at the cost `cost`; returns it. Valid
    // until the next Find or Add.
    Value& Add(const Key& key, Value value, size_t cost) {
        if (Budget < Ceiling && Freed.erase(key) > 0 && cost >= Budget / 4) {
            Budget = Budget > Ceiling / 2 ? Ceiling : Budget * 2;
            if (Budget == Ceiling) {
                Freed.clear();
            }
        }
        MakeRoom(cost);
        NewerCost += cost;
        return Newer.emplace(key, TEntry{std::move(value), cost}).first->second.Item;
    }

private:
    struct TEntry {
        Value Item;
        size_t Cost = 0;
    };

    void MakeRoom(size_t cost) {
        if (!Newer.empty() && NewerCost + cost > Budget) {
            if (Budget < Ceiling) {
                for (const auto& [key, entry] : Older) {
                    if (entry.Cost >= Budget / 4) {
                        Freed.insert(key);
                    }
                }
            }
            Older = std::move(Newer);
            Newer.clear();
            NewerCost = 0;
        }
    }

    size_t Budget;
    size_t Ceiling;
    std::set<Key> Freed; // what was freed while the budget can still grow
    std::map<Key, TEntry> Newer;
    std::map<Key, TEntry> Older;
    size_t NewerCost = 0;
};

} // namespace quorvix
