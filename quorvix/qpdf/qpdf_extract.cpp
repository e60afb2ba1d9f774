#include "quorvix/qpdf/qpdf_extract.h"

#include "quorvix.h"
#include "quorvix/index_file.h"
#include "quorvix/index_name.h"
#include "quorvix/qpdf/file_source.h"
#include "quorvix/qpdf/index_pipeline.h"
#include "quorvix/qpdf/qpdf_document.h"
#include "quorvix/qpdf/qpdf_error.h"
#include "quorvix/qpdf/recovery.h"
#include "quorvix/qpdf_edge.h"
#include "quorvix/read/stream_decoder.h"
#include "quorvix/trace.h"

#include <memory>
#include <optional>
#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFLogger.hh>
#include <qpdf/QPDFWriter.hh>
#include <utility>

namespace quorvix {
namespace {

namespace fs = std::filesystem;

void MakeQuiet(QPDF& pdf) {
    pdf.setSuppressWarnings(true);
    std::shared_ptr<QPDFLogger> logger = QPDFLogger::create();
    logger->setInfo(logger->discard());
    logger->setWarn(logger->discard());
    logger->setError(logger->discard());
    pdf.setLogger(logger);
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
        RunQpdfStep(Opening, [&] { opened.Pdf.processInputSource(input); });
    } catch (const TQuorvixError& e) {
        return {e.GetCode(), e.GetCode() == QUORVIX_E_DAMAGED};
    }
    opened.Document = std::make_unique<TQpdfDocument>(opened.Pdf);
    try {
        RunQpdfStep(Opening, [&] { opened.Run = FindRun(*opened.Document, first, count); });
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
    QUORVIX_COVERAGE("object table rebuilt");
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

// The index of a big file that qpdf reads: built the same way; an encrypted big file's index is
// built in memory first, and qpdf writes it with the big file's encryption.
int32_t Extract(TReadOnlyFile bigFileOpened, const fs::path& bigFile,
                const TExtractSettings& settings, const TExtractOptions& options, int64_t count) {
    auto input = std::make_shared<TFileSource>(std::move(bigFileOpened), bigFile.string());
    TFileSource& big = *input;
    std::unique_ptr<TQpdfFile> opened =
        OpenRepaired(big, bigFile, input, settings.SeparateAtPage, count);
    TDocument& source = *opened->Document;
    const TPageRun& run = opened->Run;
    auto pages = static_cast<int32_t>(run.Pages.size());
    TIndexStamp stamp = StampOf(settings, bigFile);
    TReadBack expected;
    RunQpdfStep(Opening,
                [&] { expected = ExpectedReadBack(source, run, !stamp.LinkText.empty()); });
    TAtomicFile file(IndexPathFor(bigFile), big.Access());
    if (!opened->Pdf.isEncrypted()) {
        RunQpdfStep(Opening, [&] { Build(source, run, stamp, file, options, bigFile); });
        opened.reset();
        ReadBackAndCommit(file, expected);
        return pages;
    }
    // A big file that opens without a password may still carry its owner's restrictions; the
    // index file keeps the same encryption, passwords and permissions instead of dropping them.
    QUORVIX_COVERAGE("index encrypted as the big file");
    TStringSink plain;
    RunQpdfStep(Opening, [&] { Build(source, run, stamp, plain, options, bigFile); });
    RunQpdfStep(Writing, [&] {
        QPDF index;
        MakeQuiet(index);
        index.processMemoryFile("index", plain.Bytes.data(), plain.Bytes.size());
        TIndexPipeline pipeline(file);
        QPDFWriter writer(index);
        writer.setOutputPipeline(&pipeline);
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
        RunQpdfStep(Writing, [&] {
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

int32_t ExtractWithQpdf(TReadOnlyFile big, const fs::path& bigFile,
                        const TExtractSettings& settings, const TExtractOptions& options,
                        int64_t count, int32_t& pages) noexcept {
    SetOtherFilters(&DecodeThroughQpdfEdge); // this module's reader, from here on
    return RunQpdfGuarded([&]() -> int32_t {
        pages = Extract(std::move(big), bigFile, settings, options, count);
        return 0;
    });
}

} // namespace quorvix
