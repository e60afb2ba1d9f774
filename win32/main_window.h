#pragma once

// The program's one window, Form1 of class TForm1, on the Win32 API.

#include "core/adapted_layout.h"
#include "core/form_layout.h"
#include "core/start_action.h"
#include "win32/open_dialog.h"
#include "win32/windows_api.h"

#include <string>
#include <vector>

namespace tarn {

class TApplication;

// The name of the layout resource (RCDATA): the layout file resources/main_window.ui itself.
inline constexpr const char* LayoutResourceName = "TFORM1";

// Returns the text of the layout resource of `instance`. Throws ELayoutError when it is missing.
std::string LayoutResource(HINSTANCE instance);

// The main window. Its layout, captions, fonts, list entries, tab order and the binding of
// events to the handlers below are read from the layout resource when it is created; the
// layout is then adapted to the screen's pixels per inch (AdaptLayout).
//
// Every message of the window is handled inside one guard in its window procedure: a failure
// ends the handler and goes to the application's central handler, and the message loop goes on.
class TForm1 {
public:
    // Creates the window, hidden, from the layout resource; "Start!" calls `quorvix`, the
    // library's function, and a fault of the processor inside it is a failure of the handler
    // (CatchingFaults). Throws ELayoutError or EXmlError when the layout cannot be read or
    // lacks a control or handler, std::runtime_error when Windows refuses a window.
    TForm1(TApplication& application, TQuorvixFunction quorvix);
    ~TForm1();
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    // The window itself.
    HWND Handle() const { return Window; }

    // The layout the window was created from and the control table it was adapted to.
    const TFormLayout& Layout() const { return FormLayout; }
    const TAdaptedLayout& Adapted() const { return AdaptedLayout; }

    // Returns the control named `name`, or null when there is none.
    HWND Component(const std::string& name) const;

    // The 18 components under their names.
    TOpenDialog OpenDialog1;
    HWND Edit1 = nullptr;
    HWND Button1 = nullptr;
    HWND Button2 = nullptr;
    HWND Edit2 = nullptr;
    HWND Label1 = nullptr;
    HWND Label2 = nullptr;
    HWND Edit3 = nullptr;
    HWND Label3 = nullptr;
    HWND LPos = nullptr;
    HWND Label4 = nullptr;
    HWND LCol = nullptr;
    HWND Label5 = nullptr;
    HWND Label6 = nullptr;
    HWND Edit4 = nullptr;
    HWND Label7 = nullptr;
    HWND Edit5 = nullptr;
    HWND Label8 = nullptr;

    // "Select a file ...": lets the user choose the big file; its full path goes into Edit1.
    void Button1Click();
    // "Start!": runs the start action on the six inputs and shows its result in Edit2.
    void Button2Click();
    // Keeps the separate-at-page field between "1" and "9999" (ordinal text order).
    void Edit4Change();
    // Keeps the page-count field between "1" and "999" (ordinal text order).
    void Edit5Change();

private:
    using THandler = void (TForm1::*)();
    struct TBinding {
        HWND Control;
        WORD Notification;
        THandler Handler;
    };

    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void CreateControls();
    HWND CreateControl(const TControlSpec& wanted, const TControlRow& row, int id);
    void FindComponents();
    void BindEvents();
    void ArrangeTabOrder();
    void UpdateScrollBars();
    void Scroll(int bar, WPARAM request);
    void ScrollTo(int x, int y);
    HBRUSH LabelColours(HDC context, HWND label);

    TApplication& Application;
    TQuorvixFunction LibraryFunction;
    TFormLayout FormLayout;
    TAdaptedLayout AdaptedLayout;
    HWND Window = nullptr;
    HFONT WindowFont = nullptr;
    std::vector<HFONT> OwnFonts;
    HBRUSH Background = nullptr;
    std::vector<std::pair<std::string, HWND>> Controls;
    std::vector<HWND> TransparentLabels;
    std::vector<TBinding> Bindings;
    HWND FocusedControl = nullptr;
    TPoint ScrollPosition;
    bool UpdatingScrollBars = false;
};

} // namespace tarn
