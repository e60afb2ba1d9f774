#include "quorvix/extract.h"

#include "quorvix.h"
#include "quorvix/atomic_file.h"
#include "quorvix/caller_text.h"
#include "quorvix/error.h"
#include "quorvix/file_source.h"
#include "quorvix/index_builder.h"
#include "quorvix/index_name.h"
#include "quorvix/page_tree.h"

#include <algorithm>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFLogger.hh>
#include <qpdf/QPDFWriter.hh>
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

// Opens `bigFile` into `pdf`; returns the source qpdf reads it from.
std::shared_ptr<InputSource> OpenForReading(QPDF& pdf, const fs::path& bigFile) {
    auto input = std::make_shared<TFileSource>(bigFile);
    RunStep(Opening, [&] { pdf.processInputSource(input); });
    return input;
}

// The Adobe extension level the catalog `catalog` declares (as QPDF::getExtensionLevel reads it,
// which would resolve the catalog, and with it its object stream, through qpdf).
int ExtensionLevel(TObjectReader& reader, QPDFObjectHandle catalog) {
    QPDFObjectHandle extensions =
        catalog.isDictionary() ? reader.Read(catalog.getKey("/Extensions")) : catalog;
    QPDFObjectHandle adobe = extensions.isDictionary() ? reader.Read(extensions.getKey("/ADBE"))
                                                       : QPDFObjectHandle::newNull();
    QPDFObjectHandle level = adobe.isDictionary() ? reader.Read(adobe.getKey("/ExtensionLevel"))
                                                  : QPDFObjectHandle::newNull();
    return level.isInteger() ? level.getIntValueAsInt() : 0;
}

void WriteIndex(QPDF& source, int extensionLevel, QPDF& index, const fs::path& indexPath,
                const TExtractOptions& options) {
    TAtomicFile file(indexPath, 0666);
    RunStep(Writing, [&] {
        QPDFWriter writer(index);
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
    file.Commit();
}

} // namespace

int32_t ExtractFile(const fs::path& bigFile, const TExtractSettings& settings,
                    const TExtractOptions& options) {
    QPDF source;
    MakeQuiet(source);
    std::shared_ptr<InputSource> input = OpenForReading(source, bigFile);

    // One page more than a result can tell is enough to know it cannot.
    TObjectReader reader(source, input);
    TPageRun run =
        FindPageRun(reader, settings.SeparateAtPage, std::min(settings.PageCount, MaxResult + 1));
    if (run.Pages.empty()) {
        throw TQuorvixError(QUORVIX_E_SEPARATE_AT_PAGE);
    }
    if (static_cast<int64_t>(run.Pages.size()) > MaxResult) {
        throw TQuorvixError(QUORVIX_E_TOO_MANY);
    }

    QPDF index;
    MakeQuiet(index);
    index.emptyPDF();
    TIndexStamp stamp;
    stamp.LinkText = settings.LinkText;
    stamp.Position = settings.Position;
    stamp.TextColour = settings.TextColour;
    stamp.BigFileName = bigFile.filename().string();
    BuildIndex(source, reader, index, run, stamp);

    WriteIndex(source, ExtensionLevel(reader, reader.Catalog()), index, IndexPathFor(bigFile),
               options);
    return static_cast<int32_t>(run.Pages.size());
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
    for (const fs::path& bigFile : bigFiles) {
        (void)ExtractFile(bigFile, settings, options);
    }
    return static_cast<int32_t>(bigFiles.size());
}

} // namespace quorvix
