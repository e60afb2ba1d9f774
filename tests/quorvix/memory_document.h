#pragma once

#include "quorvix/qpdf/qpdf_document.h"
#include "quorvix/read/document.h"

#include <optional>
#include <qpdf/QPDF.hh>
#include <string>
#include <utility>

namespace quorvix::test {

// A PDF file held in memory and read through qpdf (TQpdfDocument), counting the objects read.
class TMemoryDocument : public TDocument {
public:
    explicit TMemoryDocument(std::string bytes) : Bytes(std::move(bytes)) {
        Pdf.processMemoryFile("big.pdf", Bytes.data(), Bytes.size());
        Reader.emplace(Pdf);
    }

    const TDictionary& Trailer() const override { return Reader->Trailer(); }
    std::string Version() override { return Reader->Version(); }
    TObject Read(TRef ref) override {
        ++Reads;
        return Reader->Read(ref);
    }
    void RawData(const TObject& stream, std::string& out) override { Reader->RawData(stream, out); }
    std::optional<std::string> Decoded(const TObject& stream, size_t limit,
                                       bool* exceeded = nullptr) override {
        return Reader->Decoded(stream, limit, exceeded);
    }

    QPDF& Qpdf() { return Pdf; }

    // The catalog's value for `key`, as it stands there.
    TValue CatalogKey(const std::string& key) { return Catalog().Get(key); }

    // The pages as references, in the order of the page tree.
    std::vector<TValue> Pages() {
        std::vector<TValue> pages;
        for (auto& page : Pdf.getAllPages()) {
            pages.push_back(FromQpdf(page));
        }
        return pages;
    }

    int Reads = 0;

private:
    std::string Bytes;
    QPDF Pdf;
    std::optional<TQpdfDocument> Reader;
};

} // namespace quorvix::test
