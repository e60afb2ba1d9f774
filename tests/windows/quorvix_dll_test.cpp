// Quorvix.dll itself, as the program loads and calls it on 32-bit Windows: the start action on
// the real library, file names and link texts in code page 1252, and files that other programs
// hold open.
#include "core/start_action.h"
#include "quorvix.h"
#include "tests/quorvix/pdf_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <windows.h>

namespace quorvix::test {
namespace {

using tarn::RunStartAction;
using tarn::StartResultText;
using tarn::TStartInputs;

const tarn::TQuorvixFunction ImportedQuorvix = &Quorvix;

fs::path PlainPdf(const TTempDir& dir, const fs::path& name, int pages) {
    TPdfBuilder builder;
    builder.AddPages(pages);
    fs::path path = dir.Path() / name;
    builder.Save(path);
    return path;
}

// Another program's handle on `path`, closed at the end of the scope.
class THeldFile {
public:
    THeldFile(const fs::path& path, DWORD access, DWORD share)
        : Handle(::CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~THeldFile() { Close(); }
    THeldFile(const THeldFile&) = delete;
    THeldFile& operator=(const THeldFile&) = delete;

    bool IsOpen() const { return Handle != INVALID_HANDLE_VALUE; }
    void Close() {
        if (IsOpen()) {
            ::CloseHandle(Handle);
            Handle = INVALID_HANDLE_VALUE;
        }
    }

private:
    HANDLE Handle;
};

TEST(QuorvixDll, TheStartActionGetsThePageCountOrTheErrorCode) {
    TTempDir dir;
    fs::path big = PlainPdf(dir, "big.pdf", 6);
    TStartInputs inputs{" " + CallerName(big) + " ", "2", "3", "Index", "3 top right", "5 blue"};
    int32_t result = RunStartAction(inputs, ImportedQuorvix);
    EXPECT_EQ(StartResultText(result), "3");
    EXPECT_EQ(ReadPdf(dir / "big-idx.pdf").Pages.size(), 3u);

    inputs.SourcePath = CallerName(dir / "missing.pdf");
    EXPECT_EQ(StartResultText(RunStartAction(inputs, ImportedQuorvix)), "Attention! Error 9002");
    inputs.SourcePath.clear();
    EXPECT_EQ(StartResultText(RunStartAction(inputs, ImportedQuorvix)), "Attention! Error 9001");
}

TEST(QuorvixDll, FileNamesAndLinkTextsAreInTheAnsiCodePage) {
    ASSERT_EQ(::GetACP(), 1252u) << "the tests run in the Western European code page";
    TTempDir dir;
    // "€uro Zurück.pdf": the euro sign is 0x80 in code page 1252, but U+0080 read byte by byte.
    PlainPdf(dir, L"\u20ACuro Zur\u00FCck.pdf", 3);
    const std::string euro = "\x80";
    const std::string zurueck = "Zur\xFC"
                                "ck";
    std::string ansiName = CallerName(dir.Path()) + "\\" + euro + "uro " + zurueck + ".pdf";
    TStartInputs inputs{ansiName, "2", "5", zurueck + " " + euro, "1", "3"};
    EXPECT_EQ(RunStartAction(inputs, ImportedQuorvix), 2);

    fs::path index = dir.Path() / L"\u20ACuro Zur\u00FCck-idx.pdf";
    ASSERT_TRUE(fs::exists(index));
    {
        // qpdf holds the file open while it is read.
        TReadPdf read = ReadPdf(index);
        ASSERT_EQ(read.Pages.size(), 2u);
        std::vector<QPDFObjectHandle> shown = LastOperands(read.Pages[0], "Tj");
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].getStringValue(), zurueck + " " + euro); // WinAnsi: the same codes
        // The link back names the big file as the directory does.
        QPDFObjectHandle file =
            read.Pages[0].getKey("/Annots").getArrayItem(0).getKey("/A").getKey("/F");
        EXPECT_EQ(file.getKey("/UF").getUTF8Value(), "\xE2\x82\xAC"
                                                     "uro Zur\xC3\xBC"
                                                     "ck.pdf");
    }

    // The directory holds one big file beside its index file.
    EXPECT_EQ(Quorvix(CallerName(dir.Path()).c_str(), 1, 1, nullptr, 1, 1), 1);
}

TEST(QuorvixDll, AnIndexFileHeldOpenIsAWriteErrorAndStaysAsItWas) {
    TTempDir dir;
    fs::path big = PlainPdf(dir, "big.pdf", 3);
    std::string name = CallerName(big);
    WriteFileBytes(dir / "big-idx.pdf", "older index");
    {
        // A viewer that has the older index open, without letting others delete it.
        THeldFile viewer(dir / "big-idx.pdf", GENERIC_READ, FILE_SHARE_READ);
        ASSERT_TRUE(viewer.IsOpen());
        EXPECT_EQ(Quorvix(name.c_str(), 1, 2, "Index", 3, 5), QUORVIX_E_WRITE);
    }
    EXPECT_EQ(ReadFileBytes(dir / "big-idx.pdf"), "older index");
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"big-idx.pdf", "big.pdf"}));

    EXPECT_EQ(Quorvix(name.c_str(), 1, 2, "Index", 3, 5), 2);
    EXPECT_EQ(ReadPdf(dir / "big-idx.pdf").Pages.size(), 2u);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"big-idx.pdf", "big.pdf"}));
}

TEST(QuorvixDll, ReadsABigFileThatAnotherProgramHasOpenForWriting) {
    TTempDir dir;
    fs::path big = PlainPdf(dir, "big.pdf", 3);
    THeldFile writer(big, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ);
    ASSERT_TRUE(writer.IsOpen());
    EXPECT_EQ(Quorvix(CallerName(big).c_str(), 2, 2, "Index", 3, 5), 2);
}

// call_quorvix.exe, built beside this program.
std::wstring CallQuorvixProgram() {
    std::wstring self(MAX_PATH, L'\0');
    DWORD length = ::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    self.resize(length);
    return (fs::path(self).parent_path() / "call_quorvix.exe").wstring();
}

TEST(QuorvixDll, ARunEndedWhileItWritesTheIndexLeavesNothingAndKeepsTheOlderIndex) {
    TTempDir dir;
    fs::path big = PlainPdf(dir, "big.pdf", 3000);
    ASSERT_EQ(Quorvix(CallerName(big).c_str(), 1, 1, "Index", 3, 5), 1);
    const std::string older = ReadFileBytes(dir / "big-idx.pdf");
    const std::wstring program = CallQuorvixProgram();
    std::wstring commandLine = L"\"" + program + L"\" \"" + big.wstring() + L"\" 1 2999";
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process{};
        ASSERT_TRUE(::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                                     0, nullptr, nullptr, &startup, &process));
        // Ended as soon as the new index is being written beside the older one.
        bool writing = false;
        while (!writing && ::WaitForSingleObject(process.hProcess, 1) == WAIT_TIMEOUT) {
            writing = dir.Names().size() > 2;
        }
        bool ended = ::TerminateProcess(process.hProcess, 1) != FALSE;
        (void)::WaitForSingleObject(process.hProcess, INFINITE);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
        ASSERT_TRUE(writing && ended) << "the run ended before it could be ended while writing";
        EXPECT_EQ(dir.Names(), (std::vector<std::string>{"big-idx.pdf", "big.pdf"}));
        EXPECT_EQ(ReadFileBytes(dir / "big-idx.pdf"), older);
    }
}

} // namespace
} // namespace quorvix::test
