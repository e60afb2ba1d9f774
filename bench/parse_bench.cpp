// Parsing one object of an object stream, the library's own parser against qpdf's, on the kinds
// of objects an index reads hundreds of; opening a big file and reading its objects with the
// library's own reader against qpdf; and writing objects, the library's writer against qpdf's
// text of them.
#include "quorvix/pdf/writer.h"

#include "quorvix/platform/platform_file.h"
#include "quorvix/qpdf_edge.h"
#include "quorvix/read/file_document.h"
#include "quorvix/read/stream_decoder.h"
#include "quorvix/read/value_parser.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFTokenizer.hh>
#include <string>

namespace {

// Objects as qpdf writes them into object streams.
std::string OutlineItem() {
    // Starts with a negative /Count and mixes a real, a null, references and a string, so one
    // short dictionary takes the parsers through many value kinds.
    return "<< /Count -3 /Dest [ 57 0 R /XYZ 72 720.5 null ] /First 112 0 R /Last 118 0 R "
           "/Next 121 0 R /Parent 101 0 R /Prev 109 0 R /Title (3.2 Setting up the device) >>";
}

// The destination sits in a dictionary inside the annotation's own, so this sample measures
// nesting as well as number arrays.
std::string LinkAnnotation() {
    return "<< /A << /D [ 64 0 R /XYZ 0 792 0 ] /S /GoTo >> /Border [ 0 0 0 ] /F 4 "
           "/Rect [ 71.999 634.35 306.2 646.8 ] /StructParent 17 /Subtype /Link /Type /Annot >>";
}

std::string NameTreeLeaf() {
    // Builds 64 pairs of a string key and a reference: i = 0 gives "(section.0.0) 200 0 R" and i =
    // 63 gives "(section.7.7) 263 0 R".
    std::string text = "<< /Limits [ (chapter.1) (section.4.12) ] /Names [ ";
    for (int i = 0; i < 64; ++i) {
        text += "(section." + std::to_string(i / 8) + "." + std::to_string(i % 8) + ") " +
                std::to_string(200 + i) + " 0 R ";
    }
    return text + "] >>";
}

std::string PageTreeNode() {
    std::string text = "<< /Count 10 /Kids [ ";
    // Writes ten references three apart, 300 to 327, to agree with the /Count of 10 above.
    for (int i = 0; i < 10; ++i) {
        text += std::to_string(300 + 3 * i) + " 0 R ";
    }
    return text + "] /Parent 2 0 R /Type /Pages >>";
}

// Holds a document with at least 400 objects, so that the references in the sample texts, the
// highest being 327, name objects that exist. A sample with higher numbers needs a larger loop
// here.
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

// The document is built on the first call and then shared by the qpdf benchmarks. They call this
// before their timed loops, which keeps the building out of the measured time.
TSetup& Setup() {
    static TSetup setup;
    return setup;
}

void Qpdfs(benchmark::State& state, std::string (*make)()) {
    // The object stands between other numbers, as it would in an object stream, so the parser has
    // to find its end itself. The prefix "1 0 " is four characters long, which is where the offset
    // 4 below comes from; change both together, here and in OwnValues.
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
        // The document is passed as the context because qpdf needs one to parse indirect
        // references such as "57 0 R". The null pointer stands for no string decrypter.
        QPDFObjectHandle object =
            QPDFObjectHandle::parse(input, "object 8 0", tokenizer, empty, nullptr, &pdf);
        benchmark::DoNotOptimize(object);
    }
}

void OwnValues(benchmark::State& state, std::string (*make)()) {
    std::string text = "1 0 " + make() + " 7 0";
    for (auto _ : state) {
        quorvix::TValue value;
        // Set anew in each pass, so that every parse starts at the object whatever the previous
        // call did to the offset.
        size_t at = 4;
        if (!quorvix::ParseValue(reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                                 at, value)) {
            // SkipWithError only marks the run as failed and does not leave the loop, so the break
            // has to follow it.
            state.SkipWithError("not read");
            break;
        }
        benchmark::DoNotOptimize(value);
    }
}

