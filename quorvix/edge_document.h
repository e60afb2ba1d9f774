#pragma once

#include "quorvix/atomic_file.h"
#include "quorvix/error.h"
#include "quorvix/platform/platform_file.h"
#include "quorvix/qpdf_edge.h"
#include "quorvix/read/document.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quorvix {

// A big file that qpdf's edge opened (qpdf_edge.h), as the library reads every big file: a
// TDocument whose calls throw TQuorvixError with the code the edge returns, so that what builds
// the index neither knows nor cares which reader answers.
class TEdgeDocument final : public TDocument {
public:
    // Opens `file` through qpdf's edge, repairing it as qpdf repairs; failures while it is read
    // have the codes `codes`. Throws TQuorvixError: the failure's code, QUORVIX_E_UNEXPECTED
    // without the edge (its module missing).
    TEdgeDocument(TReadOnlyFile file, const std::string& name, TStepCodes codes);

    const TDictionary& Trailer() const override { return Document->Trailer(); }
    std::string Version() override;
    TObject Read(TRef ref) override;
    void RawData(const TObject& stream, std::string& out) override;
    std::optional<std::string> Decoded(const TObject& stream, size_t limit,
                                       bool* exceeded = nullptr) override;

    // 0 when qpdf opened the file, else the code of its failure: then nothing but Rebuild,
    // Failure and Warned may be called.
    int32_t Failure() const { return FailureValue; }
    // Whether qpdf warned while it opened or read the file: it repaired something.
    bool Warned() const { return Document != nullptr && Document->Warned(); }
    // Whether the file is encrypted.
    bool Encrypted() const { return Document->Encrypted(); }
    // Throws TQuorvixError(QUORVIX_E_DAMAGED) once qpdf read past what it may read of the file:
    // its reads failed then, and it may have taken that for damage of its own and gone on.
    void CheckBudget() const;

    // Reads the file anew with its object table rebuilt, for damage that qpdf's own repair
    // leaves without pages (the objects of object streams). Returns false, with nothing
    // changed, when nothing could be rebuilt or the rebuilt file does not open.
    bool Rebuild();

    // Writes `plain`, a whole index, into `file` with this file's encryption (TQpdfEdgeDocument::
    // Encrypt). Throws TQuorvixError(QUORVIX_E_WRITE).
    void EncryptInto(std::string_view plain, bool staticId, TAtomicFile& file);

private:
    std::unique_ptr<TQpdfEdgeFile> File;
    std::unique_ptr<TQpdfEdgeDocument> Document;
    int32_t FailureValue = 0;
};

} // namespace quorvix
