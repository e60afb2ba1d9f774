/*
 * Reads the arguments in one pass that stores option values in a TRequest and gathers everything
 * else as operands, then checks the operands' number and turns two of them into integers. Only a
 * request that passes all of this reaches the library call, and the range of the returned number
 * decides between an error line and a success line. Refusals go through UsageError, whose status
 * the caller returns at once. The word tables serve twice, for reading a value and for listing the
 * choices when it is refused.
 */
#include "cli/command_line.h"

#include "quorvix.h"

#include <array>
#include <limits>
#include <optional>
#include <string_view>

namespace tarn::cli {
namespace {

// These three defaults are also written out in the help text, which has to change with them.
constexpr const char* DefaultLinkText = "Back to the full document";
constexpr int32_t DefaultPosition = 3; // top right
constexpr int32_t DefaultColour = 5;   // blue

// A word of an option and the number it stands for.
struct TWord {
    std::string_view Text;
    int32_t Number;
};

// The positions in the library's order (1 to 6), then what else a user may type for them.
constexpr std::array<TWord, 10> Positions = {{
    {"top-left", 1},
    {"top-center", 2},
    {"top-right", 3},
    {"bottom-left", 4},
    {"bottom-center", 5},
    {"bottom-right", 6},
    {"top-centre", 2},
    {"top-centered", 2},
    {"bottom-centre", 5},
    {"bottom-centered", 5},
}};
// Counts the leading entries with distinct numbers. It is both the highest digit that ReadWord
// accepts and the number of words that an error message lists, so further spellings belong after
// the first six.
constexpr size_t PositionNames = 6;

// The colours in the library's order (1 to 7), then "gray".
constexpr std::array<TWord, 8> Colours = {{
    {"black", 1},
    {"white", 2},
    {"red", 3},
    {"green", 4},
    {"blue", 5},
    {"grey", 6},
    {"yellow", 7},
    {"gray", 6},
}};
// Smaller than the table on purpose of its last entry: "gray" is understood as a word, but the
// digit 8 is refused.
constexpr size_t ColourNames = 7;

constexpr const char* Usage = "Usage: quorvix [OPTION]... FILE-OR-DIRECTORY FIRST COUNT\n";

constexpr const char* Help =
    "Copies pages FIRST to FIRST+COUNT-1 of the PDF file FILE into an index file beside it,\n"
    "FILE's name without its extension followed by \"-idx.pdf\", and shows a link text on its\n"
    "pages that opens FILE at the page after them. For a DIRECTORY every PDF file directly in\n"
    "it gets its index file (except *-idx.pdf).\n"
    "\n"
    "  -t, --text=TEXT        the link text (default: \"Back to the full document\");\n"
    "                         an empty TEXT shows no link\n"
    "  -p, --position=WHERE   top-left, top-center, top-right (default), bottom-left,\n"
    "                         bottom-center, bottom-right, or 1 to 6 in that order\n"
    "  -c, --colour=COLOUR    black, white, red, green, blue (default), grey, yellow,\n"
    "                         or 1 to 7 in that order (also --color)\n"
    "  -h, --help             show this help and exit\n"
    "  -V, --version          show the version of quorvix and of the library and exit\n"
    "\n"
    "Exit status: 0 when the index files were written, 1 when the library reported an\n"
    "error (the message gives its text and code), 2 for a wrong command line.\n";

// The usage error `message`, told as GNU tools tell one.
int UsageError(std::ostream& err, const std::string& message) {
    // Returns the status as well as printing, so that a caller can refuse and leave in one
    // statement.
    err << "quorvix: " << message << "\nTry 'quorvix --help' for more information.\n";
    return ExitUsage;
}

// The list "a, b, c or d" of the first `count` words.
template <size_t N> std::string Choices(const std::array<TWord, N>& words, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        if (i > 0) {
            // For the seven colours this puts ", " before the second to sixth word and " or "
            // before the seventh: "black, white, red, green, blue, grey or yellow".
            text += i + 1 == count ? " or " : ", ";
        }
        text += words[i].Text;
    }
    return text;
}

// The number that `text` names among `words`, or its digit 1 to `count`.
template <size_t N>
std::optional<int32_t> ReadWord(const std::string& text, const std::array<TWord, N>& words,
                                size_t count) {
    // The test against '1' comes first, so the difference is positive when it is cast to an
    // unsigned type. With a count of 6, "6" gives 6, while "0" and "7" fall through to the words
    // and match none.
    if (text.size() == 1 && text[0] >= '1' && static_cast<size_t>(text[0] - '0') <= count) {
        return text[0] - '0';
    }
    // Searches the whole table, other spellings included, and compares exactly, so "Blue" is not
    // "blue".
    for (const TWord& word : words) {
        if (word.Text == text) {
            return word.Number;
        }
    }
    return std::nullopt;
}

// A decimal 32-bit number: an optional sign and digits, nothing else.
enum class TNumberStatus { Read, NotANumber, OutOfRange };
// Changes `value` only when it returns Read.
TNumberStatus ReadNumber(const std::string& text, int32_t& value) {
    size_t at = 0;
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        at = 1;
    }
    // Catches an empty text and a sign with nothing after it.
    if (at == text.size()) {
        return TNumberStatus::NotANumber;
    }
    int64_t number = 0;
    bool tooLarge = false;
    for (; at < text.size(); ++at) {
        if (text[at] < '0' || text[at] > '9') {
            // The loop goes on after a number has grown too large, so a stray character still
            // decides: "99999999999x" is not a number rather than out of range.
            return TNumberStatus::NotANumber;
        }
        number = number * 10 + (text[at] - '0');
        // The limit is 2147483648, one above the largest int32_t, because that is the magnitude of
        // the smallest. Holding the number there keeps the next multiplication by ten within 64
        // bits, however many digits follow.
        if (number > int64_t{std::numeric_limits<int32_t>::max()} + 1) {
            tooLarge = true;
            number = int64_t{std::numeric_limits<int32_t>::max()} + 1;
        }
    }
    if (negative) {
        number = -number;
    }
    // "-2147483648" passes and "2147483648" fails the comparison. "-2147483649" was cut back to a
    // number that fits, so only the flag reveals it.
    if (tooLarge || number > std::numeric_limits<int32_t>::max() ||
        number < std::numeric_limits<int32_t>::min()) {
        return TNumberStatus::OutOfRange;
    }
    value = static_cast<int32_t>(number);
    return TNumberStatus::Read;
}

