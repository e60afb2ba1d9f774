/*
 * Turns a processor fault inside a call into a C++ exception, through a handler frame linked by
 * hand into the thread's 32-bit exception chain. CallCatchingFaults runs the call under such a
 * frame; on a fault, FaultFrameHandler notes the details in the frame and jumps back into
 * RunInFaultFrame, which unlinks it and returns false. Only then is EExternalFault thrown, with
 * the text from FaultMessage. A C++ exception of the call goes another way: it is kept in
 * TGuardedCall and rethrown once the frame is unlinked.
 */
#include "win32/library_fault.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <float.h>

namespace tarn {

namespace {

// A handler frame in the thread's chain (fs:[0]). The record comes first: the handler is given
// its address.
struct TFaultFrame {
    // Must stay the first member: FaultFrameHandler casts the record's address back to the whole
    // frame.
    EXCEPTION_REGISTRATION_RECORD Registration{};
    void* Resume[5] = {}; // __builtin_setjmp's buffer
    DWORD Code = 0;
    uintptr_t Address = 0;
    ULONG_PTR Information[EXCEPTION_MAXIMUM_PARAMETERS] = {};
    DWORD InformationCount = 0;
};

struct TGuardedCall {
    const std::function<void()>* Call;
    std::exception_ptr Failure;
};

// The head of the thread's chain of handler frames, the first word of its information block.
EXCEPTION_REGISTRATION_RECORD* ChainHead() {
    EXCEPTION_REGISTRATION_RECORD* head = nullptr;
    asm volatile("movl %%fs:0, %0" : "=r"(head));
    return head;
}

void SetChainHead(EXCEPTION_REGISTRATION_RECORD* head) {
    asm volatile("movl %0, %%fs:0" : : "r"(head) : "memory");
}

bool IsCaughtFault(const EXCEPTION_RECORD& record) {
    // Handlers are called a second time, with these flags, while their frames are being left. That
    // call is no new fault and must not jump.
    if ((record.ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) != 0) {
        return false;
    }
    // Both top bits set mean an error: an access violation, 0xC0000005, is caught, while a
    // breakpoint, 0x80000003, goes on to the next handler. A stack overflow is passed on too,
    // since it has used up the guard page of the stack.
    const bool errorSeverity = (record.ExceptionCode & 0xC0000000u) == 0xC0000000u;
    return errorSeverity && record.ExceptionCode != EXCEPTION_STACK_OVERFLOW;
}

bool IsFloatingPointFault(DWORD code) {
    switch (code) {
    case EXCEPTION_FLT_DENORMAL_OPERAND:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INEXACT_RESULT:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_STACK_CHECK:
    case EXCEPTION_FLT_UNDERFLOW:
        return true;
    default:
        return false;
    }
}

EXCEPTION_DISPOSITION NTAPI FaultFrameHandler(EXCEPTION_RECORD* record, void* establisher, CONTEXT*,
                                              void*) {
    if (!IsCaughtFault(*record)) {
        return ExceptionContinueSearch;
    }
    auto* frame = static_cast<TFaultFrame*>(establisher);
    // The details are copied because the system's record lies in the part of the stack that the
    // jump gives up.
    frame->Code = record->ExceptionCode;
    frame->Address = reinterpret_cast<uintptr_t>(record->ExceptionAddress);
    frame->InformationCount =
        std::min<DWORD>(record->NumberParameters, EXCEPTION_MAXIMUM_PARAMETERS);
    for (DWORD i = 0; i < frame->InformationCount; ++i) {
        frame->Information[i] = record->ExceptionInformation[i];
    }
    // The frames inside the call learn that they are left, as for any handler that takes an
    // exception; this frame is then the head of the chain. Then back to where the call began.
    RtlUnwind(establisher, nullptr, record, nullptr);
    // Makes __builtin_setjmp in RunInFaultFrame return a second time, now with 1.
    __builtin_longjmp(frame->Resume, 1);
}

void RunGuardedCall(void* context) noexcept {
    auto* guarded = static_cast<TGuardedCall*>(context);
    try {
        (*guarded->Call)();
    } catch (...) {
        // An exception leaving here would skip the line in RunInFaultFrame that unlinks the frame,
        // so it is stored for CallCatchingFaults.
        guarded->Failure = std::current_exception();
    }
}

// Runs `run(context)` inside `frame`; returns false when a fault ended it.
__attribute__((noinline)) bool RunInFaultFrame(void (*run)(void*) noexcept, void* context,
                                               TFaultFrame& frame) {
    frame.Registration.Next = ChainHead();
    frame.Registration.Handler = &FaultFrameHandler;
    // Gives 0 on the way in and 1 after a fault. The buffer must be filled before the frame is
    // linked, since from then on the handler may jump to it.
    if (__builtin_setjmp(frame.Resume) != 0) {
        // After the unwinding this frame is still the head of the chain; it must go before its
        // memory does.
        SetChainHead(frame.Registration.Next);
        return false;
    }
    SetChainHead(&frame.Registration);
    run(context);
    SetChainHead(frame.Registration.Next);
    return true;
}

std::string Hex(uintptr_t value) {
    char text[16];
    // Pads to eight digits: 0x1234 becomes "00001234".
    std::snprintf(text, sizeof text, "%08lX", static_cast<unsigned long>(value));
    return text;
}

// " in module 'Quorvix.dll'" for the module whose image holds `address`, empty for none.
std::string ModulePart(uintptr_t address) {
    // For memory of a loaded image, the allocation base is also the module's handle. An address
    // outside any image, such as 0 after a call through a null pointer, gets no module part.
    MEMORY_BASIC_INFORMATION memory{};
    if (VirtualQuery(reinterpret_cast<const void*>(address), &memory, sizeof memory) == 0 ||
        memory.Type != MEM_IMAGE || memory.AllocationBase == nullptr) {
        return {};
    }
    char path[MAX_PATH];
    const DWORD length =
        GetModuleFileNameA(static_cast<HMODULE>(memory.AllocationBase), path, MAX_PATH);
    // A length of MAX_PATH means that the path was cut off, so no name is given.
    if (length == 0 || length >= MAX_PATH) {
        return {};
    }
    std::string name(path, length);
    const size_t separator = name.find_last_of("\\/");
    if (separator != std::string::npos) {
        name.erase(0, separator + 1);
    }
    return " in module '" + name + "'";
}

const char* FaultName(DWORD code) {
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
        return "Access violation";
    case EXCEPTION_IN_PAGE_ERROR:
        return "In-page error";
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
        return "Division by zero";
    case EXCEPTION_INT_OVERFLOW:
        return "Integer overflow";
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
        return "Array bounds exceeded";
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
        return "Floating point division by zero";
    case EXCEPTION_FLT_OVERFLOW:
        return "Floating point overflow";
    case EXCEPTION_FLT_UNDERFLOW:
        return "Floating point underflow";
    case EXCEPTION_FLT_DENORMAL_OPERAND:
    case EXCEPTION_FLT_INEXACT_RESULT:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_STACK_CHECK:
        return "Invalid floating point operation";
    case EXCEPTION_PRIV_INSTRUCTION:
        return "Privileged instruction";
    case EXCEPTION_ILLEGAL_INSTRUCTION:
        return "Illegal instruction";
    default:
        // Tells FaultMessage to give the code in hexadecimal instead.
        return nullptr;
    }
}

} // namespace

