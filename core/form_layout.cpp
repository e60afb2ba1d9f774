/*
 * Turns the layout file's XML into plain records and refuses what the window could not be built
 * from. ReadFormLayout parses the text into a tree and walks it once: the window first, then its
 * controls, the tab stops and the connections. That order matters, because controls inherit from
 * the window's font, and tab stops and connections are checked against the controls already read.
 * Small readers fetch single values from the tree, and each failed check ends in Fail, which
 * throws with the name of the place concerned, so a caller never gets a half-read layout.
 */
#include "core/form_layout.h"

#include "core/xml_element.h"

#include <charconv>
#include <system_error>

namespace tarn {

const char* ControlKindName(TControlKind kind) {
    switch (kind) {
    case TControlKind::Label:
        return "label";
    case TControlKind::Edit:
        return "edit";
    case TControlKind::Button:
        return "button";
    case TControlKind::List:
        return "list";
    }
    // Reached only by a value that is none of the enumerators, such as one cast from an integer.
    return "?";
}

// Finds the first match, which ReadFormLayout relies on to detect duplicates. The pointer leads
// into Controls and becomes invalid when that vector grows or is destroyed.
const TControlSpec* TFormLayout::Control(const std::string& name) const {
    for (const TControlSpec& control : Controls) {
        if (control.Name == name) {
            return &control;
        }
    }
    return nullptr;
}

namespace {

// Being [[noreturn]], it lets functions such as ReadBool and KindOfClass end in a call to it
// without a return value.
[[noreturn]] void Fail(const std::string& where, const std::string& what) {
    throw ELayoutError("The window's layout: " + where + ": " + what);
}

// The result refers into the element tree, so it is valid only as long as the root that
// ReadFormLayout holds.
const TXmlElement& Required(const TXmlElement& element, const char* name,
                            const std::string& where) {
    const TXmlElement* child = element.Child(name);
    if (child == nullptr) {
        Fail(where, std::string("no <") + name + ">");
    }
    return *child;
}

int ReadInt(const TXmlElement& element, const std::string& where) {
    const std::string& text = element.Text;
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that does not fit, so the comparison of `end`
    // refuses "12px". Leading blanks and a plus sign are refused as well, "-5" is read, and a
    // number too large for an int sets `error`.
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        Fail(where, "<" + element.Name + "> is no number: '" + text + "'");
    }
    return value;
}

// Only the exact lower-case words count: "True" or "1" throws.
bool ReadBool(const TXmlElement& element, const std::string& where) {
    if (element.Text == "true") {
        return true;
    }
    if (element.Text == "false") {
        return false;
    }
    Fail(where, "<" + element.Name + "> is neither true nor false: '" + element.Text + "'");
}

int ReadIntChild(const TXmlElement& element, const char* name, const std::string& where) {
    return ReadInt(Required(element, name, where), where);
}

TRect ReadRect(const TXmlElement& property, const std::string& where) {
    const TXmlElement& rect = Required(property, "rect", where);
    return TRect{ReadIntChild(rect, "x", where), ReadIntChild(rect, "y", where),
                 ReadIntChild(rect, "width", where), ReadIntChild(rect, "height", where)};
}

// The <property> children of a widget, by name.
const TXmlElement* Property(const TXmlElement& widget, const std::string& name) {
    // Looks at direct children only, so asking the window for its geometry cannot find that of a
    // control inside it. The first property of the name wins.
    for (const TXmlElement& child : widget.Children) {
        if (child.Name == "property" && child.Attribute("name") == name) {
            return &child;
        }
    }
    return nullptr;
}

// The single value element inside a <property>.
const TXmlElement& Value(const TXmlElement& property, const std::string& where) {
    // Both an empty property and one with two values throw here, so front() has an element to
    // return.
    if (property.Children.size() != 1) {
        Fail(where, "property " + property.Attribute("name") + " holds no single value");
    }
    return property.Children.front();
}

// A missing property gives nullopt and leaves the default to the caller, while one that is present
// but malformed throws. BoolProperty and StringProperty keep the same distinction.
std::optional<int> IntProperty(const TXmlElement& widget, const char* name,
                               const std::string& where) {
    const TXmlElement* property = Property(widget, name);
    if (property == nullptr) {
        return std::nullopt;
    }
    return ReadInt(Value(*property, where), where);
}

std::optional<bool> BoolProperty(const TXmlElement& widget, const char* name,
                                 const std::string& where) {
    const TXmlElement* property = Property(widget, name);
    if (property == nullptr) {
        return std::nullopt;
    }
    return ReadBool(Value(*property, where), where);
}

std::optional<std::string> StringProperty(const TXmlElement& widget, const char* name,
                                          const std::string& where) {
    const TXmlElement* property = Property(widget, name);
    if (property == nullptr) {
        return std::nullopt;
    }
    const TXmlElement& value = Value(*property, where);
    if (value.Name != "string") {
        Fail(where, std::string("property ") + name + " is no <string>");
    }
    return value.Text;
}

// A font property and the fontPixelSize beside it; none when the widget has neither. What it
// does not say is taken from `inherited`.
std::optional<TFontSpec> ReadFont(const TXmlElement& widget, const TFontSpec& inherited,
                                  const std::string& where) {
    const TXmlElement* fontProperty = Property(widget, "font");
    const std::optional<int> pixelSize = IntProperty(widget, "fontPixelSize", where);
    if (fontProperty == nullptr && !pixelSize) {
        return std::nullopt;
    }
    // Starts from a full copy and overwrites only what the widget names. With a window font of 16
    // pixels, a control that has just a fontPixelSize of 20 keeps the window's family and weight
    // and gets 20.
    TFontSpec font = inherited;
    if (fontProperty != nullptr) {
        const TXmlElement& value = Value(*fontProperty, where);
        if (value.Name != "font") {
            Fail(where, "property font is no <font>");
        }
        if (const TXmlElement* family = value.Child("family")) {
            font.Family = family->Text;
        }
        if (const TXmlElement* bold = value.Child("bold")) {
            font.Bold = ReadBool(*bold, where);
        }
    }
    if (pixelSize) {
        if (*pixelSize <= 0) {
            Fail(where, "fontPixelSize is not positive");
        }
        font.PixelSize = *pixelSize;
    }
    return font;
}

TColour ReadWindowColour(const TXmlElement& form, const std::string& where) {
    const TXmlElement* property = Property(form, "palette");
    if (property == nullptr) {
        Fail(where, "no palette");
    }
    const TXmlElement& active = Required(Value(*property, where), "active", where);
    // Only the active group is searched, and the first Window role in it decides; its colour sits
    // inside a <brush>.
    for (const TXmlElement& role : active.Children) {
        if (role.Name == "colorrole" && role.Attribute("role") == "Window") {
            const TXmlElement& colour = Required(Required(role, "brush", where), "color", where);
            return TColour{ReadIntChild(colour, "red", where), ReadIntChild(colour, "green", where),
                           ReadIntChild(colour, "blue", where)};
        }
    }
    Fail(where, "the palette has no Window colour");
}

TControlKind KindOfClass(const std::string& className, const std::string& where) {
    if (className == "QLabel") {
        return TControlKind::Label;
    }
    if (className == "QLineEdit") {
        return TControlKind::Edit;
    }
    if (className == "QPushButton") {
        return TControlKind::Button;
    }
    if (className == "QComboBox") {
        return TControlKind::List;
    }
    Fail(where, "a control of class " + className + ", which the window has not");
}

TControlSpec ReadControl(const TXmlElement& widget, const TFontSpec& windowFont) {
    TControlSpec control;
    control.Name = widget.Attribute("name");
    const std::string where = control.Name.empty() ? std::string("a control") : control.Name;
    if (control.Name.empty()) {
        Fail(where, "a control without a name");
    }
    control.Kind = KindOfClass(widget.Attribute("class"), where);
    const TXmlElement* geometry = Property(widget, "geometry");
    if (geometry == nullptr) {
        Fail(where, "no geometry");
    }
    control.Geometry = ReadRect(*geometry, where);
    control.Font = ReadFont(widget, windowFont, where);
    control.Text = StringProperty(widget, "text", where).value_or("");
    control.AutoSize = BoolProperty(widget, "autoSize", where).value_or(false);
    control.WordWrap = BoolProperty(widget, "wordWrap", where).value_or(false);
    // Inverted: an autoFillBackground of false makes the control transparent. A missing property
    // counts as true and so gives an opaque one.
    control.Transparent = !BoolProperty(widget, "autoFillBackground", where).value_or(true);
    control.Editable = BoolProperty(widget, "editable", where).value_or(false);
    control.Default = BoolProperty(widget, "default", where).value_or(false);
    // The fallback is the field's present value, so the defaults stay in one place, in
    // TControlSpec: 32767 here and 10 for the visible items.
    control.MaxLength = IntProperty(widget, "maxLength", where).value_or(control.MaxLength);
    control.MaxVisibleItems =
        IntProperty(widget, "maxVisibleItems", where).value_or(control.MaxVisibleItems);
    for (const TXmlElement& child : widget.Children) {
        if (child.Name == "item") {
            // An <item> holds its text in a <property> just as a widget does, so the same reader
            // serves. An empty text is accepted; a missing one is not.
            const std::optional<std::string> text = StringProperty(child, "text", where);
            if (!text) {
                Fail(where, "an item without text");
            }
            control.Items.push_back(*text);
        } else if (child.Name == "widget") {
            // Controls form a flat list, so a nested one is refused instead of being silently left
            // out.
            Fail(where, "a control inside a control");
        }
    }
    return control;
}

TControlEvent EventOfSignal(const std::string& signal, const std::string& where) {
    if (signal == "clicked()") {
        return TControlEvent::Click;
    }
    if (signal == "textChanged(QString)") {
        return TControlEvent::Change;
    }
    Fail(where, "a connection of the signal " + signal + ", which the window does not bind");
}

// Strips the parentheses: "Button1Click()" becomes "Button1Click". The length test refuses a bare
// "()", which has no name, and runs first so that size() - 2 cannot wrap around for a shorter
// text.
std::string SlotName(const std::string& slot, const std::string& where) {
    if (slot.size() < 3 || slot.compare(slot.size() - 2, 2, "()") != 0) {
        Fail(where, "the slot " + slot + " is no handler without arguments");
    }
    return slot.substr(0, slot.size() - 2);
}

} // namespace

