#include "quorvix/qpdf/qpdf_document.h"

#include "quorvix/limits.h"
#include "quorvix/pdf/pdf_syntax.h"
#include "quorvix/qpdf/bounded_data.h"
#include "quorvix/read/value_parser.h"

#include <algorithm>
#include <charconv>
#include <qpdf/Buffer.hh>
#include <stdexcept>

namespace quorvix {
namespace {

TValue Convert(QPDFObjectHandle value);

// The bytes of the name qpdf holds as `name` (its slash first). qpdf's tokenizer keeps a "#" not
// followed by two hex digits ("/Ke#zzy", which readers take as the byte "#" itself) as a NUL byte,
// which it writes back as "#": so does this, and the library writes it "#23".
std::string NameBytes(const std::string& name) {
    std::string bytes = name.substr(1);
    std::replace(bytes.begin(), bytes.end(), '\0', '#');
    return bytes;
}

// A dictionary's entries in qpdf's order (its keys sorted). Entries whose value is null are left
// out: in PDF they are as absent, and qpdf's writer leaves them out too.
TDictionary ConvertDictionary(QPDFObjectHandle dictionary) {
    TDictionary result;
    for (auto& [key, item] : dictionary.getDictAsMap()) {
        if (item.isIndirect() || !item.isNull()) {
            // qpdf's keys carry their slash.
            // Set, not Append: "/A#zz" and "/A#23zz" are two keys to qpdf, one here.
            result.Set(NameBytes(key), Convert(item));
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
        return TValue::Name(NameBytes(value.getName()));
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

TQpdfDocument::TQpdfDocument(QPDF& pdf) : Pdf(pdf), Encrypted(pdf.isEncrypted()) {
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
    if (const TObject* known = Taken.Find(ref)) {
        return *known;
    }
    if (std::optional<TValue> parsed = ReadInStream(ref)) {
        result.Value = std::move(*parsed);
        Taken.Add(ref, result, 64 + sizeof(TObject) + MemorySize(result.Value));
        return result;
    }
    QPDFObjectHandle object = Pdf.getObject(ref.Number, ref.Generation);
    result.Value = ConvertDirect(object);
    if (object.isStream()) {
        result.IsStream = true;
        // The data qpdf hands over is decrypted, so its length is not that of the file's
        // /Length; whoever writes the stream sets it.
        result.Value.EditDict().Remove("Length");
    }
    Taken.Add(ref, result, 64 + sizeof(TObject) + MemorySize(result.Value));
    return result;
}

std::optional<TValue> TQpdfDocument::ReadInStream(TRef ref) {
    if (!Encrypted || ref.Generation != 0) {
        return std::nullopt;
    }
    if (!InStream) {
        InStream.emplace();
        for (const auto& [object, entry] : Pdf.getXRefTable()) {
            if (entry.getType() == 2 && object.getGen() == 0) {
                (*InStream)[object.getObj()] = {entry.getObjStreamNumber(),
                                                entry.getObjStreamIndex()};
            }
        }
    }
    auto place = InStream->find(ref.Number);
    if (place == InStream->end()) {
        return std::nullopt;
    }
    const TObjectStream& stream = Stream(place->second.first);
    auto index = static_cast<size_t>(place->second.second);
    if (!stream.Usable || place->second.second < 0 || index >= stream.Offsets.size() ||
        stream.Offsets[index].first != ref.Number) {
        return std::nullopt;
    }
    size_t at = stream.First + stream.Offsets[index].second;
    TValue value;
    if (!ParseValue(reinterpret_cast<const unsigned char*>(stream.Data.data()), stream.Data.size(),
                    at, value, true) ||
        value.IsReference()) {
        return std::nullopt;
    }
    return value;
}

const TQpdfDocument::TObjectStream& TQpdfDocument::Stream(int32_t number) {
    if (const TObjectStream* known = Streams.Find(number)) {
        return *known;
    }
    TObjectStream stream;
    // An object stream kept in an object stream is qpdf's to read.
    if (InStream->count(number) != 0) {
        return Streams.Add(number, std::move(stream), 16);
    }
    TObject object = Read(TRef{number, 0});
    const TValue& n = object.Value.Get("N");
    const TValue& first = object.Value.Get("First");
    bool exceeded = false;
    std::optional<std::string> data =
        object.IsStream ? Decoded(object, MaxObjectStreamSize, &exceeded) : std::nullopt;
    if (data && n.IsInteger() && first.IsInteger() && first.AsInteger() >= 0 &&
        static_cast<uint64_t>(first.AsInteger()) <= data->size()) {
        stream.First = static_cast<size_t>(first.AsInteger());
        stream.Data = std::move(*data);
        stream.Usable = ReadObjectStreamOffsets(
            reinterpret_cast<const unsigned char*>(stream.Data.data()), stream.Data.size(),
            stream.First, n.AsInteger(), stream.Offsets);
    }
    size_t cost = stream.Data.size() + 16 * stream.Offsets.size();
    return Streams.Add(number, std::move(stream), cost);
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
