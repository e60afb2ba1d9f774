#pragma once

#include "quorvix/index/inline_image.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

namespace quorvix {

// What a content stream uses: every name it mentions (resource names among them) and how its
// graphics state saves and restores pair up. Known is false when the content could not be read
// to its end (undecodable, past the scanning limit, ending inside a string or an inline image),
// and then nothing may be pruned.
struct TContentUse {
    bool Known = false;
    std::set<std::string> Names;
    int UnclosedSaves = 0;     // q without a Q after it
    int UnmatchedRestores = 0; // Q before any q it could restore
};

// Appends `next`, the use of content read after the content of `use`, to `use`.
void AppendUse(TContentUse& use, const TContentUse& next);

// The most decoded bytes of one content stream that are scanned; a longer stream is given up
// (its use unknown), so a small file whose content inflates to gigabytes costs a bounded time.
constexpr uint64_t MaxScannedStream = uint64_t{32} << 20;

// Reads content stream bytes, in one piece or in several, and keeps only what pruning needs:
// names, and the q and Q operators. Strings, comments and inline image data are skipped. Past
// `limit` bytes it throws std::length_error, and the use is unknown.
//
// An inline image's data is read as poppler and MuPDF read it: as many bytes as its dictionary
// says (its rows, or its filter's data up to the filter's end marker), then up to the first EI;
// a bare ID, without BI, is an operator like any other. Where the renderers could end the data at
// different places (a filter whose end only decoding tells, a colour space named from the
// resources, an EI met where one of them could stop, an EI that MuPDF would pass over) the use
// is unknown, unless nothing but white space follows.
class TContentScanner {
public:
    explicit TContentScanner(uint64_t limit = MaxScannedStream);

    // Scans the next `length` bytes of the content.
    void write(unsigned char const* data, size_t length);
    // Ends the content.
    void finish();

    // Returns what the bytes written so far use; Known only after finish and within the limit.
    TContentUse Use() const;

    // Returns how many decoded bytes were scanned.
    uint64_t Scanned() const { return Seen; }

private:
    enum class TState {
        Space,
        Word,
        Name,
        NameHex,
        String,
        StringEscape,
        Hex,
        Less,
        Comment,
        Image
    };
    // Where the data of an inline image is read.
    enum class TImagePhase : uint8_t {
        First,   // the one white-space byte after ID
        AfterCr, // after a CR there: MuPDF takes an LF after it for part of the white space
        Data,    // the data, then the search for EI
        Tail,    // after an EI that not every renderer ends the image at: only white space
    };

    void EndWord(int next);
    void EndName();
    void ImageWord(); // a word within an inline image's dictionary
    void BeginImage();
    // Reads inline image data from `data[i]` on; returns where the content goes on.
    size_t ImageBytes(const unsigned char* data, size_t i, size_t length);

    uint64_t Limit;
    uint64_t Seen = 0;
    bool Exceeded = false;
    bool Finished = false;
    bool Doubt = false;
    TState State = TState::Space;
    std::string Token;  // the name being read
    char Word[24] = {}; // the start of the word being read: enough for q, Q, ID and numbers
    size_t WordLength = 0;
    int HexDigits = 0;
    int HexValue = 0;
    int Depth = 0; // string nesting
    // An inline image: its dictionary being read, and where its data ends.
    bool InImageDictionary = false;
    TInlineImageReader ImageDictionary;
    TImageExtent Extent;
    TImagePhase Phase = TImagePhase::First;
    uint64_t ImageAt = 0;       // the data's bytes read
    bool AfterE = false;        // the last byte read was an E (at ImageAt - 1)
    bool AfterTilde = false;    // the last byte read was a ~ (ASCII85's end is ~>)
    bool AwaitingWhite = false; // an EI past the data read: white space must follow
    TContentUse Result;
};

} // namespace quorvix
