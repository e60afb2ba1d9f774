#include "quorvix/read/qpdf_document.h"

#include "quorvix/read/bounded_data.h"

#include <charconv>
#include <qpdf/Buffer.hh>
#include <stdexcept>

namespace quorvix {
namespace {

TValue Convert(QPDFObjectHandle value);

// A dictionary's entries in qpdf's order (its keys sorted). Entries whose value is null are left
// out: in PDF they are as absent, and qpdf's writer leaves them out too.
TDictionary ConvertDictionary(QPDFObjectHandle dictionary) {
    TDictionary result;
    for (auto& [key, item] : dictionary.getDictAsMap()) {
        if (item.isIndirect() || !item.isNull()) {
            // qpdf's keys carry their slash.
            result.Entries.emplace_back(key.substr(1), Convert(item));
        }
    }
    return result;
}

// `value` as it is, also when it is an indirect object: its content, not a reference to it.
TValue ConvertDirect(QPDFObjectHandle value) {
    switch (value.getTypeCode()) {
    case ::ot_boolean:
        return TValue::Boolean(value.getBoolValue());
    case ::ot_integer:
        return TValue::Integer(value.getIntValue());
    case ::ot_real:
        return TValue::Real(value.getRealValue());
    case ::ot_string:
        return TValue::String(value.getStringValue());
    case ::ot_name:
        return TValue::Name(value.getName().substr(1));
    case ::ot_array: {
        TArray items;
        int count = value.getArrayNItems();
        items.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            items.push_back(Convert(value.getArrayItem(i)));
        }
        return TValue::Array(std::move(items));
    }
    case ::ot_dictionary:
        return TValue::Dictionary(ConvertDictionary(value));
    case ::ot_stream:
        return TValue::Dictionary(ConvertDictionary(value.getDict()));
    default:
        // null, and what only content streams hold (operators, inline images)
        return TValue();
    }
}

TValue Convert(QPDFObjectHandle value) {
    if (value.isIndirect()) {
        QPDFObjGen ref = value.getObjGen();
        return TValue::Reference(TRef{ref.getObj(), ref.getGen()});
    }
    return ConvertDirect(value);
}

// A version "M.m" as its two numbers; false when `text` is none.
bool ParseVersion(const std::string& text, int& major, int& minor) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    auto first = std::from_chars(begin, end, major);
    if (first.ec != std::errc() || first.ptr == end || *first.ptr != '.') {
        return false;
    }
    auto second = std::from_chars(first.ptr + 1, end, minor);
    return second.ec == std::errc() && second.ptr == end && major >= 0 && minor >= 0;
}

// Whether every filter of `filter` (a stream's /Filter) is one that qpdf decodes at its
// generalized level; past the limit, qpdf no longer says whether it decoded or passed the data on
// as it is.
bool GeneralizedFilters(QPDFObjectHandle filter) {
    auto known = [](QPDFObjectHandle name) {
        if (!name.isName()) {
            return false;
        }
        const std::string& text = name.getName();
        for (const char* decoded : {"/FlateDecode", "/Fl", "/LZWDecode", "/LZW", "/ASCIIHexDecode",
                                    "/AHx", "/ASCII85Decode", "/A85", "/Crypt"}) {
            if (text == decoded) {
                return true;
            }
        }
        return false;
    };
    if (filter.isNull()) {
        return true;
    }
    if (!filter.isArray()) {
        return known(filter);
    }
    for (auto& item : filter.aitems()) {
        if (!known(item)) {
            return false;
        }
    }
    return true;
}

} // namespace

TQpdfDocument::TQpdfDocument(QPDF& pdf) : Pdf(pdf) {
    TrailerValue = ConvertDictionary(pdf.getTrailer());
}

std::string TQpdfDocument::Version() {
    std::string version = Pdf.getPDFVersion();
    TValue catalog = Catalog();
    const TValue& declared = catalog.Get("Version");
    int major = 0, minor = 0, declaredMajor = 0, declaredMinor = 0;
    if (declared.IsName() && ParseVersion(declared.Text(), declaredMajor, declaredMinor) &&
        (!ParseVersion(version, major, minor) ||
         std::pair(declaredMajor, declaredMinor) > std::pair(major, minor))) {
        return declared.Text();
    }
    return version;
}

TObject TQpdfDocument::Read(TRef ref) {
    TObject result;
    result.Ref = ref;
    if (ref.Number <= 0 || ref.Generation < 0) {
        return result; // object 0 is the head of the free list; there is no other
    }
    QPDFObjectHandle object = Pdf.getObject(ref.Number, ref.Generation);
    result.Value = ConvertDirect(object);
    if (object.isStream()) {
        result.IsStream = true;
        // The data qpdf hands over is decrypted, so its length is not that of the file's
        // /Length; whoever writes the stream sets it.
        result.Value.Dict().Remove("Length");
    }
    return result;
}

void TQpdfDocument::RawData(const TObject& stream, std::string& out) {
    QPDFObjectHandle object = Pdf.getObject(stream.Ref.Number, stream.Ref.Generation);
    if (!stream.IsStream || !object.isStream()) {
        throw std::logic_error("raw data of an object that is no stream");
    }
    std::shared_ptr<Buffer> data = object.getRawStreamData();
    out.append(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
}

std::optional<std::string> TQpdfDocument::Decoded(const TObject& stream, size_t limit,
                                                  bool* exceeded) {
    if (exceeded != nullptr) {
        *exceeded = false;
    }
    QPDFObjectHandle object = Pdf.getObject(stream.Ref.Number, stream.Ref.Generation);
    if (!stream.IsStream || !object.isStream()) {
        throw std::logic_error("decoded data of an object that is no stream");
    }
    if (!GeneralizedFilters(object.getDict().getKey("/Filter"))) {
        return std::nullopt;
    }
    std::string data;
    TBoundedData pipeline(data, limit);
    bool filtered = false;
    bool read = false;
    try {
        read = object.pipeStreamData(&pipeline, &filtered, 0, qpdf_dl_generalized, true, false);
    } catch (const std::exception&) {
        // past the limit (qpdf may or may not pass the pipeline's failure on), or data that
        // cannot be had
        read = false;
    }
    if (pipeline.Exceeded) {
        if (exceeded != nullptr) {
            *exceeded = true;
        }
        return std::nullopt;
    }
    if (!read || !filtered) {
        return std::nullopt; // data that does not decode, or parameters qpdf does not decode
    }
    return data;
}

TValue FromQpdf(QPDFObjectHandle value) {
    return Convert(value);
}

} // namespace quorvix
