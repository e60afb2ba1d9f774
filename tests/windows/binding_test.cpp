// The program's binding to Quorvix.dll on 32-bit Windows, against the test Quorvix.dll: the
// import by the plain name, the six stack arguments in order and removed by the library, the
// texts in the layout the library may read, and the texts of the Windows code page.
#include "core/start_action.h"
#include "core/text.h"
#include "quorvix.h"
#include "tests/windows/quorvix_probe.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include <windows.h>

namespace {

std::vector<TQuorvixProbeCall> Calls;
int32_t NextResult = 0;

} // namespace

// Called by the test Quorvix.dll with the record of each call.
extern "C" __declspec(dllexport) int32_t QuorvixProbeRecord(const TQuorvixProbeCall* call) {
    Calls.push_back(*call);
    return NextResult;
}

namespace tarn {
namespace {

static_assert(sizeof(void*) == 4, "the binding under test is the 32-bit one");

// The u with diaeresis in the code page 1252.
const std::string UUml = "\xFC";

std::string Chars(const TQuorvixProbeText& text) {
    return text.Chars;
}

// The binding as the program uses it: the imported function itself.
const TQuorvixFunction ImportedQuorvix = &Quorvix;

class QuorvixImport : public ::testing::Test {
protected:
    void SetUp() override {
        Calls.clear();
        NextResult = 0;
    }
};

TEST_F(QuorvixImport, BindsThePlainNameOfQuorvixDllWhenTheProgramLoads) {
    // Loaded with the program, before any call.
    const HMODULE library = GetModuleHandleW(L"Quorvix.dll");
    ASSERT_NE(library, nullptr);
    const FARPROC exported = GetProcAddress(library, "Quorvix");
    ASSERT_NE(exported, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(exported), reinterpret_cast<uintptr_t>(&Quorvix));
    EXPECT_EQ(GetProcAddress(library, "Quorvix@24"), nullptr);
    EXPECT_EQ(GetProcAddress(library, "_Quorvix@24"), nullptr);
}

TEST_F(QuorvixImport, RunStartActionPassesTheSixArgumentsInOrderAndReturnsTheResult) {
    const struct {
        const char* What;
        TStartInputs Inputs;
        std::string FileName;
        int32_t SeparateAtPage;
        int32_t PageCount;
        std::string LinkText;
        int32_t Position;
        int32_t TextColour;
        int32_t Result;
    } cases[] = {
        {"the road of one request",
         {" C:\\pdf\\big.pdf ", "1", "4", "Index", "3 top right", "5 blue"},
         "C:\\pdf\\big.pdf",
         1,
         4,
         "Index",
         3,
         5,
         17},
        {"every argument different, an error code back",
         {"C:\\a b\\c.pdf", "250", "12 ", "  Zur" + UUml + "ck ", "6 bottom right", "7 yellow"},
         "C:\\a b\\c.pdf",
         250,
         12,
         "  Zur" + UUml + "ck ",
         6,
         7,
         9004},
        {"all 32 bits of each number",
         {"x", "-2147483648", "$7FFFFFFF", "L", "9", "0"},
         "x",
         INT32_MIN,
         INT32_MAX,
         "L",
         9,
         0,
         INT32_MIN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        Calls.clear();
        NextResult = c.Result;
        EXPECT_EQ(RunStartAction(c.Inputs, ImportedQuorvix), c.Result);
        ASSERT_EQ(Calls.size(), 1u);
        const TQuorvixProbeCall& call = Calls[0];
        EXPECT_EQ(Chars(call.FileName), c.FileName);
        EXPECT_EQ(call.SeparateAtPage, c.SeparateAtPage);
        EXPECT_EQ(call.PageCount, c.PageCount);
        EXPECT_EQ(Chars(call.LinkText), c.LinkText);
        EXPECT_EQ(call.Position, c.Position);
        EXPECT_EQ(call.TextColour, c.TextColour);
    }
}

TEST_F(QuorvixImport, TextsAreNullWhenEmptyAndOtherwiseCarryRefCountAndLength) {
    const std::string longText = std::string(300, 'a') + "\xFC";
    const struct {
        const char* What;
        std::string SourcePath;
        std::string LinkText;
        std::string FileName; // expected; empty for null
        std::string Link;     // expected; empty for null
    } cases[] = {
        {"both empty: two nulls, the call still made", "", "", "", ""},
        {"a path of blanks trims to nothing", " \t ", "L", "", "L"},
        {"a path, an empty link text", " C:\\big.pdf", "", "C:\\big.pdf", ""},
        {"a length above 255 and a byte above 127", "C:\\x.pdf", longText, "C:\\x.pdf", longText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        Calls.clear();
        TStartInputs inputs{c.SourcePath, "1", "4", c.LinkText, "3", "5"};
        RunStartAction(inputs, ImportedQuorvix);
        ASSERT_EQ(Calls.size(), 1u);
        const std::pair<const TQuorvixProbeText*, const std::string*> texts[] = {
            {&Calls[0].FileName, &c.FileName}, {&Calls[0].LinkText, &c.Link}};
        for (const auto& [seen, expected] : texts) {
            if (expected->empty()) {
                EXPECT_TRUE(seen->IsNull);
                continue;
            }
            EXPECT_FALSE(seen->IsNull);
            EXPECT_EQ(seen->RefCount, -1);
            EXPECT_EQ(seen->Length, static_cast<int32_t>(expected->size()));
            EXPECT_EQ(seen->CharCount, static_cast<int32_t>(expected->size()));
            EXPECT_EQ(Chars(*seen), *expected);
        }
    }
}

struct TStackProbe {
    uintptr_t Before; // the stack pointer before the arguments went on
    uintptr_t After;  // the stack pointer once the call has returned
    int32_t Result;
};

// Calls Quorvix through the program's import as a caller of a Windows system function does:
// pushes the six 32-bit arguments, the last first, so that the first lies at the lowest
// address, calls, and leaves the removal of the arguments to the library. Puts the stack back
// to where it was whatever the library did, so that a fault shows as a difference, not a crash.
TStackProbe CallQuorvixByHand(const uint32_t (&arguments)[6]) {
    TStackProbe probe{};
    auto* const function = &Quorvix;
    asm volatile("movl %%esp, %%ebx\n\t"
                 "pushl 20(%%esi)\n\t"
                 "pushl 16(%%esi)\n\t"
                 "pushl 12(%%esi)\n\t"
                 "pushl 8(%%esi)\n\t"
                 "pushl 4(%%esi)\n\t"
                 "pushl (%%esi)\n\t"
                 "call *%%edi\n\t"
                 "movl %%esp, %%ecx\n\t"
                 "movl %%ebx, %%esp"
                 : "=&b"(probe.Before), "=c"(probe.After), "=a"(probe.Result)
                 : "S"(&arguments[0]), "D"(function)
                 : "edx", "memory", "cc");
    return probe;
}

TEST_F(QuorvixImport, TheLibraryTakesSixStackArgumentsFirstLowestAndRemovesThem) {
    NextResult = 9123;
    const uint32_t arguments[6] = {0, 0x11111111u, 0x22222222u, 0, 0x55555555u, 0x66666666u};
    const TStackProbe probe = CallQuorvixByHand(arguments);

    EXPECT_EQ(probe.Result, 9123);
    EXPECT_EQ(probe.After, probe.Before)
        << "the library left " << probe.Before - probe.After << " bytes on the stack";
    ASSERT_EQ(Calls.size(), 1u);
    const TQuorvixProbeCall& call = Calls[0];
    // Six 4-byte pushes and the return address: the library was entered 28 bytes lower, the
    // return address at the lowest address, above it the arguments in the declared order.
    EXPECT_EQ(call.EntryStack, probe.Before - 28);
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE("argument " + std::to_string(i + 1));
        EXPECT_EQ(call.ArgumentAddress[i], call.EntryStack + 4 + 4 * i);
    }
    EXPECT_TRUE(call.FileName.IsNull);
    EXPECT_EQ(call.SeparateAtPage, 0x11111111);
    EXPECT_EQ(call.PageCount, 0x22222222);
    EXPECT_TRUE(call.LinkText.IsNull);
    EXPECT_EQ(call.Position, 0x55555555);
    EXPECT_EQ(call.TextColour, 0x66666666);
}

// Reads the stack pointer just before and just after one call of Quorvix as
// quorvix/include/quorvix.h declares it. A declaration whose convention differed from the library's
// would leave them 24 bytes apart.
[[gnu::noinline]] TStackProbe CallQuorvixAsDeclared() {
    TStackProbe probe{};
    asm volatile("movl %%esp, %0" : "=r"(probe.Before)::"memory");
    probe.Result = Quorvix(nullptr, 1, 2, nullptr, 3, 4);
    asm volatile("movl %%esp, %0" : "=r"(probe.After)::"memory");
    return probe;
}

TEST_F(QuorvixImport, TheDeclaredConventionLeavesTheCallersStackAsItWas) {
    NextResult = 42;
    const TStackProbe probe = CallQuorvixAsDeclared();
    EXPECT_EQ(probe.Result, 42);
    EXPECT_EQ(probe.After, probe.Before);
    ASSERT_EQ(Calls.size(), 1u);
    EXPECT_EQ(Calls[0].SeparateAtPage, 1);
    EXPECT_EQ(Calls[0].TextColour, 4);
}

TEST_F(QuorvixImport, TheConversionMessageIsInTheWindowsCodePage) {
    // The tests run with LC_ALL=C, which Wine takes for the Western European code page.
    ASSERT_EQ(GetACP(), 1252u);
    const struct {
        const char* What;
        std::string ColourText;
        std::string Message;
    } cases[] = {
        {"a letter", "x", "'x' ist kein g\xFCltiger Integerwert"},
        {"a character above 127 is one byte", UUml + "5",
         "'" + UUml + "' ist kein g" + UUml + "ltiger Integerwert"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TStartInputs inputs{"C:\\big.pdf", "1", "4", "L", "3", c.ColourText};
        try {
            RunStartAction(inputs, ImportedQuorvix);
            ADD_FAILURE() << "no conversion failure";
        } catch (const EConvertError& e) {
            EXPECT_EQ(std::string(e.what()), c.Message);
        }
    }
    EXPECT_TRUE(Calls.empty());
}

} // namespace
} // namespace tarn
