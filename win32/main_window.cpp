/*
 * Turns the layout resource into a live window with its controls and carries its messages to the
 * handlers. The constructor parses and adapts the layout, creates the window, then fills Controls,
 * on which the component fields, the event bindings and the tab order are built in that order.
 * Messages enter through the static WindowProcedure, which finds the object in the window's user
 * data and calls HandleMessage; a WM_COMMAND goes on through Bindings to a handler that reads and
 * writes the fields. Scrolling shares ScrollPosition, which ScrollTo alone changes. Window is set
 * and cleared by the messages themselves, not by the code that creates or destroys the window.
 */
#include "win32/main_window.h"

#include "core/page_guard.h"
#include "win32/ansi_text.h"
#include "win32/application.h"
#include "win32/fonts.h"
#include "win32/library_fault.h"

#include <algorithm>
#include <stdexcept>

namespace tarn {

namespace {

// Control identifiers start above IDOK and IDCANCEL, which Return and Escape send.
constexpr int FirstControlId = 100;
// How far a click on a scroll bar's arrow scrolls, in pixels.
constexpr int ScrollLine = 8;

// Call this directly after the Windows call that failed: another call in between may replace the
// thread's last error, and the message would then name the wrong cause.
[[noreturn]] void FailWindows(const std::string& what) {
    throw std::runtime_error(what + ": " + SystemErrorText(GetLastError()));
}

// The outer height of a closed drop-down list.
int ClosedHeight(HWND list) {
    // For a drop-down list GetWindowRect gives the closed size, even though the height passed when
    // sizing it includes the dropped part.
    RECT closed{};
    GetWindowRect(list, &closed);
    return closed.bottom - closed.top;
}

// Writes to the field only when GuardPageText returns a replacement. Setting the text of an edit
// raises EN_CHANGE again, so the change handler runs nested inside this call; that inner run ends
// once the text needs no replacement.
void GuardField(HWND field, const char* upperBound) {
    const auto replacement = GuardPageText(WindowText(field), upperBound);
    if (replacement) {
        SetWindowTextAnsi(field, *replacement);
    }
}

} // namespace

// Each step hands a null on to the next, so the one test of `data` covers a resource that is not
// found, not loaded or not locked.
std::string LayoutResource(HINSTANCE instance) {
    HRSRC resource = FindResourceA(instance, LayoutResourceName, MAKEINTRESOURCEA(10)); // RT_RCDATA
    HGLOBAL loaded = resource != nullptr ? LoadResource(instance, resource) : nullptr;
    const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (data == nullptr) {
        throw ELayoutError("The window's layout resource is missing");
    }
    // The length comes from the resource's size because resource data has no terminating zero. The
    // bytes belong to the module and are not freed; the string is a copy.
    return std::string(static_cast<const char*>(data), SizeofResource(instance, resource));
}

// LibraryFunction holds the wrapped function, so Button2Click gets a processor fault inside the
// library as a C++ exception, which the guard in WindowProcedure can catch.
TForm1::TForm1(TApplication& application, TQuorvixFunction quorvix)
    : Application(application), LibraryFunction(CatchingFaults(std::move(quorvix))) {
    FormLayout = ReadFormLayout(LayoutResource(application.Instance()));
    AdaptedLayout = AdaptLayout(FormLayout, ScreenPixelsPerInch(), TGdiMeasure());

    const TColour& colour = FormLayout.Background;
    Background = CreateSolidBrush(RGB(colour.Red, colour.Green, colour.Blue));
    if (Background == nullptr) {
        FailWindows("The window's background cannot be made");
    }
    WindowFont = CreateLayoutFont(AdaptedLayout.WindowFont);

    const std::string className = AnsiFromUtf8(FormLayout.ClassName);
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = &TForm1::WindowProcedure;
    windowClass.hInstance = application.Instance();
    windowClass.hIcon = application.Icon();
    windowClass.hIconSm = application.SmallIcon();
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.lpszClassName = className.c_str();
    // A class that is already registered is accepted, so a second form made in the same process
    // uses the existing registration.
    if (RegisterClassExA(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        FailWindows("The window class cannot be registered");
    }

    // Owned by the application window, which has the task bar button. Outer position and size
    // as the layout says, never scaled.
    const TRect& outer = FormLayout.OuterGeometry;
    const std::string caption = AnsiFromUtf8(FormLayout.Caption);
    // The returned handle is not needed: `this` travels as the creation parameter, and
    // WindowProcedure stores the handle in Window at WM_NCCREATE. Messages sent during creation
    // therefore already find it.
    CreateWindowExA(0, className.c_str(), caption.c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS,
                    outer.Left, outer.Top, outer.Width, outer.Height, application.Handle(), nullptr,
                    application.Instance(), this);
    // Window is also null when creation got past WM_NCCREATE and failed later, because
    // WM_NCDESTROY clears it again.
    if (Window == nullptr) {
        FailWindows("The main window cannot be made");
    }
    SendMessageA(Window, WM_SETFONT, reinterpret_cast<WPARAM>(WindowFont), FALSE);

    // The order matters. FindComponents and BindEvents look names up in Controls, and
    // ArrangeTabOrder reads it by index. Bindings stays empty until the component fields are set,
    // so a notification sent while the controls are being made reaches no handler that would use a
    // null field.
    CreateControls();
    FindComponents();
    BindEvents();
    ArrangeTabOrder();
    UpdateScrollBars();
    OpenDialog1.SetOwner(Window);
    application.SetMainWindow(Window);
}

// The main window is deregistered before DestroyWindow, so the WM_DESTROY handled during that call
// does not post a quit message. DestroyWindow still runs HandleMessage on this object, whose
// members are alive until the destructor's body ends.
TForm1::~TForm1() {
    if (Window != nullptr) {
        if (Application.MainWindowHandle() == Window) {
            Application.SetMainWindow(nullptr);
        }
        DestroyWindow(Window);
    }
    // Fonts and brush go after the window, since the controls and the painting use them until it
    // is destroyed; WM_SETFONT does not hand a font over to the control.
    for (HFONT font : OwnFonts) {
        DeleteObject(font);
    }
    if (WindowFont != nullptr) {
        DeleteObject(WindowFont);
    }
    if (Background != nullptr) {
        DeleteObject(Background);
    }
}

// Compares names exactly, including case, and returns the first match when a name occurs twice.
HWND TForm1::Component(const std::string& name) const {
    for (const auto& [controlName, control] : Controls) {
        if (controlName == name) {
            return control;
        }
    }
    return nullptr;
}

// Walks both tables by one index, so Controls[i], FormLayout.Controls[i] and
// AdaptedLayout.Controls[i] describe the same control; ArrangeTabOrder relies on this. Identifiers
// follow the index: the third control gets 100 + 2 = 102.
void TForm1::CreateControls() {
    for (size_t i = 0; i < FormLayout.Controls.size(); ++i) {
        const TControlSpec& wanted = FormLayout.Controls[i];
        const TControlRow& row = AdaptedLayout.Controls[i];
        HWND control = CreateControl(wanted, row, FirstControlId + static_cast<int>(i));
        Controls.emplace_back(wanted.Name, control);
    }
}

// Makes one child window: kind and options come from `wanted`, while text, rectangle, font and tab
// order come from the adapted `row`. Font and list settings follow creation because they are sent
// as messages to the finished control.
HWND TForm1::CreateControl(const TControlSpec& wanted, const TControlRow& row, int id) {
    const char* windowClass = "STATIC";
    DWORD style = WS_CHILD | WS_VISIBLE;
    DWORD extendedStyle = 0;
    switch (wanted.Kind) {
    case TControlKind::Label:
        // SS_NOPREFIX shows an ampersand in the caption as it is, instead of underlining the
        // character after it.
        style |= SS_NOPREFIX | (wanted.WordWrap ? SS_LEFT : SS_LEFTNOWORDWRAP);
        break;
    case TControlKind::Edit:
        windowClass = "EDIT";
        style |= WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL;
        extendedStyle = WS_EX_CLIENTEDGE;
        break;
    case TControlKind::Button:
        windowClass = "BUTTON";
        style |= WS_TABSTOP | (wanted.Default ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
        break;
    case TControlKind::List:
        windowClass = "COMBOBOX";
        style |= WS_TABSTOP | WS_VSCROLL | CBS_AUTOHSCROLL |
                 (wanted.Editable ? CBS_DROPDOWN : CBS_DROPDOWNLIST);
        break;
    }
    // A negative TabOrder takes the control out of the Tab sequence. ArrangeTabOrder uses the same
    // sign test, so the two must agree.
    if (row.TabOrder < 0) {
        style &= ~static_cast<DWORD>(WS_TABSTOP);
    }

    const std::string text = AnsiFromUtf8(row.Text);
    const TRect& rect = row.Rect;
    // For a child window the menu parameter carries the control identifier, hence the cast of
    // `id`.
    HWND control = CreateWindowExA(extendedStyle, windowClass, text.c_str(), style, rect.Left,
                                   rect.Top, rect.Width, rect.Height, Window,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                   Application.Instance(), nullptr);
    if (control == nullptr) {
        FailWindows("The control " + wanted.Name + " cannot be made");
    }
    // Controls without a font of their own share WindowFont. A font made here is kept in OwnFonts,
    // which the destructor empties of its handles.
    HFONT font = WindowFont;
    if (row.OwnFont) {
        font = CreateLayoutFont(row.Font);
        OwnFonts.push_back(font);
    }
    SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);

    const WPARAM noLimit = 0; // 0x7FFFFFFE characters, the most an edit takes
    // A limit of zero or less, or one at or above the maximum, becomes 0; a MaxLength of 10 is
    // passed on as 10.
    const WPARAM limit = wanted.MaxLength >= 0x7FFFFFFE || wanted.MaxLength <= 0
                             ? noLimit
                             : static_cast<WPARAM>(wanted.MaxLength);
    if (wanted.Kind == TControlKind::Edit) {
        SendMessageA(control, EM_SETLIMITTEXT, limit, 0);
    } else if (wanted.Kind == TControlKind::Label && wanted.Transparent) {
        TransparentLabels.push_back(control);
    } else if (wanted.Kind == TControlKind::List) {
        SendMessageA(control, CB_LIMITTEXT, limit, 0);
        for (const std::string& item : wanted.Items) {
            const std::string entry = AnsiFromUtf8(item);
            const LRESULT added =
                SendMessageA(control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
            if (added == CB_ERR || added == CB_ERRSPACE) {
                throw std::runtime_error("The list " + wanted.Name + " takes no entry " + entry);
            }
        }
        // Index -1 removes the selection and clears the selection field, so the list starts with
        // no entry chosen.
        SendMessageA(control, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        // The closed list as high as the table says; the selection field's item height is what
        // sets it. What the control adds to the item height it is given is its own (Wine adds
        // more than it reports): ask for the difference, then correct by what is measured.
        const LRESULT fieldHeight =
            SendMessageA(control, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0);
        if (fieldHeight != CB_ERR) {
            LRESULT asked = fieldHeight;
            // The correction is added to the height last asked for, not to the one the control
            // reports. With a wanted height of 21, a closed height of 24 and a field height of 16,
            // the first round asks for 13; if the list then measures 22, the second asks for 12.
            for (int round = 0; round < 2; ++round) {
                const int difference = rect.Height - ClosedHeight(control);
                if (difference == 0) {
                    break;
                }
                asked += difference;
                SendMessageA(control, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), asked);
            }
        }
        // The drop-down part shows MaxVisibleItems entries: the window's height when dropped.
        const LRESULT itemHeight = SendMessageA(control, CB_GETITEMHEIGHT, 0, 0);
        if (itemHeight != CB_ERR) {
            // The height given here spans the closed field and the dropped list: a rectangle 21
            // high with 8 entries of 13 gives 21 + 104 + 2 = 127. The closed height set above is
            // not changed by it.
            SetWindowPos(control, nullptr, 0, 0, rect.Width,
                         rect.Height + wanted.MaxVisibleItems * static_cast<int>(itemHeight) + 2,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    return control;
}

// Fills the handle fields from a table of names and member pointers. A missing control throws, so
// the handlers can use their fields without testing for null.
void TForm1::FindComponents() {
    const std::pair<const char*, HWND TForm1::*> components[] = {
        {"Edit1", &TForm1::Edit1},   {"Button1", &TForm1::Button1}, {"Button2", &TForm1::Button2},
        {"Edit2", &TForm1::Edit2},   {"Label1", &TForm1::Label1},   {"Label2", &TForm1::Label2},
        {"Edit3", &TForm1::Edit3},   {"Label3", &TForm1::Label3},   {"LPos", &TForm1::LPos},
        {"Label4", &TForm1::Label4}, {"LCol", &TForm1::LCol},       {"Label5", &TForm1::Label5},
        {"Label6", &TForm1::Label6}, {"Edit4", &TForm1::Edit4},     {"Label7", &TForm1::Label7},
        {"Edit5", &TForm1::Edit5},   {"Label8", &TForm1::Label8},
    };
    for (const auto& [name, field] : components) {
        this->*field = Component(name);
        if (this->*field == nullptr) {
            throw ELayoutError(std::string("The window's layout lacks ") + name);
        }
    }
}

// Resolves the layout's event entries once, into control handle, notification code and member
// function, so that WM_COMMAND needs no names. An unknown handler name stops the construction.
void TForm1::BindEvents() {
    const std::pair<const char*, THandler> handlers[] = {
        {"Button1Click", &TForm1::Button1Click},
        {"Button2Click", &TForm1::Button2Click},
        {"Edit4Change", &TForm1::Edit4Change},
        {"Edit5Change", &TForm1::Edit5Change},
    };
    for (const TEventBinding& event : FormLayout.Events) {
        const auto handler =
            std::find_if(std::begin(handlers), std::end(handlers),
                         [&](const auto& entry) { return event.Handler == entry.first; });
        if (handler == std::end(handlers)) {
            throw ELayoutError("The window has no handler " + event.Handler);
        }
        const TControlKind kind = FormLayout.Control(event.Sender)->Kind;
        WORD notification = 0;
        // Just two pairings are supported, a click on a button and a change of an edit; another
        // one, such as a click on a label, throws.
        if (event.Event == TControlEvent::Click && kind == TControlKind::Button) {
            notification = BN_CLICKED;
        } else if (event.Event == TControlEvent::Change && kind == TControlKind::Edit) {
            notification = EN_CHANGE;
        } else {
            throw ELayoutError("The window cannot bind " + event.Handler + " to " + event.Sender);
        }
        Bindings.push_back(TBinding{Component(event.Sender), notification, handler->second});
    }
}

void TForm1::ArrangeTabOrder() {
    // Tab and Shift+Tab follow the order of the controls among their siblings: put the tab
    // stops last, in their order.
    std::vector<std::pair<int, HWND>> stops;
    // Takes the order number from the adapted table and the handle from Controls at the same
    // index.
    for (size_t i = 0; i < AdaptedLayout.Controls.size(); ++i) {
        if (AdaptedLayout.Controls[i].TabOrder >= 0) {
            stops.emplace_back(AdaptedLayout.Controls[i].TabOrder, Controls[i].second);
        }
    }
    std::sort(stops.begin(), stops.end());
    // Each stop is sent below all its siblings, so the last one moved ends lowest. Stops numbered
    // 2, 0 and 1 are moved as 0, 1, 2 and stay in that order, which is the order Tab walks.
    for (const auto& stop : stops) {
        SetWindowPos(stop.second, HWND_BOTTOM, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    // The first stop receives the focus when the window is first activated, through the
    // WM_ACTIVATE branch.
    if (!stops.empty()) {
        FocusedControl = stops.front().second;
    }
}

void TForm1::UpdateScrollBars() {
    // Showing or hiding one bar changes the client area, which the other bar has to follow, and
    // comes back here through WM_SIZE: the outer run repeats until the client area stays.
    if (UpdatingScrollBars) {
        return;
    }
    UpdatingScrollBars = true;
    RECT client{};
    GetClientRect(Window, &client);
    // At most three rounds, so two bars that keep changing each other's space cannot loop for
    // ever.
    for (int round = 0; round < 3; ++round) {
        const int width = client.right - client.left;
        const int height = client.bottom - client.top;
        // Growing the window can leave the old position past the end. With an extent of 600 and a
        // client width of 400 the largest position is 200, so 250 is pulled back to 200; a client
        // wider than the extent gives 0.
        const int x =
            std::clamp(ScrollPosition.X, 0, std::max(0, AdaptedLayout.Extent.Width - width));
        const int y =
            std::clamp(ScrollPosition.Y, 0, std::max(0, AdaptedLayout.Extent.Height - height));
        ScrollTo(x, y);

        SCROLLINFO horizontal{};
        horizontal.cbSize = sizeof(horizontal);
        horizontal.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        // The range is inclusive, hence the minus one. An extent of 600 gives 0 to 599, and
        // Windows hides the bar as soon as the page covers that whole range, at a client width of
        // 600.
        horizontal.nMax = AdaptedLayout.Extent.Width - 1;
        horizontal.nPage = static_cast<UINT>(std::max(0, width));
        horizontal.nPos = ScrollPosition.X;
        SCROLLINFO vertical = horizontal;
        vertical.nMax = AdaptedLayout.Extent.Height - 1;
        vertical.nPage = static_cast<UINT>(std::max(0, height));
        vertical.nPos = ScrollPosition.Y;
        SetScrollInfo(Window, SB_HORZ, &horizontal, TRUE);
        SetScrollInfo(Window, SB_VERT, &vertical, TRUE);

        RECT now{};
        GetClientRect(Window, &now);
        if (EqualRect(&now, &client)) {
            break;
        }
        client = now;
    }
    UpdatingScrollBars = false;
}

// Expects a position already clamped by the caller. The content moves against the scroll
// direction: going from 0 to 8 gives a shift of -8. The child windows move along, so their real
// positions are the layout's minus ScrollPosition.
void TForm1::ScrollTo(int x, int y) {
    const int dx = ScrollPosition.X - x;
    const int dy = ScrollPosition.Y - y;
    if (dx == 0 && dy == 0) {
        return;
    }
    ScrollPosition = TPoint{x, y};
    ScrollWindowEx(Window, dx, dy, nullptr, nullptr, nullptr, nullptr,
                   SW_SCROLLCHILDREN | SW_INVALIDATE | SW_ERASE);
    SetScrollPos(Window, SB_HORZ, x, TRUE);
    SetScrollPos(Window, SB_VERT, y, TRUE);
}

// Works out the new position on one axis and passes the other axis through unchanged.
void TForm1::Scroll(int bar, WPARAM request) {
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_ALL;
    GetScrollInfo(Window, bar, &info);
    int position = info.nPos;
    const int page = static_cast<int>(info.nPage);
    switch (LOWORD(request)) {
    case SB_LINEUP:
        position -= ScrollLine;
        break;
    case SB_LINEDOWN:
        position += ScrollLine;
        break;
    case SB_PAGEUP:
        position -= page;
        break;
    case SB_PAGEDOWN:
        position += page;
        break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        // nTrackPos holds the full 32-bit thumb position, while the message itself carries only 16
        // bits of it.
        position = info.nTrackPos;
        break;
    case SB_TOP:
        position = info.nMin;
        break;
    case SB_BOTTOM:
        position = info.nMax;
        break;
    default:
        return;
    }
    // The last position is the range less one page: nMax 599 and page 400 give 200. SB_BOTTOM asks
    // for 599 and is brought down to 200 here.
    position = std::clamp(position, 0, std::max(0, info.nMax + 1 - page));
    if (bar == SB_HORZ) {
        ScrollTo(position, ScrollPosition.Y);
    } else {
        ScrollTo(ScrollPosition.X, position);
    }
}

// Sets up the text colours in the label's device context and returns the brush for its background.
// The control does not take over either brush: one is the form's own, the other a stock object.
HBRUSH TForm1::LabelColours(HDC context, HWND label) {
    SetTextColor(context, GetSysColor(COLOR_WINDOWTEXT));
    if (std::find(TransparentLabels.begin(), TransparentLabels.end(), label) !=
        TransparentLabels.end()) {
        // With no brush and transparent text, what the window painted beneath stays visible. That
        // works because the window is created without WS_CLIPCHILDREN, so its erasing also covers
        // the area under its children.
        SetBkMode(context, TRANSPARENT);
        return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    }
    const TColour& colour = FormLayout.Background;
    SetBkColor(context, RGB(colour.Red, colour.Green, colour.Blue));
    return Background;
}

LRESULT CALLBACK TForm1::WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* form =
            static_cast<TForm1*>(reinterpret_cast<const CREATESTRUCTA*>(lParam)->lpCreateParams);
        // Set before anything else is handled, since HandleMessage uses Window even for messages
        // that arrive during creation.
        form->Window = window;
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto* form = reinterpret_cast<TForm1*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    // Some messages come before WM_NCCREATE has stored the pointer or after WM_NCDESTROY has
    // removed it; they get the default treatment.
    if (form == nullptr) {
        return DefWindowProcA(window, message, wParam, lParam);
    }
    // The central guard: a failure of any handler ends it, is reported, and the loop goes on.
    try {
        return form->HandleMessage(message, wParam, lParam);
    } catch (const std::exception& failure) {
        form->Application.ReportFailure(failure.what(), window);
        return 0;
    }
}

// A branch that returns has dealt with the message completely; one that breaks lets DefWindowProcA
// process it as well.
LRESULT TForm1::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND: {
        const auto control = reinterpret_cast<HWND>(lParam);
        const WORD notification = HIWORD(wParam);
        for (const TBinding& binding : Bindings) {
            // The handle is null for commands from a menu or an accelerator, which no binding is
            // meant to match.
            if (control != nullptr && binding.Control == control &&
                binding.Notification == notification) {
                (this->*binding.Handler)();
                return 0;
            }
        }
        break;
    }
    case WM_CTLCOLORSTATIC:
        return reinterpret_cast<LRESULT>(
            LabelColours(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam)));
    case WM_CTLCOLORBTN:
        return reinterpret_cast<LRESULT>(Background);
    case WM_ERASEBKGND: {
        RECT client{};
        GetClientRect(Window, &client);
        // The window class has no background brush, so the window is filled here; returning 1
        // tells Windows that the erasing is done.
        FillRect(reinterpret_cast<HDC>(wParam), &client, Background);
        return 1;
    }
    case WM_SIZE:
        if (wParam != SIZE_MINIMIZED) {
            UpdateScrollBars();
        }
        break;
    case WM_HSCROLL:
        Scroll(SB_HORZ, wParam);
        return 0;
    case WM_VSCROLL:
        Scroll(SB_VERT, wParam);
        return 0;
    case WM_ACTIVATE:
        // Losing activation records which control had the focus. Gaining it falls through to
        // WM_SETFOCUS, which gives the focus back; otherwise the frame itself would hold it and
        // typing would reach no control.
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND focus = GetFocus();
            if (focus != nullptr && IsChild(Window, focus)) {
                FocusedControl = focus;
            }
            break;
        }
        [[fallthrough]];
    case WM_SETFOCUS:
        if (FocusedControl != nullptr && IsWindow(FocusedControl)) {
            SetFocus(FocusedControl);
            return 0;
        }
        break;
    // Windows uses the low four bits of the command internally, so they are masked off before the
    // comparison.
    case WM_SYSCOMMAND:
        // Minimized, the application goes to the task bar with its window.
        if ((wParam & 0xFFF0) == SC_MINIMIZE && Application.MainWindowHandle() == Window) {
            Application.Minimize();
            return 0;
        }
        break;
    case WM_DESTROY:
        // Only the registered main window ends the message loop. The destructor deregisters it
        // first and so takes the other path.
        if (Application.MainWindowHandle() == Window) {
            Application.SetMainWindow(nullptr);
            PostQuitMessage(0);
        }
        break;
    case WM_NCDESTROY: {
        // The handle is copied because Window is cleared before the default processing, which
        // still needs it. From here on the object and the window no longer refer to each other.
        HWND window = Window;
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        Window = nullptr;
        return DefWindowProcA(window, message, wParam, lParam);
    }
    default:
        break;
    }
    return DefWindowProcA(Window, message, wParam, lParam);
}

void TForm1::Button1Click() {
    // The scope object lives until the handler returns or throws, so the modal state covers the
    // whole run of the dialog. A cancel leaves Edit1 as it was.
    TApplication::TModalScope modal(Application);
    if (OpenDialog1.Execute()) {
        SetWindowTextAnsi(Edit1, OpenDialog1.FileName());
    }
}

// Passes the field texts on unconverted. If RunStartAction throws, the last line is not reached:
// Edit2 keeps its former text, and the guard in WindowProcedure reports the failure.
void TForm1::Button2Click() {
    TStartInputs inputs;
    inputs.SourcePath = WindowText(Edit1);
    inputs.SeparateAtPageText = WindowText(Edit4);
    inputs.PageCountText = WindowText(Edit5);
    inputs.LinkText = WindowText(Edit3);
    inputs.PositionText = WindowText(LPos);
    inputs.ColourText = WindowText(LCol);
    const int32_t result = RunStartAction(inputs, LibraryFunction);
    SetWindowTextAnsi(Edit2, StartResultText(result));
}

// Also runs for GuardField's own write, not just for typing.
void TForm1::Edit4Change() {
    GuardField(Edit4, SeparateAtPageUpperBound);
}

void TForm1::Edit5Change() {
    GuardField(Edit5, PageCountUpperBound);
}

} // namespace tarn