std::string FaultMessage(DWORD code, uintptr_t address, const ULONG_PTR* information,
                         DWORD informationCount) {
    const char* name = FaultName(code);
    std::string message = name != nullptr ? std::string(name) : "External exception " + Hex(code);
    message += " at address " + Hex(address) + ModulePart(address);
    const bool touchesMemory =
        code == EXCEPTION_ACCESS_VIOLATION || code == EXCEPTION_IN_PAGE_ERROR;
    // For these two codes the first value is the kind of access and the second the address
    // touched, which differs from the address of the instruction. A read through a null pointer
    // thus ends in ". Read of address 00000000".
    if (touchesMemory && informationCount >= 2) {
        const char* kind = information[0] == 1   ? "Write"
                           : information[0] == 8 ? "Execution"
                                                 : "Read";
        message += std::string(". ") + kind + " of address " + Hex(information[1]);
    }
    return message;
}

void CallCatchingFaults(const std::function<void()>& call) {
    TGuardedCall guarded{&call, nullptr};
    // Has to be a local variable, as Windows accepts handler records only on the thread's own
    // stack.
    TFaultFrame frame;
    if (!RunInFaultFrame(&RunGuardedCall, &guarded, frame)) {
        if (IsFloatingPointFault(frame.Code)) {
            // Clears what the fault left in the unit, which could otherwise disturb later
            // calculations; after other faults the unit keeps its state.
            _fpreset(); // the processor's floating-point unit as the program started with it
        }
        throw EExternalFault(
            FaultMessage(frame.Code, frame.Address, frame.Information, frame.InformationCount),
            frame.Code);
    }
    // The frame is unlinked by now, so the exception travels on to the caller as if the call had
    // been made directly.
    if (guarded.Failure) {
        std::rethrow_exception(guarded.Failure);
    }
}

TQuorvixFunction CatchingFaults(TQuorvixFunction library) {
    // The returned function owns the library function, so it can outlive the argument it was made
    // from.
    return [library = std::move(library)](const char* fileName, int32_t separateAtPage,
                                          int32_t pageCount, const char* linkText, int32_t position,
                                          int32_t textColour) {
        // Filled in by the inner call through the reference; after a fault or an exception the
        // function is left by a throw, so this 0 is not returned.
        int32_t result = 0;
        CallCatchingFaults([&] {
            result = library(fileName, separateAtPage, pageCount, linkText, position, textColour);
        });
        return result;
    };
}

} // namespace tarn
