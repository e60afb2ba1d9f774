#include "quorvix/extract.h"

#include "quorvix.h"
#include "quorvix/caller_text.h"
#include "quorvix/error.h"
#include "quorvix/index_file.h"
#include "quorvix/index_name.h"
#include "quorvix/platform/atomic_file.h"
#include "quorvix/qpdf_edge.h"
#include "quorvix/read/file_document.h"
#include "quorvix/read/stream_decoder.h"
#include "quorvix/trace.h"

#include <algorithm>
#include <optional>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

namespace quorvix {
namespace {

namespace fs = std::filesystem;

// The index of a big file that only qpdf reads. Without qpdf's module (an installation that
// lacks it) the file cannot be read: QUORVIX_E_UNEXPECTED.
int32_t ExtractWithQpdf(TReadOnlyFile big, const fs::path& bigFile,
                        const TExtractSettings& settings, const TExtractOptions& options,
                        int64_t count) {
    TQpdfEdge* edge = QpdfEdge();
    if (edge == nullptr) {
        throw TQuorvixError(QUORVIX_E_UNEXPECTED);
    }
    int32_t pages = 0;
    int32_t failure = edge->ExtractIndex(std::move(big), bigFile, settings, options, count, pages);
    if (failure != 0) {
        throw TQuorvixError(failure);
    }
    return pages;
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
    // One page more than a result can tell is enough to know it cannot.
    int64_t count = std::min(settings.PageCount, MaxResult + 1);
    try {
        TFileDocument source(big, bigFile.string());
        TPageRun run = FindRun(source, settings.SeparateAtPage, count);
        TIndexStamp stamp = StampOf(settings, bigFile);
        TReadBack expected = ExpectedReadBack(source, run, !stamp.LinkText.empty());
        TAtomicFile file(IndexPathFor(bigFile), big.Access());
        Build(source, run, stamp, file, options, bigFile);
        ReadBackAndCommit(file, expected);
        return static_cast<int32_t>(run.Pages.size());
    } catch (const TDamagedFile& e) {
        // Not as its cross-reference sections say, or encrypted: qpdf reads it.
        trace::GoesToQpdf(e.what());
    } catch (const TQuorvixError&) {
        throw;
    } catch (const std::runtime_error&) {
        throw TQuorvixError(QUORVIX_E_UNREADABLE); // the system could not read the big file
    }
    return ExtractWithQpdf(std::move(big), bigFile, settings, options, count);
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
