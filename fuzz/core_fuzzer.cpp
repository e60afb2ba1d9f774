// Fuzz target: the start action's conversions and result text, and the page guard (core/).
//
// The input is split at line feeds into the six fields of a start action (path, separate-at
// page, page count, link text, position, colour); further lines are used as texts of their own.
// Each routine is checked against what its header promises, the conversion against the C
// library's strtoll and strtoull.
#include "core/page_guard.h"
#include "core/start_action.h"
#include "core/text.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace tarn;

// Bytes outside printable ASCII appear as \xNN, so byte 0xC3 prints as \xc3. The abort makes
// libFuzzer treat the input as a crash and keep it.
[[noreturn]] void Fail(const std::string& what, const std::string& text) {
    std::string shown;
    for (const char byte : text) {
        const auto c = static_cast<unsigned char>(byte);
        char hex[8];
        std::snprintf(hex, sizeof hex, c >= 32 && c < 127 ? "%c" : "\\x%02x", c);
        shown += hex;
    }
    std::fprintf(stderr, "core_fuzzer: %s for \"%s\"\n", what.c_str(), shown.c_str());
    std::abort();
}

bool AllOf(const std::string& text, size_t from, const char* allowed) {
    for (size_t i = from; i < text.size(); ++i) {
        // strchr also finds the terminating zero of `allowed`, so a zero byte in the text has to
        // be refused before the call.
        if (text[i] == '\0' || std::strchr(allowed, text[i]) == nullptr) {
            return false;
        }
    }
    // False when nothing follows `from`, so a lone $, 0x or + is no number.
    return from < text.size();
}

// What the conversion should give for `text`: the value, or none for a failure.
std::optional<int32_t> ExpectedInt(const std::string& text) {
    // Only spaces are skipped, so a tab in front makes the text fail below.
    size_t at = text.find_first_not_of(' ');
    if (at == std::string::npos) {
        return std::nullopt;
    }
    static const char hexDigits[] = "0123456789abcdefABCDEF";
    size_t hexFrom = std::string::npos;
    // A sign is not accepted before a hexadecimal prefix: -$10 goes to the decimal part and fails
    // at the $. For 0x10, hexFrom points behind the x and the result is 16.
    if (text[at] == '$' || text[at] == 'x' || text[at] == 'X') {
        hexFrom = at + 1;
    } else if (text.compare(at, 2, "0x") == 0 || text.compare(at, 2, "0X") == 0) {
        hexFrom = at + 2;
    }
    // strtoull and strtoll set errno on overflow but do not clear it, so an old value would look
    // like a failure.
    errno = 0;
    if (hexFrom != std::string::npos) {
        // Checked first because strtoull by itself would take blanks, a sign or a second 0x, and
        // would stop quietly at the first wrong character.
        if (!AllOf(text, hexFrom, hexDigits)) {
            return std::nullopt;
        }
        const unsigned long long value = std::strtoull(text.c_str() + hexFrom, nullptr, 16);
        if (errno != 0 || value > 0xFFFFFFFFULL) {
            return std::nullopt;
        }
        // Hexadecimal covers all 32 bits, and the upper half becomes negative: $FFFFFFFF gives -1,
        // while $100000000 was refused above.
        return static_cast<int32_t>(static_cast<uint32_t>(value));
    }
    const size_t digitsFrom = (text[at] == '+' || text[at] == '-') ? at + 1 : at;
    if (!AllOf(text, digitsFrom, "0123456789")) {
        return std::nullopt;
    }
    // Starts at the sign, which strtoll reads itself. 2147483648 fits a long long and is refused
    // by the range test, much longer numbers through errno.
    const long long value = std::strtoll(text.c_str() + at, nullptr, 10);
    if (errno != 0 || value < INT32_MIN || value > INT32_MAX) {
        return std::nullopt;
    }
    return static_cast<int32_t>(value);
}

std::optional<int32_t> Convert(const std::string& text) {
    // Turns the exception into an empty result that can be compared with ExpectedInt, after
    // checking its message. An exception of another type is not caught and ends the run.
    try {
        return StrToInt(text);
    } catch (const EConvertError& error) {
        if (std::strcmp(error.what(), ConvertErrorMessage(text).c_str()) != 0) {
            Fail(std::string("conversion message \"") + error.what() + "\"", text);
        }
        return std::nullopt;
    }
}

void CheckText(const std::string& text) {
    if (Convert(text) != ExpectedInt(text)) {
        Fail("StrToInt differs from strtoll/strtoull", text);
    }

    const std::string trimmed = Trim(text);
    const auto low = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    // In a correct result only codes up to 32 precede the kept part, so the first match is its
    // true place. An empty result is found at 0 and leaves no position inside, so the loop then
    // requires each character to be blank.
    const size_t at = text.find(trimmed);
    if (at == std::string::npos ||
        (!trimmed.empty() && (low(trimmed.front()) || low(trimmed.back())))) {
        Fail("Trim kept a blank or changed the text", text);
    }
    for (size_t i = 0; i < text.size(); ++i) {
        const bool inside = !trimmed.empty() && i >= at && i < at + trimmed.size();
        if (!inside && !low(text[i])) {
            Fail("Trim removed a character above code 32", text);
        }
    }

    const std::string first = FirstCharacter(text);
    if (text.empty() != first.empty() || first.size() > 4 ||
        text.compare(0, first.size(), first) != 0) {
        Fail("FirstCharacter is not one leading character", text);
    }

    for (const char* bound : {SeparateAtPageUpperBound, PageCountUpperBound}) {
        // The expected value is worked out by comparing bytes, not numbers, so 10 sorts below 9.
        // No value means that the text may stay as it is.
        const std::optional<std::string> guarded = GuardPageText(text, bound);
        std::optional<std::string> expected;
        if (text.compare(PageLowerBound) < 0) {
            expected = PageLowerBound;
        } else if (text.compare(bound) > 0) {
            expected = bound;
        }
        if (guarded != expected) {
            Fail(std::string("GuardPageText against ") + bound, text);
        }
        if (guarded && GuardPageText(*guarded, bound)) {
            Fail("GuardPageText changes its own result", text);
        }
    }
}

