// The command line quorvix: what each command line hands the library, what it prints and its
// exit status; and with the real library, that the message names what was written.
#include "cli/command_line.h"

#include "quorvix.h"
#include "tests/quorvix/test_support.h"

#include <gtest/gtest.h>
#include <optional>
#include <sstream>

namespace tarn::cli {
namespace {

namespace fs = std::filesystem;

// One call of the fake library.
struct TCall {
    std::optional<std::string> FileName; // nullopt: null
    int32_t First = 0;
    int32_t Count = 0;
    // Null and an empty string stay apart here, as in FileName: a case that expects std::nullopt
    // fails when the command line hands over "" instead.
    std::optional<std::string> LinkText;
    int32_t Position = 0;
    int32_t Colour = 0;

    // Compares the six fields together, so a case has to spell out the whole call, defaults
    // included. A field added later joins the comparison by itself.
    bool operator==(const TCall&) const = default;
};

// GoogleTest finds this operator through the namespace of TCall and uses it when a comparison
// fails; without it the report would show raw bytes. A null argument and the text "null" print
// alike, though they compare unequal.
std::ostream& operator<<(std::ostream& out, const TCall& call) {
    return out << "(" << call.FileName.value_or("null") << ", " << call.First << ", " << call.Count
               << ", " << call.LinkText.value_or("null") << ", " << call.Position << ", "
               << call.Colour << ")";
}

// A run of the command line against a library that records its calls and returns `result`.
struct TRun {
    // The run takes place in the constructor, so a test sees only its finished results. The
    // members declared below are initialised before this body starts, which lets it write to them.
    // The fake library captures by reference; `calls` is a local, so it does not outlive `result`.
    TRun(const std::vector<std::string>& args, int32_t result, bool directory = false) {
        TCalls calls{
            .Quorvix =
                [&](const char* file, int32_t first, int32_t count, const char* text,
                    int32_t position, int32_t colour) {
                    // Copies the texts during the call, since the caller's buffers need not
                    // outlive it. The null checks come first because a std::string must not be
                    // built from a null pointer.
                    Calls.push_back(
                        {file == nullptr ? std::nullopt : std::optional<std::string>(file), first,
                         count, text == nullptr ? std::nullopt : std::optional<std::string>(text),
                         position, colour});
                    // Returns the number the test chose, whatever the arguments were; the tests of
                    // messages use this to pick an outcome without any PDF.
                    return result;
                },
            .ResultText = QuorvixResultText,
            .LibraryVersion = [] { return "9.8.7"; },
            .IsDirectory = [directory](const std::string&) { return directory; },
        };
        Status = RunCommandLine(args, calls, Out, Err);
    }

