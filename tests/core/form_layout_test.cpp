// The window's layout file read as data: resources/main_window.ui says what the window is drawn as,
// and the reader refuses a layout that the window could not be built from.
#include "core/form_layout.h"

#include "tests/core/layout_printers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace tarn {
namespace {

// Reads the whole file in binary mode, so the text reaches the reader byte for byte, with no
// newline translation on Windows. The check of the opening is an EXPECT because GoogleTest's
// ASSERT macros return without a value and cannot stand in a function that returns a string; after
// a failed opening the result is an empty string.
std::string MainWindowLayout() {
    std::ifstream file(TARN_MAIN_WINDOW_UI, std::ios::binary);
    EXPECT_TRUE(file) << "cannot open " << TARN_MAIN_WINDOW_UI;
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

const TFontSpec B13{"MS Sans Serif", 13, true};
const TFontSpec B17{"MS Sans Serif", 17, true};

// Compares what the reader makes of the real file, field by field, with values written out here. A
// change to the file's controls, their order or their texts has to be made in these tables too.
TEST(ReadFormLayout, TheMainWindowIsDrawnAsDesigned) {
    const TFormLayout layout = ReadFormLayout(MainWindowLayout());
    EXPECT_EQ(layout.ClassName, "TForm1");
    EXPECT_EQ(layout.Name, "Form1");
    EXPECT_EQ(layout.Caption, "Tarn_Quorvix - To test the dll Quorvix.dll");
    EXPECT_EQ(layout.OuterGeometry, (TRect{433, 139, 691, 400}));
    EXPECT_EQ(layout.Font, (TFontSpec{"MS Sans Serif", 14, false}));
    EXPECT_EQ(layout.Background, (TColour{192, 192, 192}));

    // clang-format off
    const struct {
        const char* Name;
        TControlKind Kind;
        TRect Geometry;
        // A control with no font of its own has std::nullopt, which is not equal to a font that
        // happens to match the window's.
        std::optional<TFontSpec> Font;
        std::string Text;
        // Place in the tab order, from 0; -1 marks a control that is no tab stop. Here the eight
        // labels have -1 and the other nine controls run from 0 to 8 without a gap.
        int TabOrder;
        bool AutoSize;
    } rows[] = {
        {"Label1", TControlKind::Label, {16, 16, 246, 16}, B13, "Please select a file or a directory ...", -1, true},
        {"Label2", TControlKind::Label, {16, 64, 133, 16}, B13, "The resulting value", -1, true},
        {"Label3", TControlKind::Label, {368, 128, 242, 16}, B13, "This text will be displayed as a link", -1, true},
        {"Label4", TControlKind::Label, {368, 184, 173, 16}, B13, "The position on the page", -1, true},
        {"Label5", TControlKind::Label, {368, 232, 74, 16}, B13, "Textcolour", -1, true},
        {"Label6", TControlKind::Label, {368, 280, 138, 16}, B13, "Separate at page ...", -1, true},
        {"Label7", TControlKind::Label, {520, 280, 75, 16}, B13, "Pagecount", -1, true},
        {"Label8", TControlKind::Label, {24, 192, 321, 113}, B13,
         "Separate at page means that the small index-file will start with this page. Pagecount "
         "means how many pages should be copied from the big file into the index-file. After "
         "[Start] the  index-file will be in the same directory as the big file with ...-idx.pdf",
         -1, false},
        {"Edit1", TControlKind::Edit, {20, 36, 602, 24}, std::nullopt, "", 0, false},
        {"Button1", TControlKind::Button, {20, 115, 158, 31}, B17, "Select a file ...", 1, false},
        {"Button2", TControlKind::Button, {187, 115, 159, 31}, B17, "Start!", 2, false},
        {"Edit2", TControlKind::Edit, {18, 83, 327, 24}, std::nullopt, "", 3, false},
        {"Edit3", TControlKind::Edit, {368, 144, 257, 24}, std::nullopt, "", 4, false},
        {"LPos", TControlKind::List, {368, 200, 257, 24}, std::nullopt, "", 5, false},
        {"LCol", TControlKind::List, {368, 248, 257, 24}, B13, "", 6, false},
        {"Edit4", TControlKind::Edit, {368, 296, 57, 24}, B13, "", 7, false},
        {"Edit5", TControlKind::Edit, {520, 296, 57, 24}, B13, "", 8, false},
    };
    // clang-format on
    ASSERT_EQ(layout.Controls.size(), std::size(rows));
    // Rows and controls pair up by index, so the order of the controls counts. The ASSERT on the
    // two sizes ends the test first when they differ, which keeps layout.Controls[i] in range.
    for (size_t i = 0; i < std::size(rows); ++i) {
        const auto& row = rows[i];
        const TControlSpec& control = layout.Controls[i];
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(control.Name, row.Name);
        EXPECT_EQ(control.Kind, row.Kind);
        EXPECT_EQ(control.Geometry, row.Geometry);
        EXPECT_EQ(control.Font, row.Font);
        EXPECT_EQ(control.Text, row.Text);
        EXPECT_EQ(control.TabOrder, row.TabOrder);
        EXPECT_EQ(control.AutoSize, row.AutoSize);
        // Label8 holds a paragraph in a fixed box of 321 x 113, so it alone wraps; the seven other
        // labels have AutoSize instead.
        EXPECT_EQ(control.WordWrap, control.Name == "Label8");
        EXPECT_EQ(control.Transparent, control.Name == "Label8");
        EXPECT_FALSE(control.Default);
        if (control.Kind == TControlKind::Edit) {
            // The largest signed 32-bit value. An edit whose layout gives no length gets 32767
            // instead, as the small layout further down shows.
            EXPECT_EQ(control.MaxLength, 2147483647);
        }
        if (control.Kind == TControlKind::List) {
            EXPECT_TRUE(control.Editable);
            // The limit exceeds both lists compared below, which have six and seven entries.
            EXPECT_EQ(control.MaxVisibleItems, 8);
        }
    }
    // Comparing vectors holds the order as well as the words: the digit that opens each entry
    // counts its place from 1, so a moved entry fails too.
    EXPECT_EQ(layout.Control("LPos")->Items,
              (std::vector<std::string>{"1 top left", "2 top centered", "3 top right",
                                        "4 bottom left", "5 bottom centered", "6 bottom right"}));
    EXPECT_EQ(layout.Control("LCol")->Items,
              (std::vector<std::string>{"1 black", "2 white", "3 red", "4 green", "5 blue",
                                        "6 grey", "7 yellow"}));

    const struct {
        const char* Sender;
        TControlEvent Event;
        // The bare name of the handler, without the parentheses that a slot carries in the layout
        // file.
        const char* Handler;
    } events[] = {
        {"Button1", TControlEvent::Click, "Button1Click"},
        {"Button2", TControlEvent::Click, "Button2Click"},
        {"Edit4", TControlEvent::Change, "Edit4Change"},
        {"Edit5", TControlEvent::Change, "Edit5Change"},
    };
    // The connections are compared in order as well, and again the size has to be asserted before
    // the loop may index layout.Events.
    ASSERT_EQ(layout.Events.size(), std::size(events));
    for (size_t i = 0; i < std::size(events); ++i) {
        SCOPED_TRACE(events[i].Handler);
        EXPECT_EQ(layout.Events[i].Sender, events[i].Sender);
        EXPECT_EQ(layout.Events[i].Event, events[i].Event);
        EXPECT_EQ(layout.Events[i].Handler, events[i].Handler);
    }
}

// A small layout in which one piece is replaced by `replacement`.
std::string SmallLayout(const std::string& piece, const std::string& replacement) {
    std::string text = R"(<ui version="4.0"><class>TForm1</class>
 <widget class="QWidget" name="Form1">
  <property name="outerGeometry"><rect><x>1</x><y>2</y><width>3</width><height>4</height></rect></property>
  <property name="font"><font><family>F</family><bold>false</bold></font></property>
  <property name="fontPixelSize"><number>14</number></property>
  <property name="palette"><palette><active><colorrole role="Window"><brush><color>
   <red>1</red><green>2</green><blue>3</blue></color></brush></colorrole></active></palette></property>
  <widget class="QLabel" name="Label1">
   <property name="geometry"><rect><x>5</x><y>6</y><width>7</width><height>8</height></rect></property>
   <property name="font"><font><bold>true</bold></font></property>
  </widget>
  <widget class="QLineEdit" name="Edit1">
   <property name="geometry"><rect><x>5</x><y>6</y><width>7</width><height>8</height></rect></property>
  </widget>
 </widget>
 <tabstops><tabstop>Edit1</tabstop></tabstops>
 <connections><connection><sender>Edit1</sender><signal>textChanged(QString)</signal>
  <receiver>Form1</receiver><slot>Edit1Change()</slot></connection></connections>
</ui>)";
    // An empty piece leaves the layout whole. Otherwise only the first occurrence is replaced, so
    // a piece has to be long enough to hit the intended place: "<bold>true</bold>" reaches Label1
    // because the window's own font says false.
    if (!piece.empty()) {
        const size_t at = text.find(piece);
        // A piece that is not in the text is reported here, and then replace() throws
        // std::out_of_range. That is a logic_error, so the handler for std::runtime_error in the
        // refusal test does not mistake it for a refusal.
        EXPECT_NE(at, std::string::npos) << piece;
        text.replace(at, piece.size(), replacement);
    }
    return text;
}

TEST(ReadFormLayout, AChildFontTakesWhatItDoesNotSayFromTheWindow) {
    const TFormLayout layout = ReadFormLayout(SmallLayout("", ""));
    // Only the bold flag comes from the label; the family F and the 14 pixels are the window's.
    EXPECT_EQ(layout.Control("Label1")->Font, (TFontSpec{"F", 14, true}));
    // Without a font element nothing is filled in: the font stays empty and is not a copy of the
    // window's.
    EXPECT_EQ(layout.Control("Edit1")->Font, std::nullopt);
    EXPECT_EQ(layout.Control("Edit1")->MaxLength, 32767);
    // The index in the tabstops list, where Edit1 is the first entry; Label1 is not listed and so
    // gets -1.
    EXPECT_EQ(layout.Control("Edit1")->TabOrder, 0);
    EXPECT_EQ(layout.Control("Label1")->TabOrder, -1);
    EXPECT_EQ(layout.Background, (TColour{1, 2, 3}));
}

// Each case spoils one piece of a layout that is otherwise readable, so the failure can come only
// from that piece. Apart from the XML error, a message starts with the name of the element at
// fault: Label1 for its own class or font, Form1 for the window's properties and for names that
// clash or lead nowhere.
TEST(ReadFormLayout, RefusesALayoutTheWindowCannotBeBuiltFrom) {
    const struct {
        const char* Piece;
        const char* Replacement;
        const char* Message;
    } cases[] = {
        {"<ui version=\"4.0\">", "<form>", "XML line 19: end tag does not match form"},
        {"name=\"outerGeometry\"", "name=\"other\"", "Form1: no outerGeometry"},
        {"<number>14</number>", "<number>1x</number>", "Form1: <number> is no number: '1x'"},
        {"<family>F</family>", "", "Form1: no font with a family and a fontPixelSize"},
        {"role=\"Window\"", "role=\"Base\"", "Form1: the palette has no Window colour"},
        {"class=\"QLabel\"", "class=\"QSlider\"",
         "Label1: a control of class QSlider, which the window has not"},
        {"name=\"Label1\"", "name=\"Edit1\"", "Form1: two controls named Edit1"},
        {"<bold>true</bold>", "<bold>yes</bold>",
         "Label1: <bold> is neither true nor false: 'yes'"},
        {"<tabstop>Edit1</tabstop>", "<tabstop>Edit9</tabstop>",
         "Form1: a tab stop at Edit9, which is no control"},
        {"<sender>Edit1</sender>", "<sender>Edit9</sender>",
         "Form1: a connection from Edit9, which is no control"},
        {"textChanged(QString)", "editingFinished()",
         "Form1: a connection of the signal editingFinished(), which the window does not bind"},
        {"<receiver>Form1</receiver>", "<receiver>Edit1</receiver>",
         "Form1: a connection from Edit1 to another receiver"},
        {"<slot>Edit1Change()</slot>", "<slot>Edit1Change(QString)</slot>",
         "Form1: the slot Edit1Change(QString) is no handler without arguments"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Piece);
        try {
            ReadFormLayout(SmallLayout(c.Piece, c.Replacement));
            // Reached only when the reader accepted the spoilt layout. The failure is not fatal,
            // so the remaining cases still run.
            ADD_FAILURE() << "read without a failure";
        } catch (const std::runtime_error& e) {
            // The expected text may be just a part of the message, so the reader can put more
            // around it.
            const std::string message = e.what();
            EXPECT_NE(message.find(c.Message), std::string::npos) << message;
        }
    }
}

} // namespace
} // namespace tarn
