#include "quorvix/object_reader.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDFTokenizer.hh>
#include <qpdf/QPDFXRefEntry.hh>

namespace quorvix {
namespace {

bool IsPdfSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0';
}

// Reads a non-negative integer at `at` of `text` after white space; false when there is none.
bool ReadNumber(const unsigned char* text, size_t end, size_t& at, int64_t& value) {
    while (at < end && IsPdfSpace(text[at])) {
        ++at;
    }
    size_t start = at;
    value = 0;
    while (at < end && text[at] >= '0' && text[at] <= '9' && at - start < 15) {
        value = value * 10 + (text[at] - '0');
        ++at;
    }
    return at > start && (at == end || IsPdfSpace(text[at]));
}

} // namespace

const TObjectReader::TStream& TObjectReader::Stream(int number) {
    auto [it, added] = Streams.try_emplace(number);
    TStream& stream = it->second;
    if (!added) {
        return stream;
    }
    try {
        QPDFObjectHandle object = Source.getObject(number, 0);
        if (!object.isStream()) {
            return stream;
        }
        QPDFObjectHandle dict = object.getDict();
        QPDFObjectHandle n = dict.getKey("/N");
        QPDFObjectHandle first = dict.getKey("/First");
        if (!dict.getKey("/Type").isNameAndEquals("/ObjStm") || !n.isInteger() ||
            !first.isInteger() || n.getIntValue() < 0 || first.getIntValue() < 0) {
            return stream;
        }
        stream.Data = object.getStreamData(qpdf_dl_specialized);
        const unsigned char* text = stream.Data->getBuffer();
        size_t size = stream.Data->getSize();
        int64_t firstOffset = first.getIntValue();
        if (text == nullptr || static_cast<uint64_t>(firstOffset) > size) {
            return stream;
        }
        stream.First = static_cast<size_t>(firstOffset);
        size_t at = 0;
        for (int64_t i = 0; i < n.getIntValue(); ++i) {
            int64_t objectNumber = 0;
            int64_t offset = 0;
            if (!ReadNumber(text, stream.First, at, objectNumber) ||
                !ReadNumber(text, stream.First, at, offset) || objectNumber > INT32_MAX ||
                static_cast<uint64_t>(offset) >= size - stream.First) {
                stream.Offsets.clear();
                return stream;
            }
            // A number given twice: which offset counts is qpdf's to decide.
            if (!stream.Offsets.emplace(static_cast<int>(objectNumber), static_cast<size_t>(offset))
                     .second) {
                stream.Offsets.clear();
                return stream;
            }
        }
        stream.Usable = true;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        stream = TStream{}; // left to qpdf, which reports what is wrong as it always does
    }
    return stream;
}

QPDFObjectHandle TObjectReader::Read(QPDFObjectHandle object) {
    if (!object.isIndirect()) {
        return object;
    }
    QPDFObjGen og = object.getObjGen();
    if (auto it = Parsed.find(og); it != Parsed.end()) {
        return it->second;
    }
    if (!XRefRead) {
        // Only a cross-reference stream (or a hybrid file's) can put objects in object streams;
        // a plain table's file is left to qpdf without copying its table.
        XRefRead = true;
        QPDFObjectHandle trailer = Source.getTrailer();
        if (trailer.hasKey("/W") || trailer.hasKey("/XRefStm")) {
            // Kept as one flat table: qpdf hands out a copy of its map, freed right here.
            std::map<QPDFObjGen, QPDFXRefEntry> table = Source.getXRefTable();
            // A table whose numbers run far past its entries (a damaged file) is not worth the
            // memory: qpdf reads those files alone.
            int highest = table.empty() ? 0 : table.rbegin()->first.getObj();
            if (highest > 0 && static_cast<size_t>(highest) <= 8 * table.size() + 65536) {
                StreamOf.assign(static_cast<size_t>(highest) + 1, 0);
            }
            for (const auto& [entryOg, entry] : table) {
                if (entry.getType() == 2 && entryOg.getGen() == 0 && entryOg.getObj() > 0 &&
                    static_cast<size_t>(entryOg.getObj()) < StreamOf.size() &&
                    entry.getObjStreamNumber() > 0) {
                    StreamOf[static_cast<size_t>(entryOg.getObj())] = entry.getObjStreamNumber();
                }
            }
        }
    }
    if (og.getGen() != 0 || og.getObj() <= 0 ||
        static_cast<size_t>(og.getObj()) >= StreamOf.size() ||
        StreamOf[static_cast<size_t>(og.getObj())] == 0) {
        return object;
    }
    int streamNumber = StreamOf[static_cast<size_t>(og.getObj())];
    const TStream& stream = Stream(streamNumber);
    auto offset = stream.Offsets.find(og.getObj());
    if (!stream.Usable || offset == stream.Offsets.end()) {
        return object;
    }
    QPDFObjectHandle result = object;
    try {
        auto input = std::make_shared<BufferInputSource>(
            "object stream " + std::to_string(streamNumber), stream.Data.get());
        input->seek(static_cast<qpdf_offset_t>(stream.First + offset->second), SEEK_SET);
        QPDFTokenizer tokenizer;
        bool empty = false;
        QPDFObjectHandle parsed = QPDFObjectHandle::parse(input, "object " + og.unparse(' '),
                                                          tokenizer, empty, nullptr, &Source);
        if (!empty) {
            result = parsed;
        }
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        result = object;
    }
    Parsed.emplace(og, result);
    return result;
}

} // namespace quorvix
