// The program's entry: the application object, the window Form1 and the message loop.
#include "core/failure_report.h"
#include "quorvix.h"
#include "win32/application.h"
#include "win32/main_window.h"
#include "win32/windows_api.h"

#include <exception>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
    // The window scales its layout to the screen's pixels per inch itself: the system must
    // neither scale it again nor report 96 pixels per inch instead of the screen's.
    SetProcessDPIAware();
    try {
        tarn::TApplication application(instance);
        tarn::TForm1 Form1(application, Quorvix);
        application.ShowMainWindow(showCommand);
        return application.Run();
    } catch (const std::exception& failure) {
        // Only a layout that cannot be read or a window that cannot be made come here.
        MessageBoxA(nullptr, tarn::FailureReportText(failure.what()).c_str(), "Tarn_Quorvix",
                    MB_ICONERROR | MB_OK);
        return 1;
    }
}
