/*
 * Decodes stream data with qpdf's own filters, without needing the document it came from. The
 * filter and its parameters are first converted to direct qpdf objects, then attached with the raw
 * bytes to a stream in a throwaway QPDF, whose output is collected up to a limit. The result is
 * the whole decoded data or nothing, not a part of it.
 */
#include "quorvix/qpdf/qpdf_filters.h"

#include "quorvix/qpdf/bounded_data.h"
#include "quorvix/trace.h"

#include <new>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <stdexcept>
#include <vector>

namespace quorvix {
namespace {

// `value` as a direct qpdf object; false for a reference, which a filter's parameters do not
// need for any filter decoded here.
bool ToQpdf(const TValue& value, QPDFObjectHandle& out) {
    switch (value.Kind()) {
    case TValue::TKind::Null:
        out = QPDFObjectHandle::newNull();
        return true;
    case TValue::TKind::Boolean:
        out = QPDFObjectHandle::newBool(value.AsBoolean());
        return true;
    case TValue::TKind::Integer:
        out = QPDFObjectHandle::newInteger(value.AsInteger());
        return true;
    case TValue::TKind::Real:
        out = QPDFObjectHandle::newReal(value.RealText());
        return true;
    case TValue::TKind::String:
        out = QPDFObjectHandle::newString(value.Text());
        return true;
    case TValue::TKind::Name:
        // TValue holds names without the leading slash, which qpdf expects; dictionary keys below
        // get it too.
        out = QPDFObjectHandle::newName("/" + value.Text());
        return true;
    case TValue::TKind::Array: {
        std::vector<QPDFObjectHandle> items;
        for (const TValue& item : value.Items()) {
            // The recursive call fills the new element in place; one reference at any depth makes
            // the whole conversion fail.
            if (!ToQpdf(item, items.emplace_back())) {
                return false;
            }
        }
        out = QPDFObjectHandle::newArray(items);
        return true;
    }
    case TValue::TKind::Dictionary: {
        QUORVIX_COVERAGE("filter parameters to qpdf");
        out = QPDFObjectHandle::newDictionary();
        for (const auto& [key, item] : value.Dict()) {
            QPDFObjectHandle converted;
            if (!ToQpdf(item, converted)) {
                return false;
            }
            out.replaceKey("/" + key, converted);
        }
        return true;
    }
    case TValue::TKind::Reference:
        break;
    }
    return false;
}

} // namespace

std::optional<std::string> DecodeThroughQpdf(std::string_view raw, const TValue& filter,
                                             const TValue& parameters, size_t limit,
                                             bool* exceeded) {
    QPDFObjectHandle qpdfFilter;
    QPDFObjectHandle qpdfParameters;
    if (!ToQpdf(filter, qpdfFilter) || !ToQpdf(parameters, qpdfParameters)) {
        return std::nullopt;
    }
    std::string decoded;
    try {
        QPDF scratch;
        scratch.setSuppressWarnings(true);
        // The new stream needs a document to belong to, so an empty one is set up first.
        scratch.emptyPDF();
        QPDFObjectHandle stream = scratch.newStream();
        stream.replaceStreamData(std::string(raw), qpdfFilter, qpdfParameters);
        TBoundedData data(decoded, limit);
        bool attempted = false;
        bool decodedAll = false;
        try {
            decodedAll =
                stream.pipeStreamData(&data, &attempted, 0, qpdf_dl_specialized, true, false);
        } catch (const std::length_error&) {
            // Reaching the limit is handled below; another length_error goes on to the outer
            // handlers, which turn it into nullopt.
            if (!data.Exceeded) {
                throw;
            }
        }
        if (!attempted) {
            return std::nullopt; // not a filter qpdf decodes without loss
        }
        if (data.Exceeded) {
            // Only set to true here, never cleared, so the caller must start it at false.
            if (exceeded != nullptr) {
                *exceeded = true;
            }
            return std::nullopt;
        }
        // qpdf tried the filters but failed; what was collected so far is dropped.
        if (!decodedAll) {
            return std::nullopt;
        }
    } catch (const std::bad_alloc&) {
        // This handler must stand before the one for std::exception, which would otherwise report
        // lack of memory as undecodable data.
        throw;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return decoded;
}

} // namespace quorvix
