#pragma once

// The rule of this reader, which every use of it keeps:
// - Looking goes through the reader, copying goes through qpdf. Whatever is only looked at (the
//   page tree, destinations, name trees, outline items, counts) is read with Read and ReadKey;
//   whatever goes into the index file is taken from qpdf's own objects, so that what is written
//   is exactly what qpdf would write.
// - Any doubt hands the object back to qpdf unchanged. The reader answers only where it is sure
//   to read what qpdf reads (the common syntax of objects in object streams of files that qpdf
//   opened without a warning); everything else is qpdf's own object, as if the reader were not
//   there.
// - The tests compare the reader with qpdf's own reading. When a newer qpdf reads something
//   differently and a comparison fails, the reader gives that case up to qpdf; it never imitates
//   the new behaviour.

#include "quorvix/recent_cache.h"

#include <map>
#include <memory>
#include <qpdf/Buffer.hh>
#include <qpdf/InputSource.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <string>
#include <utility>
#include <vector>

namespace quorvix {

class TInflater;

// What the reader keeps of what it read: the decoded object streams, by the bytes of their data,
// and the objects read from them, by the bytes of their text (which they take some twenty times
// over as qpdf's objects). A run through the destinations of a big file touches nearly all of
// them; the budgets hold what the links of a few hundred pages of a 20,000-page manual touch,
// and no more. Each is kept between one and two budgets (TRecentCache).
struct TReaderBudgets {
    size_t StreamBytes = size_t{32} << 20;
    size_t ObjectText = size_t{8} << 20;
};

// Reads single objects of the big file for looking at them only. qpdf resolves an object kept in
// an object stream by parsing every object of that stream (often a few hundred) and keeps them
// all until the file is closed; following a destination, a name tree or the page tree touches a
// new object stream at nearly every step. This reader parses just the object asked for out of the
// stream's data, which it decodes once per stream. Objects not in an object stream, and anything
// it cannot make sense of, are left to qpdf as usual.
class TObjectReader {
public:
    // `input` is the file qpdf reads `source` from; with it, the reader learns which objects lie
    // in object streams from the file's cross-reference streams instead of a copy of qpdf's whole
    // table. Its position is left as it was found.
    explicit TObjectReader(QPDF& source, std::shared_ptr<InputSource> input = nullptr,
                           TReaderBudgets budgets = {});
    ~TObjectReader();
    TObjectReader(const TObjectReader&) = delete;
    TObjectReader& operator=(const TObjectReader&) = delete;

    // Returns the value of `object`: `object` itself when it is direct or not kept in an object
    // stream, else a direct copy parsed from the stream (its references are indirect as usual).
    // The result is for reading only; tell objects apart by the ObjGen of `object`, not of the
    // result.
    QPDFObjectHandle Read(QPDFObjectHandle object);

    // Returns the value of `key` in the dictionary `dictionary`, both read as Read does: null when
    // `dictionary` is not a dictionary or has no such key.
    QPDFObjectHandle ReadKey(QPDFObjectHandle dictionary, const std::string& key);

    // Returns the document catalog (the trailer's /Root), read as above.
    QPDFObjectHandle Catalog();

    // The object streams refused because they decode to more than the library allows; their
    // objects read as null, for qpdf too.
    const std::vector<int>& RefusedStreams() const { return Refused; }

private:
    struct TStream {
        bool Usable = false;
        std::string Data; // decoded
        size_t First = 0;
        std::vector<std::pair<int, size_t>> Offsets; // object number → offset after First, sorted
    };

    const TStream& Stream(int number);
    TStream Decode(int number);
    TInflater& Inflater();
    void LearnStreams();

    QPDF& Source;
    std::shared_ptr<InputSource> Input;
    bool XRefRead = false;
    QPDFObjectHandle CatalogValue;
    std::unique_ptr<TInflater> InflaterValue;
    // For each object number, the object stream holding it (generation 0), or 0.
    std::vector<int> StreamOf;
    TRecentCache<int, TStream> Streams;
    TRecentCache<QPDFObjGen, QPDFObjectHandle> Parsed;
    std::vector<int> Refused;
};

} // namespace quorvix
