#include "quorvix/read/indirect_object.h"

#include "quorvix/limits.h"
#include "quorvix/pdf/pdf_syntax.h"
#include "quorvix/read/document.h"
#include "quorvix/read/value_parser.h"
#include "quorvix/read/value_scanner.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace quorvix {
namespace {

// How much is read at first for an object's text; an object that does not fit is read again
// from a window four times as large, up to the end of the file or MaxObjectText.
constexpr size_t FirstRead = 4096;

// What the text at the object's offset holds, as far as `text` goes.
enum class TParse { Done, Short, Damaged };

// Where an object's text lies.
struct TFrame {
    TRef Ref;
    bool IsStream = false;
    size_t DataStart = 0; // after "stream" and its line end
    size_t End = 0;       // after "endobj"
};

// Reads the object's text from `text`, which ends at the end of the file when `whole`, its value
// with `readValue(bytes, size, at)`, which reads the value at `at` (moving `at` past it) and
// returns its kind, or nothing when it does not read.
template <typename TReadValue>
TParse ParseObjectText(std::string_view text, bool whole, TFrame& object, std::string& why,
                       TReadValue&& readValue) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    size_t size = text.size();
    size_t at = 0;
    int64_t number = 0;
    int64_t generation = 0;
    TParse shortOrDamaged = whole ? TParse::Damaged : TParse::Short;
    if (!ReadNumber(bytes, size, at, number) || !ReadNumber(bytes, size, at, generation) ||
        !SkipPdfSpace(bytes, size, at) || !IsWordAt(text, at, "obj")) {
        why = "no \"N G obj\"";
        return at + 3 >= size ? shortOrDamaged : TParse::Damaged;
    }
    if (number > INT32_MAX || generation > INT32_MAX) {
        why = "an object number out of range";
        return TParse::Damaged;
    }
    object.Ref = TRef{static_cast<int32_t>(number), static_cast<int32_t>(generation)};
    at += 3;
    std::optional<TValue::TKind> kind = readValue(bytes, size, at);
    if (!kind) {
        why = "a value that does not read";
        return shortOrDamaged;
    }
    if (*kind == TValue::TKind::Reference) {
        why = "a reference as the object's value";
        return TParse::Damaged;
    }
    if (!SkipPdfSpace(bytes, size, at)) {
        why = "no \"endobj\"";
        return shortOrDamaged;
    }
    if (IsWordAt(text, at, "endobj")) {
        object.End = at + 6;
        return TParse::Done;
    }
    if (!IsWordAt(text, at, "stream") || *kind != TValue::TKind::Dictionary) {
        why = "no \"endobj\"";
        return size - at < 16 ? shortOrDamaged : TParse::Damaged;
    }
    at += 6;
    if (text.compare(at, 2, "\r\n") == 0) {
        at += 2;
    } else if (at < size && text[at] == '\n') {
        at += 1;
    } else {
        why = "\"stream\" not followed by a line end";
        return size - at < 2 ? shortOrDamaged : TParse::Damaged;
    }
    object.IsStream = true;
    object.DataStart = at;
    return TParse::Done;
}

// Reads the object at `offset` as ReadIndirectObject says, its value with `readValue` (as
// ParseObjectText takes it), its /Length from `lengthValue()` once the value is read; returns
// its number and, for a stream, where its data lies (the value is the caller's).
template <typename TReadValue, typename TLengthValue>
TObject ReadFramed(TFileWindow& file, int64_t offset, const TRef* expected,
                   const TLengthOf& lengthOf, TReadValue&& readValue, TLengthValue&& lengthValue) {
    auto damaged = [&](const std::string& why) {
        return TDamagedFile(file.Name() + ": " + why + " at offset " + std::to_string(offset));
    };
    if (offset < 0 || offset >= file.Size()) {
        throw damaged("an object past the end of the file");
    }
    TFrame text;
    std::string why;
    for (size_t length = FirstRead;; length *= 4) {
        std::string_view view = file.At(offset, length);
        bool whole = static_cast<int64_t>(view.size()) >= file.Size() - offset;
        TParse parse = ParseObjectText(view, whole, text, why, readValue);
        if (parse == TParse::Done) {
            break;
        }
        if (parse == TParse::Damaged || whole || length >= MaxObjectText) {
            throw damaged(why);
        }
    }
    if (expected != nullptr && text.Ref != *expected) {
        throw damaged("not object " + std::to_string(expected->Number) + " " +
                      std::to_string(expected->Generation));
    }
    TObject object;
    object.Ref = text.Ref;
    if (!text.IsStream) {
        return object;
    }
    const TValue& claimed = lengthValue();
    int64_t length = -1;
    if (claimed.IsInteger()) {
        length = claimed.AsInteger();
    } else if (claimed.IsReference() && lengthOf) {
        length = lengthOf(claimed.Ref());
    }
    int64_t dataStart = offset;
    if (length < 0 || !AddWithin(dataStart, static_cast<int64_t>(text.DataStart)) ||
        length > file.Size() - dataStart) {
        throw damaged("a stream without a sound /Length");
    }
    // After the data: white space, "endstream" and "endobj".
    int64_t after = dataStart + length;
    std::string_view tail = file.At(after, 256);
    const auto* bytes = reinterpret_cast<const unsigned char*>(tail.data());
    size_t at = 0;
    while (at < tail.size() && IsPdfSpace(bytes[at])) {
        ++at;
    }
    if (!IsWordAt(tail, at, "endstream")) {
        throw damaged("a stream whose /Length does not end at \"endstream\"");
    }
    at += 9;
    if (!SkipPdfSpace(bytes, tail.size(), at) || !IsWordAt(tail, at, "endobj")) {
        throw damaged("a stream not followed by \"endobj\"");
    }
    object.IsStream = true;
    object.Data.Offset = dataStart;
    object.Data.Length = length;
    return object;
}

} // namespace

TObject ReadIndirectObject(TFileWindow& file, int64_t offset, const TRef* expected,
                           const TLengthOf& lengthOf) {
    TValue value;
    auto readValue = [&value](const unsigned char* bytes, size_t size,
                              size_t& at) -> std::optional<TValue::TKind> {
        if (!ParseValue(bytes, size, at, value, true)) {
            return std::nullopt;
        }
        return value.Kind();
    };
    TObject object = ReadFramed(file, offset, expected, lengthOf, readValue,
                                [&value]() -> const TValue& { return value.Get("Length"); });
    object.Value = std::move(value);
    return object;
}

TObjectText ReadIndirectObjectText(TFileWindow& file, int64_t offset, const TRef* expected,
                                   const TLengthOf& lengthOf) {
    TObjectText result;
    auto readValue = [&result](const unsigned char* bytes, size_t size,
                               size_t& at) -> std::optional<TValue::TKind> {
        if (!ScanValue(bytes, size, at, result.Text, true)) {
            return std::nullopt;
        }
        return result.Text.Kind;
    };
    result.Object =
        ReadFramed(file, offset, expected, lengthOf, readValue,
                   [&result]() -> const TValue& { return result.Text.Kept.Get("Length"); });
    result.Object.Value = std::move(result.Text.Kept);
    result.Text.Kept = TValue();
    return result;
}

} // namespace quorvix
