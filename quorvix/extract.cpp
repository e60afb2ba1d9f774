#include "quorvix/extract.h"

#include "quorvix.h"
#include "quorvix/atomic_file.h"
#include "quorvix/caller_text.h"
#include "quorvix/error.h"
#include "quorvix/file_source.h"
#include "quorvix/index_builder.h"
#include "quorvix/index_name.h"
#include "quorvix/page_tree.h"
#include "quorvix/recovery.h"
#include "quorvix/resources.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFLogger.hh>
#include <qpdf/QPDFWriter.hh>
#include <set>
#include <system_error>
#include <vector>

namespace quorvix {
namespace {

namespace fs = std::filesystem;

// Results from QUORVIX_ERROR_FIRST on would read as errors.
constexpr int64_t MaxResult = QUORVIX_ERROR_FIRST - 1;

// What failures mean while the big file is opened, and while the index is written.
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

// The big file opened, and the run of pages wanted found in it.
struct TOpenedFile {
    std::string Rebuilt; // the bytes qpdf reads when the file had to be rebuilt
    QPDF Pdf;
    std::unique_ptr<TObjectReader> Reader;
    TPageRun Run;
};

// Opens `input` into `opened` and finds pages `first` to `first + count - 1` in it. Throws
// TQuorvixError; `mayRebuild` tells whether the failure may be damage that qpdf could not repair:
// the file does not open for damage, or has no page tree or not the pages wanted after qpdf
// warned.
void OpenAndFind(TOpenedFile& opened, std::shared_ptr<InputSource> input, int64_t first,
                 int64_t count, bool& mayRebuild) {
    MakeQuiet(opened.Pdf);
    // Only damage is worth rebuilding for: not a password, nor a file the system cannot read.
    try {
        RunStep(Opening, [&] { opened.Pdf.processInputSource(input); });
    } catch (const TQuorvixError& e) {
        mayRebuild = e.GetCode() == QUORVIX_E_DAMAGED;
        throw;
    }
    opened.Reader = std::make_unique<TObjectReader>(opened.Pdf, input);
    TObjectReader& reader = *opened.Reader;
    int32_t failure = 0;
    try {
        opened.Run = FindPageRun(reader, first, count);
        if (opened.Run.Pages.empty()) {
            failure = QUORVIX_E_SEPARATE_AT_PAGE;
        }
    } catch (const TQuorvixError& e) {
        failure = e.GetCode();
    }
    if (failure == 0) {
        return;
    }
    mayRebuild =
        reader.RefusedStreams().empty() && opened.Pdf.anyWarnings() && failure != QUORVIX_E_LIMITS;
    // No page tree left once an object stream past the limits was refused: the limits.
    throw TQuorvixError(reader.RefusedStreams().empty() ? failure : QUORVIX_E_LIMITS);
}

// The Adobe extension level the catalog `catalog` declares (as QPDF::getExtensionLevel reads it,
// which would resolve the catalog, and with it its object stream, through qpdf).
int ExtensionLevel(TObjectReader& reader, QPDFObjectHandle catalog) {
    QPDFObjectHandle extensions = reader.ReadKey(catalog, "/Extensions");
    QPDFObjectHandle level = reader.ReadKey(reader.ReadKey(extensions, "/ADBE"), "/ExtensionLevel");
    return level.isInteger() ? level.getIntValueAsInt() : 0;
}

// The decoded data of `stream`, or nothing when it does not decode.
std::optional<std::string> Decoded(QPDFObjectHandle stream) {
    Pl_Buffer buffer("decoded");
    if (!stream.pipeStreamData(&buffer, 0, qpdf_dl_generalized, true, false)) {
        return std::nullopt;
    }
    std::unique_ptr<Buffer> data(buffer.getBuffer());
    return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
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

TReadBack ExpectedReadBack(const TPageRun& run, bool stamped) {
    TReadBack expected;
    expected.Pages = run.Pages.size();
    expected.Stamped = stamped;
    if (run.Pages.empty()) {
        return expected;
    }
    std::vector<QPDFObjectHandle> theirs =
        ContentStreams(QPDFObjectHandle(run.Pages.front().Page).getKey("/Contents"));
    expected.StreamCount = theirs.size();
    if (!stamped) {
        for (QPDFObjectHandle& stream : theirs) {
            expected.Streams.push_back(Decoded(stream));
        }
    }
    return expected;
}

// Tells whether the index just written to `file` reads back as `expected` says. Catches what
// qpdf writes but cannot read again, such as the encryption of a big file whose encryption
// dictionary lies about its key, and an index that the caller cannot open (a umask that takes
// away the caller's own read permission), which throws TQuorvixError(QUORVIX_E_WRITE).
bool ReadsBack(TAtomicFile& file, const TReadBack& expected) {
    QPDF copy;
    MakeQuiet(copy);
    auto input = std::make_shared<TFileSource>(file.OpenForReading(), "index file");
    copy.processInputSource(input);
    // Its pages are counted through the object reader, which reads each page on its own where
    // qpdf would parse the whole object stream around it.
    TObjectReader reader(copy, input);
    QPDFObjectHandle first = QPDFObjectHandle::newNull();
    QPDFObjectHandle count = reader.ReadKey(reader.ReadKey(reader.Catalog(), "/Pages"), "/Count");
    if (expected.Pages == 0 || CountPages(reader, &first) != static_cast<int64_t>(expected.Pages) ||
        !count.isInteger() || count.getIntValue() != static_cast<int64_t>(expected.Pages)) {
        return false;
    }
    std::vector<QPDFObjectHandle> ours = ContentStreams(reader.ReadKey(first, "/Contents"));
    if (expected.Stamped) {
        // "q", the big file's content, then the closing "Q"s and the stamp: the streams of our
        // own, written as the copied ones are, show that the index's streams read back.
        return ours.size() == expected.StreamCount + 2 && Decoded(ours.front()) == "q\n" &&
               Decoded(ours.back()).has_value();
    }
    if (ours.size() != expected.StreamCount) {
        return false;
    }
    for (size_t i = 0; i < ours.size(); ++i) {
        if (expected.Streams[i] && Decoded(ours[i]) != expected.Streams[i]) {
            return false;
        }
    }
    return true;
}

// Writes `index` into `file`. The big file `opened` and `index` are freed once the index is
// written, before it is read back: a long run holds what it copied only once.
void WriteIndex(std::unique_ptr<TOpenedFile>& opened, int extensionLevel,
                std::unique_ptr<QPDF>& index, TAtomicFile& file, bool stamped,
                const TExtractOptions& options) {
    QPDF& source = opened->Pdf;
    RunStep(Writing, [&] {
        QPDFWriter writer(*index);
        writer.setOutputPipeline(&file);
        writer.setStaticID(options.StaticId);
        writer.setDecodeLevel(qpdf_dl_none);
        writer.setObjectStreamMode(qpdf_o_generate);
        writer.setMinimumPDFVersion(source.getPDFVersion(), extensionLevel);
        if (source.isEncrypted()) {
            // A big file that opens without a password may still carry its owner's
            // restrictions; the index file keeps the same encryption, passwords and
            // permissions instead of dropping them.
            writer.copyEncryptionParameters(source);
        }
        writer.write();
    });
    TReadBack expected;
    RunStep(Writing, [&] { expected = ExpectedReadBack(opened->Run, stamped); });
    index.reset();
    opened.reset();
    // A result that says pages were written must mean those pages can be read.
    bool readable = false;
    if (!file.HasFailed()) {
        RunStep(Writing, [&] { readable = ReadsBack(file, expected); });
    }
    if (!readable) {
        throw TQuorvixError(QUORVIX_E_WRITE);
    }
    file.Commit();
}

} // namespace

int32_t ExtractFile(const fs::path& bigFile, const TExtractSettings& settings,
                    const TExtractOptions& options) {
    auto input = std::make_shared<TFileSource>(bigFile);
    // One page more than a result can tell is enough to know it cannot.
    int64_t count = std::min(settings.PageCount, MaxResult + 1);
    auto opened = std::make_unique<TOpenedFile>();
    bool mayRebuild = false;
    try {
        OpenAndFind(*opened, input, settings.SeparateAtPage, count, mayRebuild);
    } catch (const TQuorvixError& e) {
        // Damage qpdf could not repair: once more on the file with its object table rebuilt,
        // which finds the objects kept in object streams too. When that fails as well, the
        // failure is the file's as it was, unless the rebuilt file has pages, but not those.
        std::optional<std::string> rebuilt;
        if (mayRebuild) {
            rebuilt = RebuildObjectTable(*input);
        }
        if (!rebuilt) {
            throw;
        }
        int32_t failure = e.GetCode();
        opened = std::make_unique<TOpenedFile>();
        opened->Rebuilt = std::move(*rebuilt);
        auto bytes = std::make_shared<BufferInputSource>(
            bigFile.string(),
            new Buffer(reinterpret_cast<unsigned char*>(opened->Rebuilt.data()),
                       opened->Rebuilt.size()),
            true);
        try {
            OpenAndFind(*opened, bytes, settings.SeparateAtPage, count, mayRebuild);
        } catch (const TQuorvixError& again) {
            throw TQuorvixError(again.GetCode() == QUORVIX_E_SEPARATE_AT_PAGE ? again.GetCode()
                                                                              : failure);
        }
    }
    QPDF& source = opened->Pdf;
    TObjectReader& reader = *opened->Reader;
    const TPageRun& run = opened->Run;
    if (static_cast<int64_t>(run.Pages.size()) > MaxResult) {
        throw TQuorvixError(QUORVIX_E_TOO_MANY);
    }
    auto pages = static_cast<int32_t>(run.Pages.size());

    auto index = std::make_unique<QPDF>();
    MakeQuiet(*index);
    index->emptyPDF();
    TIndexStamp stamp;
    stamp.LinkText = settings.LinkText;
    stamp.Position = settings.Position;
    stamp.TextColour = settings.TextColour;
    stamp.BigFileName = bigFile.filename().string();
    BuildIndex(source, reader, *index, run, stamp);

    TAtomicFile file(IndexPathFor(bigFile), input->Access());
    WriteIndex(opened, ExtensionLevel(reader, reader.Catalog()), index, file,
               !stamp.LinkText.empty(), options);
    return pages;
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
