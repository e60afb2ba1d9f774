/*
 * Completes a message's punctuation: "Failed" gains a stop, "Failed!" (33) does not.
 */
#include "core/failure_report.h"

namespace tarn {

std::string FailureReportText(const std::string& message) {
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') {
        return message + ".";
    }
    return message;
}

} // namespace tarn
