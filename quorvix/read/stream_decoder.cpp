/*
 * Tries a plain copy, then the built-in inflater, then a process-wide decoder set from outside,
 * stopping at the first that settles the result.
 */
#include "quorvix/read/stream_decoder.h"

#include "quorvix/read/flate.h"
#include "quorvix/trace.h"

#include <atomic>
#include <new>

namespace quorvix {
namespace {

// The release store and acquire load let a thread that sees the pointer also see what was written
// before it was set.
std::atomic<TOtherFilters> OtherFilters{nullptr};

} // namespace

void SetOtherFilters(TOtherFilters decoder) noexcept {
    OtherFilters.store(decoder, std::memory_order_release);
}

std::optional<std::string> DecodeStreamData(TInflater& inflater, std::string_view raw,
                                            const TValue& filter, const TValue& parameters,
                                            size_t limit, bool* exceeded) {
    bool noFilter = filter.IsNull() || (filter.IsArray() && filter.Items().empty());
    if (noFilter) {
        if (raw.size() > limit) {
            // Written only on excess, so a caller that reads it clears it beforehand.
            if (exceeded != nullptr) {
                *exceeded = true;
            }
            return std::nullopt;
        }
        return std::string(raw);
    }
    std::string decoded;
    bool over = false;
    // The 0 asks for the whole stream, so data cut short fails instead of giving a part.
    if (DecodeFlatePng(inflater, reinterpret_cast<const unsigned char*>(raw.data()), raw.size(),
                       filter, parameters, 0, decoded, limit, &over)) {
        return decoded;
    }
    // Too long is final; a plain false may just mean another encoding.
    if (over) {
        if (exceeded != nullptr) {
            *exceeded = true;
        }
        return std::nullopt;
    }
    // The other filters through the decoder handed from above; without one, such data does not
    // decode here.
    TOtherFilters decoder = OtherFilters.load(std::memory_order_acquire);
    if (decoder == nullptr) {
        QUORVIX_COVERAGE("no decoder for other filters");
        return std::nullopt;
    }
    std::optional<std::string> other;
    // The decoder is noexcept, so it reports exhausted memory as false, which becomes an exception
    // again here.
    if (!decoder(raw, filter, parameters, limit, other, over)) {
        throw std::bad_alloc();
    }
    if (over && exceeded != nullptr) {
        *exceeded = true;
    }
    return other;
}

} // namespace quorvix
