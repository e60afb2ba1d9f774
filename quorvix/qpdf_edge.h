#pragma once

#include "quorvix/error.h"
#include "quorvix/pdf/value.h"
#include "quorvix/platform/platform_file.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quorvix {

// What the library asks of qpdf, and nothing more: to open the big files its own reader does not
// read (encrypted ones, which qpdf decrypts, and damaged ones, which qpdf repairs) as documents
// in the library's own model, to decode the stream filters other than /FlateDecode, and to
// encrypt a finished index as its big file is encrypted. Reading, deciding what the index holds
// and writing it happen in the library, the same for every big file (extract.cpp). Everything
// that needs qpdf sits behind these interfaces (quorvix/qpdf/); nothing of qpdf is in them.
//
// No exception crosses them: every call is noexcept and returns 0 or a result code
// (QUORVIX_E_... of quorvix.h). The library's side turns the codes back into its exceptions
// (edge_document.h).
//
// On Linux the edge lives in a module of its own in the folder "quorvix" beside libQuorvix.so
// (quorvix/libQuorvix-qpdf.so.0), loaded the first time a big file needs it
// (qpdf_edge_loader_posix.cpp), so that a process that only reads ordinary files never loads qpdf
// and the libraries it pulls in. On Windows it is linked into Quorvix.dll (qpdf_edge_linked.cpp).

// Where the edge writes the bytes of an encrypted index: none of its calls throws; a failure is
// kept by whoever stands behind it (TAtomicFile).
class TEdgeSink {
public:
    virtual ~TEdgeSink() = default;
    // Appends `length` bytes.
    virtual void Write(const unsigned char* data, size_t length) noexcept = 0;
};

// A PDF file opened by qpdf, in the library's own model: TDocument's calls (read/document.h) as
// result codes. Stream data comes decrypted, its filters kept. Failures have the codes of the
// step it was opened for (TQpdfEdge::OpenFile): QUORVIX_E_PASSWORD when qpdf needs a password,
// QUORVIX_E_LIMITS when memory runs out, the step's codes for qpdf's other failures.
class TQpdfEdgeDocument {
public:
    virtual ~TQpdfEdgeDocument() = default;

    // The trailer, as TDocument::Trailer.
    virtual const TDictionary& Trailer() const noexcept = 0;
    // Sets `version` as TDocument::Version does.
    virtual int32_t Version(std::string& version) noexcept = 0;
    // Sets `object` to the object `ref`, as TDocument::Read returns it.
    virtual int32_t Read(TRef ref, TObject& object) noexcept = 0;
    // Appends the stream's data, decrypted, as TDocument::RawData does.
    virtual int32_t RawData(const TObject& stream, std::string& out) noexcept = 0;
    // Sets `decoded` and `exceeded` as TDocument::Decoded returns and sets them.
    virtual int32_t Decoded(const TObject& stream, size_t limit,
                            std::optional<std::string>& decoded, bool& exceeded) noexcept = 0;

    // Whether qpdf warned while it opened or read the file (it repaired something).
    virtual bool Warned() const noexcept = 0;
    // Whether the file is encrypted.
    virtual bool Encrypted() const noexcept = 0;
    // Writes `plain`, a whole PDF file written by the library, through `sink` with this
    // document's encryption, passwords and permissions and at least its version; a fixed
    // document ID when `staticId`. Returns 0, or the code of the failure (QUORVIX_E_WRITE for
    // qpdf's); what reached `sink` is then no index.
    virtual int32_t Encrypt(std::string_view plain, bool staticId, TEdgeSink& sink) noexcept = 0;
};

// A file handed to qpdf, before and while qpdf opens it. What qpdf reads of it is bounded (as
// the file's size allows: a damaged file made to cost makes repairs read it again and again);
// past that, reading fails as damage, and Exhausted tells so.
class TQpdfEdgeFile {
public:
    virtual ~TQpdfEdgeFile() = default;

    // Opens the file with qpdf, repairing it as qpdf repairs, into `document`. Returns 0, or the
    // failure's code with `document` left empty.
    virtual int32_t Open(std::unique_ptr<TQpdfEdgeDocument>& document) noexcept = 0;
    // Opens the file with its object table rebuilt (qpdf/recovery.h), for damage that qpdf's own
    // repair leaves without pages. Returns 0 with `document` set, 0 with it left empty when
    // nothing could be rebuilt, or the failure's code.
    virtual int32_t OpenRebuilt(std::unique_ptr<TQpdfEdgeDocument>& document) noexcept = 0;
    // Whether qpdf read past what it may read of the file.
    virtual bool Exhausted() const noexcept = 0;
};

class TQpdfEdge {
public:
    virtual ~TQpdfEdge() = default;

    // Hands `file`, named `name` in messages, to qpdf as `opened`; failures while it is read
    // have the codes `codes`. Returns 0, or the failure's code.
    virtual int32_t OpenFile(TReadOnlyFile file, const std::string& name, TStepCodes codes,
                             std::unique_ptr<TQpdfEdgeFile>& opened) noexcept = 0;

    // Decodes `raw`, a stream's data under the filters that qpdf decodes without loss (LZW,
    // ASCII85, ASCIIHex, RunLength, chains of them, predictors), as DecodeStreamData says
    // (read/stream_decoder.h): nothing for what it does not decode or what decodes to more than
    // `limit` (`exceeded` set then). Returns false only when memory ran out.
    virtual bool Decode(std::string_view raw, const TValue& filter, const TValue& parameters,
                        size_t limit, std::optional<std::string>& decoded,
                        bool& exceeded) noexcept = 0;
};

// The name of the module's one exported function: `TQpdfEdge* QuorvixQpdfEdge(const char*
// build)`, which returns the module's edge when `build` names its own build, else null. The
// build (QUORVIX_QPDF_EDGE_BUILD, set by quorvix/CMakeLists.txt) is a digest of the project's
// version and of the headers whose types cross the interface (this one, error.h, pdf/value.h,
// platform/platform_file.h), so that a module of another build is never used.
#define QUORVIX_QPDF_EDGE_FACTORY "QuorvixQpdfEdge"

// Decodes the filters that the library's reader does not decode itself through qpdf's edge, as
// TOtherFilters says (read/stream_decoder.h): what opens big files hands it to the reader
// (SetOtherFilters). Without the edge (its module missing) such data does not decode.
bool DecodeThroughQpdfEdge(std::string_view raw, const TValue& filter, const TValue& parameters,
                           size_t limit, std::optional<std::string>& decoded,
                           bool& exceeded) noexcept;

// Returns qpdf's edge, loading it the first time it is asked for; null when it cannot be had
// (on Linux: the module is missing from its folder beside the library, does not load, or is of
// another build). Never throws; safe to call from any thread.
TQpdfEdge* QpdfEdge() noexcept;

} // namespace quorvix
