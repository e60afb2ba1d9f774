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

} // namespace quorvix
