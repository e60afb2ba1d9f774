// Fuzz target: the library's parser of single objects against qpdf's own.
//
// Whenever ParseValue reads the input, qpdf's parser must read the same value from it, with no
// warning; the library takes anything qpdf would warn about for damage, so it may decline more.
// And the library's writer must write that value so that ParseValue reads it back the same; and
// ScanValue (quorvix/read/value_scanner.h) must read what ParseValue reads, the same way.
#include "quorvix/pdf/writer.h"
#include "quorvix/qpdf/qpdf_document.h"
#include "quorvix/read/value_parser.h"
#include "tests/quorvix/text_copy_support.h"
#include "tests/quorvix/value_support.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFTokenizer.hh>
#include <string>
#include <utility>

namespace {

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "object_parser_fuzzer: %s\n", what.c_str());
    std::abort();
}

// A document for the references qpdf's parser makes. Made again every 1000 inputs: qpdf keeps an
// entry for every object number a reference names.
std::unique_ptr<QPDF> MakeContext() {
    auto pdf = std::make_unique<QPDF>();
    pdf->emptyPDF();
    pdf->setSuppressWarnings(true);
    return pdf;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Never destroyed at exit, when qpdf's own static objects may be gone already.
    static QPDF* owner = nullptr;
    static int uses = 0;
    if (owner == nullptr || ++uses % 1000 == 0) {
        delete owner;
        owner = MakeContext().release();
    }
    QPDF& context = *owner;
    context.getWarnings(); // drops the warnings of earlier inputs
    // The scanner of text to copy reads what the parser reads, the same way.
    for (bool topReference : {false, true}) {
        if (std::string fault = quorvix::test::ScanFault(data, size, 0, topReference);
            !fault.empty()) {
            Fail("the scanner against the parser: " + fault);
        }
    }
    quorvix::TValue ours;
    size_t at = 0;
    if (!quorvix::ParseValue(data, size, at, ours)) {
        return 0;
    }
    if (at > size) {
        Fail("read past the end");
    }
    // What the reader takes, the writer writes so that the reader takes it back the same.
    std::string written;
    quorvix::AppendValue(ours, written);
    quorvix::TValue again;
    size_t end = 0;
    if (!quorvix::ParseValue(reinterpret_cast<const unsigned char*>(written.data()), written.size(),
                             end, again) ||
        end != written.size() || !(again == ours)) {
        Fail("ours read it, wrote " + written + ", and read that otherwise");
    }

    Buffer buffer(size);
    if (size != 0) {
        std::memcpy(buffer.getBuffer(), data, size);
    }
    auto input = std::make_shared<BufferInputSource>("object stream 9", &buffer);
    QPDFObjectHandle theirs;
    bool empty = false;
    try {
        QPDFTokenizer tokenizer;
        theirs = QPDFObjectHandle::parse(input, "object 7 0", tokenizer, empty, nullptr, &context);
    } catch (const std::exception& error) {
        // An integer past 64 bits: qpdf gives up the object, the renderers (and ours) read a
        // real.
        if (std::string(error.what()).find("overflow/underflow converting") != std::string::npos) {
            return 0;
        }
        Fail(std::string("ours read it, qpdf threw: ") + error.what());
    }
    if (empty) {
        Fail("ours read it, qpdf found no object");
    }
    if (!context.getWarnings().empty()) {
        Fail("ours read it, qpdf warned: " + theirs.unparse());
    }
    if (!(quorvix::test::SortedKeys(quorvix::FromQpdf(theirs)) ==
          quorvix::test::SortedKeys(ours))) {
        Fail("ours and qpdf's differ; qpdf's " + theirs.unparse());
    }
    return 0;
}
