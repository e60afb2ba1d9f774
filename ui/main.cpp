// The program's entry: the application object, the window Form1 and the event loop.
#include "quorvix.h"
#include "ui/application.h"
#include "ui/main_window.h"

#include <optional>

int main(int argc, char** argv) {
    tarn::DisableToolkitScaling();
    tarn::ProvideRuntimeDirectory();
    std::optional<tarn::TNoDisplayGuard> guard(std::in_place);
    tarn::TApplication application(argc > 0 ? argv[0] : nullptr);
    guard.reset();
    tarn::TForm1 Form1(Quorvix);
    Form1.ShowAtStart();
    return application.exec();
}
