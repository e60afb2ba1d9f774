#include "quorvix/qpdf/recovery.h"

#include "quorvix/limits.h"
#include "quorvix/pdf/page_tree_shape.h"
#include "quorvix/pdf/pdf_syntax.h"
#include "quorvix/qpdf/qpdf_flate.h"
#include "quorvix/trace.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <new>
#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFLogger.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFTokenizer.hh>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvix {
namespace {

// Where one object of the rebuilt table stands. Offsets count in the file, or in the added part
// for an object taken from an object stream.
struct TEntry {
    int Generation = 0;
    bool Added = false;
    size_t Offset = 0;  // of "N G obj"
    size_t Body = 0;    // the first byte after "obj"
    size_t HeadEnd = 0; // the end of its text before "stream" or "endobj"
    size_t Data = 0;    // the first byte of its stream data; 0: not a stream
    size_t End = 0;     // where the next object starts
    size_t Place = 0;   // its place in the file; an added object: its object stream's
};

// Reads all of `input` into `bytes`; false when it is larger than the rebuild handles or does not
// read to its end.
bool ReadAll(InputSource& input, std::string& bytes, size_t expected = SIZE_MAX) {
    input.seek(0, SEEK_END);
    qpdf_offset_t end = input.tell();
    if (end < 0 || static_cast<uint64_t>(end) > MaxRebuiltFile ||
        (expected != SIZE_MAX && static_cast<size_t>(end) != expected)) {
        return false;
    }
    auto size = static_cast<size_t>(end);
    bytes.resize(size);
    input.seek(0, SEEK_SET);
    size_t done = 0;
    while (done < size) {
        size_t n = input.read(bytes.data() + done, size - done);
        if (n == 0) {
            return false;
        }
        done += n;
    }
    return true;
}

// `a` times `k`, or the largest size_t when that does not fit (32-bit builds).
size_t Times(size_t a, size_t k) {
    return a > SIZE_MAX / k ? SIZE_MAX : a * k;
}

// `value` in decimal, left-padded with zeros to `width` digits.
std::string Padded(uint64_t value, size_t width) {
    std::string digits = std::to_string(value);
    return std::string(width > digits.size() ? width - digits.size() : 0, '0') + digits;
}

// Pairs of object number and offset at the start of an object stream's data.
struct TPairs {
    std::vector<std::pair<int64_t, int64_t>> Items; // object number, offset
    size_t End = 0;                                 // after the last pair
    bool Whole = false; // read up to the end given, or as many as asked for
};

// Reads at most `most` pairs from the start of `bytes`, up to `until`.
TPairs ReadPairs(const unsigned char* bytes, size_t until, size_t most) {
    TPairs pairs;
    size_t at = 0;
    while (pairs.Items.size() < most) {
        size_t next = at;
        int64_t number = 0;
        int64_t offset = 0;
        if (!ReadNumber(bytes, until, next, number) || !ReadNumber(bytes, until, next, offset)) {
            break;
        }
        pairs.Items.emplace_back(number, offset);
        at = next;
    }
    pairs.End = at;
    while (at < until && IsPdfSpace(bytes[at])) {
        ++at;
    }
    pairs.Whole = pairs.Items.size() == most || at == until;
    return pairs;
}

class TRebuild {
public:
    explicit TRebuild(std::string& file) : File(file) {
        Scratch.setSuppressWarnings(true);
        std::shared_ptr<QPDFLogger> logger = QPDFLogger::create();
        logger->setInfo(logger->discard());
        logger->setWarn(logger->discard());
        logger->setError(logger->discard());
        Scratch.setLogger(logger);
        Scratch.emptyPDF();
    }

    // Builds the table; false when no page tree is found.
    bool Build() {
        FindObjects();
        TakeObjectStreams();
        return FindRoot();
    }

    // Appends the added objects, the cross-reference table and the trailer to `out`, which holds
    // the file's bytes.
    void Finish(std::string& out);

    // How much Finish appends, at most.
    size_t TailSize() const { return Added.size() + 32 * Table.size() + 4096; }

private:
    std::string& Bytes(const TEntry& entry) { return entry.Added ? Added : File; }
    std::string_view Head(const TEntry& entry) {
        return std::string_view(Bytes(entry)).substr(entry.Body, entry.HeadEnd - entry.Body);
    }

