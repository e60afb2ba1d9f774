#pragma once

#include "quorvix/index/inline_image.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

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

// Reads the whole of one content stream and keeps only what pruning needs: names, and the q and
// Q operators. Strings, comments and inline image data are skipped. A stream of more than `limit`
// bytes is not read, and its use is unknown.
//
// An inline image's data is read as poppler and MuPDF read it: as many bytes as its dictionary
// says (its rows, or its filter's data up to the filter's end marker), then up to the first EI;
// a bare ID, without BI, is an operator like any other. Where the renderers could end the data at
// different places (a filter whose end only decoding tells, a colour space named from the
// resources, an EI met where one of them could stop, an EI that MuPDF would pass over) the use
// is unknown, unless nothing but white space follows.
//
// A scanner holds only its own scan: scanners on different threads share nothing.
class TContentScanner {
public:
    explicit TContentScanner(uint64_t limit = MaxScannedStream);

    // Scans `content`, the whole stream. Throws std::logic_error when called a second time.
    void Scan(std::string_view content);

    // Returns what the scanned content uses; Known only after Scan, within the limit.
    TContentUse Use() const;

    // Returns how many decoded bytes were scanned: none past the limit.
    uint64_t Scanned() const { return Seen; }

private:
    // Where the data of an inline image is read.
    enum class TImagePhase : uint8_t {
        First,   // the one white-space byte after ID
        AfterCr, // after a CR there: MuPDF takes an LF after it for part of the white space
        Data,    // the data, then the search for EI
        Tail,    // after an EI that not every renderer ends the image at: only white space
    };

    // Each reads one token that starts at `data[at]` (a name or string after its opening
    // delimiter) and returns where the content goes on; `end` is the content's end.
    size_t ReadWord(const unsigned char* data, size_t at, size_t end);
    size_t ReadDelimited(const unsigned char* data, size_t at, size_t end);
    size_t ReadName(const unsigned char* data, size_t at, size_t end);
    size_t SkipString(const unsigned char* data, size_t at, size_t end);
    size_t SkipHexString(const unsigned char* data, size_t at, size_t end);
    // Reads inline image data from `data[at]` on, as far as the image goes.
    size_t ImageBytes(const unsigned char* data, size_t at, size_t end);

    void EndWord(int next); // `next`: the byte after the word, -1 at the content's end
    void EndName();
    void ImageWord(); // a word within an inline image's dictionary
    void BeginImage();
    void EndContent();

    uint64_t Limit;
    uint64_t Seen = 0;
    bool Exceeded = false;
    bool Done = false; // Scan was called
    bool Doubt = false;
    std::string Token;  // the name being read
    char Word[24] = {}; // the start of the word being read: enough for q, Q, ID and numbers
    size_t WordLength = 0;
    // An inline image: its dictionary being read, and where its data ends.
    bool InImageDictionary = false;
    bool InImage = false; // its data being read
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