// Opens `path` with the library's reader and reads its objects 1 to `count` (all with 0, none
// with -1).
void OwnReader(benchmark::State& state, std::filesystem::path path, int count) {
    quorvix::SetOtherFilters(&quorvix::DecodeThroughQpdfEdge); // as the library's entry does
    for (auto _ : state) {
        // File and document are made inside the loop, so each pass pays for opening the file again
        // and, at its end, for closing it.
        quorvix::TReadOnlyFile file(path);
        quorvix::TFileDocument document(file, path.string());
        const quorvix::TValue& size = document.Trailer().Get("Size");
        // A count of -1 makes the loop below run zero times, which leaves opening alone. For 0 the
        // last number comes from the trailer: /Size is one more than the highest object number, so
        // a /Size of 501 reads 1 to 500. A /Size that is no integer reads nothing.
        int64_t last = count != 0 ? count : size.IsInteger() ? size.AsInteger() - 1 : 0;
        for (int32_t number = 1; number <= last; ++number) {
            quorvix::TObject object = document.Read(quorvix::TRef{number, 0});
            benchmark::DoNotOptimize(object);
        }
    }
}

// The same with qpdf: opens `path` and resolves its objects 1 to `count`.
void QpdfReader(benchmark::State& state, std::filesystem::path path, int count) {
    for (auto _ : state) {
        QPDF pdf;
        pdf.processFile(path.string().c_str());
        QPDFObjectHandle size = pdf.getTrailer().getKey("/Size");
        // Must choose the last number by the same rule as OwnReader, or the two timings no longer
        // compare the same work.
        int last = count != 0 ? count : size.isInteger() ? size.getIntValueAsInt() - 1 : 0;
        for (int number = 1; number <= last; ++number) {
            QPDFObjectHandle object = pdf.getObject(number, 0);
            // getObject only hands out a handle, and qpdf reads the object when something asks
            // about it. Asking for the type code forces that read; without it the loop would
            // measure little more than making handles.
            benchmark::DoNotOptimize(object.getTypeCode());
        }
    }
}

// The readers on the bench's inputs (bench/README.md), from QUORVIX_BENCH_INPUTS or
// build/bench-inputs: opening alone, 1,000 objects, every object.
void RegisterReaders() {
    const char* dir = std::getenv("QUORVIX_BENCH_INPUTS");
    // The fallback is a relative path, so it is found only when the program runs from the folder
    // that holds build.
    std::filesystem::path inputs = dir != nullptr ? dir : "build/bench-inputs";
    for (const char* name : {"tiny-50000", "text-5000", "nav-2000", "linear-2000", "nav-20000"}) {
        std::filesystem::path path = inputs / (std::string(name) + ".pdf");
        // An input that has not been generated is left out without a message, so a shorter list of
        // results can simply mean missing files.
        if (!std::filesystem::exists(path)) {
            continue;
        }
        for (int count : {-1, 1000, 0}) {
            std::string objects = count < 0 ? "open" : count == 0 ? "all" : std::to_string(count);
            // The path and count are captured by value because the benchmarks run after this
            // function has returned and its locals are gone.
            auto own = [path, count](benchmark::State& state) { OwnReader(state, path, count); };
            auto theirs = [path, count](benchmark::State& state) {
                QpdfReader(state, path, count);
            };
            // The name is made of reader, input and amount, as in "OwnReader/nav-2000/open" or
            // "OwnReader/nav-2000/1000", so a filter can pick out one input for both readers.
            benchmark::RegisterBenchmark(("OwnReader/" + std::string(name) + "/" + objects).c_str(),
                                         own)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(
                ("QpdfReader/" + std::string(name) + "/" + objects).c_str(), theirs)
                ->Unit(benchmark::kMillisecond);
        }
    }
}

// The second argument labels the case in the results and the third is the function passed as
// `make`. Both parsers are registered with the same four makers, so that their results can be set
// side by side.
BENCHMARK_CAPTURE(OwnValues, OutlineItem, OutlineItem);
BENCHMARK_CAPTURE(OwnValues, LinkAnnotation, LinkAnnotation);
BENCHMARK_CAPTURE(OwnValues, NameTreeLeaf64, NameTreeLeaf);
BENCHMARK_CAPTURE(OwnValues, PageTreeNode10, PageTreeNode);
BENCHMARK_CAPTURE(Qpdfs, OutlineItem, OutlineItem);
BENCHMARK_CAPTURE(Qpdfs, LinkAnnotation, LinkAnnotation);
BENCHMARK_CAPTURE(Qpdfs, NameTreeLeaf64, NameTreeLeaf);
BENCHMARK_CAPTURE(Qpdfs, PageTreeNode10, PageTreeNode);

