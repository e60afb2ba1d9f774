/*
 * Serves qpdf's reads of a file from one window in memory, which Load refills when the wanted byte
 * lies outside it. seek and unreadCh only move Position; the file is touched later, when read or
 * findAndSkipNextEOL asks Load for that byte. Both charge the bytes they pass to Take, so the
 * budget counts what qpdf consumes, not what the window loads.
 */
#include "quorvix/qpdf/file_source.h"

#include "quorvix.h"
#include "quorvix/error.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace quorvix {
namespace {

constexpr size_t WindowSize = 64 * 1024;

} // namespace

TFileSource::TFileSource(const std::filesystem::path& path)
    : TFileSource(TReadOnlyFile(path), path.string()) {}

// Size and Budget build on the members before them, so their order of declaration in the class
// matters.
TFileSource::TFileSource(TReadOnlyFile file, std::string name)
    : FileValue(std::move(file)), Name(std::move(name)), Size(FileValue.Size()),
      Budget(ReadBudget(Size)) {
    Window.resize(WindowSize);
}

void TFileSource::Take(qpdf_offset_t bytes) {
    // Once past the budget, Read stays as it is and each later call throws; Take(0) therefore
    // refuses work before it starts.
    if (Read > Budget || (Read += bytes) > Budget) {
        throw TQuorvixError(QUORVIX_E_DAMAGED);
    }
}

TFileSource::~TFileSource() = default;

bool TFileSource::Load(qpdf_offset_t offset) {
    if (offset < 0 || offset >= Size) {
        return false;
    }
    if (offset >= WindowStart && offset < WindowStart + WindowLength) {
        return true;
    }
    // Start a little before the wanted byte: qpdf often steps back a few bytes.
    qpdf_offset_t start = std::max<qpdf_offset_t>(0, offset - 1024);
    // For offset 5000 in a file of 10000 bytes, start is 3976 and want is 6024, the rest of the
    // file.
    size_t want = static_cast<size_t>(
        std::min<qpdf_offset_t>(static_cast<qpdf_offset_t>(Window.size()), Size - start));
    size_t got = 0;
    try {
        got = FileValue.ReadAt(Window.data(), want, start);
    } catch (const std::runtime_error&) {
        throw std::runtime_error(Name + ": read error");
    }
    WindowStart = start;
    WindowLength = static_cast<qpdf_offset_t>(got);
    // False when the read came up short of `offset`, as when the file has shrunk since it was
    // opened; callers treat it as the end.
    return offset < WindowStart + WindowLength;
}

qpdf_offset_t TFileSource::findAndSkipNextEOL() {
    // As qpdf's own sources do: find the next CR or LF, return its offset and skip all EOL
    // characters after it.
    Take(0);
    qpdf_offset_t from = Position;
    qpdf_offset_t eol = -1;
    while (Load(Position)) {
        const char* begin = Window.data() + (Position - WindowStart);
        const char* end = Window.data() + WindowLength;
        const char* p = std::find_if(begin, end, [](char c) { return c == '\r' || c == '\n'; });
        Position += p - begin;
        if (p != end) {
            eol = Position;
            break;
        }
    }
    if (eol < 0) {
        Position = std::max<qpdf_offset_t>(Position, Size);
        Take(Position - from);
        return Position;
    }
    // With "ab\r\n\ncd" read from 0, eol is 2, Position ends at 5 and 5 bytes are charged.
    ++Position;
    while (Load(Position)) {
        char c = Window[static_cast<size_t>(Position - WindowStart)];
        if (c != '\r' && c != '\n') {
            break;
        }
        ++Position;
    }
    Take(Position - from);
    return eol;
}

void TFileSource::seek(qpdf_offset_t offset, int whence) {
    qpdf_offset_t target = offset;
    bool within = true;
    switch (whence) {
    case SEEK_SET:
        break;
    case SEEK_END:
        within = !__builtin_add_overflow(Size, offset, &target);
        break;
    case SEEK_CUR:
        within = !__builtin_add_overflow(Position, offset, &target);
        break;
    default:
        throw std::logic_error("invalid whence");
    }
    // An offset from the file (a /Length of 2^63 - 1) may take the sum past any offset: as
    // qpdf's own sources do, that is an error, not a position.
    if (!within) {
        throw std::range_error(Name + ": seek past any offset");
    }
    if (target < 0) {
        throw std::runtime_error(Name + ": seek before the beginning of the file");
    }
    // Set only after all checks, so a failed seek leaves Position alone. It may lie past the end,
    // where read returns 0.
    Position = target;
}

size_t TFileSource::read(char* data, size_t length) {
    Take(0);
    last_offset = Position;
    size_t done = 0;
    while (done < length && Load(Position)) {
        size_t at = static_cast<size_t>(Position - WindowStart);
        size_t n = std::min(length - done, static_cast<size_t>(WindowLength) - at);
        std::memcpy(data + done, Window.data() + at, n);
        done += n;
        Position += static_cast<qpdf_offset_t>(n);
    }
    // Charged after the copy: the read that crosses the budget throws with Position already moved.
    Take(static_cast<qpdf_offset_t>(done));
    return done;
}

void TFileSource::unreadCh(char) {
    if (Position > 0) {
        --Position;
    }
}

} // namespace quorvix
