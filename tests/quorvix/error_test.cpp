// How failures become result codes: the trap around the C entry, and the steps of the work.
#include "quorvix/qpdf/qpdf_error.h"

#include "quorvix.h"

#include <functional>
#include <gtest/gtest.h>
#include <new>
#include <qpdf/QPDFExc.hh>
#include <stdexcept>
#include <string>

namespace quorvix::test {
namespace {

// Name goes into the trace of a failing case. Throw is a callable and not a ready exception, so
// the failure starts inside whatever guard calls it.
struct TFailure {
    const char* Name;
    std::function<void()> Throw;
};

QPDFExc QpdfFailure(qpdf_error_code_e code) {
    return QPDFExc(code, "big.pdf", "object 3 0", 120, "something is wrong");
}

// Has no std::exception base, so a handler for const std::exception& misses it and just a
// catch-all handler can take it.
struct TNotAStandardException {};

const TFailure CodedFailure{"TQuorvixError(9004)", [] { throw TQuorvixError(QUORVIX_E_DAMAGED); }};
const TFailure PasswordFailure{"QPDFExc password", [] { throw QpdfFailure(qpdf_e_password); }};
const TFailure DamagedFailure{"QPDFExc damaged", [] { throw QpdfFailure(qpdf_e_damaged_pdf); }};
const TFailure SystemFailure{"QPDFExc system", [] { throw QpdfFailure(qpdf_e_system); }};
const TFailure OutOfMemory{"bad_alloc", [] { throw std::bad_alloc(); }};
const TFailure TooLong{"length_error", [] { throw std::length_error("vector"); }};
const TFailure Runtime{"runtime_error", [] { throw std::runtime_error("oops"); }};
const TFailure Foreign{"not a std::exception", [] { throw TNotAStandardException{}; }};

TEST(ErrorCodes, TheTrapGivesEachKindOfFailureItsCode) {
    struct TCase {
        TFailure Failure;
        int32_t Code;
    };
    // Without a step around the work, qpdf_e_system counts as a damaged file and length_error as a
    // limit. The table of the step test further down gives other codes for the same two failures.
    const TCase cases[] = {
        {CodedFailure, QUORVIX_E_DAMAGED},   {PasswordFailure, QUORVIX_E_PASSWORD},
        {DamagedFailure, QUORVIX_E_DAMAGED}, {SystemFailure, QUORVIX_E_DAMAGED},
        {OutOfMemory, QUORVIX_E_LIMITS},     {TooLong, QUORVIX_E_LIMITS},
        {Runtime, QUORVIX_E_UNEXPECTED},     {Foreign, QUORVIX_E_UNEXPECTED},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Failure.Name);
        // The lambda returns 1 only if Throw comes back without throwing. That is none of the
        // expected codes, so the comparison would then fail.
        EXPECT_EQ(RunQpdfGuarded([&]() -> int32_t {
                      c.Failure.Throw();
                      return 1;
                  }),
                  c.Code);
    }
    EXPECT_EQ(RunQpdfGuarded([] { return int32_t{7}; }), 7);
}

// The code a failure inside a step ends with once it reaches the trap; 0 when none.
int32_t CodeThroughStep(const TFailure& failure, TStepCodes codes) {
    // The step lies inside the trap: it has the first chance to give the failure its own code, and
    // the trap then turns whatever leaves the step into a number.
    return RunQpdfGuarded([&]() -> int32_t {
        RunQpdfStep(codes, failure.Throw);
        return 0;
    });
}

TEST(ErrorCodes, AStepGivesFailuresWithoutACodeItsOwn) {
    // The first code is for failures in general, the second for qpdf_e_system. While opening, a
    // runtime_error thus ends as QUORVIX_E_DAMAGED and a system error as QUORVIX_E_UNREADABLE; the
    // writing step uses one code for both.
    constexpr TStepCodes opening{QUORVIX_E_DAMAGED, QUORVIX_E_UNREADABLE};
    constexpr TStepCodes writing{QUORVIX_E_WRITE, QUORVIX_E_WRITE};
    struct TCase {
        TFailure Failure;
        int32_t WhileOpening;
        int32_t WhileWriting;
    };
    // A failure with a code of its own, a wrong password, exhausted memory and a foreign exception
    // end the same in both steps. The other four take the code of the step they happen in.
    const TCase cases[] = {
        {CodedFailure, QUORVIX_E_DAMAGED, QUORVIX_E_DAMAGED},
        {PasswordFailure, QUORVIX_E_PASSWORD, QUORVIX_E_PASSWORD},
        {DamagedFailure, QUORVIX_E_DAMAGED, QUORVIX_E_WRITE},
        {SystemFailure, QUORVIX_E_UNREADABLE, QUORVIX_E_WRITE},
        {OutOfMemory, QUORVIX_E_LIMITS, QUORVIX_E_LIMITS},
        {TooLong, QUORVIX_E_DAMAGED, QUORVIX_E_WRITE},
        {Runtime, QUORVIX_E_DAMAGED, QUORVIX_E_WRITE},
        {Foreign, QUORVIX_E_UNEXPECTED, QUORVIX_E_UNEXPECTED},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Failure.Name);
        EXPECT_EQ(CodeThroughStep(c.Failure, opening), c.WhileOpening);
        EXPECT_EQ(CodeThroughStep(c.Failure, writing), c.WhileWriting);
    }
    EXPECT_EQ(RunQpdfStep(opening, [] { return 5; }), 5);
}

} // namespace
} // namespace quorvix::test