// A link annotation as the index writes them, in the library's model.
quorvix::TValue LinkValue(int target) {
    using quorvix::TValue;
    quorvix::TDictionary action;
    action.Set("S", TValue::Name("GoTo"));
    action.Set("D", TValue::Array({TValue::Reference({target, 0}), TValue::Name("XYZ"),
                                   TValue::Integer(0), TValue::Integer(792), TValue::Integer(0)}));
    quorvix::TDictionary link;
    link.Set("Type", TValue::Name("Annot"));
    link.Set("Subtype", TValue::Name("Link"));
    // Reals are given as text, so the digits stand here exactly as in the text that QpdfsUnparse
    // parses.
    link.Set("Rect", TValue::Array({TValue::Real("71.999"), TValue::Real("634.35"),
                                    TValue::Real("306.2"), TValue::Real("646.8")}));
    link.Set("Border", TValue::Array({TValue::Integer(0), TValue::Integer(0), TValue::Integer(0)}));
    link.Set("A", TValue::Dictionary(std::move(action)));
    link.Set("Contents", TValue::String("Section (3.2)"));
    return TValue::Dictionary(std::move(link));
}

// Counts what it is given, as a file would take it, without keeping it.
class TCountingSink : public quorvix::TByteSink {
public:
    void Put(const char* data, size_t length) override {
        benchmark::DoNotOptimize(data);
        // Adds up the lengths so that WriteFile can report bytes per second without any disk time
        // in the result.
        Bytes += length;
        ++Puts;
    }
    size_t Bytes = 0;
    size_t Puts = 0;
};

constexpr int WrittenObjects = 100'000;

// A whole file of 100,000 small dictionaries: each object's text, the table and the trailer.
void WriteFile(benchmark::State& state) {
    // The 100 values are built before timing starts and reused in turn, so object 100 takes the
    // value of object 0 again. The loop thus measures writing and not the building of
    // dictionaries.
    std::vector<quorvix::TValue> values;
    for (int i = 0; i < 100; ++i) {
        values.push_back(LinkValue(1000 + i));
    }
    size_t bytes = 0;
    for (auto _ : state) {
        // Each pass needs a fresh sink and writer: the byte count starts at zero again and the
        // writer begins a new file.
        TCountingSink sink;
        quorvix::TPdfWriter writer(sink, "1.7");
        for (int i = 0; i < WrittenObjects; ++i) {
            writer.Write(writer.Reserve(), values[static_cast<size_t>(i % 100)]);
        }
        quorvix::TDictionary trailer;
        trailer.Set("Root", quorvix::TValue::Reference({1, 0}));
        writer.Finish(std::move(trailer));
        bytes = sink.Bytes;
    }
    // The library multiplies this by the number of passes and divides by the time, so a pass of 50
    // ms shows as 2,000,000 objects per second.
    state.counters["objects/s"] = benchmark::Counter(static_cast<double>(WrittenObjects),
                                                     benchmark::Counter::kIsIterationInvariantRate);
    // `bytes` is the size from the last pass alone. Every pass writes the same objects, so
    // multiplying by the passes gives the total.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}
BENCHMARK(WriteFile)->Unit(benchmark::kMillisecond);

// One dictionary's text: the library's AppendValue against qpdf's unparse of the same.
void OursAppendValue(benchmark::State& state) {
    quorvix::TValue value = LinkValue(64);
    std::string out;
    for (auto _ : state) {
        // AppendValue adds to the end of the text, so without this the string would grow with
        // every pass.
        out.clear();
        quorvix::AppendValue(value, out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(OursAppendValue);

void QpdfsUnparse(benchmark::State& state) {
    QPDF& pdf = Setup().Pdf;
    // Spells out the same dictionary as LinkValue(64), so a change to one has to be made in the
    // other. It is parsed before the loop, which leaves unparse alone to be timed.
    QPDFObjectHandle value = QPDFObjectHandle::parse(
        &pdf, "<< /Type /Annot /Subtype /Link /Rect [ 71.999 634.35 306.2 646.8 ] "
              "/Border [ 0 0 0 ] /A << /S /GoTo /D [ 64 0 R /XYZ 0 792 0 ] >> "
              "/Contents (Section \\(3.2\\)) >>");
    for (auto _ : state) {
        std::string out = value.unparse();
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(QpdfsUnparse);

} // namespace

int main(int argc, char** argv) {
    // Has to come before RunSpecifiedBenchmarks, which runs only what is registered by then.
    RegisterReaders();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
