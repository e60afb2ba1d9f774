#pragma once

// The dictionary of an inline image (between BI and ID of a content stream), read for how much
// data the renderers take before they look for its EI.

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvix {

// How far the data of an inline image reaches, counted from the byte after the one white-space
// byte that follows ID: every renderer reads at least Least bytes of it, and at most Most, before
// it looks for the EI that ends the image (poppler and MuPDF read an unfiltered image's rows, a
// filter's data as far as the filter reads). Most is NotKnown where no bound can be told, and
// for a data ending at a marker until that marker is met.
struct TImageExtent {
    static constexpr uint64_t NotKnown = UINT64_MAX;

    enum class TMarker : uint8_t {
        None,
        Hex,     // ASCIIHexDecode data, ended by ">"
        Ascii85, // ASCII85Decode data, ended by "~>"
    };

    uint64_t Least = 0;
    uint64_t Most = NotKnown;
    TMarker Marker = TMarker::None;
};

// Takes the tokens of an inline image's dictionary as a content scanner meets them, and tells
// the extent of its data at ID. A dictionary that renderers would read in different ways (a key
// given twice, a key that is no name, brackets that do not pair, a keyword other than a number
// or a boolean) is irregular.
class TInlineImageReader {
public:
    // Starts a new dictionary, after BI.
    void Begin();

    // A name token, with its slash; a number or keyword (not ID); a literal or hex string.
    void Name(std::string_view name);
    void Word(std::string_view word);
    void String();
    // An opening "[" or "<<" (as '<'), a closing "]", and each ">" of a closing ">>".
    void Open(char bracket);
    void Close(char bracket);
    // A delimiter that has no place in a dictionary: "{", "}", a ")" without its "(".
    void Stray() { Irregular = true; }

    // True when the dictionary may end here, with ID: no bracket is open and a key is due.
    bool AtKey() const { return Depth == 0 && ExpectKey && !HalfClosed; }

    // The extent of the data, once ID has ended the dictionary. False when the dictionary is
    // irregular: where its data ends cannot be told.
    bool Extent(TImageExtent& extent) const;

private:
    enum class TKey : uint8_t { Other, Width, Height, Bits, Space, Mask, Filter, Count };

    void Value(); // a value at the top level has ended
    void SetNumber(std::string_view word);

    bool Irregular = false;
    bool ExpectKey = true;
    bool HalfClosed = false; // a ">" of ">>" met
    int Depth = 0;
    std::string Brackets; // the open ones, innermost last
    TKey Key = TKey::Other;
    bool FirstInArray = false; // the value is an array whose first item is still to come
    uint32_t Seen = 0;         // the keys given, a bit each

    int64_t Width = -1;  // -1: not given, or no integer
    int64_t Height = -1; // the same
    int64_t Bits = -1;   // the same
    bool MaskGiven = false;
    bool IsMask = false;
    std::string SpaceName; // the colour space's name, or an array's first name
    bool SpaceArray = false;
    bool SpaceGiven = false;
    std::string FilterName; // the only filter, or the first of an array
    bool FilterGiven = false;
};

} // namespace quorvix
