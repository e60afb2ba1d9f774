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
// QUORVIX_E_PASSWORD or QUORVIX_E_DAMAGED for qpdf's own failures, QUORVIX_E_LIMITS when memory
// runs out, QUORVIX_E_UNEXPECTED for anything else. Call it only inside a catch block.
int32_t CodeOfCurrentException() noexcept;

// Runs `work` and returns its result, or the code of whatever it throws. Nothing escapes.
template <class TWork> int32_t RunGuarded(TWork&& work) noexcept {
    try {
        return std::forward<TWork>(work)();
    } catch (...) {
        return CodeOfCurrentException();
    }
}

} // namespace quorvix
