/*
 * Sorts the exception in flight by rethrowing it with a bare throw and catching it by type, once
 * to find its result code and once to give a step's failure its code.
 */
#include "quorvix/error.h"

#include "quorvix.h"

#include <new>
#include <stdexcept>

namespace quorvix {

int32_t CodeOfCurrentException() noexcept {
    try {
        throw;
    } catch (const TQuorvixError& e) {
        return e.GetCode();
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
        // Keeps the code set nearest the failure, so an outer step does not replace an inner
        // one's.
        throw;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        throw TQuorvixError(codes.Failure);
    }
}

} // namespace quorvix
