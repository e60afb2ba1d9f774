#pragma once

#include "quorvix/extract.h"
#include "quorvix/pdf/value.h"
#include "quorvix/platform/platform_file.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quorvix {

// What the library asks of qpdf: the big files its own reader does not read (encrypted ones,
// which qpdf decrypts, and damaged ones, which qpdf repairs), and the stream filters other than
// /FlateDecode. Everything that needs qpdf sits behind this interface (quorvix/qpdf/); nothing of
// qpdf is in it, and no exception crosses it.
//
// On Linux it lives in a module of its own in the folder "quorvix" beside libQuorvix.so
// (quorvix/libQuorvix-qpdf.so.0), loaded the first time a big file needs it
// (qpdf_edge_loader_posix.cpp), so that a process that only reads ordinary files never loads qpdf
// and the libraries it pulls in. On Windows it is linked into Quorvix.dll (qpdf_edge_linked.cpp).
class TQpdfEdge {
public:
    virtual ~TQpdfEdge() = default;

    // Writes the index file of the big file `big`, opened as `bigFile`, that the library's own
    // reader does not read: pages `settings.SeparateAtPage` to that plus `count` - 1, as
    // ExtractFile does. An encrypted big file's index gets the big file's encryption. Returns 0
    // and sets `pages`, or returns the failure's result code.
    virtual int32_t ExtractIndex(TReadOnlyFile big, const std::filesystem::path& bigFile,
                                 const TExtractSettings& settings, const TExtractOptions& options,
                                 int64_t count, int32_t& pages) noexcept = 0;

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
// version and of the headers whose types cross the interface (this one, extract.h, pdf/value.h,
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
