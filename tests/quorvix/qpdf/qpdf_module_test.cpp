// libQuorvix.so and its qpdf module (quorvix/libQuorvix-qpdf.so.0): the library links no qpdf,
// loads the module from the folder "quorvix" beside itself only for a big file that needs it, and
// without the module still reads ordinary files.
#include "quorvix.h"
#include "tests/quorvix/test_support.h"

#include <cstdio>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>
#include <set>
#include <string>

namespace quorvix::test {
namespace {

// The libraries that the ELF file `path` names as needed (readelf -d).
std::set<std::string> NeededLibraries(const std::string& path) {
    std::string command = "readelf -d '" + path + "' 2>/dev/null";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    std::set<std::string> needed;
    if (pipe == nullptr) {
        return needed;
    }
    char line[4096];
    while (std::fgets(line, sizeof(line), pipe) != nullptr) {
        std::string text = line;
        size_t open = text.find("(NEEDED)");
        size_t from = text.find('[');
        size_t to = text.find(']');
        if (open != std::string::npos && from != std::string::npos && to > from) {
            needed.insert(text.substr(from + 1, to - from - 1));
        }
    }
    ::pclose(pipe);
    return needed;
}

bool NeedsAnyOf(const std::set<std::string>& needed, const std::set<std::string>& prefixes) {
    for (const std::string& library : needed) {
        for (const std::string& prefix : prefixes) {
            if (library.rfind(prefix, 0) == 0) {
                return true;
            }
        }
    }
    return false;
}

TEST(QpdfModule, OnlyTheModuleNeedsQpdf) {
    const std::set<std::string> qpdfAndItsOwn{"libqpdf", "libgnutls",  "libnettle",
                                              "libgmp",  "libp11-kit", "libjpeg"};
    std::set<std::string> library = NeededLibraries(QUORVIX_LIBRARY_FILE);
    std::set<std::string> module = NeededLibraries(QUORVIX_QPDF_MODULE_FILE);
    ASSERT_FALSE(library.empty()) << "readelf did not read " << QUORVIX_LIBRARY_FILE;
    EXPECT_FALSE(NeedsAnyOf(library, qpdfAndItsOwn));
    EXPECT_TRUE(NeedsAnyOf(module, {"libqpdf"}));
}

using TQuorvixFunction = int32_t(const char*, int32_t, int32_t, const char*, int32_t, int32_t);

// Where a copy of the module lies beside a copy of the library.
enum class TModulePlace {
    None,
    InItsFolder, // quorvix/ beside the library, as installed
    Beside,      // beside the library itself, where the loader's search path may be
};

// A copy of libQuorvix.so in a directory of its own, with or without the module, loaded apart from
// the one the tests link.
class TCopiedLibrary {
public:
    explicit TCopiedLibrary(TModulePlace place) {
        fs::copy_file(QUORVIX_LIBRARY_FILE, Dir / "libQuorvix.so.0");
        fs::path name = fs::path(QUORVIX_QPDF_MODULE_FILE).filename();
        if (place == TModulePlace::InItsFolder) {
            fs::create_directory(Dir / "quorvix");
            fs::copy_file(QUORVIX_QPDF_MODULE_FILE, Dir / "quorvix" / name);
        } else if (place == TModulePlace::Beside) {
            fs::copy_file(QUORVIX_QPDF_MODULE_FILE, Dir / name);
        }
        Handle = ::dlopen((Dir / "libQuorvix.so.0").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (Handle != nullptr) {
            Function = reinterpret_cast<TQuorvixFunction*>(::dlsym(Handle, "Quorvix"));
        }
    }
    ~TCopiedLibrary() {
        if (Handle != nullptr) {
            ::dlclose(Handle);
        }
    }
    TCopiedLibrary(const TCopiedLibrary&) = delete;
    TCopiedLibrary& operator=(const TCopiedLibrary&) = delete;

    int32_t Run(const fs::path& big) const {
        return Function(CallerName(big).c_str(), 2, 2, "Index", 1, 1);
    }

    TTempDir Dir;
    void* Handle = nullptr;
    TQuorvixFunction* Function = nullptr;
};

// The big files of each kind: one the library reads itself, one encrypted and one whose
// cross-reference offset is wrong, which only qpdf reads.
struct TBigFiles {
    TTempDir Dir;
    fs::path Plain = PlainPdf(Dir, "plain.pdf", 4);
    fs::path Encrypted = Dir / "encrypted.pdf";
    fs::path Damaged = Dir / "damaged.pdf";
    fs::path HexContent = Dir / "hex.pdf"; // plain, but its content needs qpdf to decode

