#pragma once

// The main window's layout as data: what the layout file resources/main_window.ui says about the
// window and its controls, read into plain records that every front end builds its window from.

#include "core/scaling.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarn {

// Raised when a layout cannot be read or lacks what the window needs.
class ELayoutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The kinds of control the window is made of.
enum class TControlKind {
    Label,  // a text; QLabel in the layout file
    Edit,   // a single-line edit; QLineEdit
    Button, // a push button; QPushButton
    List,   // a drop-down list; QComboBox
};

// Returns the name of `kind` as a test shows it: "label", "edit", "button" or "list".
const char* ControlKindName(TControlKind kind);

// A font: its family, its character height in pixels and its weight.
struct TFontSpec {
    std::string Family;
    int PixelSize = 0;
    bool Bold = false;
    friend bool operator==(const TFontSpec&, const TFontSpec&) = default;
};

// A colour of 8 bits per channel.
struct TColour {
    int Red = 0;
    int Green = 0;
    int Blue = 0;
    friend bool operator==(const TColour&, const TColour&) = default;
};

// One control of the window, as drawn for 120 pixels per inch.
struct TControlSpec {
    std::string Name;
    TControlKind Kind = TControlKind::Label;
    TRect Geometry;                 // inside the window's client area
    std::optional<TFontSpec> Font;  // its own font; none: the window's
    std::string Text;               // a label's or button's caption; empty for edits and lists
    std::vector<std::string> Items; // a list's entries
    bool AutoSize = false;          // a label that fits itself to its text
    bool WordWrap = false;          // a label that wraps its text at word boundaries
    bool Transparent = false;       // a label that draws no background of its own
    bool Editable = false;          // a list that takes typed text as well
    bool Default = false;           // the window's default button
    int MaxLength = 32767;          // an edit's length limit
    int MaxVisibleItems = 10;       // how many entries a list's drop-down part shows
    int TabOrder = -1;              // its place in the tab order; -1: not reached by Tab
};

// What a handler is bound to.
enum class TControlEvent {
    Click,  // a button was clicked
    Change, // an edit's text changed, by the user or the program
};

// One binding of a control's event to a handler of the window.
struct TEventBinding {
    std::string Sender;
    TControlEvent Event = TControlEvent::Click;
    std::string Handler;
};

// The window and its controls, in creation order.
struct TFormLayout {
    std::string ClassName; // TForm1
    std::string Name;      // Form1
    std::string Caption;
    TRect OuterGeometry; // on the screen, frame and caption included
    TFontSpec Font;      // the window's font, for 120 pixels per inch
    TColour Background;
    std::vector<TControlSpec> Controls;
    std::vector<TEventBinding> Events;

    // Returns the control named `name`, or null when there is none.
    const TControlSpec* Control(const std::string& name) const;
};

// Reads the layout from the text of a Qt Designer file (UTF-8 XML).
//
// Read: the class name; the top-level widget's name, windowTitle, font, palette (the active
// Window colour) and the dynamic properties outerGeometry and fontPixelSize (a font's character
// height in pixels); of each child widget its class (QLabel, QLineEdit, QPushButton, QComboBox),
// name, geometry, font, fontPixelSize, text, items, autoSize, wordWrap, autoFillBackground
// (false: transparent), editable, default, maxLength and maxVisibleItems; the tab stops; the
// connections of clicked() and textChanged(QString) to slots of the top-level widget. A child's
// font that names no family or weight takes the window's; a child with a font or fontPixelSize
// has a font of its own. Other properties are left to the toolkit that draws the window.
//
// Throws ELayoutError (or EXmlError for bad XML) when the text is no layout, when a widget is of
// another class, when a property the window needs is missing or malformed, when a tab stop or a
// connection names no control, or when a connection is to another signal or receiver.
TFormLayout ReadFormLayout(const std::string& layoutText);

} // namespace tarn
