#include "quorvix/qpdf/qpdf_flate.h"

#include <utility>

namespace quorvix {
namespace {

// What DecodeFlatePng reads of a /Filter or /DecodeParms value, as qpdf resolves it: names,
// integers, and the arrays and dictionaries of them (`depth` levels down); anything else is a
// value it does not take, which a boolean stands for.
TValue Resolved(QPDFObjectHandle value, int depth) {
    if (value.isNull()) {
        return TValue();
    }
    if (value.isInteger()) {
        return TValue::Integer(value.getIntValue());
    }
    if (value.isName()) {
        return TValue::Name(value.getName().substr(1));
    }
    if (depth > 0 && value.isArray()) {
        TArray items;
        for (QPDFObjectHandle& item : value.aitems()) {
            items.push_back(Resolved(item, depth - 1));
        }
        return TValue::Array(std::move(items));
    }
    if (depth > 0 && value.isDictionary()) {
        TDictionary entries;
        for (auto& [key, item] : value.ditems()) {
            entries.Set(key.substr(1), Resolved(item, depth - 1));
        }
        return TValue::Dictionary(std::move(entries));
    }
    return TValue::Boolean(false);
}

} // namespace

bool DecodeFlatePng(TInflater& inflater, const unsigned char* raw, size_t rawSize,
                    QPDFObjectHandle filter, QPDFObjectHandle parameters, size_t wanted,
                    std::string& decoded, size_t limit, bool* exceeded) {
    return DecodeFlatePng(inflater, raw, rawSize, Resolved(filter, 1), Resolved(parameters, 2),
                          wanted, decoded, limit, exceeded);
}

} // namespace quorvix
