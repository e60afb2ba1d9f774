#include "quorvix/index/inline_image.h"

#include <charconv>
#include <climits>
#include <system_error>

namespace quorvix {
namespace {

// The most colour components a colour space named from the resources may have: that of both
// renderers' largest DeviceN.
constexpr int64_t MostComponents = 32;
constexpr size_t DeepestBrackets = 32;

std::string_view WithoutSlash(std::string_view name) {
    return name.empty() ? name : name.substr(1);
}

} // namespace

void TInlineImageReader::Begin() {
    *this = TInlineImageReader();
}

void TInlineImageReader::Value() {
    ExpectKey = true;
    Key = TKey::Other;
}

void TInlineImageReader::SetNumber(std::string_view word) {
    int64_t value = 0;
    auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size()) {
        Irregular = true; // a real, say: poppler takes none, MuPDF cuts it to an integer
        return;
    }
    (Key == TKey::Width ? Width : Key == TKey::Height ? Height : Bits) = value;
}

void TInlineImageReader::Name(std::string_view name) {
    Irregular = Irregular || HalfClosed;
    std::string_view bytes = WithoutSlash(name);
    if (Depth == 0 && ExpectKey) {
        Key = bytes == "W" || bytes == "Width"                ? TKey::Width
              : bytes == "H" || bytes == "Height"             ? TKey::Height
              : bytes == "BPC" || bytes == "BitsPerComponent" ? TKey::Bits
              : bytes == "CS" || bytes == "ColorSpace"        ? TKey::Space
              : bytes == "IM" || bytes == "ImageMask"         ? TKey::Mask
              : bytes == "F" || bytes == "Filter"             ? TKey::Filter
                                                              : TKey::Other;
        if (Key != TKey::Other) {
            uint32_t bit = uint32_t{1} << static_cast<int>(Key);
            Irregular = Irregular || (Seen & bit) != 0; // which of the two counts differs
            Seen |= bit;
        }
        ExpectKey = false;
        return;
    }
    if (Depth == 0) {
        switch (Key) {
        case TKey::Space:
            SpaceName = bytes;
            SpaceGiven = true;
            break;
        case TKey::Filter:
            FilterName = bytes;
            FilterGiven = true;
            break;
        case TKey::Other:
            break;
        default:
            Irregular = true;
        }
        Value();
        return;
    }
    if (Depth == 1 && FirstInArray) {
        (Key == TKey::Space ? SpaceName : FilterName) = bytes;
        FirstInArray = false;
    }
}

void TInlineImageReader::Word(std::string_view word) {
    Irregular = Irregular || HalfClosed;
    if (Depth > 0) {
        Irregular = Irregular || FirstInArray; // an array of filters or a colour space
        FirstInArray = false;
        return;
    }
    if (ExpectKey) {
        Irregular = true; // an operator, or a key that is no name
        return;
    }
    switch (Key) {
    case TKey::Width:
    case TKey::Height:
    case TKey::Bits:
        SetNumber(word);
        break;
    case TKey::Mask:
        if (word == "true" || word == "false") {
            MaskGiven = true;
            IsMask = word == "true";
        } else {
            Irregular = true;
        }
        break;
    case TKey::Other:
        break;
    default:
        Irregular = true;
    }
    Value();
}

void TInlineImageReader::String() {
    Irregular = Irregular || HalfClosed;
    if (Depth > 0) {
        Irregular = Irregular || FirstInArray;
        FirstInArray = false;
        return;
    }
    Irregular = Irregular || ExpectKey || Key != TKey::Other;
    Value();
}

void TInlineImageReader::Open(char bracket) {
    Irregular = Irregular || HalfClosed;
    if (Depth == 0) {
        bool array = bracket == '[';
        Irregular = Irregular || ExpectKey ||
                    (Key != TKey::Other && !(array && (Key == TKey::Space || Key == TKey::Filter)));
        FirstInArray = array && (Key == TKey::Space || Key == TKey::Filter);
        if (Key == TKey::Space) {
            SpaceGiven = true;
            SpaceArray = true;
        } else if (Key == TKey::Filter) {
            FilterGiven = true;
        }
    } else if (FirstInArray) {
        Irregular = true;
        FirstInArray = false;
    }
    if (Brackets.size() == DeepestBrackets) {
        Irregular = true;
        return;
    }
    Brackets.push_back(bracket);
    ++Depth;
}

void TInlineImageReader::Close(char bracket) {
    if (bracket == '>' && !HalfClosed) {
        HalfClosed = true;
        return;
    }
    HalfClosed = false;
    char opening = bracket == ']' ? '[' : '<';
    if (Depth == 0 || Brackets.back() != opening) {
        Irregular = true;
        return;
    }
    Brackets.pop_back();
    --Depth;
    if (Depth == 0) {
        if (FirstInArray) {
            // An empty array: no filter at all, or a colour space that is none.
            Irregular = Irregular || Key == TKey::Space;
            FirstInArray = false;
        }
        Value();
    }
}

bool TInlineImageReader::Extent(TImageExtent& extent) const {
    if (Irregular || !AtKey()) {
        return false;
    }
    extent = TImageExtent();
    if (FilterGiven && !FilterName.empty()) {
        // Read as far as the first filter reads: to its end marker, or no bound known.
        if (FilterName == "AHx" || FilterName == "ASCIIHexDecode") {
            extent.Marker = TImageExtent::TMarker::Hex;
        } else if (FilterName == "A85" || FilterName == "ASCII85Decode") {
            extent.Marker = TImageExtent::TMarker::Ascii85;
        }
        return true;
    }
    int64_t bits = Bits;
    int64_t fewest = 1; // colour components
    int64_t most = 1;
    if (MaskGiven && IsMask) {
        if (bits != -1 && bits != 1) {
            return true; // a mask of more bits a sample: read as the renderer likes
        }
        bits = 1;
    } else {
        if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16) {
            return true;
        }
        if (!SpaceGiven) {
            return true;
        }
        if (SpaceArray) {
            if (SpaceName != "I" && SpaceName != "Indexed") {
                return true;
            }
        } else if (SpaceName == "G" || SpaceName == "DeviceGray") {
        } else if (SpaceName == "RGB" || SpaceName == "DeviceRGB") {
            fewest = most = 3;
        } else if (SpaceName == "CMYK" || SpaceName == "DeviceCMYK") {
            fewest = most = 4;
        } else {
            // Named from the resources: any number of components, or none when the renderer
            // does not find it and reads no data.
            fewest = 0;
            most = MostComponents;
        }
    }
    // Both renderers refuse an image whose rows or size pass a 32-bit integer.
    if (Width <= 0 || Height <= 0 || Width > (INT_MAX - 7) / (most * bits)) {
        return true;
    }
    const int64_t longestRow = (Width * most * bits + 7) / 8;
    if (Height > INT_MAX / longestRow) {
        return true;
    }
    extent.Least = static_cast<uint64_t>(Height * ((Width * fewest * bits + 7) / 8));
    extent.Most = static_cast<uint64_t>(Height * longestRow);
    return true;
}

} // namespace quorvix
