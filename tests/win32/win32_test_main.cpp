// The entry of the window tests: the program's own application object, as in the program, then
// every test. The tests run on the thread that owns the windows.
#include "win32/application.h"
#include "win32/windows_api.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    SetProcessDPIAware();
    ::testing::InitGoogleTest(&argc, argv);
    tarn::TApplication application(GetModuleHandleA(nullptr));
    return RUN_ALL_TESTS();
}
