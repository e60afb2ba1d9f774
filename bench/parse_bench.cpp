// Parsing one object of an object stream: the fast parser against qpdf's, on the kinds of objects
// an index reads hundreds of.
#include "quorvix/object_parser.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <memory>
#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDFTokenizer.hh>
#include <string>

namespace {

// Objects as qpdf writes them into object streams.
std::string OutlineItem() {
    return "<< /Count -3 /Dest [ 57 0 R /XYZ 72 720.5 null ] /First 112 0 R /Last 118 0 R "
           "/Next 121 0 R /Parent 101 0 R /Prev 109 0 R /Title (3.2 Setting up the device) >>";
}

std::string LinkAnnotation() {
    return "<< /A << /D [ 64 0 R /XYZ 0 792 0 ] /S /GoTo >> /Border [ 0 0 0 ] /F 4 "
           "/Rect [ 71.999 634.35 306.2 646.8 ] /StructParent 17 /Subtype /Link /Type /Annot >>";
}

std::string NameTreeLeaf() {
    std::string text = "<< /Limits [ (chapter.1) (section.4.12) ] /Names [ ";
    for (int i = 0; i < 64; ++i) {
        text += "(section." + std::to_string(i / 8) + "." + std::to_string(i % 8) + ") " +
                std::to_string(200 + i) + " 0 R ";
    }
    return text + "] >>";
}

std::string PageTreeNode() {
    std::string text = "<< /Count 10 /Kids [ ";
    for (int i = 0; i < 10; ++i) {
        text += std::to_string(300 + 3 * i) + " 0 R ";
    }
    return text + "] /Parent 2 0 R /Type /Pages >>";
}

struct TSetup {
    TSetup() {
        Pdf.emptyPDF();
        Pdf.setSuppressWarnings(true);
        for (int i = 0; i < 400; ++i) {
            Pdf.makeIndirectObject(QPDFObjectHandle::newInteger(i));
        }
    }
    QPDF Pdf;
};

TSetup& Setup() {
    static TSetup setup;
    return setup;
}

void Ours(benchmark::State& state, std::string (*make)()) {
    std::string text = "1 0 " + make() + " 7 0";
    QPDF& pdf = Setup().Pdf;
    const std::string description = "object 8 0";
    for (auto _ : state) {
        QPDFObjectHandle object;
        bool read = quorvix::ParseObject(reinterpret_cast<const unsigned char*>(text.data()),
                                         text.size(), 4, pdf, description, object);
        if (!read) {
            state.SkipWithError("not read");
            break;
        }
        benchmark::DoNotOptimize(object);
    }
}

void Qpdfs(benchmark::State& state, std::string (*make)()) {
    std::string text = "1 0 " + make() + " 7 0";
    Buffer buffer(text.size());
    std::memcpy(buffer.getBuffer(), text.data(), text.size());
    QPDF& pdf = Setup().Pdf;
    for (auto _ : state) {
        // As the object reader calls it.
        auto input = std::make_shared<BufferInputSource>("object stream 9", &buffer);
        input->seek(4, SEEK_SET);
        QPDFTokenizer tokenizer;
        bool empty = false;
        QPDFObjectHandle object =
            QPDFObjectHandle::parse(input, "object 8 0", tokenizer, empty, nullptr, &pdf);
        benchmark::DoNotOptimize(object);
    }
}

BENCHMARK_CAPTURE(Ours, OutlineItem, OutlineItem);
BENCHMARK_CAPTURE(Qpdfs, OutlineItem, OutlineItem);
BENCHMARK_CAPTURE(Ours, LinkAnnotation, LinkAnnotation);
BENCHMARK_CAPTURE(Qpdfs, LinkAnnotation, LinkAnnotation);
BENCHMARK_CAPTURE(Ours, NameTreeLeaf64, NameTreeLeaf);
BENCHMARK_CAPTURE(Qpdfs, NameTreeLeaf64, NameTreeLeaf);
BENCHMARK_CAPTURE(Ours, PageTreeNode10, PageTreeNode);
BENCHMARK_CAPTURE(Qpdfs, PageTreeNode10, PageTreeNode);

} // namespace

BENCHMARK_MAIN();