void CheckPair(const std::string& a, const std::string& b) {
    const int ours = CompareOrdinal(a, b);
    const int theirs = a.compare(b); // char_traits<char> compares as unsigned char
    if ((ours < 0) != (theirs < 0) || (ours > 0) != (theirs > 0)) {
        Fail("CompareOrdinal against \"" + b + "\"", a);
    }
    if ((CompareOrdinal(b, a) < 0) != (ours > 0)) {
        Fail("CompareOrdinal is not antisymmetric against \"" + b + "\"", a);
    }
}

// Checks a library text: null for an empty text, else the characters with the length and the
// constant reference count in the eight bytes before them.
void CheckLibraryText(const char* given, const std::string& text, const char* what) {
    if (text.empty() != (given == nullptr)) {
        Fail(std::string(what) + ": null for a non-empty text or the reverse", text);
    }
    if (given == nullptr) {
        return;
    }
    int32_t header[2];
    std::memcpy(header, given - 8, sizeof header);
    // The length is compared first, so that memcmp and the check of the closing zero look at the
    // right bytes. For the text Index the header is -1 and 5.
    if (header[0] != -1 || header[1] != static_cast<int32_t>(text.size()) ||
        std::memcmp(given, text.data(), text.size()) != 0 || given[text.size()] != '\0') {
        Fail(std::string(what) + ": not the text in the library's layout", text);
    }
}

// Works out with ExpectedInt what RunStartAction must do, then runs it with a fake library and
// compares: one call with the right values, or the message of the first failed conversion and no
// call.
void CheckStartAction(const std::vector<std::string>& lines) {
    TStartInputs inputs;
    std::string* fields[] = {&inputs.SourcePath, &inputs.SeparateAtPageText, &inputs.PageCountText,
                             &inputs.LinkText,   &inputs.PositionText,       &inputs.ColourText};
    // With fewer than six lines the remaining fields stay empty, and an empty number field is a
    // failed conversion.
    for (size_t i = 0; i < 6 && i < lines.size(); ++i) {
        *fields[i] = lines[i];
    }
    // The conversions in their order; the first that fails is the one reported.
    const std::string converted[] = {FirstCharacter(inputs.ColourText),
                                     FirstCharacter(inputs.PositionText),
                                     Trim(inputs.PageCountText), Trim(inputs.SeparateAtPageText)};
    const std::string* failing = nullptr;
    int32_t values[4] = {};
    // The order is colour, position, page count, separate-at page. Fields of 5 blue, 3 top right,
    // 4 and 1 give 5, 3, 4, 1, and the fake returns 4 ^ 1 = 5.
    for (size_t i = 0; i < 4 && failing == nullptr; ++i) {
        const std::optional<int32_t> value = ExpectedInt(converted[i]);
        if (value) {
            values[i] = *value;
        } else {
            failing = &converted[i];
        }
    }

    int calls = 0;
    const std::string path = Trim(inputs.SourcePath);
    const auto fake = [&](const char* fileName, int32_t separateAtPage, int32_t pageCount,
                          const char* linkText, int32_t position, int32_t colour) -> int32_t {
        ++calls;
        CheckLibraryText(fileName, path, "FileName");
        CheckLibraryText(linkText, inputs.LinkText, "LinkText");
        if (colour != values[0] || position != values[1] || pageCount != values[2] ||
            separateAtPage != values[3]) {
            Fail("the library got other numbers", inputs.SourcePath);
        }
        // Depends on both numbers, so that a result not passed on unchanged is likely to show;
        // unlike a sum, ^ cannot overflow.
        return values[2] ^ values[3];
    };
    try {
        const int32_t result = RunStartAction(inputs, fake);
        if (failing != nullptr || calls != 1 || result != (values[2] ^ values[3])) {
            Fail("RunStartAction ran where it should have failed, or not once", inputs.SourcePath);
        }
    } catch (const EConvertError& error) {
        if (failing == nullptr || calls != 0 ||
            std::strcmp(error.what(), ConvertErrorMessage(*failing).c_str()) != 0) {
            Fail(std::string("RunStartAction failed with \"") + error.what() + "\"",
                 inputs.SourcePath);
        }
    }
}

void CheckResultText(int32_t result) {
    const std::string expected =
        (result >= 9000 && result <= 9999 ? "Attention! Error " : "") + std::to_string(result);
    if (StartResultText(result) != expected) {
        Fail("StartResultText of " + std::to_string(result), StartResultText(result));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines;
    size_t from = 0;
    // An input with n line feeds gives n + 1 lines, so `lines` is never empty and a line feed at
    // the end adds an empty text.
    for (;;) {
        const size_t end = input.find('\n', from);
        lines.push_back(
            input.substr(from, end == std::string::npos ? std::string::npos : end - from));
        if (end == std::string::npos) {
            break;
        }
        from = end + 1;
    }
    for (const std::string& line : lines) {
        CheckText(line);
    }
    // The whole input once more, since the single lines can hold no line feed.
    CheckText(input);
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        CheckPair(lines[i], lines[i + 1]);
    }
    CheckStartAction(lines);
    if (size >= 4) {
        int32_t number = 0;
        std::memcpy(&number, data, sizeof number);
        CheckResultText(number);
    }
    return 0;
}
