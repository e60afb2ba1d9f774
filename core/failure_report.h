#pragma once

#include <string>

namespace tarn {

// Returns the text that the central failure handler shows for a failure's message: the message
// itself, with a full stop appended when it is not empty and its last character code sorts after
// "." (code 46) as an unsigned 8-bit value.
std::string FailureReportText(const std::string& message);

} // namespace tarn
