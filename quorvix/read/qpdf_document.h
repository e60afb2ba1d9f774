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

// Returns qpdf's value `value` in the library's model: references stay references.
TValue FromQpdf(QPDFObjectHandle value);

} // namespace quorvix
