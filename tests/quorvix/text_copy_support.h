#pragma once

// Holds a value's text to copy (read/value_scanner.h) against the value itself: what the tests
// of the scanner, the fuzz targets and the sweep over real files check.

#include "quorvix/pdf/writer.h"
#include "quorvix/read/value_parser.h"
#include "quorvix/read/value_scanner.h"

#include <functional>
#include <string>
#include <utility>

namespace quorvix::test {

using TReplace = std::function<TValue(TRef)>;

// `value` with each reference replaced as the copier replaces it: by `replace(ref)`, a
// dictionary's entry whose value becomes null left out.
inline TValue Replaced(const TValue& value, const TReplace& replace) {
    switch (value.Kind()) {
    case TValue::TKind::Reference:
        return replace(value.Ref());
    case TValue::TKind::Array: {
        TArray items;
        for (const TValue& item : value.Items()) {
            items.push_back(Replaced(item, replace));
        }
        return TValue::Array(std::move(items));
    }
    case TValue::TKind::Dictionary: {
        TDictionary entries;
        for (const auto& [key, item] : value.Dict()) {
            TValue copy = Replaced(item, replace);
            if (!copy.IsNull()) {
                entries.Append(key, std::move(copy));
            }
        }
        return TValue::Dictionary(std::move(entries));
    }
    default:
        return value;
    }
}

// A renumbering that turns references into every kind the copier writes in their place: other
// references, null (a page left out), and the values of indirect numbers, names and strings.
inline TValue Scrambled(TRef ref) {
    int32_t n = ref.Number;
    switch (n % 7) {
    case 0:
        return TValue();
    case 1:
        return TValue::Integer(-n);
    case 2:
        return TValue::Name(n % 2 == 0 ? "" : "N R");
    case 3:
        return TValue::String("(1 0 R");
    case 4:
        return TValue::Real(".5");
    default:
        return TValue::Reference(TRef{n % 1000 + 1, 0});
    }
}

// Returns what is wrong with `text` as the text of `value` (both of one input), or nothing: its
// kind, what it keeps, and its text with references as `replace` writes them against `value`
// so replaced; also without /Length when `value` is a dictionary.
inline std::string TextCopyFault(const TValue& value, TValueText text, const TReplace& replace) {
    if (text.Kind != value.Kind()) {
        return "another kind";
    }
    if (value.IsDictionary()) {
        // The kept keys in the order they stand in the dictionary.
        TDictionary kept;
        for (const auto& [key, item] : value.Dict()) {
            if (key == "Type" || key == "Parent" || key == "Length" || key == "Filter" ||
                key == "DecodeParms") {
                kept.Append(key, item);
            }
        }
        if (!text.Kept.IsDictionary() || !(text.Kept.Dict() == kept)) {
            return "other kept keys";
        }
    } else if (value.IsArray() ? !(text.Kept.IsArray() && text.Kept.Items().empty())
                               : !(text.Kept == value)) {
        return "another kept value";
    }
    auto check = [&](const TValueText& copy, const TValue& expected) -> std::string {
        std::string written;
        AppendWithReferences(copy, replace, written);
        TValue again;
        size_t at = 0;
        if (!ParseValue(reinterpret_cast<const unsigned char*>(written.data()), written.size(), at,
                        again, true)) {
            return "text that does not read: " + written;
        }
        if (at != written.size()) {
            return "text that reads short: " + written;
        }
        if (!(again == expected)) {
            std::string wanted;
            AppendValue(expected, wanted);
            return "text that reads otherwise: " + written + " for " + wanted;
        }
        return "";
    };
    TValue expected = Replaced(value, replace);
    if (std::string fault = check(text, expected); !fault.empty()) {
        return fault;
    }
    if (value.IsDictionary()) {
        RemoveLength(text);
        expected.EditDict().Remove("Length");
        if (text.Kept.IsDictionary() && text.Kept.Dict().Has("Length")) {
            return "a kept /Length left after its removal";
        }
        if (std::string fault = check(text, expected); !fault.empty()) {
            return "without /Length, " + fault;
        }
    }
    return "";
}

// Returns what is wrong with ScanValue against ParseValue on `text` (`size` bytes) from `at`:
// one reads where the other does not, they end elsewhere, or the text is wrong (TextCopyFault,
// as it is and renumbered).
inline std::string ScanFault(const unsigned char* text, size_t size, size_t at, bool topReference) {
    TValue value;
    size_t parsedAt = at;
    bool parsed = ParseValue(text, size, parsedAt, value, topReference);
    TValueText scanned;
    size_t scannedAt = at;
    bool read = ScanValue(text, size, scannedAt, scanned, topReference);
    if (parsed != read) {
        return parsed ? "the parser reads it, the scanner does not"
                      : "the scanner reads it, the parser does not";
    }
    if (!parsed) {
        return "";
    }
    if (parsedAt != scannedAt) {
        return "the scanner ends elsewhere";
    }
    if (std::string fault =
            TextCopyFault(value, scanned, [](TRef ref) { return TValue::Reference(ref); });
        !fault.empty()) {
        return fault;
    }
    if (std::string fault = TextCopyFault(value, scanned, Scrambled); !fault.empty()) {
        return "renumbered, " + fault;
    }
    return "";
}

} // namespace quorvix::test