// What the command line asks for.
struct TRequest {
    std::string Path;
    int32_t First = 0;
    int32_t Count = 0;
    std::string LinkText = DefaultLinkText;
    int32_t Position = DefaultPosition;
    int32_t Colour = DefaultColour;
};

std::string Plural(int32_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string Separators() {
#ifdef _WIN32
    // The colon ends a drive, so "C:big.pdf" gives "C:big-idx.pdf".
    return "/\\:";
#else
    return "/";
#endif
}

} // namespace

std::string IndexNameFor(const std::string& bigFile, const std::string& separators) {
    size_t slash = bigFile.find_last_of(separators);
    size_t start = slash == std::string::npos ? 0 : slash + 1;
    // The dot is looked for in the name alone, so one in a folder does no harm:
    // "/data/v1.2/big.tar.pdf" gives "/data/v1.2/big.tar-idx.pdf".
    std::string name = bigFile.substr(start);
    size_t dot = name.rfind('.');
    // As a file system path's stem: "." and "..", and a name whose only dot is its first, keep
    // all of it.
    if (name != "." && name != ".." && dot != std::string::npos && dot != 0) {
        name.resize(dot);
    }
    return bigFile.substr(0, start) + name + "-idx.pdf";
}

int RunCommandLine(const std::vector<std::string>& args, const TCalls& calls, std::ostream& out,
                   std::ostream& err) {
    TRequest request;
    std::vector<std::string> operands;
    bool optionsEnd = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // "-" alone, and a negative number, are operands: FIRST or COUNT below 1 is the
        // library's to report.
        bool isOption =
            !optionsEnd && arg.size() > 1 && arg[0] == '-' && !(arg[1] >= '0' && arg[1] <= '9');
        if (!isOption) {
            operands.push_back(arg);
            continue;
        }
        // Reached only while options are still read, so a second "--" is an operand. After the
        // first, a file named "-x.pdf" can be given.
        if (arg == "--") {
            optionsEnd = true;
            continue;
        }
        // Answers as soon as it is reached: a mistake before it has already been refused, and what
        // follows is not looked at.
        if (arg == "-h" || arg == "--help") {
            out << Usage << Help;
            return ExitSuccess;
        }
        if (arg == "-V" || arg == "--version") {
            const char* library = calls.LibraryVersion();
            out << "quorvix " << QUORVIX_VERSION_STRING << " (libQuorvix "
                << (library == nullptr ? "?" : library) << ")\n";
            return ExitSuccess;
        }
        // The options that take a value: --name=VALUE, --name VALUE, -n VALUE, -nVALUE.
        std::string name = arg;
        // Empty optional means no value was attached, which differs from an attached empty one:
        // "--text=" asks for no link, "--text" takes the next argument.
        std::optional<std::string> value;
        if (arg.rfind("--", 0) == 0) {
            // Splits at the first equals sign, so "--text=a=b" gives the text "a=b".
            size_t equals = arg.find('=');
            if (equals != std::string::npos) {
                name = arg.substr(0, equals);
                value = arg.substr(equals + 1);
            }
        } else if (arg.size() > 2) {
            // "-p3" becomes "-p" and "3". An equals sign is not special here: "-t=x" gives the
            // text "=x".
            name = arg.substr(0, 2);
            value = arg.substr(2);
        }
        bool text = name == "-t" || name == "--text";
        bool position = name == "-p" || name == "--position";
        bool colour = name == "-c" || name == "--colour" || name == "--color";
        if (!text && !position && !colour) {
            return UsageError(err, "unknown option '" + name + "'");
        }
        if (!value) {
            if (i + 1 == args.size()) {
                return UsageError(err, "option '" + name + "' needs a value");
            }
            // Takes the next argument whatever it looks like, so "-t --help" sets the text
            // "--help". Advancing `i` keeps the loop from reading it again.
            value = args[++i];
        }
        if (text) {
            request.LinkText = *value;
        } else if (position) {
            std::optional<int32_t> number = ReadWord(*value, Positions, PositionNames);
            if (!number) {
                return UsageError(err, "the position must be " + Choices(Positions, PositionNames) +
                                           " (or 1 to 6), not '" + *value + "'");
            }
            request.Position = *number;
        } else {
            std::optional<int32_t> number = ReadWord(*value, Colours, ColourNames);
            if (!number) {
                return UsageError(err, "the colour must be " + Choices(Colours, ColourNames) +
                                           " (or 1 to 7), not '" + *value + "'");
            }
            request.Colour = *number;
        }
    }
    // Checked after the loop, so options may also stand between or after the operands.
    if (operands.size() < 3) {
        return UsageError(err, operands.empty() ? "no FILE-OR-DIRECTORY, FIRST and COUNT given"
                                                : "expected FILE-OR-DIRECTORY FIRST COUNT");
    }
    if (operands.size() > 3) {
        return UsageError(err, "too many arguments: '" + operands[3] + "'");
    }
    request.Path = operands[0];
    const char* names[] = {"FIRST", "COUNT"};
    // Runs parallel to `names`, and both are one behind the operands, whose first is the path.
    int32_t* numbers[] = {&request.First, &request.Count};
    for (size_t i = 0; i < 2; ++i) {
        const std::string& text = operands[i + 1];
        switch (ReadNumber(text, *numbers[i])) {
        case TNumberStatus::Read:
            break;
        case TNumberStatus::NotANumber:
            return UsageError(err, std::string(names[i]) + " must be a whole number, not '" + text +
                                       "'");
        case TNumberStatus::OutOfRange:
            return UsageError(err, std::string(names[i]) + " is too large: '" + text + "'");
        }
    }

    int32_t result =
        calls.Quorvix(request.Path.empty() ? nullptr : request.Path.c_str(), request.First,
                      request.Count, request.LinkText.empty() ? nullptr : request.LinkText.c_str(),
                      request.Position, request.Colour);
    // Outside the error band the result is a count: index files for a directory, pages for a
    // single file.
    if (result >= QUORVIX_ERROR_FIRST && result <= QUORVIX_ERROR_LAST) {
        const char* text = calls.ResultText(result);
        err << "quorvix: " << (request.Path.empty() ? "" : request.Path + ": ")
            << (text == nullptr ? "error" : text) << " (error " << result << ")\n";
        return ExitLibraryError;
    }
    if (calls.IsDirectory(request.Path)) {
        out << "wrote " << Plural(result, "index file", "index files") << " in " << request.Path
            << "\n";
    } else {
        // The name is worked out here from the path, as the library returns only a number, so
        // IndexNameFor has to follow the library's naming.
        out << "wrote " << IndexNameFor(request.Path, Separators()) << " with "
            << Plural(result, "page", "pages") << "\n";
    }
    return ExitSuccess;
}

} // namespace tarn::cli
