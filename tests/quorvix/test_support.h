#pragma once

#include "quorvix.h"
#include "quorvix/error.h"
#include "quorvix/extract.h"
#include "tests/quorvix/pdf_fixture.h"

namespace quorvix::test {

// Runs the library's work as the exported function does, with a deterministic document ID.
inline int32_t RunIndex(const fs::path& path, int32_t first, int32_t count,
                        const char* text = "Index", int32_t position = 3, int32_t colour = 5) {
    return RunGuarded([&] {
        return Extract(CallerName(path).c_str(), first, count, text, position, colour,
                       TExtractOptions{.StaticId = true});
    });
}

// A document of `pages` plain pages saved as `name` in `dir`.
inline fs::path PlainPdf(const TTempDir& dir, const std::string& name, int pages) {
    TPdfBuilder builder;
    builder.AddPages(pages);
    fs::path path = dir / name;
    builder.Save(path);
    return path;
}

} // namespace quorvix::test
