#pragma once

// The command line quorvix: reads its arguments, calls Quorvix once and says in one line what
// happened. What the library decides (pages, names, limits) stays the library's; the command
// line only turns words into the function's arguments and its result into a message.

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace tarn::cli {

// The exit statuses of quorvix.
enum TExitStatus : int {
    ExitSuccess = 0,      // the index file or files were written
    ExitLibraryError = 1, // the library returned an error code; the message names it
    ExitUsage = 2,        // the command line is wrong; the library was not called
};

// What the command line calls: the library's functions and the one question it asks the system.
// The program passes the real ones, tests fakes.
struct TCalls {
    std::function<int32_t(const char* FileName, int32_t SeparateAtPage, int32_t PageCount,
                          const char* LinkText, int32_t Position, int32_t TextColour)>
        Quorvix;
    std::function<const char*(int32_t Result)> ResultText;
    std::function<const char*()> LibraryVersion;
    // Whether `path` names a directory (after the call, only to word the message).
    std::function<bool(const std::string& path)> IsDirectory;
};

// Runs quorvix with the arguments `args` (without the program's name): --help and --version
// print to `out`; otherwise the arguments are read, Quorvix is called once, and one line goes to
// `out` on success or to `err` on failure. Returns the exit status. A usage error names the
// argument and calls nothing.
int RunCommandLine(const std::vector<std::string>& args, const TCalls& calls, std::ostream& out,
                   std::ostream& err);

// Returns the name of the index file that Quorvix writes for the big file `bigFile`, as the
// caller wrote the big file's folder: "<stem>-idx.pdf" beside it, the stem being the file name
// without its last extension. `separators` are the characters that end a folder's name.
std::string IndexNameFor(const std::string& bigFile, const std::string& separators);

} // namespace tarn::cli
