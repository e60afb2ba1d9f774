#pragma once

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

// Reads content stream bytes as they are decoded, a piece at a time, and keeps only what
// pruning needs: names, and the q and Q operators. Strings, comments and inline image data are
// skipped. Past `limit` bytes it throws, which stops the decoding, and the use is unknown.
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

    void EndWord();
    void EndName();

    uint64_t Limit;
    uint64_t Seen = 0;
    bool Exceeded = false;
    bool Finished = false;
    bool Doubt = false;
    TState State = TState::Space;
    std::string Token; // the name being read
    char Word[2] = {}; // the start of the word being read: enough to tell q, Q and ID
    size_t WordLength = 0;
    int HexDigits = 0;
    int HexValue = 0;
    int Depth = 0;      // string nesting
    int ImageMatch = 0; // how much of "<white>EI" the inline image data ended with
    TContentUse Result;
};

} // namespace quorvix
