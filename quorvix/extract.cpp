#include "quorvix/extract.h"

#include "quorvix.h"
#include "quorvix/atomic_file.h"
#include "quorvix/caller_text.h"
#include "quorvix/error.h"
#include "quorvix/file_source.h"
#include "quorvix/flate.h"
#include "quorvix/index/index_builder.h"
#include "quorvix/index/page_run.h"
#include "quorvix/index/resources.h"
#include "quorvix/index_name.h"
#include "quorvix/pdf/writer.h"
#include "quorvix/read/file_document.h"
#include "quorvix/read/qpdf_document.h"
#include "quorvix/recovery.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFLogger.hh>
#include <qpdf/QPDFWriter.hh>
#include <random>
#include <set>
#include <system_error>
#include <vector>

namespace quorvix {
namespace {

namespace fs = std::filesystem;

// Results from QUORVIX_ERROR_FIRST on would read as errors.
constexpr int64_t MaxResult = QUORVIX_ERROR_FIRST - 1;

// What failures mean while the big file is opened by qpdf, and while the index is written.
constexpr TStepCodes Opening{QUORVIX_E_DAMAGED, QUORVIX_E_UNREADABLE};
constexpr TStepCodes Writing{QUORVIX_E_WRITE, QUORVIX_E_WRITE};

void MakeQuiet(QPDF& pdf) {
    pdf.setSuppressWarnings(true);
    std::shared_ptr<QPDFLogger> logger = QPDFLogger::create();
    logger->setInfo(logger->discard());
    logger->setWarn(logger->discard());
    logger->setError(logger->discard());
    pdf.setLogger(logger);
}

// Finds pages `first` to `first + count - 1` of `document`. Throws TQuorvixError, with
// QUORVIX_E_SEPARATE_AT_PAGE when `first` lies past the last page.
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

// The big file opened by qpdf, for a file that the library's own reader does not read: qpdf
// decrypts an encrypted one and repairs a damaged one.
struct TQpdfFile {
    std::string Rebuilt; // the bytes qpdf reads when the file had to be rebuilt
    QPDF Pdf;
    std::unique_ptr<TQpdfDocument> Document;
    TPageRun Run;
};

// How opening a big file with qpdf ended: 0 or the failure's result code, and whether the
// failure may be damage that qpdf could not repair (the file does not open for damage, or has no
// page tree or not the pages wanted after qpdf warned).
struct TQpdfOpening {
    int32_t Failure = 0;
    bool MayRebuild = false;
};

// Opens `input` into `opened` with qpdf and finds the run in it.
TQpdfOpening OpenWithQpdf(TQpdfFile& opened, std::shared_ptr<InputSource> input, int64_t first,
                          int64_t count) {
    MakeQuiet(opened.Pdf);
    // Only damage is worth rebuilding for: not a password, nor a file the system cannot read.
    try {
        RunStep(Opening, [&] { opened.Pdf.processInputSource(input); });
    } catch (const TQuorvixError& e) {
        return {e.GetCode(), e.GetCode() == QUORVIX_E_DAMAGED};
    }
    opened.Document = std::make_unique<TQpdfDocument>(opened.Pdf);
    try {
        RunStep(Opening, [&] { opened.Run = FindRun(*opened.Document, first, count); });
        return {};
    } catch (const TQuorvixError& e) {
        return {e.GetCode(), opened.Pdf.anyWarnings() && e.GetCode() != QUORVIX_E_LIMITS &&
                                 e.GetCode() != QUORVIX_E_TOO_MANY};
    }
}

std::unique_ptr<TQpdfFile> OpenRepaired(TFileSource& big, const fs::path& bigFile,
                                        std::shared_ptr<InputSource> input, int64_t first,
                                        int64_t count) {
    auto opened = std::make_unique<TQpdfFile>();
    const TQpdfOpening opening = OpenWithQpdf(*opened, input, first, count);
    if (opening.Failure == 0) {
        return opened;
    }
    // Damage qpdf could not repair: once more on the file with its object table rebuilt, which
    // finds the objects kept in object streams too. When that fails as well, the failure is the
    // file's as it was, unless the rebuilt file has pages, but not those.
    std::optional<std::string> rebuilt;
    if (opening.MayRebuild) {
        rebuilt = RebuildObjectTable(big);
    }
    if (!rebuilt) {
        throw TQuorvixError(opening.Failure);
    }
    opened = std::make_unique<TQpdfFile>();
    opened->Rebuilt = std::move(*rebuilt);
    auto bytes = std::make_shared<BufferInputSource>(
        bigFile.string(),
        new Buffer(reinterpret_cast<unsigned char*>(opened->Rebuilt.data()),
                   opened->Rebuilt.size()),
        true);
    const int32_t again = OpenWithQpdf(*opened, bytes, first, count).Failure;
    if (again != 0) {
        throw TQuorvixError(again == QUORVIX_E_SEPARATE_AT_PAGE ? again : opening.Failure);
    }
    return opened;
}

// What the index just written must show when it is read back: as many pages as the run, and
// on its first page the content streams of the big file's first page, each decoding as there
// (where it decodes there), with the stamp's two streams around them when the index is stamped.
struct TReadBack {
    size_t Pages = 0;
    bool Stamped = false;
    std::vector<std::optional<std::string>> Streams; // decoded; left out of a stamped index
    size_t StreamCount = 0;
};

std::optional<std::string> Decoded(TDocument& document, TRef stream) {
    return document.Decoded(document.Read(stream), MaxInflated);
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

// Tells whether the index `written` reads back as `expected` says. Catches what was written but
// cannot be read again, such as the encryption of a big file whose encryption dictionary lies
// about its key.
bool ReadsBack(TDocument& written, const TReadBack& expected) {
    TValue first;
    TValue count = written.ResolveKey(written.Catalog().Get("Pages"), "Count");
    if (expected.Pages == 0 ||
        CountPages(written, &first) != static_cast<int64_t>(expected.Pages) || !count.IsInteger() ||
        count.AsInteger() != static_cast<int64_t>(expected.Pages)) {
        return false;
    }
    std::vector<TRef> ours = ContentStreams(written, written.Resolve(first).Get("Contents"));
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

// The first and second part of the index's /ID: fixed when asked for, else new for each file.
std::string NewId(const TExtractOptions& options, const fs::path& bigFile) {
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

// The header version of the index: the big file's, at least 1.4 (the transparency its pages may
// use), as the big file declares it.
std::string IndexVersion(TDocument& source) {
    std::string version = source.Version();
    return version.empty() ? std::string("1.4") : version;
}

// Builds the index of `run` of `source` and writes it through `sink`.
void Build(TDocument& source, const TPageRun& run, const TIndexStamp& stamp, TByteSink& sink,
           const TExtractOptions& options, const fs::path& bigFile) {
    TWriterOptions layout;
    layout.ObjectStreams = true;
    layout.CompressStreams = true;
    TPdfWriter writer(sink, IndexVersion(source), layout);
    TIndexTrailer trailer;
    trailer.Id = NewId(options, bigFile);
    BuildIndex(source, writer, run, stamp, trailer);
}

// Reads the index just written back through the library's own reader, and puts it in place.
void ReadBackAndCommit(TAtomicFile& file, const TReadBack& expected) {
    file.finish();
    bool readable = false;
    if (!file.HasFailed()) {
        // Opened anew, read-only: an index the caller may not read fails here (9010).
        RunStep(Writing, [&] {
            TReadOnlyFile written = file.OpenForReading();
            TFileDocument document(written, "index file");
            readable = ReadsBack(document, expected);
        });
    }
    if (!readable) {
        throw TQuorvixError(QUORVIX_E_WRITE);
    }
    file.Commit();
}

TIndexStamp StampOf(const TExtractSettings& settings, const fs::path& bigFile) {
    TIndexStamp stamp;
    stamp.LinkText = settings.LinkText;
    stamp.Position = settings.Position;
    stamp.TextColour = settings.TextColour;
    stamp.BigFileName = bigFile.filename().string();
    return stamp;
}

// The index of a big file that qpdf reads: built the same way; an encrypted big file's index is
// built in memory first, and qpdf writes it with the big file's encryption.
int32_t ExtractWithQpdf(TFileSource& big, std::shared_ptr<InputSource> input,
                        const fs::path& bigFile, const TExtractSettings& settings,
                        const TExtractOptions& options, int64_t count) {
    std::unique_ptr<TQpdfFile> opened =
        OpenRepaired(big, bigFile, std::move(input), settings.SeparateAtPage, count);
    TDocument& source = *opened->Document;
    const TPageRun& run = opened->Run;
    auto pages = static_cast<int32_t>(run.Pages.size());
    TIndexStamp stamp = StampOf(settings, bigFile);
    TReadBack expected;
    RunStep(Opening, [&] { expected = ExpectedReadBack(source, run, !stamp.LinkText.empty()); });
    TAtomicFile file(IndexPathFor(bigFile), big.Access());
    if (!opened->Pdf.isEncrypted()) {
        RunStep(Opening, [&] { Build(source, run, stamp, file, options, bigFile); });
        opened.reset();
        ReadBackAndCommit(file, expected);
        return pages;
    }
    // A big file that opens without a password may still carry its owner's restrictions; the
    // index file keeps the same encryption, passwords and permissions instead of dropping them.
    TStringSink plain;
    RunStep(Opening, [&] { Build(source, run, stamp, plain, options, bigFile); });
    RunStep(Writing, [&] {
        QPDF index;
        MakeQuiet(index);
        index.processMemoryFile("index", plain.Bytes.data(), plain.Bytes.size());
        QPDFWriter writer(index);
        writer.setOutputPipeline(&file);
        writer.setStaticID(options.StaticId);
        writer.setDecodeLevel(qpdf_dl_none);
        writer.setObjectStreamMode(qpdf_o_generate);
        writer.setMinimumPDFVersion(opened->Pdf.getPDFVersion());
        writer.copyEncryptionParameters(opened->Pdf);
        writer.write();
    });
    opened.reset();
    file.finish();
    bool readable = false;
    if (!file.HasFailed()) {
        RunStep(Writing, [&] {
            QPDF copy;
            MakeQuiet(copy);
            copy.processInputSource(
                std::make_shared<TFileSource>(file.OpenForReading(), "index file"));
            TQpdfDocument document(copy);
            readable = ReadsBack(document, expected);
        });
    }
    if (!readable) {
        throw TQuorvixError(QUORVIX_E_WRITE);
    }
    file.Commit();
    return pages;
}

} // namespace

int32_t ExtractFile(const fs::path& bigFile, const TExtractSettings& settings,
                    const TExtractOptions& options) {
    auto big = std::make_shared<TFileSource>(bigFile);
    // One page more than a result can tell is enough to know it cannot.
    int64_t count = std::min(settings.PageCount, MaxResult + 1);
    try {
        TFileDocument source(big->File(), bigFile.string());
        TPageRun run = FindRun(source, settings.SeparateAtPage, count);
        TIndexStamp stamp = StampOf(settings, bigFile);
        TReadBack expected = ExpectedReadBack(source, run, !stamp.LinkText.empty());
        TAtomicFile file(IndexPathFor(bigFile), big->Access());
        Build(source, run, stamp, file, options, bigFile);
        ReadBackAndCommit(file, expected);
        return static_cast<int32_t>(run.Pages.size());
    } catch (const TDamagedFile&) {
        // Not as its cross-reference sections say, or encrypted: qpdf reads it.
    } catch (const TQuorvixError&) {
        throw;
    } catch (const std::runtime_error&) {
        throw TQuorvixError(QUORVIX_E_UNREADABLE); // the system could not read the big file
    }
    return ExtractWithQpdf(*big, big, bigFile, settings, options, count);
}

int32_t Extract(const char* fileName, int32_t separateAtPage, int32_t pageCount,
                const char* linkText, int32_t position, int32_t textColour,
                const TExtractOptions& options) {
    if (fileName == nullptr || *fileName == '\0') {
        throw TQuorvixError(QUORVIX_E_NO_FILE_NAME);
    }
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
