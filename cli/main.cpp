// quorvix, the command line: the library's one job from a shell or a script.
#include "cli/command_line.h"
#include "cli/directory.h"

#include "quorvix.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    tarn::cli::TCalls calls{
        .Quorvix = Quorvix,
        .ResultText = QuorvixResultText,
        .LibraryVersion = QuorvixVersion,
        .IsDirectory = tarn::cli::IsDirectory,
    };
    int status = tarn::cli::RunCommandLine(args, calls, std::cout, std::cerr);
    // What was printed must have reached its file or pipe (a full disk, a closed pipe).
    std::cout.flush();
    if (!std::cout || std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::cerr << "quorvix: cannot write to standard output\n";
        return status == tarn::cli::ExitSuccess ? tarn::cli::ExitLibraryError : status;
    }
    return status;
}