    TBigFiles() {
        std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>",
                                         "<< /Type /Pages /Kids [ 3 0 R 5 0 R 7 0 R ] /Count 3 >>"};
        for (int page = 3; page <= 7; page += 2) {
            objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 200 200 ] /Contents " +
                              std::to_string(page + 1) +
                              " 0 R /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 "
                              "/BaseFont /Helvetica >> /F2 << /Type /Font /Subtype /Type1 "
                              "/BaseFont /Courier >> >> >> >>");
            // BT /F1 9 Tf (x) Tj ET
            std::string hex = "4254202f463120392054662028782920546a204554>";
            objects.push_back("<< /Filter /ASCIIHexDecode /Length " + std::to_string(hex.size()) +
                              " >>\nstream\n" + hex + "\nendstream");
        }
        WriteFileBytes(HexContent, RawPdf(objects));

        TPdfBuilder builder;
        builder.AddPages(4);
        std::string name = Encrypted.string(); // the writer keeps the pointer
        QPDFWriter writer(builder.Pdf(), name.c_str());
        writer.setStaticID(true);
        writer.setR6EncryptionParameters("", "owner", true, true, true, true, true, true,
                                         qpdf_r3p_full, true);
        writer.write();
        std::string bytes = ReadFileBytes(Plain);
        size_t at = bytes.rfind("startxref\n");
        bytes.replace(at, std::string::npos, "startxref\n17\n%%EOF\n");
        WriteFileBytes(Damaged, bytes);
    }
};

// Only its own folder counts: a module beside the library is not looked for.
TEST(QpdfModule, WithoutItOrdinaryFilesStillExtractAndTheOthersFailAsUnexpected) {
    for (TModulePlace place : {TModulePlace::None, TModulePlace::Beside}) {
        SCOPED_TRACE(place == TModulePlace::None ? "none" : "beside");
        TBigFiles big;
        TCopiedLibrary library(place);
        ASSERT_NE(library.Function, nullptr) << ::dlerror();
        EXPECT_EQ(library.Run(big.Plain), 2);
        EXPECT_EQ(ReadPdf(big.Dir / "plain-idx.pdf").Pages.size(), 2u);
        // Content it cannot decode without qpdf: the pages keep all their resources.
        EXPECT_EQ(library.Run(big.HexContent), 2);
        TReadPdf hex = ReadPdf(big.Dir / "hex-idx.pdf");
        ASSERT_EQ(hex.Pages.size(), 2u);
        EXPECT_TRUE(hex.Pages[0].getKey("/Resources").getKey("/Font").hasKey("/F2"));
        EXPECT_EQ(library.Run(big.Encrypted), QUORVIX_E_UNEXPECTED);
        EXPECT_EQ(library.Run(big.Damaged), QUORVIX_E_UNEXPECTED);
        EXPECT_FALSE(fs::exists(big.Dir / "encrypted-idx.pdf"));
        EXPECT_FALSE(fs::exists(big.Dir / "damaged-idx.pdf"));
    }
}

TEST(QpdfModule, InItsFolderBesideTheLibraryItReadsEncryptedAndDamagedFiles) {
    TBigFiles big;
    TCopiedLibrary library(TModulePlace::InItsFolder);
    ASSERT_NE(library.Function, nullptr) << ::dlerror();
    EXPECT_EQ(library.Run(big.Encrypted), 2);
    EXPECT_EQ(library.Run(big.Damaged), 2);
    // With it, the content decodes and the fonts it does not use stay behind.
    EXPECT_EQ(library.Run(big.HexContent), 2);
    TReadPdf hex = ReadPdf(big.Dir / "hex-idx.pdf");
    ASSERT_EQ(hex.Pages.size(), 2u);
    EXPECT_TRUE(hex.Pages[0].getKey("/Resources").getKey("/Font").hasKey("/F1"));
    EXPECT_FALSE(hex.Pages[0].getKey("/Resources").getKey("/Font").hasKey("/F2"));
    EXPECT_EQ(ReadPdf(big.Dir / "damaged-idx.pdf").Pages.size(), 2u);
    EXPECT_EQ(library.Run(big.Plain), 2);
}

