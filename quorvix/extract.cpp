#include "quorvix/extract.h"

#include "quorvix.h"
#include "quorvix/atomic_file.h"
#include "quorvix/caller_text.h"
#include "quorvix/edge_document.h"
#include "quorvix/error.h"
#include "quorvix/index_file.h"
#include "quorvix/index_name.h"
#include "quorvix/qpdf_edge.h"
#include "quorvix/read/file_document.h"
#include "quorvix/read/stream_decoder.h"
#include "quorvix/trace.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

namespace quorvix {
namespace {

namespace fs = std::filesystem;

// Writes the index of `run` of `source`, the big file `bigFile`, reads it back and puts it in
// place: the one road of every big file. `edge` is `source` itself when qpdf's edge reads it;
// qpdf then encrypts the index as the big file is encrypted.
int32_t WriteIndex(std::unique_ptr<TDocument> source, TEdgeDocument* edge, const TPageRun& run,
                   const fs::path& bigFile, const TExtractSettings& settings,
                   const TExtractOptions& options, const TFileAccess& access) {
    TIndexStamp stamp = StampOf(settings, bigFile);
    TReadBack expected = ExpectedReadBack(*source, run, !stamp.LinkText.empty());
    TAtomicFile file(IndexPathFor(bigFile), access);
    if (edge == nullptr || !edge->Encrypted()) {
        Build(*source, run, stamp, file, options, bigFile);
    } else {
        // A big file that opens without a password may still carry its owner's restrictions;
        // the index file keeps the same encryption, passwords and permissions instead of
        // dropping them. The library builds it, qpdf encrypts it.
        QUORVIX_COVERAGE("index encrypted as the big file");
        TStringSink plain;
        Build(*source, run, stamp, plain, options, bigFile);
        edge->CheckBudget();
        edge->EncryptInto(plain.Bytes, options.StaticId, file);
        expected.Encrypted = true;
    }
    if (edge != nullptr) {
        edge->CheckBudget();
    }
    source.reset(); // what the reader holds of the big file, before the index is read back
    ReadBackAndCommit(file, expected);
    return static_cast<int32_t>(run.Pages.size());
}

// Finds the run in `document`, as FindRun does; failures of the reader have the codes of
// opening the big file.
TPageRun FindRunIn(TDocument& document, int64_t first, int64_t count) {
    return RunStep(Opening, [&] { return FindRun(document, first, count); });
}

// Opens `big`, which the library's own reader does not read, through qpdf's edge and finds the
// run in it (`run`): qpdf decrypts an encrypted file and repairs a damaged one. Damage qpdf
// could not repair (the file does not open for damage, or has no page tree or not the pages
// wanted after qpdf warned) is tried once more on the file with its object table rebuilt, which
// finds the objects kept in object streams too. When that fails as well, the failure is the
// file's as it was, unless the rebuilt file has pages, but not those.
std::unique_ptr<TEdgeDocument> OpenThroughEdge(TReadOnlyFile big, const fs::path& bigFile,
                                               int64_t first, int64_t count, TPageRun& run) {
    auto document = std::make_unique<TEdgeDocument>(std::move(big), bigFile.string(), Opening);
    int32_t failure = document->Failure();
    // Only damage is worth rebuilding for: not a password, nor a file the system cannot read.
    bool mayRebuild = failure == QUORVIX_E_DAMAGED;
    if (failure == 0) {
        try {
            run = FindRunIn(*document, first, count);
        } catch (const TQuorvixError& e) {
            failure = e.GetCode();
            mayRebuild =
                document->Warned() && failure != QUORVIX_E_LIMITS && failure != QUORVIX_E_TOO_MANY;
        }
    }
    // A repair that read past its budget may have gone on with what it had: damage either way.
    document->CheckBudget();
    if (failure == 0) {
        return document;
    }
    bool rebuilt = mayRebuild && document->Rebuild();
    document->CheckBudget();
    if (!rebuilt) {
        throw TQuorvixError(failure);
    }
    QUORVIX_COVERAGE("object table rebuilt");
    try {
        run = FindRunIn(*document, first, count);
    } catch (const TQuorvixError& e) {
        throw TQuorvixError(e.GetCode() == QUORVIX_E_SEPARATE_AT_PAGE ? e.GetCode() : failure);
    }
    return document;
}

} // namespace

bool DecodeThroughQpdfEdge(std::string_view raw, const TValue& filter, const TValue& parameters,
                           size_t limit, std::optional<std::string>& decoded,
                           bool& exceeded) noexcept {
    TQpdfEdge* edge = QpdfEdge();
    if (edge == nullptr) {
        decoded.reset();
        return true; // without qpdf's module such data does not decode
    }
    return edge->Decode(raw, filter, parameters, limit, decoded, exceeded);
}

int32_t ExtractFile(const fs::path& bigFile, const TExtractSettings& settings,
                    const TExtractOptions& options) {
    TReadOnlyFile big(bigFile);
    const TFileAccess access = big.Access();
    // One page more than a result can tell is enough to know it cannot.
    int64_t count = std::min(settings.PageCount, MaxResult + 1);
    try {
        auto source = std::make_unique<TFileDocument>(big, bigFile.string());
        TPageRun run = FindRun(*source, settings.SeparateAtPage, count);
        return WriteIndex(std::move(source), nullptr, run, bigFile, settings, options, access);
    } catch (const TDamagedFile& e) {
        // Not as its cross-reference sections say, or encrypted: qpdf reads it.
        trace::GoesToQpdf(e.what());
    } catch (const TQuorvixError&) {
        throw;
    } catch (const std::runtime_error&) {
        throw TQuorvixError(QUORVIX_E_UNREADABLE); // the system could not read the big file
    }
    TPageRun run;
    std::unique_ptr<TEdgeDocument> source =
        OpenThroughEdge(std::move(big), bigFile, settings.SeparateAtPage, count, run);
    TEdgeDocument* edge = source.get();
    return RunStep(Opening, [&] {
        return WriteIndex(std::move(source), edge, run, bigFile, settings, options, access);
    });
}

int32_t Extract(const char* fileName, int32_t separateAtPage, int32_t pageCount,
                const char* linkText, int32_t position, int32_t textColour,
                const TExtractOptions& options) {
    if (fileName == nullptr || *fileName == '\0') {
        throw TQuorvixError(QUORVIX_E_NO_FILE_NAME);
    }
    SetOtherFilters(&DecodeThroughQpdfEdge);
    if (separateAtPage < 1) {
        throw TQuorvixError(QUORVIX_E_SEPARATE_AT_PAGE);
    }
    if (pageCount < 1) {
        throw TQuorvixError(QUORVIX_E_PAGE_COUNT);
    }
    if (position < 1 || position > 6) {
        throw TQuorvixError(QUORVIX_E_POSITION);
    }
    if (textColour < 1 || textColour > 7) {
        throw TQuorvixError(QUORVIX_E_TEXT_COLOUR);
    }
    TExtractSettings settings;
    settings.SeparateAtPage = separateAtPage;
    settings.PageCount = pageCount;
    settings.LinkText = linkText == nullptr ? std::string() : Utf8FromCallerText(linkText);
    settings.Position = position;
    settings.TextColour = textColour;

    fs::path path = PathFromCallerText(fileName);
    // By name only to tell a file from a directory: each big file is checked again on what was
    // opened (TReadOnlyFile), so a name that has changed meanwhile neither hangs nor misleads.
    std::error_code error;
    fs::file_status status = fs::status(path, error);
    if (status.type() == fs::file_type::not_found) {
        throw TQuorvixError(QUORVIX_E_NOT_FOUND);
    }
    if (error) {
        throw TQuorvixError(QUORVIX_E_UNREADABLE);
    }
    if (status.type() == fs::file_type::regular) {
        return ExtractFile(path, settings, options);
    }
    if (status.type() != fs::file_type::directory) {
        throw TQuorvixError(QUORVIX_E_UNREADABLE);
    }

    std::vector<fs::path> bigFiles;
    fs::directory_iterator entries(path, error);
    if (error) {
        throw TQuorvixError(QUORVIX_E_UNREADABLE);
    }
    for (fs::directory_iterator end; entries != end; entries.increment(error)) {
        if (error) {
            throw TQuorvixError(QUORVIX_E_UNREADABLE);
        }
        std::error_code entryError;
        if (entries->is_regular_file(entryError) &&
            IsBigFileName(entries->path().filename().string())) {
            bigFiles.push_back(entries->path());
        }
    }
    if (error) {
        throw TQuorvixError(QUORVIX_E_UNREADABLE);
    }
    if (bigFiles.empty()) {
        throw TQuorvixError(QUORVIX_E_NO_PDF);
    }
    if (static_cast<int64_t>(bigFiles.size()) > MaxResult) {
        throw TQuorvixError(QUORVIX_E_TOO_MANY);
    }
    // Name order: byte by byte, as unsigned values.
    std::sort(bigFiles.begin(), bigFiles.end(), [](const fs::path& a, const fs::path& b) {
        std::string x = a.filename().string();
        std::string y = b.filename().string();
        return std::lexicographical_compare(
            x.begin(), x.end(), y.begin(), y.end(), [](char l, char r) {
                return static_cast<unsigned char>(l) < static_cast<unsigned char>(r);
            });
    });
    // Two big files whose index files have the same name (x.pdf and x.PDF): the second is a
    // write error, never an overwrite of the index just written.
    std::set<fs::path> written;
    for (const fs::path& bigFile : bigFiles) {
        if (!written.insert(IndexPathFor(bigFile)).second) {
            throw TQuorvixError(QUORVIX_E_WRITE);
        }
        (void)ExtractFile(bigFile, settings, options);
    }
    return static_cast<int32_t>(bigFiles.size());
}

} // namespace quorvix
