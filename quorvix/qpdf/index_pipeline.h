#pragma once

#include "quorvix/platform/atomic_file.h"

#include <cstddef>
#include <qpdf/Pipeline.hh>

namespace quorvix {

// The index file as qpdf's writer sees it: a pipeline whose bytes go to `file`. Neither write
// nor finish throws (qpdf's writer finishes its pipelines in destructors); a failure is kept by
// the file, which reports it (TAtomicFile::HasFailed, Commit).
class TIndexPipeline : public Pipeline {
public:
    explicit TIndexPipeline(TAtomicFile& file) : Pipeline("index file", nullptr), File(file) {}

    void write(unsigned char const* data, size_t length) override { File.write(data, length); }
    void finish() override { File.finish(); }

private:
    TAtomicFile& File;
};

} // namespace quorvix
