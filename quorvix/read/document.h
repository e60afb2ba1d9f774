#pragma once

// The big file as the library reads it: its trailer and its objects, one at a time, in the
// library's own object model. Two readers stand behind it: the library's own (TFileDocument),
// which reads the file's cross-reference sections and objects from the file itself, and qpdf's
// (TEdgeDocument, edge_document.h, over the qpdf edge's TQpdfDocument), for a file that only qpdf
// can read: an encrypted one, which qpdf decrypts, and a damaged one, which qpdf repairs. What
// builds the index asks this interface and never knows which one answers.

#include "quorvix/pdf/value.h"
#include "quorvix/read/value_scanner.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace quorvix {

// Thrown by the library's own reader when the file is not as its cross-reference sections say
// (an object not where its entry points, a stream without its end, a section that does not read,
// ...): qpdf then reads it instead, with its repair. Nothing is written before the whole index is
// built, so a reading that fails half-way loses nothing.
class TDamagedFile : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An indirect object as text to copy: its number and, for a stream, where its data lies, as
// Read gives them; its value lexed (ScanValue, value_scanner.h): in Text, a stream's being its
// dictionary. Object.Value is what ScanValue keeps of it as a value (TValueText::Kept): the
// value itself where it is neither a dictionary nor an array (null for an object that the file
// lacks), a dictionary's kept keys, an empty array.
struct TObjectText {
    TObject Object;
    TValueText Text;
};

class TDocument {
public:
    virtual ~TDocument() = default;

    // The trailer of the file's newest cross-reference section (/Root, /Info, /ID, ...).
    virtual const TDictionary& Trailer() const = 0;

    // The version in the file's header ("1.7"), newer in the catalog's /Version when that says so.
    virtual std::string Version() = 0;

    // Returns the indirect object `ref`: a null value when the file has no such object (a free
    // entry, a number past the table, another generation), as PDF reads a reference to an object
    // that is not there. Throws TDamagedFile (the library's own reader only) and
    // TQuorvixError(QUORVIX_E_LIMITS) for an object stream past the library's limits.
    virtual TObject Read(TRef ref) = 0;

    // Reads the indirect object `ref` as text to copy into `out` and returns true, or returns
    // false when this reader gives no text (qpdf's), for the caller to Read the object instead.
    // Reads what Read reads and throws as Read throws, for the same files.
    virtual bool ReadText(TRef ref, TObjectText& out) {
        (void)ref;
        (void)out;
        return false;
    }

    // Tells whether the reader holds the value of `ref` from an earlier Read, so that reading it
    // again costs next to nothing: a caller that may take either then takes the value.
    virtual bool HoldsValue(TRef ref) {
        (void)ref;
        return false;
    }

    // Appends the bytes of the stream `stream` (as Read returned it) to `out`, encoded as its
    // dictionary says: the span of the file as it is, or the bytes the reader holds. Throws as
    // Read does, and std::runtime_error when the system cannot read the file.
    virtual void RawData(const TObject& stream, std::string& out) = 0;

    // Returns the decoded data of the stream `stream` (as Read returned it), at most
    // `limit` bytes of it; nothing when its filters are not ones the library decodes, the data
    // does not decode, or it decodes to more than `limit` (`exceeded` is set then).
    virtual std::optional<std::string> Decoded(const TObject& stream, size_t limit,
                                               bool* exceeded = nullptr) = 0;

    // Tells whether Decoded gives what the library's own filters make of RawData's bytes (the
    // library's own reader), so that another thread may decode those bytes in its place; false
    // where the data goes through qpdf (decrypted, say).
    virtual bool DecodesRawData() const { return false; }

    // Returns `value` itself, or the value of the object it refers to when it is a reference
    // (one step: a reference to a reference stays one, as in PDF a direct value is meant).
    TValue Resolve(const TValue& value) {
        return value.IsReference() ? Read(value.Ref()).Value : value;
    }

    // `value` resolved as Resolve does, and when that is an array, each of its items too: for
    // a /Filter or /DecodeParms array, or a box whose numbers are indirect.
    TValue ResolveWithItems(const TValue& value) {
        TValue result = Resolve(value);
        if (result.IsArray()) {
            for (TValue& item : result.EditItems()) {
                item = Resolve(item);
            }
        }
        return result;
    }

    // The value of `key` of the dictionary `dictionary` (resolved as Resolve does), resolved
    // too: a null value when `dictionary` is no dictionary or has no such key.
    TValue ResolveKey(const TValue& dictionary, std::string_view key) {
        TValue resolved = Resolve(dictionary);
        return Resolve(resolved.Get(key));
    }

    // The document catalog: the trailer's /Root, resolved.
    TValue Catalog() { return Resolve(Trailer().Get("Root")); }
};

} // namespace quorvix
