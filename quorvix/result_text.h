#pragma once

#include <cstdint>

namespace quorvix {

// Returns the English text of the result `result` of Quorvix: an error code's short text, "unknown
// error" for another code of the error band, "no error" for a result value. Never null; static.
const char* ResultText(int32_t result) noexcept;

} // namespace quorvix
