/*
 * Forwards file opening and stream decoding to the functions that work through qpdf, by way of one
 * shared object, and Decode turns an exception into a false result.
 */
#include "quorvix/qpdf/edge.h"

#include "quorvix/qpdf/qpdf_edge_file.h"
#include "quorvix/qpdf/qpdf_filters.h"

#include <utility>

namespace quorvix {
namespace {

class TEdgeOfQpdf final : public TQpdfEdge {
public:
    int32_t OpenFile(TReadOnlyFile file, const std::string& name, TStepCodes codes,
                     std::unique_ptr<TQpdfEdgeFile>& opened) noexcept override {
        return OpenThroughQpdf(std::move(file), name, codes, opened);
    }

    bool Decode(std::string_view raw, const TValue& filter, const TValue& parameters, size_t limit,
                std::optional<std::string>& decoded, bool& exceeded) noexcept override {
        try {
            // A local flag, so that the caller's `exceeded` keeps its value when decoding throws.
            bool over = false;
            decoded = DecodeThroughQpdf(raw, filter, parameters, limit, &over);
            exceeded = over;
            return true;
        } catch (...) {
            return false; // out of memory: DecodeThroughQpdf throws nothing else
        }
    }
};

} // namespace

TQpdfEdge& QpdfEdgeOfThisBuild() noexcept {
    // Built on the first call; having no fields, it carries nothing from one call to another.
    static TEdgeOfQpdf edge;
    return edge;
}

} // namespace quorvix