// The names of the functions that the ELF file `path` defines (nm -C), its local ones too.
std::string DefinedFunctions(const std::string& path) {
    std::string command = "nm -C --defined-only '" + path + "' 2>/dev/null";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    std::string names;
    if (pipe == nullptr) {
        return names;
    }
    char line[8192];
    while (std::fgets(line, sizeof(line), pipe) != nullptr) {
        names += line;
    }
    ::pclose(pipe);
    return names;
}

// The module is qpdf's glue: it opens, decodes and encrypts; finding the pages, building, writing
// and reading back the index are the library's alone.
TEST(QpdfModule, CarriesNoCopyOfTheEngine) {
    std::string library = DefinedFunctions(QUORVIX_LIBRARY_FILE);
    std::string module = DefinedFunctions(QUORVIX_QPDF_MODULE_FILE);
    ASSERT_NE(module.find("quorvix::TQpdfDocument::Read("), std::string::npos)
        << "nm did not read " << QUORVIX_QPDF_MODULE_FILE;
    for (const char* engine :
         {"quorvix::BuildIndex(", "quorvix::FindPageRun(", "quorvix::TPdfWriter::TPdfWriter(",
          "quorvix::TContentScanner::Scan(", "quorvix::TFileDocument::TFileDocument(",
          "quorvix::ReadsBack(", "quorvix::TAtomicFile::Commit("}) {
        SCOPED_TRACE(engine);
        EXPECT_NE(library.find(engine), std::string::npos);
        EXPECT_EQ(module.find(engine), std::string::npos);
    }
}

// The module's own failures cross the seam as codes, not as exceptions the library's copy could
// not catch as its own; the index of an encrypted big file is encrypted by the module, and read
// back through it, before it is put in place.
TEST(QpdfModule, ItsFailuresComeBackAsTheirCodesAndItsIndexesAreEncrypted) {
    TBigFiles big;
    TPdfBuilder secret;
    secret.AddPages(4);
    secret.Save(big.Dir / "secret.pdf", "user", "owner");
    TPdfBuilder single;
    single.AddPages(1);
    single.Save(big.Dir / "single.pdf", "", "owner");
    WriteFileBytes(big.Dir / "header-only.pdf", "%PDF-1.7\n");
    TCopiedLibrary library(TModulePlace::InItsFolder);
    ASSERT_NE(library.Function, nullptr) << ::dlerror();

    struct TCase {
        const char* File;
        int32_t Result;
    } cases[] = {
        {"secret.pdf", QUORVIX_E_PASSWORD},
        {"header-only.pdf", QUORVIX_E_DAMAGED},
        {"single.pdf", QUORVIX_E_SEPARATE_AT_PAGE},
        {"encrypted.pdf", 2},
        {"damaged.pdf", 2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.File);
        fs::path file = big.Dir / c.File;
        EXPECT_EQ(library.Run(file), c.Result);
        fs::path index = big.Dir / (file.stem().string() + "-idx.pdf");
        EXPECT_EQ(fs::exists(index), c.Result == 2);
    }
    QPDF index;
    index.processFile((big.Dir / "encrypted-idx.pdf").c_str());
    EXPECT_TRUE(index.isEncrypted());
    EXPECT_EQ(index.getAllPages().size(), 2u);
}

TEST(QpdfModule, HandsItsEdgeOnlyToALibraryOfItsOwnBuild) {
    void* module = ::dlopen(QUORVIX_QPDF_MODULE_FILE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << ::dlerror();
    using TFactory = void*(const char*);
    auto* factory = reinterpret_cast<TFactory*>(::dlsym(module, "QuorvixQpdfEdge"));
    ASSERT_NE(factory, nullptr);
    EXPECT_NE(factory(QUORVIX_QPDF_EDGE_BUILD), nullptr);
    EXPECT_EQ(factory(nullptr), nullptr);
    EXPECT_EQ(factory(""), nullptr);
    std::string other = QUORVIX_QPDF_EDGE_BUILD;
    other.back() = other.back() == '0' ? '1' : '0';
    EXPECT_EQ(factory(other.c_str()), nullptr);
    ::dlclose(module);
}

} // namespace
} // namespace quorvix::test
