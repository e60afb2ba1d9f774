#pragma once

#include <cstdint>
#include <exception>
#include <utility>

namespace quorvix {

// A failure that carries its result code (QUORVIX_E_... of quorvix/include/quorvix.h).
class TQuorvixError : public std::exception {
public:
    explicit TQuorvixError(int32_t code) : Code(code) {}
    int32_t GetCode() const noexcept { return Code; }
    const char* what() const noexcept override { return "Quorvix failure"; }

private:
    int32_t Code;
};

// Returns the result code of the exception being handled: the code of a TQuorvixError,
// QUORVIX_E_LIMITS when memory runs out, QUORVIX_E_UNEXPECTED for anything else. Call it only
// inside a catch block. (qpdf's own failures get theirs in qpdf/qpdf_error.h.)
int32_t CodeOfCurrentException() noexcept;

// What a failure of one step of the work (opening the big file, writing the index) means.
struct TStepCodes {
    int32_t Failure;       // a failure of qpdf or the standard library without a code of its own
    int32_t SystemFailure; // qpdf's report of a system call that failed (qpdf/qpdf_error.h)
};

// Rethrows the exception being handled as a failure of a step with the codes `codes`: a
// TQuorvixError and running out of memory (std::bad_alloc) pass unchanged, any other
// std::exception becomes TQuorvixError with the step's code; anything else passes unchanged.
// Call it only inside a catch block.
[[noreturn]] void RethrowAsStepFailure(TStepCodes codes);

// Runs `work`, one step of the work, and returns its result; its failures are rethrown as
// RethrowAsStepFailure says.
template <class TWork> decltype(auto) RunStep(TStepCodes codes, TWork&& work) {
    try {
        return std::forward<TWork>(work)();
    } catch (...) {
        RethrowAsStepFailure(codes);
    }
}

// Runs `work` and returns its result, or the code of whatever it throws. Nothing escapes.
template <class TWork> int32_t RunGuarded(TWork&& work) noexcept {
    try {
        return std::forward<TWork>(work)();
    } catch (...) {
        return CodeOfCurrentException();
    }
}

} // namespace quorvix
