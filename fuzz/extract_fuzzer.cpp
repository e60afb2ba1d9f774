// Fuzz target: the library's one function on the input's bytes as a PDF file.
//
// Each input is written to "big.pdf" in a private directory and Quorvix copies pages 2 to 4 of
// it with a link text. Besides the sanitizers' findings, a broken promise of the library stops
// the run: a result that says pages were written must leave an index file that qpdf reads with
// that many pages, an error must leave no file behind (no index, no temporary file), and the big
// file must stay as it was.
#include "quorvix.h"

#include "fuzz/heap_watch.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "extract_fuzzer: %s\n", what.c_str());
    std::abort();
}

// The private directory of this process, removed when the process ends normally.
class TWorkDir {
public:
    TWorkDir() {
        std::string pattern = (fs::temp_directory_path() / "quorvix-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            Fail("mkdtemp failed");
        }
        Dir = pattern;
    }
    ~TWorkDir() {
        std::error_code error;
        fs::remove_all(Dir, error);
    }
    TWorkDir(const TWorkDir&) = delete;
    TWorkDir& operator=(const TWorkDir&) = delete;

    const fs::path& Path() const { return Dir; }

    // Removes everything in the directory and returns the names that were there.
    std::vector<std::string> Clear() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(Dir)) {
            names.push_back(entry.path().filename().string());
            std::error_code error;
            fs::remove_all(entry.path(), error);
            if (error) {
                Fail("cannot remove " + entry.path().string());
            }
        }
        return names;
    }

private:
    fs::path Dir;
};

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Returns the page count of the file at `path` as qpdf reads it, or -1 and the reason in
// `problem` when qpdf cannot.
int PagesOf(const fs::path& path, std::string& problem) {
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(path.c_str());
        return static_cast<int>(QPDFPageDocumentHelper(pdf).getAllPages().size());
    } catch (const std::exception& error) {
        problem = error.what();
        return -1;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quorvix::fuzz::WatchHeap("extract");
    static const TWorkDir work;
    const fs::path big = work.Path() / "big.pdf";
    const fs::path index = work.Path() / "big-idx.pdf";
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream out(big, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            Fail("cannot write " + big.string());
        }
    }

    const int32_t result = Quorvix(big.c_str(), 2, 3, "Index", 3, 5);

    if (ReadBytes(big) != bytes) {
        Fail("the big file was changed");
    }
    if (result >= QUORVIX_ERROR_FIRST && result <= QUORVIX_ERROR_LAST) {
        if (fs::exists(index)) {
            Fail("error " + std::to_string(result) + " but an index file was written");
        }
    } else if (result < 1 || result > 3) {
        Fail("result " + std::to_string(result) + " for a run of 3 pages");
    } else {
        std::string problem;
        const int pages = PagesOf(index, problem);
        if (pages != result) {
            Fail("result " + std::to_string(result) + " but the index file has " +
                 std::to_string(pages) + " readable pages " + problem);
        }
    }
    const size_t expected = fs::exists(index) ? 2 : 1;
    std::vector<std::string> left = work.Clear();
    if (left.size() != expected) {
        std::string names;
        for (const std::string& name : left) {
            names += " " + name;
        }
        Fail("files left behind:" + names);
    }
    return 0;
}
