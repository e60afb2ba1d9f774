#include "quorvix/error.h"

#include "quorvix.h"

#include <new>
#include <qpdf/QPDFExc.hh>
#include <stdexcept>

namespace quorvix {

int32_t CodeOfCurrentException() noexcept {
    try {
        throw;
    } catch (const TQuorvixError& e) {
        return e.GetCode();
    } catch (const QPDFExc& e) {
        return e.getErrorCode() == qpdf_e_password ? QUORVIX_E_PASSWORD : QUORVIX_E_DAMAGED;
    } catch (const std::bad_alloc&) {
        return QUORVIX_E_LIMITS;
    } catch (const std::length_error&) {
        return QUORVIX_E_LIMITS;
    } catch (...) {
        return QUORVIX_E_UNEXPECTED;
    }
}

void RethrowAsStepFailure(TStepCodes codes) {
    try {
        throw;
    } catch (const TQuorvixError&) {
        throw;
    } catch (const std::bad_alloc&) {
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
    } catch (const std::exception&) {
        throw TQuorvixError(codes.Failure);
    }
}

} // namespace quorvix
