/*
 * Supplies the library's processor count in the test program: the pretended number while a test
 * has set one above zero, the machine's otherwise.
 */
#include "tests/quorvix/pretend_processors.h"

#include "quorvix/platform/processors.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace quorvix::test {
namespace {

std::atomic<int> Pretended{0};

} // namespace

void PretendProcessors(int processors) {
    Pretended.store(std::max(processors, 0));
}

} // namespace quorvix::test

namespace quorvix::calls {

int Processors() {
    int pretended = test::Pretended.load();
    // hardware_concurrency may return 0 when the count is unknown; that becomes one processor.
    return pretended > 0 ? pretended
                         : std::max(static_cast<int>(std::thread::hardware_concurrency()), 1);
}

} // namespace quorvix::calls
