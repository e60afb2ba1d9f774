// The program's entry: the application object, the window Form1 and the event loop.
#include "quorvix.h"
#include "ui/application.h"
#include "ui/main_window.h"

int main(int argc, char** argv) {
    tarn::DisableToolkitScaling();
    tarn::TApplication application(argc > 0 ? argv[0] : nullptr);
    tarn::TForm1 Form1(Quorvix);
    Form1.ShowAtStart(tarn::StartupWindowState());
    return application.exec();
}
