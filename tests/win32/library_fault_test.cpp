// Faults of the processor inside a guarded call: the message that names them, the call that
// ends while the program goes on, the thread's handler chain as it was, and the window that
// reports a fault inside the library like any other failure.
#include "win32/library_fault.h"

#include "tests/win32/window_fixture.h"
#include "win32/ansi_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <stdexcept>
#include <string>

namespace tarn::test {
namespace {

void* ChainHead() {
    void* head = nullptr;
    asm volatile("movl %%fs:0, %0" : "=r"(head));
    return head;
}

// The faults, each in a function of this program, so that the module is the test program.
__attribute__((noinline)) void WriteTo(uintptr_t address) {
    *reinterpret_cast<volatile int*>(address) = 1;
}

__attribute__((noinline)) int ReadFrom(uintptr_t address) {
    return *reinterpret_cast<volatile int*>(address);
}

volatile int Quotient = 0;

__attribute__((noinline)) void Divide(int dividend, int divisor) {
    volatile int by = divisor;
    Quotient = dividend / by;
}

std::string ProgramName() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    const std::string full(path, length);
    return full.substr(full.find_last_of("\\/") + 1);
}

std::string CaughtMessage(const std::function<void()>& call, DWORD& code) {
    try {
        CallCatchingFaults(call);
    } catch (const EExternalFault& fault) {
        code = fault.Code();
        return fault.what();
    }
    code = 0;
    return "(nothing caught)";
}

TEST(CallCatchingFaults, TurnsFaultsIntoFailuresThatNameTheFaultModuleAndAddress) {
    const std::string module = " in module '" + ProgramName() + "'";
    const struct {
        const char* Name;
        std::function<void()> Call;
        DWORD Code;
        std::string Pattern; // the address of the fault as [0-9A-F]{8}
    } cases[] = {
        {"write to 0", [] { WriteTo(0); }, EXCEPTION_ACCESS_VIOLATION,
         "Access violation at address [0-9A-F]{8}" + module + "\\. Write of address 00000000"},
        {"read of 0x10", [] { ReadFrom(0x10); }, EXCEPTION_ACCESS_VIOLATION,
         "Access violation at address [0-9A-F]{8}" + module + "\\. Read of address 00000010"},
        {"division by zero", [] { Divide(7, 0); }, EXCEPTION_INT_DIVIDE_BY_ZERO,
         "Division by zero at address [0-9A-F]{8}" + module},
        {"an exception of its own", [] { RaiseException(0xE0001234u, 0, 0, nullptr); }, 0xE0001234u,
         "External exception E0001234 at address [0-9A-F]{8} in module '[^']+'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        void* const head = ChainHead();
        DWORD code = 0;
        const std::string message = CaughtMessage(c.Call, code);
        EXPECT_EQ(code, c.Code);
        EXPECT_TRUE(std::regex_match(message, std::regex(c.Pattern))) << message;
        EXPECT_EQ(ChainHead(), head);
    }
}

TEST(CallCatchingFaults, LeavesCallsWithoutFaultsAndCppExceptionsAlone) {
    void* const head = ChainHead();
    int calls = 0;
    CallCatchingFaults([&] { ++calls; });
    EXPECT_EQ(calls, 1);
    EXPECT_THROW(CallCatchingFaults([] { throw std::logic_error("thrown"); }), std::logic_error);
    EXPECT_EQ(ChainHead(), head);
}

TEST(CallCatchingFaults, GoesOnAfterManyFaultsAndInsideAnotherGuard) {
    void* const head = ChainHead();
    // Each fault leaves the chain and the stack as they were: a thousand do not wear them out.
    for (int i = 0; i < 1000; ++i) {
        EXPECT_THROW(CallCatchingFaults([] { WriteTo(0); }), EExternalFault);
    }
    // The inner guard takes the fault; the outer sees only the inner one's C++ failure.
    bool innerCaught = false;
    CallCatchingFaults([&] {
        try {
            CallCatchingFaults([] { ReadFrom(0); });
        } catch (const EExternalFault&) {
            innerCaught = true;
        }
    });
    EXPECT_TRUE(innerCaught);
    EXPECT_EQ(ChainHead(), head);
}

TEST(FaultMessage, WordsWhatTheFaultTouched) {
    const ULONG_PTR execution[] = {8, 0x12345678};
    EXPECT_EQ(FaultMessage(EXCEPTION_ACCESS_VIOLATION, 0, execution, 2),
              "Access violation at address 00000000. Execution of address 12345678");
    const ULONG_PTR write[] = {1, 0xABC};
    EXPECT_EQ(FaultMessage(EXCEPTION_IN_PAGE_ERROR, 0x10, write, 2),
              "In-page error at address 00000010. Write of address 00000ABC");
    EXPECT_EQ(FaultMessage(EXCEPTION_ACCESS_VIOLATION, 0, nullptr, 0),
              "Access violation at address 00000000");
    EXPECT_EQ(FaultMessage(0xC0000096u, 0, nullptr, 0),
              "Privileged instruction at address 00000000");
}

class TWindowFaults : public TWindowTest {};

TEST_F(TWindowFaults, AFaultInsideTheLibraryIsReportedAndTheLoopGoesOn) {
    SetWindowTextAnsi(Form->Edit2, "kept");
    SetWindowTextAnsi(Form->Edit4, "1");
    SetWindowTextAnsi(Form->Edit5, "4");
    SetWindowTextAnsi(Form->LPos, "3");
    SetWindowTextAnsi(Form->LCol, "5");
    Library.During = [] { WriteTo(0); };
    for (int click = 0; click < 2; ++click) {
        SCOPED_TRACE(click);
        Boxes.clear();
        Click(Form->Button2);
        ASSERT_EQ(Boxes.size(), 1u);
        EXPECT_TRUE(std::regex_match(
            Boxes[0].Text, std::regex("Access violation at address [0-9A-F]{8} in module '" +
                                      ProgramName() + "'\\. Write of address 00000000\\.")))
            << Boxes[0].Text;
        EXPECT_EQ(WindowText(Form->Edit2), "kept");
    }
    Library.During = {};
    Library.Result = 4;
    Click(Form->Button2);
    EXPECT_EQ(WindowText(Form->Edit2), "4");
}

} // namespace
} // namespace tarn::test
