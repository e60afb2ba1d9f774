/*
 * Forwards each read to the document that qpdf's edge opened and turns a nonzero code into a
 * thrown TQuorvixError. The constructor obtains the file first and then opens a document from it;
 * Rebuild later replaces that document using the same file. Reads go through the current document,
 * while the budget is asked of the file, so it can be checked even when no document opened.
 */
#include "quorvix/edge_document.h"

#include "quorvix.h"

#include <utility>

namespace quorvix {
namespace {

// Throws TQuorvixError(code) for a failure the edge returned.
void Check(int32_t code) {
    if (code != 0) {
        throw TQuorvixError(code);
    }
}

// The index file as the edge writes into it: the file keeps a failure (TAtomicFile::HasFailed).
class TFileSink final : public TEdgeSink {
public:
    explicit TFileSink(TAtomicFile& file) : File(file) {}
    void Write(const unsigned char* data, size_t length) noexcept override {
        File.write(data, length);
    }

private:
    TAtomicFile& File;
};

} // namespace

TEdgeDocument::TEdgeDocument(TReadOnlyFile file, const std::string& name, TStepCodes codes) {
    TQpdfEdge* edge = QpdfEdge();
    if (edge == nullptr) {
        throw TQuorvixError(QUORVIX_E_UNEXPECTED);
    }
    Check(edge->OpenFile(std::move(file), name, codes, File));
    // Kept instead of thrown, unlike a failure of OpenFile, so that the caller can look at the
    // code and still try Rebuild.
    FailureValue = File->Open(Document);
}

std::string TEdgeDocument::Version() {
    std::string version;
    Check(Document->Version(version));
    return version;
}

TObject TEdgeDocument::Read(TRef ref) {
    TObject object;
    Check(Document->Read(ref, object));
    return object;
}

void TEdgeDocument::RawData(const TObject& stream, std::string& out) {
    Check(Document->RawData(stream, out));
}

std::optional<std::string> TEdgeDocument::Decoded(const TObject& stream, size_t limit,
                                                  bool* exceeded) {
    std::optional<std::string> decoded;
    bool over = false;
    Check(Document->Decoded(stream, limit, decoded, over));
    // Reached only on success: when Check throws, the caller's flag keeps its old value.
    if (exceeded != nullptr) {
        *exceeded = over;
    }
    return decoded;
}

void TEdgeDocument::CheckBudget() const {
    if (File->Exhausted()) {
        throw TQuorvixError(QUORVIX_E_DAMAGED);
    }
}

bool TEdgeDocument::Rebuild() {
    std::unique_ptr<TQpdfEdgeDocument> rebuilt;
    if (File->OpenRebuilt(rebuilt) != 0 || rebuilt == nullptr) {
        return false;
    }
    // Destroys the earlier document, so a reference that Trailer() returned before must not be
    // used afterwards.
    Document = std::move(rebuilt);
    FailureValue = 0;
    return true;
}

void TEdgeDocument::EncryptInto(std::string_view plain, bool staticId, TAtomicFile& file) {
    TFileSink sink(file);
    Check(Document->Encrypt(plain, staticId, sink));
}

} // namespace quorvix
