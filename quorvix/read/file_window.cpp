#include "quorvix/read/file_window.h"

#include "quorvix/read/document.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace quorvix {
namespace {

constexpr size_t WindowSize = 64 * 1024;
// How much of a long span Append reads a call: the string grows by that much at a time, so a
// file that is shorter than it says costs no more memory than it holds.
constexpr size_t AppendChunk = size_t{16} << 20;

} // namespace

TFileWindow::TFileWindow(TReadOnlyFile& file, std::string name)
    : File(file), FileName(std::move(name)) {}

std::string_view TFileWindow::At(int64_t offset, size_t length) {
    if (offset < 0 || offset >= File.Size()) {
        return {};
    }
    auto available = static_cast<uint64_t>(File.Size() - offset);
    length = static_cast<size_t>(std::min<uint64_t>(length, available));
    if (offset >= WindowStart &&
        static_cast<uint64_t>(offset - WindowStart) + length <= WindowLength) {
        return std::string_view(Window).substr(static_cast<size_t>(offset - WindowStart), length);
    }
    try {
        if (length > WindowSize) {
            Long.resize(length);
            Long.resize(File.ReadAt(Long.data(), length, offset));
            return Long;
        }
        // A window from the wanted byte on: readers go forward far more often than back.
        Window.resize(WindowSize);
        size_t want =
            static_cast<size_t>(std::min<uint64_t>(WindowSize, static_cast<uint64_t>(available)));
        WindowLength = 0;
        WindowStart = offset;
        WindowLength = File.ReadAt(Window.data(), want, offset);
    } catch (const std::runtime_error&) {
        throw std::runtime_error(FileName + ": read error");
    }
    return std::string_view(Window.data(), std::min(length, WindowLength));
}

void TFileWindow::Append(int64_t offset, int64_t length, std::string& out) {
    if (offset < 0 || length < 0 || length > File.Size() || offset > File.Size() - length) {
        throw TDamagedFile(FileName + ": stream data past the end of the file");
    }
    size_t before = out.size();
    while (length > 0) {
        size_t part = static_cast<size_t>(std::min<int64_t>(length, AppendChunk));
        size_t had = out.size();
        out.resize(had + part);
        size_t got = 0;
        try {
            got = File.ReadAt(out.data() + had, part, offset);
        } catch (const std::runtime_error&) {
            out.resize(before);
            throw std::runtime_error(FileName + ": read error");
        }
        if (got != part) {
            out.resize(before);
            throw TDamagedFile(FileName + ": the file ends inside stream data");
        }
        offset += static_cast<int64_t>(part);
        length -= static_cast<int64_t>(part);
    }
}

} // namespace quorvix
