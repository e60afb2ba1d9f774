/*
 * Checks how the six texts typed for a start become one library call, and how that call's result
 * is worded. The tests hand RunStartAction a recording library's function and then read the calls
 * and string headers it noted. Most of them begin with the same good request and replace only the
 * field they are about. Conversion failures are judged by the exception's text and by the absence
 * of a call.
 */
#include "core/start_action.h"

#include "core/library_text.h"
#include "core/text.h"
#include "tests/support/recording_library.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace tarn {
namespace {

using test::TQuorvixCall;
using test::TRecordingLibrary;

// The first character of the UTF-8 bytes of "ü": both bytes on a UTF-8 system, the first byte alone
// in a single-byte Windows code page, where the two bytes are two characters.
#if defined(_WIN32)
const std::string UUmlautFirstCharacter = "\xC3";
#else
const std::string UUmlautFirstCharacter = "\xC3\xBC";
#endif

// A request in which each text converts. The blanks around the path make trimming visible, and
// position and colour carry words after their digit, since only the first character counts there:
// "5 blue" gives 5.
TStartInputs RoadOfOneRequest() {
    return TStartInputs{.SourcePath = " /home/anna/manual.pdf ",
                        .SeparateAtPageText = "1",
                        .PageCountText = "4",
                        .LinkText = "Index",
                        .PositionText = "3 top right",
                        .ColourText = "5 blue"};
}

// Returns the text of the EConvertError thrown by `action`. Without one it returns a marker that
// equals no expected message, so the caller's comparison fails. Exceptions of other types pass
// through.
std::string ConversionMessage(const std::function<void()>& action) {
    try {
        action();
    } catch (const EConvertError& e) {
        return e.what();
    }
    return "(no EConvertError)";
}

TEST(RunStartAction, CallsTheLibraryOnceWithTheArgumentsInOrder) {
    TRecordingLibrary library;
    library.Result = 4;
    EXPECT_EQ(RunStartAction(RoadOfOneRequest(), library.Function()), 4);

    // In order: path, separate-at page, page count, link text, position, colour. The four numbers
    // differ from each other, so two swapped arguments would show.
    const std::vector<TQuorvixCall> expected{{"/home/anna/manual.pdf", 1, 4, "Index", 3, 5}};
    EXPECT_EQ(library.Calls, expected);
}

TEST(RunStartAction, PassesTextsInTheToolkitStringLayout) {
    TRecordingLibrary library;
    TStartInputs inputs = RoadOfOneRequest();
    inputs.LinkText = "  Back to the m\xC3\xA4nual "; // as typed: blanks and UTF-8 bytes kept
    RunStartAction(inputs, library.Function());

    ASSERT_EQ(library.Calls.size(), 1u);
    EXPECT_EQ(library.Calls[0].LinkText, inputs.LinkText);
    const test::TTextHeaders& headers = library.Headers[0];
    EXPECT_EQ(headers.LinkText.Length, static_cast<int32_t>(inputs.LinkText.size()));
    EXPECT_EQ(headers.LinkText.RefCount, TLibraryText::LibraryTextRefCount);
    // The length is that of the trimmed path, 21 bytes, not the 23 that were typed.
    EXPECT_EQ(headers.FileName.Length, static_cast<int32_t>(std::strlen("/home/anna/manual.pdf")));
    EXPECT_EQ(headers.FileName.RefCount, TLibraryText::LibraryTextRefCount);
}

// An empty path is not a conversion failure: the call still goes out, with null for the name, and
// the library is left to judge it.
TEST(RunStartAction, PassesEmptyTextsAsNullAndStillCalls) {
    TRecordingLibrary library;
    TStartInputs inputs = RoadOfOneRequest();
    inputs.LinkText = "";
    inputs.SourcePath = " \t "; // empty once trimmed
    RunStartAction(inputs, library.Function());

    ASSERT_EQ(library.Calls.size(), 1u);
    EXPECT_FALSE(library.Calls[0].FileName.has_value());
    EXPECT_FALSE(library.Calls[0].LinkText.has_value());
}

// Each case replaces one text and reads back one number. The page fields are converted whole after
// trimming, so " $10" gives 16, while position and colour use one character, so "42" gives 4.
// Numbers are not range-checked before the call: 10000 and colour 9 arrive unchanged.
TEST(RunStartAction, ConvertsEachFieldAsTheToolkitDoes) {
    const struct {
        const char* What;
        std::string TStartInputs::*Input;
        std::string Text;
        int32_t Expected;
        int32_t TQuorvixCall::*Field;
    } cases[] = {
        {"page count with a trailing blank", &TStartInputs::PageCountText, "12 ", 12,
         &TQuorvixCall::PageCount},
        {"page count in hex", &TStartInputs::PageCountText, " $10", 16, &TQuorvixCall::PageCount},
        {"separate-at page with blanks", &TStartInputs::SeparateAtPageText, "\t7 ", 7,
         &TQuorvixCall::SeparateAtPage},
        {"separate-at page past the guard's text range", &TStartInputs::SeparateAtPageText, "10000",
         10000, &TQuorvixCall::SeparateAtPage},
        {"colour typed as 9 is not range-checked", &TStartInputs::ColourText, "9", 9,
         &TQuorvixCall::TextColour},
        {"colour 0", &TStartInputs::ColourText, "0 none", 0, &TQuorvixCall::TextColour},
        {"position typed as 7", &TStartInputs::PositionText, "7", 7, &TQuorvixCall::Position},
        {"position: only the first character counts", &TStartInputs::PositionText, "42", 4,
         &TQuorvixCall::Position},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TRecordingLibrary library;
        TStartInputs inputs = RoadOfOneRequest();
        inputs.*c.Input = c.Text;
        RunStartAction(inputs, library.Function());
        ASSERT_EQ(library.Calls.size(), 1u);
        EXPECT_EQ(library.Calls[0].*c.Field, c.Expected);
    }
}

// All conversions come before the call, so one bad field prevents it. The cases with two bad
// fields fix the order: colour before page count, page count before separate-at page. The message
// quotes just what was converted: "b" from "blue" for a colour, but the whole trimmed "1 x" for a
// page count.
TEST(RunStartAction, ReportsTheFirstFailingConversionAndDoesNotCall) {
    const struct {
        const char* What;
        TStartInputs Inputs;
        std::string OffendingText;
    } cases[] = {
        {"all empty, as after start-up: colour is read first", TStartInputs{}, ""},
        {"colour beginning with a letter", {"/a.pdf", "1", "4", "L", "3", "blue"}, "b"},
        {"colour beginning with a blank", {"/a.pdf", "1", "4", "L", "3", " 5"}, " "},
        {"colour beginning with a character of two bytes in UTF-8",
         {"/a.pdf", "1", "4", "L", "3", "\xC3\xBC"},
         UUmlautFirstCharacter},
        {"position after a good colour", {"/a.pdf", "1", "4", "L", "top", "5"}, "t"},
        {"position empty", {"/a.pdf", "1", "4", "L", "", "5"}, ""},
        {"page count 1x", {"/a.pdf", "1", "1x", "L", "3", "5"}, "1x"},
        {"page count shown trimmed", {"/a.pdf", "1", "  1 x\t", "L", "3", "5"}, "1 x"},
        {"page count empty", {"/a.pdf", "1", "", "L", "3", "5"}, ""},
        {"separate-at page after a good page count", {"/a.pdf", "-", "4", "L", "3", "5"}, "-"},
        {"separate-at page out of range",
         {"/a.pdf", "2147483648", "4", "L", "3", "5"},
         "2147483648"},
        {"colour and page count both bad: colour wins", {"/a.pdf", "1", "x", "L", "3", "c"}, "c"},
        {"page count and separate-at page both bad: page count wins",
         {"/a.pdf", "s", "p", "L", "3", "5"},
         "p"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TRecordingLibrary library;
        const std::string message =
            ConversionMessage([&] { RunStartAction(c.Inputs, library.Function()); });
        EXPECT_EQ(message, ConvertErrorMessage(c.OffendingText));
        EXPECT_TRUE(library.Calls.empty());
    }
}

// The band runs from 9000 to 9999 inclusive. Its neighbours 8999 and 10000 and the negative -9000
// pin both edges and stay plain numbers.
TEST(StartResultText, ShowsErrorBandAsAttention) {
    const struct {
        int32_t Result;
        std::string Text;
    } cases[] = {
        {0, "0"},
        {4, "4"},
        {-5, "-5"},
        {8999, "8999"},
        {9000, "Attention! Error 9000"},
        {9004, "Attention! Error 9004"},
        {9999, "Attention! Error 9999"},
        {10000, "10000"},
        {-9000, "-9000"},
        {1234567, "1234567"},
        {INT32_MAX, "2147483647"},
        {INT32_MIN, "-2147483648"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Result);
        EXPECT_EQ(StartResultText(c.Result), c.Text);
    }
}

} // namespace
} // namespace tarn
