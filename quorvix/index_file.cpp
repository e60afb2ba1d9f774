#include "quorvix/index_file.h"

#include "quorvix/edge_document.h"
#include "quorvix/index/page_form.h"
#include "quorvix/index/resources.h"
#include "quorvix/platform/worker_pool.h"
#include "quorvix/read/file_document.h"
#include "quorvix/read/flate.h"

#include <chrono>
#include <functional>
#include <random>
#include <utility>

namespace quorvix {
namespace {

namespace fs = std::filesystem;

// The fewest pages of a run that starts worker threads: a shorter one is done before they would
// have started.
constexpr size_t PagesForWorkers = 32;

std::optional<std::string> Decoded(TDocument& document, TRef stream) {
    return document.Decoded(document.Read(stream), MaxInflated);
}

// The first and second part of the index's /ID: fixed when asked for, else new for each file.
std::string NewId(const TExtractOptions& options, const std::filesystem::path& bigFile) {
    std::string id(16, '\0');
    if (options.StaticId) {
        for (size_t i = 0; i < id.size(); ++i) {
            id[i] = static_cast<char>(0x51 + i);
        }
        return id;
    }
    std::random_device random;
    std::seed_seq seed{
        random(),
        random(),
        random(),
        random(),
        static_cast<unsigned>(std::hash<std::string>{}(bigFile.string())),
        static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count())};
    std::mt19937 generator(seed);
    for (char& c : id) {
        c = static_cast<char>(generator() & 0xFF);
    }
    return id;
}

// The header version of the index: the big file's, as it declares it, or 1.4 when it declares
// none; the writer raises it to 1.5 where it writes object streams.
std::string IndexVersion(TDocument& source) {
    std::string version = source.Version();
    return version.empty() ? std::string("1.4") : version;
}

} // namespace

TPageRun FindRun(TDocument& document, int64_t first, int64_t count) {
    TPageRun run = FindPageRun(document, first, count);
    if (run.Pages.empty()) {
        throw TQuorvixError(QUORVIX_E_SEPARATE_AT_PAGE);
    }
    if (static_cast<int64_t>(run.Pages.size()) > MaxResult) {
        throw TQuorvixError(QUORVIX_E_TOO_MANY);
    }
    return run;
}

TReadBack ExpectedReadBack(TDocument& source, const TPageRun& run, bool stamped) {
    TReadBack expected;
    expected.Pages = run.Pages.size();
    expected.Stamped = stamped;
    std::vector<TRef> theirs = ContentStreams(source, run.Pages.front().Value.Get("Contents"));
    expected.StreamCount = theirs.size();
    if (!stamped) {
        for (TRef stream : theirs) {
            expected.Streams.push_back(Decoded(source, stream));
        }
    }
    return expected;
}

bool ReadsBack(TDocument& written, const TReadBack& expected) {
    TValue first;
    TValue count = written.ResolveKey(written.Catalog().Get("Pages"), "Count");
    if (expected.Pages == 0 ||
        CountPages(written, &first) != static_cast<int64_t>(expected.Pages) || !count.IsInteger() ||
        count.AsInteger() != static_cast<int64_t>(expected.Pages)) {
        return false;
    }
    std::vector<TRef> ours = ContentStreams(written, written.Resolve(first).Get("Contents"));
    if (expected.Stamped && expected.StreamCount == 1 && ours.size() == 1) {
        // The big file's content drawn as a form, then the stamp, in one stream of our own.
        std::optional<std::string> data = Decoded(written, ours.front());
        return data && data->compare(0, FormDrawing.size(), FormDrawing) == 0;
    }
    if (expected.Stamped) {
        // "q", the big file's content, then the closing "Q"s and the stamp: the streams of our
        // own, written as the copied ones are, show that the index's streams read back.
        return ours.size() == expected.StreamCount + 2 && Decoded(written, ours.front()) == "q\n" &&
               Decoded(written, ours.back()).has_value();
    }
    if (ours.size() != expected.StreamCount) {
        return false;
    }
    for (size_t i = 0; i < ours.size(); ++i) {
        if (expected.Streams[i] && Decoded(written, ours[i]) != expected.Streams[i]) {
            return false;
        }
    }
    return true;
}

void Build(TDocument& source, const TPageRun& run, const TIndexStamp& stamp, TByteSink& sink,
           const TExtractOptions& options, const std::filesystem::path& bigFile) {
    // Worker threads for a run long enough to pay for them, joined when Build returns or throws.
    TWorkerPool workers(run.Pages.size() >= PagesForWorkers ? MachineWorkers() : 0);
    TWriterOptions layout;
    layout.ObjectStreams = true;
    layout.CompressStreams = true;
    layout.Workers = &workers;
    TPdfWriter writer(sink, IndexVersion(source), layout);
    TIndexTrailer trailer;
    trailer.Id = NewId(options, bigFile);
    BuildIndex(source, writer, run, stamp, trailer, &workers);
}

void ReadBackAndCommit(TAtomicFile& file, const TReadBack& expected) {
    file.finish();
    bool readable = false;
    if (!file.HasFailed()) {
        // Opened anew, read-only: an index the caller may not read fails here (9010).
        RunStep(Writing, [&] {
            TReadOnlyFile written = file.OpenForReading();
            try {
                TFileDocument document(written, "index file");
                readable = ReadsBack(document, expected);
                return;
            } catch (const TEncryptedFile&) {
                if (!expected.Encrypted) {
                    throw;
                }
            }
            TEdgeDocument document(std::move(written), "index file", Writing);
            if (document.Failure() != 0) {
                throw TQuorvixError(document.Failure());
            }
            readable = ReadsBack(document, expected);
        });
    }
    if (!readable) {
        throw TQuorvixError(QUORVIX_E_WRITE);
    }
    file.Commit();
}

TIndexStamp StampOf(const TExtractSettings& settings, const std::filesystem::path& bigFile) {
    TIndexStamp stamp;
    stamp.LinkText = settings.LinkText;
    stamp.Position = settings.Position;
    stamp.TextColour = settings.TextColour;
    stamp.BigFileName = bigFile.filename().string();
    return stamp;
}

} // namespace quorvix
