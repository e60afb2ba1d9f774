/*
 * Decodes a stream's data by the first route that takes it: a plain copy without a filter, then
 * DecodeFlatePng, then qpdf. `exceeded` is only ever set to true here, so a caller that reads it
 * must clear it first.
 */
#include "quorvix/read/stream_decoder.h"

#include "quorvix/qpdf_edge.h"
#include "quorvix/read/flate.h"

#include <new>

namespace quorvix {

std::optional<std::string> DecodeStreamData(TInflater& inflater, std::string_view raw,
                                            const TValue& filter, const TValue& parameters,
                                            size_t limit, bool* exceeded) {
    bool noFilter = filter.IsNull() || (filter.IsArray() && filter.Items().empty());
    if (noFilter) {
        if (raw.size() > limit) {
            if (exceeded != nullptr) {
                *exceeded = true;
            }
            return std::nullopt;
        }
        return std::string(raw);
    }
    std::string decoded;
    // Kept apart from `exceeded`, which may be null while the limit still has to be told from data
    // of another encoding.
    bool over = false;
    if (DecodeFlatePng(inflater, reinterpret_cast<const unsigned char*>(raw.data()), raw.size(),
                       filter, parameters, 0, decoded, limit, &over)) {
        return decoded;
    }
    // Too much data ends here; qpdf would only decode it again up to the same limit.
    if (over) {
        if (exceeded != nullptr) {
            *exceeded = true;
        }
        return std::nullopt;
    }
    // The other filters through qpdf; without its module, such data does not decode here.
    TQpdfEdge* edge = QpdfEdge();
    if (edge == nullptr) {
        return std::nullopt;
    }
    std::optional<std::string> other;
    if (!edge->Decode(raw, filter, parameters, limit, other, over)) {
        throw std::bad_alloc();
    }
    if (over && exceeded != nullptr) {
        *exceeded = true;
    }
    return other;
}

} // namespace quorvix
