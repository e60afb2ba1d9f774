#pragma once

#include "quorvix/platform_file.h"
#include "quorvix/read/document.h"

#include <memory>
#include <string>

namespace quorvix {

// The library's own reader of a PDF file: the header, the cross-reference sections from the
// newest (startxref) down the /Prev chain — classic tables, cross-reference streams and hybrid
// files (/XRefStm) — the trailer, and each object when it is asked for, from the file or from an
// object stream (decoded once, kept within budgets). Streams are read as their dictionary and the
// span of their data in the file; nothing is decoded that is not asked for.
//
// It reads sound files only and says so at once when a file is not: the constructor and Read
// throw TDamagedFile for anything out of order (a section that does not parse, an entry leading
// to something else than "N G obj", a stream whose /Length does not end at "endstream", an
// encrypted file, which qpdf decrypts, ...). The caller then has qpdf read the file.
class TFileDocument : public TDocument {
public:
    // Reads the cross-reference sections of `file`, which must stay open while the document is
    // used. `name` names it in messages.
    TFileDocument(TReadOnlyFile& file, std::string name);
    ~TFileDocument() override;

    TFileDocument(const TFileDocument&) = delete;
    TFileDocument& operator=(const TFileDocument&) = delete;

    const TDictionary& Trailer() const override;
    std::string Version() override;
    TObject Read(TRef ref) override;
    void RawData(const TObject& stream, std::string& out) override;
    std::optional<std::string> Decoded(const TObject& stream, size_t limit,
                                       bool* exceeded = nullptr) override;

private:
    struct TState;
    std::unique_ptr<TState> State;
};

} // namespace quorvix