TFormLayout ReadFormLayout(const std::string& layoutText) {
    // The references taken below point into this tree, so it has to live until the function
    // returns.
    const TXmlElement root = ParseXml(layoutText);
    if (root.Name != "ui") {
        Fail("the document", "no <ui> element");
    }
    TFormLayout layout;
    layout.ClassName = Required(root, "class", "the document").Text;
    const TXmlElement& form = Required(root, "widget", "the document");
    layout.Name = form.Attribute("name");
    const std::string where = layout.Name.empty() ? std::string("the window") : layout.Name;

    layout.Caption = StringProperty(form, "windowTitle", where).value_or("");
    const TXmlElement* outer = Property(form, "outerGeometry");
    if (outer == nullptr) {
        Fail(where, "no outerGeometry");
    }
    layout.OuterGeometry = ReadRect(*outer, where);
    const std::optional<TFontSpec> font = ReadFont(form, TFontSpec{}, where);
    // ReadFont was given an empty font to inherit from, so an empty family or a size of 0 here
    // means that the file did not state it. Controls can then inherit from a complete font.
    if (!font || font->Family.empty() || font->PixelSize <= 0) {
        Fail(where, "no font with a family and a fontPixelSize");
    }
    layout.Font = *font;
    layout.Background = ReadWindowColour(form, where);

    for (const TXmlElement& child : form.Children) {
        if (child.Name == "widget") {
            layout.Controls.push_back(ReadControl(child, layout.Font));
            // Control returns the first control of a name, so a different address means that an
            // earlier one already has it. With A, B, A the third lookup finds the first A and
            // fails. Later lookups by name can therefore not be ambiguous.
            if (layout.Controls.size() > 1 &&
                layout.Control(layout.Controls.back().Name) != &layout.Controls.back()) {
                Fail(where, "two controls named " + layout.Controls.back().Name);
            }
        }
    }

    if (const TXmlElement* tabStops = root.Child("tabstops")) {
        // Numbers follow the order of the stops from 0; a control without a stop keeps its -1.
        int order = 0;
        for (const TXmlElement& stop : tabStops->Children) {
            TControlSpec* control = nullptr;
            // Searches by hand because TFormLayout::Control returns a pointer to const and the tab
            // order has to be written.
            for (TControlSpec& candidate : layout.Controls) {
                if (candidate.Name == stop.Text) {
                    control = &candidate;
                }
            }
            if (control == nullptr) {
                Fail(where, "a tab stop at " + stop.Text + ", which is no control");
            }
            control->TabOrder = order++;
        }
    }

    if (const TXmlElement* connections = root.Child("connections")) {
        for (const TXmlElement& connection : connections->Children) {
            const std::string sender = Required(connection, "sender", where).Text;
            if (layout.Control(sender) == nullptr) {
                Fail(where, "a connection from " + sender + ", which is no control");
            }
            // Handlers belong to the window, so the receiver must carry the name read from the
            // top-level widget.
            if (Required(connection, "receiver", where).Text != layout.Name) {
                Fail(where, "a connection from " + sender + " to another receiver");
            }
            // Braced initialisers are evaluated from left to right, so a connection with both a
            // bad signal and a bad slot is reported for its signal.
            layout.Events.push_back(TEventBinding{
                sender, EventOfSignal(Required(connection, "signal", where).Text, where),
                SlotName(Required(connection, "slot", where).Text, where)});
        }
    }
    return layout;
}

} // namespace tarn
