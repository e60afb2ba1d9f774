/*
 * Puts qpdf behind the library's edge interface, with failures returned as result codes instead of
 * thrown. OpenThroughQpdf makes a file object that owns the input; its Open reads that input
 * directly, while OpenRebuilt makes a document over a rebuilt copy held in memory. Each document
 * answers reads from its own QPDF and can also write an index that carries that QPDF's encryption.
 * Work that may throw runs inside RunQpdfStepAsCode.
 */
#include "quorvix/qpdf/qpdf_edge_file.h"

#include "quorvix.h"
#include "quorvix/qpdf/file_source.h"
#include "quorvix/qpdf/qpdf_document.h"
#include "quorvix/qpdf/qpdf_error.h"
#include "quorvix/qpdf/recovery.h"

#include <optional>
#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFLogger.hh>
#include <qpdf/QPDFWriter.hh>
#include <utility>

namespace quorvix {
namespace {

// Both codes are the same, so a failed system call and an ordinary failure while writing an index
// are reported alike.
constexpr TStepCodes Writing{QUORVIX_E_WRITE, QUORVIX_E_WRITE};

void MakeQuiet(QPDF& pdf) {
    pdf.setSuppressWarnings(true);
    std::shared_ptr<QPDFLogger> logger = QPDFLogger::create();
    logger->setInfo(logger->discard());
    logger->setWarn(logger->discard());
    logger->setError(logger->discard());
    pdf.setLogger(logger);
}

// qpdf's writer writing into an edge sink. Neither write nor finish throws (qpdf's writer
// finishes its pipelines in destructors); the sink keeps a failure.
class TSinkPipeline : public Pipeline {
public:
    explicit TSinkPipeline(TEdgeSink& sink) : Pipeline("index file", nullptr), Sink(sink) {}

    void write(unsigned char const* data, size_t length) override { Sink.Write(data, length); }
    void finish() override {}

private:
    // Borrowed: the sink must outlive the pipeline.
    TEdgeSink& Sink;
};

class TDocumentOfQpdf final : public TQpdfEdgeDocument {
public:
    // Opens `input` with qpdf; `rebuilt`: the bytes that `input` reads, when they are a rebuilt
    // file held here. Throws what qpdf throws.
    TDocumentOfQpdf(std::shared_ptr<InputSource> input, std::string rebuilt, TStepCodes codes)
        : Input(std::move(input)), Rebuilt(std::move(rebuilt)), Codes(codes) {
        MakeQuiet(Pdf);
        // A null input means the bytes are in Rebuilt. The buffer points into that member without
        // copying it, and the final true makes the source own the Buffer object, not the bytes.
        if (Input == nullptr) {
            Input = std::make_shared<BufferInputSource>(
                "rebuilt file",
                new Buffer(reinterpret_cast<unsigned char*>(Rebuilt.data()), Rebuilt.size()), true);
        }
        Pdf.processInputSource(Input);
        Document.emplace(Pdf);
    }

    const TDictionary& Trailer() const noexcept override { return Document->Trailer(); }

    int32_t Version(std::string& version) noexcept override {
        return RunQpdfStepAsCode(Codes, [&] { version = Document->Version(); });
    }

    int32_t Read(TRef ref, TObject& object) noexcept override {
        return RunQpdfStepAsCode(Codes, [&] { object = Document->Read(ref); });
    }

    int32_t RawData(const TObject& stream, std::string& out) noexcept override {
        return RunQpdfStepAsCode(Codes, [&] { Document->RawData(stream, out); });
    }

    int32_t Decoded(const TObject& stream, size_t limit, std::optional<std::string>& decoded,
                    bool& exceeded) noexcept override {
        return RunQpdfStepAsCode(Codes, [&] {
            exceeded = false;
            decoded = Document->Decoded(stream, limit, &exceeded);
        });
    }

    // Suppressing warnings only stops their output; qpdf still records them, so this works after
    // MakeQuiet.
    bool Warned() const noexcept override { return Pdf.anyWarnings(); }
    bool Encrypted() const noexcept override { return Pdf.isEncrypted(); }

    int32_t Encrypt(std::string_view plain, bool staticId, TEdgeSink& sink) noexcept override {
        // Uses Writing in place of Codes, as this step produces output. A return of 0 does not
        // show that the sink took the bytes: the pipeline throws nothing, so the caller must also
        // check the sink.
        return RunQpdfStepAsCode(Writing, [&] {
            QPDF index;
            MakeQuiet(index);
            index.processMemoryFile("index", plain.data(), plain.size());
            // Declared before the writer, which keeps a pointer to it, so that it is destroyed
            // after the writer.
            TSinkPipeline pipeline(sink);
            QPDFWriter writer(index);
            writer.setOutputPipeline(&pipeline);
            writer.setStaticID(staticId);
            writer.setDecodeLevel(qpdf_dl_none);
            writer.setObjectStreamMode(qpdf_o_generate);
            writer.setMinimumPDFVersion(Pdf.getPDFVersion());
            writer.copyEncryptionParameters(Pdf);
            writer.write();
        });
    }

private:
    // Members are destroyed in reverse order: Document goes before the Pdf it works on, and Pdf
    // before the Rebuilt bytes it may read from. Keep this order.
    std::shared_ptr<InputSource> Input;
    std::string Rebuilt;
    TStepCodes Codes;
    QPDF Pdf;
    std::optional<TQpdfDocument> Document;
};

class TFileOfQpdf final : public TQpdfEdgeFile {
public:
    TFileOfQpdf(TReadOnlyFile file, const std::string& name, TStepCodes codes)
        : Input(std::make_shared<TFileSource>(std::move(file), name)), Codes(codes) {}

    int32_t Open(std::unique_ptr<TQpdfEdgeDocument>& document) noexcept override {
        return RunQpdfStepAsCode(Codes, [&] {
            document = std::make_unique<TDocumentOfQpdf>(Input, std::string(), Codes);
        });
    }

    int32_t OpenRebuilt(std::unique_ptr<TQpdfEdgeDocument>& document) noexcept override {
        return RunQpdfStepAsCode(Codes, [&] {
            std::optional<std::string> rebuilt = RebuildObjectTable(*Input);
            // Finding no table, or an exhausted input, gives no error code: the call returns 0 and
            // leaves `document` as it was, so the caller must check it.
            if (rebuilt && !Input->Exhausted()) {
                document = std::make_unique<TDocumentOfQpdf>(nullptr, std::move(*rebuilt), Codes);
            }
        });
    }

    bool Exhausted() const noexcept override { return Input->Exhausted(); }

private:
    std::shared_ptr<TFileSource> Input;
    TStepCodes Codes;
};

} // namespace

int32_t OpenThroughQpdf(TReadOnlyFile file, const std::string& name, TStepCodes codes,
                        std::unique_ptr<TQpdfEdgeFile>& opened) noexcept {
    return RunQpdfStepAsCode(
        codes, [&] { opened = std::make_unique<TFileOfQpdf>(std::move(file), name, codes); });
}

} // namespace quorvix
