#pragma once

// Faults of the processor (structured exceptions such as an access violation) raised while the
// library runs, turned into ordinary failures that the central handler reports.

#include "core/start_action.h"
#include "win32/windows_api.h"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

namespace tarn {

// A structured exception raised inside a guarded call and not handled there.
class EExternalFault : public std::runtime_error {
public:
    EExternalFault(const std::string& message, DWORD code)
        : std::runtime_error(message), ExceptionCode(code) {}
    DWORD Code() const { return ExceptionCode; }

private:
    DWORD ExceptionCode;
};

// Returns the message for a structured exception `code` raised at `address`, as Windows
// programs word it: "Access violation at address 6A401234 in module 'Quorvix.dll'. Write of
// address 00000000" for an access violation (`information`: its kind, 0 read, 1 write, 8
// execution, and the address it touched), the fault's name, its address and module for the
// others ("Division by zero at address ..."), "External exception E06D7363 at address ..." for
// a code of no known name. Without a module at the address, the module part is left out.
std::string FaultMessage(DWORD code, uintptr_t address, const ULONG_PTR* information,
                         DWORD informationCount);

// Calls `call` with a handler frame of its own around it. A structured exception of error
// severity that the call does not handle itself ends the call: the frames inside it are unwound
// as Windows unwinds them, and EExternalFault is thrown with FaultMessage. A stack overflow is
// not caught (the stack has no room left to go on safely), nor are warnings and breakpoints.
// C++ exceptions of the call pass through unchanged.
//
// The call's own state is what the fault left: memory it had, locks it held, stay as they were.
void CallCatchingFaults(const std::function<void()>& call);

// Returns `library` with every call made through CallCatchingFaults.
TQuorvixFunction CatchingFaults(TQuorvixFunction library);

} // namespace tarn
