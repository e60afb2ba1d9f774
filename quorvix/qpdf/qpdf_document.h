#pragma once

#include "quorvix/read/document.h"
#include "quorvix/recent_cache.h"

#include <map>
#include <memory>
#include <optional>
#include <qpdf/QPDF.hh>
#include <string>
#include <utility>
#include <vector>

namespace quorvix {

// The big file read by qpdf, for the files that only qpdf reads: encrypted ones (qpdf decrypts
// every string and stream) and damaged ones (qpdf repairs them as it opens them). Each object is
// taken from qpdf's object model into the library's as it is asked for; stream data is qpdf's raw
// data, decrypted, its filters kept.
//
// Read gives a stream its dictionary without /Length (the file's is that of the encrypted data;
// whoever writes the stream sets its own) and no data: RawData and Decoded ask qpdf for it then.
// Decoded decodes what qpdf decodes at its generalized level (/FlateDecode, /LZWDecode,
// /ASCIIHexDecode, /ASCII85Decode); for other filters it gives nothing at once. Asking RawData or
// Decoded for an object that is no stream is a fault of the caller (std::logic_error).
class TQpdfDocument : public TDocument {
public:
    // Reads from `pdf`, opened already, which must stay open while the document is used.
    explicit TQpdfDocument(QPDF& pdf);

    const TDictionary& Trailer() const override { return TrailerValue; }
    std::string Version() override;
    TObject Read(TRef ref) override;
    void RawData(const TObject& stream, std::string& out) override;
    std::optional<std::string> Decoded(const TObject& stream, size_t limit,
                                       bool* exceeded = nullptr) override;

private:
    // One object stream, decrypted and decoded.
    struct TObjectStream {
        bool Usable = false;
        std::string Data;
        size_t First = 0;
        std::vector<std::pair<int32_t, size_t>> Offsets;
    };

    // The object `ref` parsed by the library out of its object stream, as qpdf decrypts and
    // decodes it; nothing when it is not in one, or anything is unusual: qpdf reads it then.
    std::optional<TValue> ReadInStream(TRef ref);
    const TObjectStream& Stream(int32_t number);

    QPDF& Pdf;
    TDictionary TrailerValue;
    // For an encrypted file, where each object kept in an object stream is (the stream's number
    // and its place there): qpdf would decrypt and parse all of a stream to hand out one object.
    bool Encrypted = false;
    std::optional<std::map<int32_t, std::pair<int32_t, int32_t>>> InStream;
    TRecentCache<int32_t, TObjectStream> Streams{size_t{8} << 20};
    // The objects taken lately: a long run asks for pages, annotations and destinations again
    // and again, and each one is taken from qpdf's model anew otherwise.
    TRecentCache<TRef, TObject> Taken{size_t{4} << 20};
};

// Returns qpdf's value `value` in the library's model: an indirect object as a reference to it,
// a direct value converted whole, its references kept as they are (nothing is resolved). A
// dictionary's keys come in qpdf's order (sorted); an entry whose value is a direct null is left
// out, as PDF reads it as absent. What only content streams hold (operators) becomes null.
TValue FromQpdf(QPDFObjectHandle value);

} // namespace quorvix