    int Status = -1;
    std::ostringstream Out;
    std::ostringstream Err;
    std::vector<TCall> Calls;
};

// The link text expected when no text option is given. The cases below write the other two
// defaults as numbers: position 3 and colour 5.
const std::string Default = "Back to the full document";

// Options may stand before or after the operands, and a later one wins: "-c 1 -c 2" gives colour
// 2. An empty text becomes null, while blanks within a text are kept. A sign followed by digits is
// a number and not an option, so "-3" arrives as First, and both ends of the int32_t range pass
// through unchanged.
TEST(CommandLine, HandsTheLibraryWhatTheOptionsSay) {
    struct TCase {
        std::vector<std::string> Args;
        TCall Call;
    } cases[] = {
        {{"big.pdf", "1", "4"}, {"big.pdf", 1, 4, Default, 3, 5}},
        {{"-t", "Index", "big.pdf", "2", "3"}, {"big.pdf", 2, 3, "Index", 3, 5}},
        {{"--text=Zurück", "big.pdf", "2", "3"}, {"big.pdf", 2, 3, "Zurück", 3, 5}},
        {{"--text", "", "big.pdf", "2", "3"}, {"big.pdf", 2, 3, std::nullopt, 3, 5}},
        {{"--text=", "big.pdf", "2", "3"}, {"big.pdf", 2, 3, std::nullopt, 3, 5}},
        {{"big.pdf", "2", "3", "--text", "-x-"}, {"big.pdf", 2, 3, "-x-", 3, 5}},
        {{"-tIdx", "big.pdf", "2", "3"}, {"big.pdf", 2, 3, "Idx", 3, 5}},
        {{"--text", " two  blanks ", "b", "1", "1"}, {"b", 1, 1, " two  blanks ", 3, 5}},
        {{"-p", "top-left", "b", "1", "1"}, {"b", 1, 1, Default, 1, 5}},
        {{"--position=top-center", "b", "1", "1"}, {"b", 1, 1, Default, 2, 5}},
        {{"--position=top-centered", "b", "1", "1"}, {"b", 1, 1, Default, 2, 5}},
        {{"--position", "bottom-left", "b", "1", "1"}, {"b", 1, 1, Default, 4, 5}},
        {{"--position", "bottom-centre", "b", "1", "1"}, {"b", 1, 1, Default, 5, 5}},
        {{"-p", "bottom-right", "b", "1", "1"}, {"b", 1, 1, Default, 6, 5}},
        {{"-p", "6", "b", "1", "1"}, {"b", 1, 1, Default, 6, 5}},
        {{"-p", "1", "b", "1", "1"}, {"b", 1, 1, Default, 1, 5}},
        {{"-c", "black", "b", "1", "1"}, {"b", 1, 1, Default, 3, 1}},
        {{"--colour=white", "b", "1", "1"}, {"b", 1, 1, Default, 3, 2}},
        {{"--color", "red", "b", "1", "1"}, {"b", 1, 1, Default, 3, 3}},
        {{"-c", "green", "b", "1", "1"}, {"b", 1, 1, Default, 3, 4}},
        {{"-c", "grey", "b", "1", "1"}, {"b", 1, 1, Default, 3, 6}},
        {{"-c", "gray", "b", "1", "1"}, {"b", 1, 1, Default, 3, 6}},
        {{"-c", "yellow", "b", "1", "1"}, {"b", 1, 1, Default, 3, 7}},
        {{"-c", "7", "b", "1", "1"}, {"b", 1, 1, Default, 3, 7}},
        {{"-c", "1", "-c", "2", "b", "1", "1"}, {"b", 1, 1, Default, 3, 2}},
        // Numbers the library refuses are its to refuse.
        {{"b", "0", "1"}, {"b", 0, 1, Default, 3, 5}},
        {{"b", "-3", "+7"}, {"b", -3, 7, Default, 3, 5}},
        {{"b", "2147483647", "-2147483648"}, {"b", 2147483647, INT32_MIN, Default, 3, 5}},
        {{"b", "007", "1"}, {"b", 7, 1, Default, 3, 5}},
        // After "--" everything is an operand; "-" alone is one.
        {{"--", "-t", "1", "2"}, {"-t", 1, 2, Default, 3, 5}},
        {{"-", "1", "2"}, {"-", 1, 2, Default, 3, 5}},
        {{"", "1", "2"}, {std::nullopt, 1, 2, Default, 3, 5}},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const auto& arg : c.Args) {
            // The brackets make empty arguments and blanks visible in a failure: an empty text
            // shows as "[--text] []".
            line += "[" + arg + "] ";
        }
        SCOPED_TRACE(line);
        TRun run(c.Args, 4);
        EXPECT_EQ(run.Status, ExitSuccess);
        // An ASSERT, because the next check reads Calls[0], which does not exist if the library
        // was not called. It ends the whole test, so the cases after it do not run either.
        ASSERT_EQ(run.Calls.size(), 1u);
        EXPECT_EQ(run.Calls[0], c.Call);
        EXPECT_EQ(run.Err.str(), "");
    }
}

// A refused command line must leave the library uncalled and standard output empty. The number
// cases sit just past the limits accepted above: 2147483648 is one above the highest int32_t and
// -2147483649 one below the lowest. Such numbers are reported as too large, whereas text like "1x"
// is reported as no whole number.
TEST(CommandLine, AWrongCommandLineNamesWhatIsWrongAndCallsNothing) {
    const std::string tryHelp = "\nTry 'quorvix --help' for more information.\n";
    // Ends just before the refused value, which the cases append in quotes: with "-p 7" the
    // message closes with "not '7'". `colours` works the same way.
    const std::string positions = "the position must be top-left, top-center, top-right, "
                                  "bottom-left, bottom-center or bottom-right (or 1 to 6), not ";
    const std::string colours =
        "the colour must be black, white, red, green, blue, grey or yellow (or 1 to 7), not ";
    struct TCase {
        std::vector<std::string> Args;
        std::string Message;
    } cases[] = {
        {{}, "no FILE-OR-DIRECTORY, FIRST and COUNT given"},
        {{"big.pdf"}, "expected FILE-OR-DIRECTORY FIRST COUNT"},
        {{"big.pdf", "1"}, "expected FILE-OR-DIRECTORY FIRST COUNT"},
        {{"big.pdf", "1", "2", "3"}, "too many arguments: '3'"},
        {{"big.pdf", "abc", "2"}, "FIRST must be a whole number, not 'abc'"},
        {{"big.pdf", "1", "abc"}, "COUNT must be a whole number, not 'abc'"},
        {{"big.pdf", "1x", "2"}, "FIRST must be a whole number, not '1x'"},
        {{"big.pdf", " 1", "2"}, "FIRST must be a whole number, not ' 1'"},
        {{"big.pdf", "", "2"}, "FIRST must be a whole number, not ''"},
        {{"big.pdf", "+", "2"}, "FIRST must be a whole number, not '+'"},
        {{"big.pdf", "0x10", "2"}, "FIRST must be a whole number, not '0x10'"},
        {{"big.pdf", "1.5", "2"}, "FIRST must be a whole number, not '1.5'"},
        {{"big.pdf", "1", "2147483648"}, "COUNT is too large: '2147483648'"},
        {{"big.pdf", "-2147483649", "1"}, "FIRST is too large: '-2147483649'"},
        {{"big.pdf", "99999999999999999999999", "1"},
         "FIRST is too large: '99999999999999999999999'"},
        {{"--frobnicate", "big.pdf", "1", "2"}, "unknown option '--frobnicate'"},
        {{"-x", "big.pdf", "1", "2"}, "unknown option '-x'"},
        {{"--texts=a", "big.pdf", "1", "2"}, "unknown option '--texts'"},
        {{"big.pdf", "1", "2", "--text"}, "option '--text' needs a value"},
        {{"big.pdf", "1", "2", "-c"}, "option '-c' needs a value"},
        {{"-p", "middle", "big.pdf", "1", "2"}, positions + "'middle'"},
        {{"-p", "7", "big.pdf", "1", "2"}, positions + "'7'"},
        {{"-p", "0", "big.pdf", "1", "2"}, positions + "'0'"},
        {{"--position=", "big.pdf", "1", "2"}, positions + "''"},
        {{"-c", "Blue", "big.pdf", "1", "2"}, colours + "'Blue'"},
        {{"--colour=8", "big.pdf", "1", "2"}, colours + "'8'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Message);
        // The fake would answer 4, a success, so a call made by mistake shows up both in the
        // status and in the recorded calls.
        TRun run(c.Args, 4);
        EXPECT_EQ(run.Status, ExitUsage);
        EXPECT_TRUE(run.Calls.empty());
        EXPECT_EQ(run.Out.str(), "");
        EXPECT_EQ(run.Err.str(), "quorvix: " + c.Message + tryHelp);
    }
}

// The wording follows the library's result and not COUNT: a request for 4 pages answered with 1
// says "1 page", in the singular. For a directory the same number counts index files instead of
// pages. An error names the file first, except when the name is empty, and 9000 still counts as a
// library error although it has no text of its own.
TEST(CommandLine, SaysInOneLineWhatTheLibraryDid) {
    struct TCase {
        std::vector<std::string> Args;
        int32_t Result;
        bool Directory;
        int Status;
        std::string Out;
        std::string Err;
    } cases[] = {
        {{"docs/report.pdf", "1", "4"},
         4,
         false,
         ExitSuccess,
         "wrote docs/report-idx.pdf with 4 pages\n",
         ""},
        {{"report.pdf", "9", "4"}, 1, false, ExitSuccess, "wrote report-idx.pdf with 1 page\n", ""},
        {{"a.b/notes", "1", "4"},
         2,
         false,
         ExitSuccess,
         "wrote a.b/notes-idx.pdf with 2 pages\n",
         ""},
        {{"docs", "1", "4"}, 3, true, ExitSuccess, "wrote 3 index files in docs\n", ""},
        {{"docs/", "1", "4"}, 1, true, ExitSuccess, "wrote 1 index file in docs/\n", ""},
        {{"missing.pdf", "1", "4"},
         QUORVIX_E_NOT_FOUND,
         false,
         ExitLibraryError,
         "",
         "quorvix: missing.pdf: no such file or directory (error 9002)\n"},
        {{"big.pdf", "0", "4"},
         QUORVIX_E_SEPARATE_AT_PAGE,
         false,
         ExitLibraryError,
         "",
         "quorvix: big.pdf: the first page is below 1 or past the last page (error 9006)\n"},
        {{"", "1", "4"},
         QUORVIX_E_NO_FILE_NAME,
         false,
         ExitLibraryError,
         "",
         "quorvix: no file name given (error 9001)\n"},
        {{"big.pdf", "1", "4"},
         QUORVIX_E_UNEXPECTED,
         false,
         ExitLibraryError,
         "",
         "quorvix: big.pdf: an unexpected failure (error 9999)\n"},
        {{"big.pdf", "1", "4"},
         9000,
         false,
         ExitLibraryError,
         "",
         "quorvix: big.pdf: unknown error (error 9000)\n"},
    };
    for (const auto& c : cases) {
        // The result is part of the trace because several cases share the name "big.pdf" and
        // differ only in what the library returns.
        SCOPED_TRACE(c.Args[0] + " " + std::to_string(c.Result));
        TRun run(c.Args, c.Result, c.Directory);
        EXPECT_EQ(run.Status, c.Status);
        EXPECT_EQ(run.Out.str(), c.Out);
        EXPECT_EQ(run.Err.str(), c.Err);
    }
}

TEST(CommandLine, HelpAndVersionPrintAndCallNothing) {
    for (const char* help : {"--help", "-h"}) {
        SCOPED_TRACE(help);
        // The operands are incomplete on purpose, with COUNT left out: help has to win over the
        // complaint about them.
        TRun run({"big.pdf", help, "1"}, 4);
        EXPECT_EQ(run.Status, ExitSuccess);
        EXPECT_TRUE(run.Calls.empty());
        // Searching backwards from position 0 can match only at the start, so a result of 0 means
        // that the output begins with this line. The rest of the help may change freely, apart
        // from the "Exit status:" heading checked next.
        EXPECT_EQ(
            run.Out.str().rfind("Usage: quorvix [OPTION]... FILE-OR-DIRECTORY FIRST COUNT\n", 0),
            0u);
        EXPECT_NE(run.Out.str().find("Exit status:"), std::string::npos);
    }
    for (const char* version : {"--version", "-V"}) {
        SCOPED_TRACE(version);
        TRun run({version}, 4);
        EXPECT_EQ(run.Status, ExitSuccess);
        EXPECT_TRUE(run.Calls.empty());
        // The first version is a macro compiled into this test, the second comes from the fake.
        // The made-up 9.8.7 shows that the library's version is asked for through `calls`.
        EXPECT_EQ(run.Out.str(), "quorvix " QUORVIX_VERSION_STRING " (libQuorvix 9.8.7)\n");
    }
}

// Only the last extension is dropped, so "a.b.pdf" keeps "a.b". A dot that begins the file name
// starts no extension, hence ".pdf-idx.pdf", and dots in directory names do not count.
TEST(CommandLine, TheIndexNameIsTheStemWithIdx) {
    struct TCase {
        const char* BigFile;
        // A set of single characters, not one string to look for: "/\\:" stands for slash,
        // backslash and colon. Passing it in lets the drive and backslash names be tested on any
        // platform.
        const char* Separators;
        const char* Index;
    } cases[] = {
        {"report.pdf", "/", "report-idx.pdf"},
        {"a/b.c/report.PDF", "/", "a/b.c/report-idx.pdf"},
        {"notes", "/", "notes-idx.pdf"},
        {"a.b.pdf", "/", "a.b-idx.pdf"},
        {".pdf", "/", ".pdf-idx.pdf"},
        {"dir/.hidden.pdf", "/", "dir/.hidden-idx.pdf"},
        {"C:\\Docs\\report.pdf", "/\\:", "C:\\Docs\\report-idx.pdf"},
        {"C:report.pdf", "/\\:", "C:report-idx.pdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.BigFile);
        EXPECT_EQ(IndexNameFor(c.BigFile, c.Separators), c.Index);
    }
}

// The real library: the message names the file that it wrote, with the pages it holds.
TEST(CommandLine, WithTheLibraryTheMessageNamesTheIndexWritten) {
    quorvix::test::TTempDir dir;
    quorvix::test::PlainPdf(dir, "a.b.pdf", 5);
    quorvix::test::PlainPdf(dir, "notes", 2);
    // The same table of functions as the fake's, filled with the real ones. For a path that does
    // not exist is_directory returns false and does not throw, which the last run below, on a
    // missing file, relies on.
    TCalls calls{
        .Quorvix = Quorvix,
        .ResultText = QuorvixResultText,
        .LibraryVersion = QuorvixVersion,
        .IsDirectory = [](const std::string& path) { return fs::is_directory(path); },
    };
    // Both files are run with FIRST 2 and COUNT 4. Of 5 pages, 2 to 5 remain, so 4 are expected;
    // of 2 pages only the second remains, so 1 is expected.
    struct TCase {
        std::string Name;
        std::vector<std::string> Options;
        std::string Index;
        size_t Pages;
        std::string Said;
    } cases[] = {
        {"a.b.pdf", {"-p", "bottom-left", "-c", "red"}, "a.b-idx.pdf", 4, " with 4 pages\n"},
        {"notes", {"--text="}, "notes-idx.pdf", 1, " with 1 page\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string big = quorvix::test::CallerName(dir / c.Name);
        std::vector<std::string> args = c.Options;
        args.insert(args.end(), {big, "2", "4"});
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(RunCommandLine(args, calls, out, err), ExitSuccess) << err.str();
        std::string index = quorvix::test::CallerName(dir / c.Index);
        EXPECT_EQ(out.str(), "wrote " + index + c.Said);
        // Opens the written file itself, so that the page count in the message is checked against
        // what is on disk.
        EXPECT_EQ(quorvix::test::ReadPdf(dir / c.Index).Pages.size(), c.Pages);
    }

    // Needs the loop to have run first: the directory now also holds the two index files written
    // there, and yet just one index is expected from it. Both streams serve the two runs that
    // follow, so the final comparison of `err` also fails if the directory run printed an error.
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(RunCommandLine({quorvix::test::CallerName(dir.Path()), "1", "1"}, calls, out, err),
              ExitSuccess);
    EXPECT_EQ(out.str(), "wrote 1 index file in " + quorvix::test::CallerName(dir.Path()) + "\n");
    EXPECT_EQ(
        RunCommandLine({quorvix::test::CallerName(dir / "none.pdf"), "1", "1"}, calls, out, err),
        ExitLibraryError);
    EXPECT_EQ(err.str(), "quorvix: " + quorvix::test::CallerName(dir / "none.pdf") +
                             ": no such file or directory (error 9002)\n");
}

} // namespace
} // namespace tarn::cli
