/*
 * Sorts the exception in flight by rethrowing it: qpdf's own failures are mapped here, others go
 * to the general handlers of error.h.
 */
#include "quorvix/qpdf/qpdf_error.h"

#include "quorvix.h"

#include <qpdf/QPDFExc.hh>

namespace quorvix {

int32_t QpdfCodeOfCurrentException() noexcept {
    try {
        throw;
    } catch (const QPDFExc& e) {
        return e.getErrorCode() == qpdf_e_password ? QUORVIX_E_PASSWORD : QUORVIX_E_DAMAGED;
    } catch (...) {
        return CodeOfCurrentException();
    }
}

void RethrowAsQpdfStepFailure(TStepCodes codes) {
    try {
        throw;
    } catch (const QPDFExc& e) {
        switch (e.getErrorCode()) {
        case qpdf_e_password:
            throw TQuorvixError(QUORVIX_E_PASSWORD);
        case qpdf_e_system:
            throw TQuorvixError(codes.SystemFailure);
        default:
            throw TQuorvixError(codes.Failure);
        }
    } catch (...) {
        // Still inside a handler, so the callee can rethrow the same exception.
        RethrowAsStepFailure(codes);
    }
}

} // namespace quorvix
