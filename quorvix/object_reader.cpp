#include "quorvix/object_reader.h"

#include "quorvix/bounded_data.h"
#include "quorvix/flate.h"
#include "quorvix/limits.h"
#include "quorvix/object_parser.h"
#include "quorvix/pdf_syntax.h"
#include "quorvix/read/bounded_data.h"
#include "quorvix/xref_streams.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDFTokenizer.hh>
#include <qpdf/QPDFXRefEntry.hh>
#include <stdexcept>
#include <string>
#include <utility>

namespace quorvix {
namespace {

// What an object read from `start` to `end` of its stream's data counts against the cache.
size_t ParsedCost(size_t start, size_t end) {
    constexpr size_t EntryCost = 32; // the entry itself, for objects of a few bytes
    return EntryCost + (end > start ? end - start : 0);
}

} // namespace

const TObjectReader::TStream& TObjectReader::Stream(int number) {
    if (TStream* known = Streams.Find(number)) {
        return *known;
    }
    TStream stream = Decode(number);
    size_t cost = stream.Data.size() + stream.Offsets.size() * sizeof(stream.Offsets[0]);
    return Streams.Add(number, std::move(stream), cost);
}

TObjectReader::TStream TObjectReader::Decode(int number) {
    TStream stream;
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
        // Flate, as nearly every object stream is, is inflated here straight from the raw data;
        // qpdf decodes the rest, and decrypts and decodes the streams of an encrypted file.
        bool inflated = false;
        bool exceeded = false;
        if (!Source.isEncrypted()) {
            std::shared_ptr<Buffer> raw = object.getRawStreamData();
            inflated = DecodeFlatePng(Inflater(), raw->getBuffer(), raw->getSize(),
                                      dict.getKey("/Filter"), dict.getKey("/DecodeParms"), 0,
                                      stream.Data, MaxObjectStreamSize, &exceeded);
        }
        if (!inflated && !exceeded) {
            stream.Data.clear();
            TBoundedData data(stream.Data, MaxObjectStreamSize);
            bool decoded = object.pipeStreamData(&data, 0, qpdf_dl_specialized, true, false);
            exceeded = data.Exceeded;
            if (!decoded && !exceeded) {
                stream = TStream{}; // left to qpdf, which reports what is wrong
                return stream;
            }
        }
        if (exceeded) {
            // Refused, and qpdf must not decode it either: its objects are missing, as in a
            // damaged file (qpdf reads them as null).
            Source.replaceObject(QPDFObjGen(number, 0), QPDFObjectHandle::newNull());
            stream = TStream{};
            Refused.push_back(number);
            return stream;
        }
        int64_t firstOffset = first.getIntValue();
        if (static_cast<uint64_t>(firstOffset) > stream.Data.size()) {
            return stream;
        }
        stream.First = static_cast<size_t>(firstOffset);
        if (!ReadObjectStreamOffsets(reinterpret_cast<const unsigned char*>(stream.Data.data()),
                                     stream.Data.size(), stream.First, n.getIntValue(),
                                     stream.Offsets)) {
            return stream;
        }
        std::sort(stream.Offsets.begin(), stream.Offsets.end());
        // A number given twice: which offset counts is qpdf's to decide.
        if (std::adjacent_find(stream.Offsets.begin(), stream.Offsets.end(),
                               [](const auto& a, const auto& b) { return a.first == b.first; }) !=
            stream.Offsets.end()) {
            stream.Offsets.clear();
            return stream;
        }
        stream.Usable = true;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        stream = TStream{}; // left to qpdf, which reports what is wrong as it always does
    }
    return stream;
}

TObjectReader::TObjectReader(QPDF& source, std::shared_ptr<InputSource> input,
                             TReaderBudgets budgets)
    : Source(source), Input(std::move(input)), Streams(budgets.StreamBytes),
      Parsed(budgets.ObjectText) {}

TObjectReader::~TObjectReader() = default;

TInflater& TObjectReader::Inflater() {
    if (!InflaterValue) {
        InflaterValue = std::make_unique<TInflater>();
    }
    return *InflaterValue;
}

QPDFObjectHandle TObjectReader::Catalog() {
    if (!CatalogValue.isInitialized()) {
        CatalogValue = Read(Source.getTrailer().getKey("/Root"));
    }
    return CatalogValue;
}

void TObjectReader::LearnStreams() {
    // Only a cross-reference stream (or a hybrid file's) can put objects in object streams;
    // a plain table's file is left to qpdf without reading anything.
    QPDFObjectHandle trailer = Source.getTrailer();
    if (!trailer.hasKey("/W") && !trailer.hasKey("/XRefStm")) {
        return;
    }
    if (ReadObjectStreamMap(Source, Input, Inflater(), StreamOf)) {
        return;
    }
    StreamOf.clear();
    // qpdf hands out a copy of its map, freed right here.
    std::map<QPDFObjGen, QPDFXRefEntry> table = Source.getXRefTable();
    // A table whose numbers run far past its entries (a damaged file) is not worth the memory:
    // qpdf reads those files alone.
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

QPDFObjectHandle TObjectReader::ReadKey(QPDFObjectHandle dictionary, const std::string& key) {
    QPDFObjectHandle value = Read(dictionary);
    return value.isDictionary() ? Read(value.getKey(key)) : QPDFObjectHandle::newNull();
}

QPDFObjectHandle TObjectReader::Read(QPDFObjectHandle object) {
    if (!object.isIndirect()) {
        return object;
    }
    QPDFObjGen og = object.getObjGen();
    if (QPDFObjectHandle* known = Parsed.Find(og)) {
        return *known;
    }
    if (!XRefRead) {
        XRefRead = true;
        LearnStreams();
    }
    if (og.getGen() != 0 || og.getObj() <= 0 ||
        static_cast<size_t>(og.getObj()) >= StreamOf.size() ||
        StreamOf[static_cast<size_t>(og.getObj())] == 0) {
        return object;
    }
    int streamNumber = StreamOf[static_cast<size_t>(og.getObj())];
    const TStream& stream = Stream(streamNumber);
    auto offset = std::lower_bound(stream.Offsets.begin(), stream.Offsets.end(),
                                   std::pair<int, size_t>(og.getObj(), 0));
    if (!stream.Usable || offset == stream.Offsets.end() || offset->first != og.getObj()) {
        return object;
    }
    QPDFObjectHandle result = object;
    size_t start = stream.First + offset->second;
    size_t end = start;
    // The common syntax is read here; qpdf's parser reads the rest.
    if (ParseObject(reinterpret_cast<const unsigned char*>(stream.Data.data()), stream.Data.size(),
                    start, Source, "object " + og.unparse(' '), result, &end)) {
        return Parsed.Add(og, result, ParsedCost(start, end));
    }
    try {
        auto input = std::make_shared<BufferInputSource>(
            "object stream " + std::to_string(streamNumber), stream.Data);
        input->seek(static_cast<qpdf_offset_t>(start), SEEK_SET);
        QPDFTokenizer tokenizer;
        bool empty = false;
        QPDFObjectHandle parsed = QPDFObjectHandle::parse(input, "object " + og.unparse(' '),
                                                          tokenizer, empty, nullptr, &Source);
        if (!empty) {
            result = parsed;
        }
        end = static_cast<size_t>(std::max<qpdf_offset_t>(input->tell(), 0));
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        result = object;
    }
    return Parsed.Add(og, result, ParsedCost(start, end));
}

} // namespace quorvix