    void FindObjects();
    void FindTrailer();
    void TakeObjectStreams();
    // Adds the objects of the object stream `entry`, object `number`, to the table.
    void TakeObjectStream(int number, const TEntry& entry);
    // The stored data of the stream `entry`: /Length long when "endstream" follows it, else up
    // to "endstream", else (a file cut off) to the next object.
    std::string_view StreamData(const TEntry& entry, QPDFObjectHandle dictionary);
    // Decodes the object stream's `stored` data into `data`, within what the rebuild may still
    // inflate of `budget`; false when nothing usable decodes.
    bool Decode(QPDFObjectHandle dictionary, std::string_view stored, size_t budget,
                std::string& data);
    // The object stream's members: the pairs of its header, and where the first object starts.
    struct TMembers {
        std::vector<std::pair<int64_t, int64_t>> Pairs; // object number, offset from First
        size_t First = 0;
    };
    TMembers ReadMembers(QPDFObjectHandle dictionary, const std::string& data);
    // Adds the members of the object stream `entry`, object `streamNumber`, to the table, as long
    // as the added objects stay within `budget`.
    void AddMembers(int streamNumber, const TEntry& entry, const std::string& data,
                    const TMembers& members, size_t budget);
    bool FindRoot();

    // Parses the value at `at` of `bytes`, which must end before `end`: what lies past an
    // object's span is not its value, so a value that does not end there costs no more than its
    // span (an unterminated string does not read the rest of the file).
    QPDFObjectHandle ParseAt(std::string& bytes, size_t at, size_t end);
    QPDFObjectHandle Value(const TEntry& entry) {
        return ParseAt(Bytes(entry), entry.Body, entry.End);
    }
    QPDFObjectHandle Value(QPDFObjGen og);
    QPDFObjectHandle Direct(QPDFObjectHandle value) {
        return value.isIndirect() ? Value(value.getObjGen()) : value;
    }
    QPDFObjectHandle Key(QPDFObjectHandle dictionary, const std::string& key) {
        return dictionary.isDictionary() ? Direct(dictionary.getKey(key))
                                         : QPDFObjectHandle::newNull();
    }
    // The shape of the dictionary `node`, its /Type and /Kids resolved (a page's /Kids not read).
    TPageTreeShape ShapeOf(QPDFObjectHandle node) {
        QPDFObjectHandle type = Key(node, "/Type");
        TPageTreeShape shape;
        shape.Type = type.isNameAndEquals("/Page")    ? TPageTreeShape::TType::Page
                     : type.isNameAndEquals("/Pages") ? TPageTreeShape::TType::Pages
                                                      : TPageTreeShape::TType::Other;
        shape.KidsArray = shape.Type != TPageTreeShape::TType::Page && Key(node, "/Kids").isArray();
        return shape;
    }
    // Read once for each object: many would-be catalogs may name one node.
    bool IsPageTreeNode(QPDFObjGen og) {
        auto [known, added] = PageTreeNodes.try_emplace(og, false);
        if (added) {
            QPDFObjectHandle node = Value(og);
            known->second = node.isDictionary() && IsPageTreeNodeShape(ShapeOf(node));
        }
        return known->second;
    }

