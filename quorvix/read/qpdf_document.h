#pragma once

#include "quorvix/read/document.h"

#include <map>
#include <memory>
#include <qpdf/QPDF.hh>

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
    QPDF& Pdf;
    TDictionary TrailerValue;
};

// Returns qpdf's value `value` in the library's model: an indirect object as a reference to it,
// a direct value converted whole, its references kept as they are (nothing is resolved). A
// dictionary's keys come in qpdf's order (sorted); an entry whose value is a direct null is left
// out, as PDF reads it as absent. What only content streams hold (operators) becomes null.
TValue FromQpdf(QPDFObjectHandle value);

} // namespace quorvix
