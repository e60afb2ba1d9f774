// Fuzz target: the library's own reader of the big file (quorvix/read/file_document.h).
//
// Each input is written to a file in a private directory and read as a PDF: its cross-reference
// sections, then every object its trailer's /Size counts (at most 20,000), the data of each
// stream, and the data decoded (at most 1 MiB a stream). The reader may refuse the file or an
// object (TDamagedFile, TQuorvixError for its limits); anything else it throws, a crash, a
// sanitizer's report or a hang stops the run. Then every object is read once more as text to
// copy (TFileDocument::ReadText), which must end as reading its value ends and read as it.
#include "fuzz/heap_watch.h"
#include "quorvix/error.h"
#include "quorvix/qpdf_edge.h"
#include "quorvix/read/file_document.h"
#include "quorvix/read/stream_decoder.h"
#include "tests/quorvix/text_copy_support.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "file_document_fuzzer: %s\n", what.c_str());
    std::abort();
}

// The file each input is written to, in a private directory removed when the process ends.
struct TInputFile {
    TInputFile() {
        std::string pattern = (fs::temp_directory_path() / "quorvix-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            Fail("mkdtemp failed");
        }
        Dir = pattern;
        Path = Dir / "big.pdf";
    }
    ~TInputFile() {
        std::error_code error;
        fs::remove_all(Dir, error);
    }
    fs::path Dir;
    fs::path Path;
};

// How reading one object ended: 0 for a value, 1 for damage, 2 for the library's limits.
template <typename TRead> int Outcome(TRead&& read) {
    try {
        read();
        return 0;
    } catch (const quorvix::TDamagedFile&) {
        return 1;
    } catch (const quorvix::TQuorvixError&) {
        return 2;
    }
}

// Reads each object as text to copy too, which must end as reading its value ends and, where it
// reads, read as the value (tests/quorvix/text_copy_support.h).
void ReadAllAsText(quorvix::TReadOnlyFile& file) {
    quorvix::TFileDocument values(file, "big.pdf");
    quorvix::TFileDocument texts(file, "big.pdf");
    const quorvix::TValue& size = values.Trailer().Get("Size");
    int64_t count = size.IsInteger() ? std::min<int64_t>(size.AsInteger(), 20000) : 0;
    for (int32_t number = 1; number < count; ++number) {
        quorvix::TObject object;
        quorvix::TObjectText text;
        int valueOutcome = Outcome([&] { object = values.Read(quorvix::TRef{number, 0}); });
        int textOutcome = Outcome([&] { texts.ReadText(quorvix::TRef{number, 0}, text); });
        if (valueOutcome != textOutcome) {
            Fail("object " + std::to_string(number) + " read as text ends otherwise");
        }
        if (valueOutcome != 0) {
            continue;
        }
        if (text.Object.IsStream != object.IsStream ||
            text.Object.Data.Offset != object.Data.Offset ||
            text.Object.Data.Length != object.Data.Length) {
            Fail("object " + std::to_string(number) + " read as text has other stream data");
        }
        text.Text.Kept = text.Object.Value;
        for (bool renumbered : {false, true}) {
            std::string fault = quorvix::test::TextCopyFault(
                object.Value, text.Text,
                renumbered ? quorvix::test::TReplace(quorvix::test::Scrambled)
                           : quorvix::test::TReplace([](quorvix::TRef ref) {
                                 return quorvix::TValue::Reference(ref);
                             }));
            if (!fault.empty()) {
                Fail("object " + std::to_string(number) + " read as text: " + fault);
            }
        }
    }
}

void ReadAll(quorvix::TReadOnlyFile& file) {
    quorvix::TFileDocument document(file, "big.pdf");
    const quorvix::TValue& size = document.Trailer().Get("Size");
    int64_t count = size.IsInteger() ? std::min<int64_t>(size.AsInteger(), 20000) : 0;
    document.Version();
    for (int32_t number = 1; number < count; ++number) {
        quorvix::TObject object = document.Read(quorvix::TRef{number, 0});
        if (object.Ref.Number != number) {
            Fail("an object read under another number");
        }
        if (object.IsStream) {
            std::string raw;
            document.RawData(object, raw);
            if (static_cast<int64_t>(raw.size()) != object.Data.Size()) {
                Fail("stream data of another size than its span");
            }
            bool exceeded = false;
            std::optional<std::string> decoded = document.Decoded(object, 1 << 20, &exceeded);
            if (decoded && decoded->size() > (1 << 20)) {
                Fail("decoded data past the limit");
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quorvix::fuzz::WatchHeap("file_document");
    static TInputFile input;
    // The other filters through qpdf, as the library's entry hands them to the reader.
    quorvix::SetOtherFilters(&quorvix::DecodeThroughQpdfEdge);
    {
        std::ofstream out(input.Path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        out.close();
        if (!out) {
            Fail("cannot write the input file");
        }
    }
    quorvix::TReadOnlyFile file(input.Path);
    try {
        ReadAll(file);
    } catch (const quorvix::TDamagedFile&) {
    } catch (const quorvix::TQuorvixError&) {
    }
    try {
        ReadAllAsText(file);
    } catch (const quorvix::TDamagedFile&) {
    } catch (const quorvix::TQuorvixError&) {
    }
    return 0;
}
