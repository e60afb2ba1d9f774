#pragma once

#include "quorvix/error.h"

#include <cstdint>
#include <utility>

namespace quorvix {

// Returns the result code of the exception being handled as CodeOfCurrentException does, and
// for qpdf's own failures QUORVIX_E_PASSWORD (a password is needed) or QUORVIX_E_DAMAGED (any
// other). Call it only inside a catch block.
int32_t QpdfCodeOfCurrentException() noexcept;

// Rethrows the exception being handled as RethrowAsStepFailure does, and qpdf's own failures as
// TQuorvixError: QUORVIX_E_PASSWORD for a password, the step's SystemFailure for a system call
// that failed, its Failure for any other. Call it only inside a catch block.
[[noreturn]] void RethrowAsQpdfStepFailure(TStepCodes codes);

// RunStep (error.h) for a step in which qpdf works.
template <class TWork> decltype(auto) RunQpdfStep(TStepCodes codes, TWork&& work) {
    try {
        return std::forward<TWork>(work)();
    } catch (...) {
        RethrowAsQpdfStepFailure(codes);
    }
}

// Runs `work`, a step in which qpdf works, and returns 0, or the code of what it throws as
// RethrowAsQpdfStepFailure turns it into one. Nothing escapes.
template <class TWork> int32_t RunQpdfStepAsCode(TStepCodes codes, TWork&& work) noexcept {
    try {
        std::forward<TWork>(work)();
        return 0;
    } catch (...) {
        try {
            RethrowAsQpdfStepFailure(codes);
        } catch (...) {
            return QpdfCodeOfCurrentException();
        }
    }
}

// RunGuarded (error.h) for work in which qpdf works.
template <class TWork> int32_t RunQpdfGuarded(TWork&& work) noexcept {
    try {
        return std::forward<TWork>(work)();
    } catch (...) {
        return QpdfCodeOfCurrentException();
    }
}

} // namespace quorvix
