// Fuzz target: the library's parser of single objects against qpdf's own.
//
// Whenever ParseObject reads the input, qpdf's parser must read the same object from it, with no
// warning, and stop where ours stopped; whenever ours declines, it must leave its outputs alone.
#include "quorvix/object_parser.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFTokenizer.hh>
#include <string>

namespace {

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "object_parser_fuzzer: %s\n", what.c_str());
    std::abort();
}

// A document with two objects for references to point at, as an object stream's owner. Made
// again every 1000 inputs: qpdf keeps an entry for every object number a reference names.
std::unique_ptr<QPDF> MakeContext() {
    auto pdf = std::make_unique<QPDF>();
    pdf->emptyPDF();
    pdf->setSuppressWarnings(true);
    pdf->makeIndirectObject(QPDFObjectHandle::parse("<< /Kind /Three >>")); // 3 0
    pdf->makeIndirectObject(QPDFObjectHandle::parse("[ 4 ]"));              // 4 0
    return pdf;
}

// Fails unless `ours` is the same object as `theirs`, down to every nested item.
void ExpectSame(QPDFObjectHandle ours, QPDFObjectHandle theirs, const std::string& where) {
    auto differ = [&](const std::string& what) {
        Fail(where + ": " + what + ": ours " + ours.unparse() + ", qpdf's " + theirs.unparse());
    };
    if (ours.getTypeCode() != theirs.getTypeCode()) {
        differ("type");
    }
    if (ours.isIndirect() != theirs.isIndirect()) {
        differ("indirect");
    }
    if (ours.isIndirect()) {
        if (ours.getObjGen() != theirs.getObjGen()) {
            differ("reference");
        }
        return;
    }
    if (ours.unparse() != theirs.unparse()) {
        differ("text");
    }
    if (ours.getOwningQPDF() != theirs.getOwningQPDF()) {
        differ("owner");
    }
    if (ours.hasObjectDescription() != theirs.hasObjectDescription()) {
        differ("description");
    }
    if (ours.isArray()) {
        if (ours.getArrayNItems() != theirs.getArrayNItems()) {
            differ("array size");
        }
        for (int i = 0; i < ours.getArrayNItems(); ++i) {
            ExpectSame(ours.getArrayItem(i), theirs.getArrayItem(i),
                       where + "[" + std::to_string(i) + "]");
        }
    } else if (ours.isDictionary()) {
        std::map<std::string, QPDFObjectHandle> ourItems = ours.getDictAsMap();
        std::map<std::string, QPDFObjectHandle> theirItems = theirs.getDictAsMap();
        if (ourItems.size() != theirItems.size()) {
            differ("dictionary size");
        }
        for (auto& [key, value] : ourItems) {
            auto their = theirItems.find(key);
            if (their == theirItems.end()) {
                differ("key " + key);
            }
            ExpectSame(value, their->second, where + key);
        }
    } else if (ours.isString()) {
        if (ours.getStringValue() != theirs.getStringValue()) {
            differ("string value");
        }
    } else if (ours.isName()) {
        if (ours.getName() != theirs.getName()) {
            differ("name");
        }
    } else if (ours.isReal()) {
        if (ours.getRealValue() != theirs.getRealValue()) {
            differ("real value");
        }
    }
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
    QPDFObjectHandle ours = QPDFObjectHandle::newString("untouched");
    size_t end = 12345;
    const bool read = quorvix::ParseObject(data, size, 0, context, "object 7 0", ours, &end);
    if (!read) {
        if (ours.unparse() != "(untouched)" || end != 12345) {
            Fail("declined, but changed its outputs");
        }
        return 0;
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
        Fail(std::string("ours read it, qpdf threw: ") + error.what() + "; ours " + ours.unparse());
    }
    if (empty) {
        Fail("ours read it, qpdf found no object; ours " + ours.unparse());
    }
    if (!context.getWarnings().empty()) {
        Fail("ours read it, qpdf warned; ours " + ours.unparse());
    }
    if (static_cast<size_t>(input->tell()) != end) {
        Fail("ours stopped at " + std::to_string(end) + ", qpdf at " +
             std::to_string(input->tell()));
    }
    ExpectSame(ours, theirs, "object");
    return 0;
}