    std::string& File;
    std::string Added = "\n";
    TInflater Inflater;
    size_t Inflated = 0; // what inflating object streams has cost so far
    // Parses objects: the references it makes are only looked at (isIndirect, getObjGen),
    // never resolved through it.
    QPDF Scratch;
    std::map<int, TEntry> Table;
    std::map<QPDFObjGen, bool> PageTreeNodes;
    QPDFObjectHandle Trailer = QPDFObjectHandle::newNull();
    size_t TrailerPlace = 0;
    QPDFObjGen Root;
};

QPDFObjectHandle TRebuild::ParseAt(std::string& bytes, size_t at, size_t end) {
    end = std::min(end, bytes.size());
    if (at >= end) {
        return QPDFObjectHandle::newNull();
    }
    trace::RepairParses(end - at);
    // The buffer only points at `bytes`; the source owns the buffer.
    auto source = std::make_shared<BufferInputSource>(
        "rebuilt object", new Buffer(reinterpret_cast<unsigned char*>(bytes.data()) + at, end - at),
        true);
    QPDFTokenizer tokenizer;
    bool empty = false;
    QPDFObjectHandle value = QPDFObjectHandle::newNull();
    try {
        value =
            QPDFObjectHandle::parse(source, "rebuilt object", tokenizer, empty, nullptr, &Scratch);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        empty = true;
    }
    // qpdf keeps every warning, suppressed or not, until asked for them: a file of many values
    // that do not read would keep one for each.
    Scratch.getWarnings();
    if (empty || value.isIndirect()) {
        return QPDFObjectHandle::newNull();
    }
    return value;
}

QPDFObjectHandle TRebuild::Value(QPDFObjGen og) {
    auto it = Table.find(og.getObj());
    if (it == Table.end() || it->second.Generation != og.getGen()) {
        return QPDFObjectHandle::newNull();
    }
    return Value(it->second);
}

void TRebuild::FindObjects() {
    std::string_view text(File);
    std::vector<std::pair<int, TEntry>> found;
    for (size_t at = text.find("obj"); at != std::string_view::npos;
         at = text.find("obj", at + 3)) {
        size_t body = at + 3;
        if (body < text.size() && !IsPdfDelimiter(static_cast<unsigned char>(text[body]))) {
            continue;
        }
        // Backwards over " G", then " N", each with at most as many digits as it may have.
        size_t p = at;
        auto back = [&](bool digits, size_t most) {
            size_t start = p;
            while (p > 0 && start - p < most &&
                   (digits ? IsPdfDigit(static_cast<unsigned char>(text[p - 1]))
                           : IsPdfSpace(static_cast<unsigned char>(text[p - 1])))) {
                --p;
            }
            return p < start;
        };
        if (!back(false, 64)) {
            continue;
        }
        size_t generationEnd = p;
        if (!back(true, 5)) {
            continue;
        }
        size_t generationStart = p;
        if (!back(false, 64)) {
            continue;
        }
        size_t numberEnd = p;
        if (!back(true, 7) || (p > 0 && !IsPdfDelimiter(static_cast<unsigned char>(text[p - 1])))) {
            continue;
        }
        int64_t number = 0;
        int64_t generation = 0;
        size_t numberAt = p;
        size_t generationAt = generationStart;
        if (!ReadNumber(reinterpret_cast<const unsigned char*>(text.data()), numberEnd, numberAt,
                        number) ||
            !ReadNumber(reinterpret_cast<const unsigned char*>(text.data()), generationEnd,
                        generationAt, generation) ||
            number < 1 || number > MaxObjectNumber || generation > MaxGeneration) {
            continue;
        }
        TEntry entry;
        entry.Generation = static_cast<int>(generation);
        entry.Offset = p;
        entry.Body = body;
        entry.Place = p;
        found.emplace_back(static_cast<int>(number), entry);
    }
    for (size_t i = 0; i < found.size(); ++i) {
        TEntry& entry = found[i].second;
        entry.End = i + 1 < found.size() ? found[i + 1].second.Offset : text.size();
        std::string_view span = text.substr(entry.Body, entry.End - entry.Body);
        size_t stream = span.find("stream");
        size_t endobj = span.substr(0, stream).find("endobj");
        entry.HeadEnd = entry.Body + std::min({stream, endobj, span.size()});
        if (stream != std::string_view::npos && endobj == std::string_view::npos) {
            size_t data = entry.Body + stream + 6;
            if (data < text.size() && text[data] == '\r') {
                ++data;
            }
            if (data < text.size() && text[data] == '\n') {
                ++data;
            }
            entry.Data = data;
        }
        Table[found[i].first] = entry; // the last of one number counts, as in an updated file
    }
    FindTrailer();
}

void TRebuild::FindTrailer() {
    // The last "trailer" dictionary that names a catalog, or a later cross-reference stream's.
    std::string_view text(File);
    // Each up to the next "trailer": a file of many that do not end reads in one pass.
    size_t next = text.size();
    for (size_t at = text.rfind("trailer"); at != std::string_view::npos;
         next = at, at = at == 0 ? std::string_view::npos : text.rfind("trailer", at - 1)) {
        QPDFObjectHandle trailer = ParseAt(File, at + 7, next);
        if (trailer.isDictionary() && trailer.getKey("/Root").isIndirect()) {
            Trailer = trailer;
            TrailerPlace = at;
            break;
        }
    }
    for (auto& [number, entry] : Table) {
        if (entry.Data == 0 || entry.Place < TrailerPlace ||
            Head(entry).find("/XRef") == std::string_view::npos) {
            continue;
        }
        QPDFObjectHandle dictionary = Value(entry);
        if (Key(dictionary, "/Type").isNameAndEquals("/XRef") &&
            dictionary.getKey("/Root").isIndirect()) {
            Trailer = dictionary;
            TrailerPlace = entry.Place;
        }
    }
}

void TRebuild::TakeObjectStreams() {
    std::vector<std::pair<int, TEntry>> streams;
    for (auto& [number, entry] : Table) {
        if (entry.Data != 0 && Head(entry).find("/ObjStm") != std::string_view::npos) {
            streams.emplace_back(number, entry);
        }
    }
    // In the file's order: of two object streams holding one object, the later one counts.
    std::sort(streams.begin(), streams.end(),
              [](const auto& a, const auto& b) { return a.second.Place < b.second.Place; });
    for (const auto& [number, entry] : streams) {
        TakeObjectStream(number, entry);
    }
}

void TRebuild::TakeObjectStream(int streamNumber, const TEntry& entry) {
    size_t budget = File.size() + MaxGrowthBeyondFile;
    if (Added.size() >= budget || Inflated >= budget) {
        return;
    }
    QPDFObjectHandle dictionary = Value(entry);
    if (!Key(dictionary, "/Type").isNameAndEquals("/ObjStm")) {
        return;
    }
    std::string data;
    if (!Decode(dictionary, StreamData(entry, dictionary), budget, data)) {
        return;
    }
    AddMembers(streamNumber, entry, data, ReadMembers(dictionary, data), budget);
}

std::string_view TRebuild::StreamData(const TEntry& entry, QPDFObjectHandle dictionary) {
    std::string_view text(File);
    size_t start = entry.Data;
    size_t end = entry.End;
    QPDFObjectHandle length = Key(dictionary, "/Length");
    if (length.isInteger() && length.getIntValue() >= 0 &&
        static_cast<uint64_t>(length.getIntValue()) <= text.size() - start) {
        size_t after = start + static_cast<size_t>(length.getIntValue());
        while (after < text.size() && IsPdfSpace(static_cast<unsigned char>(text[after]))) {
            ++after;
        }
        if (text.substr(after, 9) == "endstream") {
            return text.substr(start, static_cast<size_t>(length.getIntValue()));
        }
    }
    if (start >= end) {
        return {};
    }
    size_t found = text.substr(start, end - start).find("endstream");
    return text.substr(start, found != std::string_view::npos ? found : end - start);
}

bool TRebuild::Decode(QPDFObjectHandle dictionary, std::string_view stored, size_t budget,
                      std::string& data) {
    if (stored.empty()) {
        return false;
    }
    const auto* raw = reinterpret_cast<const unsigned char*>(stored.data());
    size_t rawSize = stored.size();
    // Object streams shrink a few times when compressed, never a thousand times as a bomb does;
    // all inflating together stays within the budget, counting what a failed stream cost.
    size_t limit = std::min(
        {MaxObjectStreamSize, std::max<size_t>(65536, Times(rawSize, 64)), budget - Inflated});
    QPDFObjectHandle filter = Key(dictionary, "/Filter");
    if (filter.isNull()) {
        if (rawSize > limit) {
            return false;
        }
        data.assign(stored);
        return true;
    }
    QPDFObjectHandle parameters = Key(dictionary, "/DecodeParms");
    bool exceeded = false;
    if (DecodeFlatePng(Inflater, raw, rawSize, filter, parameters, 0, data, limit, &exceeded)) {
        Inflated += data.size();
        return true;
    }
    Inflated += limit;
    if (exceeded || Inflated >= budget) {
        return false;
    }
    // Damaged or cut off: as much as inflates.
    size_t wanted =
        std::min(budget - Inflated, std::min(limit, std::max<size_t>(65536, Times(rawSize, 16))));
    Inflated += wanted;
    if (!DecodeFlatePng(Inflater, raw, rawSize, filter, parameters, wanted, data, limit)) {
        return false;
    }
    data.resize(std::min(data.size(), wanted));
    return true;
}

TRebuild::TMembers TRebuild::ReadMembers(QPDFObjectHandle dictionary, const std::string& data) {
    // The header: pairs of object number and offset before /First. A wrong /First or /N is told
    // by the other.
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    QPDFObjectHandle n = Key(dictionary, "/N");
    QPDFObjectHandle first = Key(dictionary, "/First");
    bool firstUsable = first.isInteger() && first.getIntValue() > 0 &&
                       static_cast<uint64_t>(first.getIntValue()) <= data.size();
    bool nUsable = n.isInteger() && n.getIntValue() > 0 &&
                   static_cast<uint64_t>(n.getIntValue()) <= data.size();
    TPairs byFirst;
    TPairs byN;
    if (firstUsable) {
        byFirst = ReadPairs(bytes, static_cast<size_t>(first.getIntValue()), SIZE_MAX);
        firstUsable = byFirst.Whole && !byFirst.Items.empty();
    }
    if (nUsable) {
        byN = ReadPairs(bytes, data.size(), static_cast<size_t>(n.getIntValue()));
        nUsable = byN.Items.size() == static_cast<size_t>(n.getIntValue());
    }
    TMembers members;
    if (firstUsable && (!nUsable || byFirst.Items.size() >= byN.Items.size())) {
        members.Pairs = std::move(byFirst.Items);
        members.First = static_cast<size_t>(first.getIntValue());
        return members;
    }
    TPairs pairs = nUsable ? std::move(byN) : ReadPairs(bytes, data.size(), SIZE_MAX);
    members.Pairs = std::move(pairs.Items);
    members.First = pairs.End;
    while (members.First < data.size() && IsPdfSpace(bytes[members.First])) {
        ++members.First;
    }
    return members;
}

void TRebuild::AddMembers(int streamNumber, const TEntry& entry, const std::string& data,
                          const TMembers& members, size_t budget) {
    size_t firstOffset = members.First;
    std::vector<size_t> starts;
    for (const auto& [number, offset] : members.Pairs) {
        if (static_cast<uint64_t>(offset) < data.size() - firstOffset) {
            starts.push_back(firstOffset + static_cast<size_t>(offset));
        }
    }
    std::sort(starts.begin(), starts.end());
    for (const auto& [number, offset] : members.Pairs) {
        if (number < 1 || number > MaxObjectNumber || number == streamNumber ||
            static_cast<uint64_t>(offset) >= data.size() - firstOffset) {
            continue;
        }
        auto it = Table.find(static_cast<int>(number));
        if (it != Table.end() && (it->second.Place > entry.Place ||
                                  (it->second.Place == entry.Place && it->second.Added))) {
            continue; // a later object of that number, or the first of two in this stream
        }
        size_t from = firstOffset + static_cast<size_t>(offset);
        auto next = std::upper_bound(starts.begin(), starts.end(), from);
        size_t to = next == starts.end() ? data.size() : *next;
        std::string header = std::to_string(number) + " 0 obj\n";
        if (Added.size() + header.size() + (to - from) + 8 > budget) {
            return;
        }
        TEntry member;
        member.Added = true;
        member.Offset = Added.size();
        member.Body = member.Offset + header.size() - 1;
        Added += header;
        Added.append(data, from, to - from);
        member.HeadEnd = Added.size();
        Added += "\nendobj\n";
        member.End = Added.size();
        member.Place = entry.Place;
        Table[static_cast<int>(number)] = member;
    }
}

bool TRebuild::FindRoot() {
    auto isCatalog = [&](QPDFObjGen og) {
        QPDFObjectHandle catalog = Value(og);
        QPDFObjectHandle pages =
            catalog.isDictionary() ? catalog.getKey("/Pages") : QPDFObjectHandle::newNull();
        return Key(catalog, "/Type").isNameAndEquals("/Catalog") && pages.isIndirect() &&
               IsPageTreeNode(pages.getObjGen());
    };
    if (Trailer.isDictionary() && isCatalog(Trailer.getKey("/Root").getObjGen())) {
        Root = Trailer.getKey("/Root").getObjGen();
        return true;
    }
    // The last catalog found, else the root of the page tree that holds the most pages.
    std::optional<std::pair<size_t, QPDFObjGen>> catalog;
    std::optional<std::pair<int64_t, QPDFObjGen>> pages;
    for (auto& [number, entry] : Table) {
        std::string_view head = Head(entry);
        QPDFObjGen og(number, entry.Generation);
        if (head.find("/Catalog") != std::string_view::npos &&
            (!catalog || catalog->first <= entry.Place) && isCatalog(og)) {
            catalog = std::make_pair(entry.Place, og);
        }
        if (catalog || head.find("/Pages") == std::string_view::npos) {
            continue;
        }
        QPDFObjectHandle node = Value(entry);
        QPDFObjectHandle parent =
            node.isDictionary() ? node.getKey("/Parent") : QPDFObjectHandle::newNull();
        QPDFObjectHandle count = Key(node, "/Count");
        // Without a catalog, only a node that says it is one may be taken for the root.
        if (Key(node, "/Type").isNameAndEquals("/Pages") && Key(node, "/Kids").isArray() &&
            count.isInteger() && (!pages || pages->first <= count.getIntValue()) &&
            !(parent.isIndirect() && IsPageTreeNode(parent.getObjGen()))) {
            pages = std::make_pair(count.getIntValue(), og);
        }
    }
    if (catalog) {
        Root = catalog->second;
        return true;
    }
    if (!pages || Table.rbegin()->first >= MaxObjectNumber) {
        return false;
    }
    int number = Table.rbegin()->first + 1;
    TEntry added;
    added.Added = true;
    added.Offset = Added.size();
    Added += std::to_string(number) + " 0 obj\n<< /Type /Catalog /Pages " +
             pages->second.unparse(' ') + " R >>\nendobj\n";
    added.End = Added.size();
    Table[number] = added;
    Root = QPDFObjGen(number, 0);
    return true;
}

void TRebuild::Finish(std::string& out) {
    size_t fileSize = out.size();
    out += Added;
    size_t xref = out.size();
    out += "xref\n0 1\n0000000000 65535 f \n";
    for (auto it = Table.begin(); it != Table.end();) {
        auto run = it;
        int count = 0;
        while (run != Table.end() && run->first == it->first + count) {
            ++run;
            ++count;
        }
        out += std::to_string(it->first) + " " + std::to_string(count) + "\n";
        for (; it != run; ++it) {
            const TEntry& entry = it->second;
            size_t offset = entry.Added ? fileSize + entry.Offset : entry.Offset;
            out += Padded(offset, 10) + " " + Padded(static_cast<uint64_t>(entry.Generation), 5) +
                   " n \n";
        }
    }
    out += "trailer\n<< /Size " + std::to_string(Table.rbegin()->first + 1) + " /Root " +
           Root.unparse(' ') + " R";
    for (const char* key : {"/Info", "/ID", "/Encrypt"}) {
        QPDFObjectHandle value =
            Trailer.isDictionary() ? Trailer.getKey(key) : QPDFObjectHandle::newNull();
        if (value.isIndirect() || (!value.isNull() && (value.isArray() || value.isDictionary()))) {
            out += std::string(" ") + key + " " + value.unparse();
        }
    }
    out += " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
}

} // namespace

std::optional<std::string> RebuildObjectTable(InputSource& input) {
    try {
        std::string file;
        if (!ReadAll(input, file)) {
            return std::nullopt;
        }
        size_t fileSize = file.size();
        TRebuild rebuild(file);
        if (!rebuild.Build()) {
            return std::nullopt;
        }
        // The file again, into room for all: the first copy is gone by then.
        file = std::string();
        std::string out;
        out.reserve(fileSize + rebuild.TailSize());
        if (!ReadAll(input, out, fileSize)) {
            return std::nullopt;
        }
        rebuild.Finish(out);
        return out;
    } catch (const std::exception&) {
        // Running out of memory or a failing read included: the rebuild was worth a try.
        return std::nullopt;
    }
}

} // namespace quorvix
