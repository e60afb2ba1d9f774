/*
 * Gives callers qpdf's extraction and stream decoding through one TQpdfEdge object without letting
 * an exception out. ExtractIndex passes on a result code, while Decode turns a throw into false.
 */
#include "quorvix/qpdf/edge.h"

#include "quorvix/qpdf/qpdf_extract.h"
#include "quorvix/qpdf/qpdf_filters.h"

#include <utility>

namespace quorvix {
namespace {

class TEdgeOfQpdf final : public TQpdfEdge {
public:
    int32_t ExtractIndex(TReadOnlyFile big, const std::filesystem::path& bigFile,
                         const TExtractSettings& settings, const TExtractOptions& options,
                         int64_t count, int32_t& pages) noexcept override {
        return ExtractWithQpdf(std::move(big), bigFile, settings, options, count, pages);
    }

    bool Decode(std::string_view raw, const TValue& filter, const TValue& parameters, size_t limit,
                std::optional<std::string>& decoded, bool& exceeded) noexcept override {
        try {
            bool over = false;
            decoded = DecodeThroughQpdf(raw, filter, parameters, limit, &over);
            // Both results are set after the decoding has returned, so a throw leaves the caller's
            // `decoded` and `exceeded` as they were.
            exceeded = over;
            return true;
        } catch (...) {
            return false; // out of memory: DecodeThroughQpdf throws nothing else
        }
    }
};

} // namespace

TQpdfEdge& QpdfEdgeOfThisBuild() noexcept {
    // Built at the first call and shared by later ones; callers must not delete it.
    static TEdgeOfQpdf edge;
    return edge;
}

} // namespace quorvix
