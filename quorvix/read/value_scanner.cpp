#include "quorvix/read/value_scanner.h"

#include "quorvix/pdf/pdf_syntax.h"
#include "quorvix/pdf/writer.h"
#include "quorvix/read/value_parser.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <set>
#include <string_view>
#include <utility>

namespace quorvix {
namespace {

// The keys of the outermost dictionary that the copier sees as values.
bool IsKept(const std::string& key) {
    return key == "Type" || key == "Parent" || key == "Length" || key == "Filter" ||
           key == "DecodeParms";
}

class TScanner {
public:
    TScanner(const unsigned char* text, size_t end, TValueText& out)
        : Text(text), End(end), Out(out) {}

    bool Skip(size_t& at) const { return SkipPdfSpace(Text, End, at); }

    // Reads the value at `at` (not white space), moves `at` past it and writes its text; `kind`
    // is set to its kind.
    bool Value(size_t& at, int depth, bool references, TValue::TKind& kind) {
        const size_t start = at;
        switch (Text[at]) {
        case '/':
            Scratch.clear();
            if (!ReadNameToken(Text, End, at, Scratch)) {
                return false;
            }
            Put(start, at, true);
            kind = TValue::TKind::Name;
            return true;
        case '(':
            Scratch.clear();
            if (!ReadLiteralString(Text, End, at, Scratch)) {
                return false;
            }
            Put(start, at, false);
            kind = TValue::TKind::String;
            return true;
        case '<':
            if (at + 1 < End && Text[at + 1] == '<') {
                kind = TValue::TKind::Dictionary;
                return depth < MaxValueDepth && Dictionary(at, depth + 1);
            }
            Scratch.clear();
            if (!ReadHexString(Text, End, at, Scratch)) {
                return false;
            }
            Put(start, at, false);
            kind = TValue::TKind::String;
            return true;
        case '[':
            kind = TValue::TKind::Array;
            return depth < MaxValueDepth && Array(at, depth + 1);
        case 't':
            kind = TValue::TKind::Boolean;
            return Keyword(at, "true");
        case 'f':
            kind = TValue::TKind::Boolean;
            return Keyword(at, "false");
        case 'n':
            kind = TValue::TKind::Null;
            return Keyword(at, "null");
        default:
            break;
        }
        TNumberToken number;
        if (!ReadNumberToken(Text, End, at, number)) {
            return false;
        }
        at = number.Stop;
        if (!number.Real && references) {
            int state = Reference(number, at);
            if (state != 0) {
                kind = TValue::TKind::Reference;
                return state > 0;
            }
        }
        Put(start, at, true);
        kind = number.Real ? TValue::TKind::Real : TValue::TKind::Integer;
        LastInteger = number.Value;
        return true;
    }

private:
    bool TokenEnds(size_t at) const { return at == End || EndsPdfToken(Text[at]); }

    // Writes the token text[start, stop), after a space when it would run into the one before;
    // `joins` tells whether a regular character after it would run into it.
    void Put(size_t start, size_t stop, bool joins) {
        if (Joins && !IsPdfDelimiter(Text[start])) {
            Out.Text += ' ';
        }
        Out.Text.append(reinterpret_cast<const char*>(Text) + start, stop - start);
        Joins = joins;
    }

    void PutDelimiter(const char* text) {
        Out.Text += text;
        Joins = false;
    }

    bool Keyword(size_t& at, const char* word) {
        if (!IsWordAt(std::string_view(reinterpret_cast<const char*>(Text), End), at, word)) {
            return false;
        }
        const size_t p = at + std::strlen(word);
        Put(at, p, true);
        at = p;
        return true;
    }

    // As ParseValue reads "G R" after an integer: 1 for a reference (its site added), 0 when the
    // integer stands alone, -1 for "G R" that makes no sound reference.
    int Reference(const TNumberToken& number, size_t& at) {
        size_t p = at;
        if (!Skip(p) || !IsPdfDigit(Text[p])) {
            return 0;
        }
        const size_t r = PlaceOfReferenceR(Text, End, p);
        TNumberToken generation;
        if (r == 0 || !ReadNumberToken(Text, End, p, generation) || generation.Real) {
            return 0;
        }
        p = r; // after the generation and white space
        if (number.Signed || number.Value <= 0 || number.Value > INT32_MAX ||
            generation.Value > INT32_MAX) {
            return -1;
        }
        TReferenceSite site;
        site.At = Out.Text.size();
        site.Entry = EntryStart;
        site.Ref = TRef{static_cast<int32_t>(number.Value), static_cast<int32_t>(generation.Value)};
        Out.References.push_back(site);
        Joins = true; // what is written there ends in a regular character, or may
        at = p + 1;
        return 1;
    }

    bool Array(size_t& at, int depth) {
        PutDelimiter("[");
        size_t p = at + 1;
        while (Skip(p)) {
            if (Text[p] == ']') {
                PutDelimiter("]");
                at = p + 1;
                return true;
            }
            EntryStart = TReferenceSite::NoEntry;
            TValue::TKind kind;
            if (!Value(p, depth, true, kind)) {
                return false;
            }
        }
        return false;
    }

    // Adds `key` to the keys of the dictionary whose keys start at Keys[base] (those of the
    // dictionaries around it stand before), or to `many` once there are more than a few; false
    // when it is there already. A file chooses its keys, so no hash.
    bool AddKey(size_t base, std::set<std::string>& many, const std::string& key) {
        if (!many.empty()) {
            return many.insert(key).second;
        }
        if (std::find(Keys.begin() + static_cast<std::ptrdiff_t>(base), Keys.end(), key) !=
            Keys.end()) {
            return false;
        }
        if (Keys.size() - base < FewKeys) {
            Keys.push_back(key);
            return true;
        }
        many.insert(Keys.begin() + static_cast<std::ptrdiff_t>(base), Keys.end());
        Keys.resize(base);
        return many.insert(key).second;
    }

    bool Dictionary(size_t& at, int depth) {
        const size_t base = Keys.size();
        std::set<std::string> many;
        bool read = Entries(at, depth, base, many);
        Keys.resize(base);
        return read;
    }

    bool Entries(size_t& at, int depth, size_t base, std::set<std::string>& many) {
        PutDelimiter("<<");
        size_t p = at + 2;
        while (Skip(p)) {
            if (Text[p] == '>') {
                if (p + 1 == End || Text[p + 1] != '>') {
                    return false;
                }
                PutDelimiter(">>");
                at = p + 2;
                return true;
            }
            if (Text[p] != '/') {
                return false; // a key that is no name
            }
            const size_t keyStart = p;
            const size_t entry = Out.Text.size();
            const size_t sites = Out.References.size();
            const bool joined = Joins;
            Scratch.clear();
            if (!ReadNameToken(Text, End, p, Scratch)) {
                return false;
            }
            const size_t keyStop = p;
            if (!Skip(p) || Text[p] == '>') {
                return false; // a key without a value
            }
            if (!AddKey(base, many, Scratch)) {
                return false;
            }
            std::string kept;
            if (depth == 1 && IsKept(Scratch)) {
                kept = Scratch;
            }
            Put(keyStart, keyStop, true);
            const size_t valueStart = p;
            EntryStart = entry;
            TValue::TKind kind;
            if (!Value(p, depth, true, kind)) {
                return false;
            }
            if (kind == TValue::TKind::Null) {
                // A null value is the same as no entry at all.
                Out.Text.resize(entry);
                Joins = joined;
                continue;
            }
            if (!kept.empty()) {
                // A value of one token is what was just read; another is parsed.
                TValue value;
                if (kind == TValue::TKind::Name) {
                    value = TValue::Name(Scratch);
                } else if (kind == TValue::TKind::Integer) {
                    value = TValue::Integer(LastInteger);
                } else if (kind == TValue::TKind::Reference) {
                    value = TValue::Reference(Out.References.back().Ref);
                } else {
                    size_t again = valueStart;
                    if (!ParseValue(Text, End, again, value, true) || again != p) {
                        return false;
                    }
                }
                if (Keep.Empty()) {
                    Keep.Reserve(4);
                }
                Keep.Append(kept, std::move(value));
                if (kept == "Length") {
                    Out.LengthStart = entry;
                    Out.LengthEnd = Out.Text.size();
                    Out.LengthSites = sites;
                    Out.LengthSitesEnd = Out.References.size();
                }
            }
        }
        return false;
    }

    const unsigned char* Text;
    size_t End;
    TValueText& Out;
    std::string Scratch;     // the bytes of the token read last
    bool Joins = false;      // a regular character would run into the text written last
    int64_t LastInteger = 0; // the value of the integer read last
    size_t EntryStart = TReferenceSite::NoEntry; // of the dictionary entry being read
    // The keys of the dictionaries being read, the outermost's first, while each has few.
    std::vector<std::string> Keys;
    static constexpr size_t FewKeys = 16;

public:
    TDictionary Keep; // the outermost dictionary's kept keys
};

} // namespace

bool ScanValue(const unsigned char* text, size_t end, size_t& at, TValueText& out,
               bool topReference) {
    out = TValueText{};
    if (text == nullptr || at > end) {
        return false;
    }
    out.Text.reserve(256); // most objects' text, at once
    TScanner scanner(text, end, out);
    if (!scanner.Skip(at)) {
        return false;
    }
    const size_t start = at;
    if (!scanner.Value(at, 0, topReference, out.Kind)) {
        return false;
    }
    switch (out.Kind) {
    case TValue::TKind::Dictionary:
        out.Kept = TValue::Dictionary(std::move(scanner.Keep));
        break;
    case TValue::TKind::Array:
        out.Kept = TValue::Array();
        break;
    default: {
        // A value of one token (or a reference): read as a value too, for the copier to place.
        size_t again = start;
        if (!ParseValue(text, end, again, out.Kept, topReference) || again != at) {
            return false;
        }
        break;
    }
    }
    return true;
}

void RemoveLength(TValueText& value) {
    if (value.LengthEnd == value.LengthStart) {
        return;
    }
    const size_t removed = value.LengthEnd - value.LengthStart;
    value.Text.erase(value.LengthStart, removed);
    auto& sites = value.References;
    sites.erase(sites.begin() + static_cast<std::ptrdiff_t>(value.LengthSites),
                sites.begin() + static_cast<std::ptrdiff_t>(value.LengthSitesEnd));
    for (size_t i = value.LengthSites; i < sites.size(); ++i) {
        sites[i].At -= removed;
        if (sites[i].Entry != TReferenceSite::NoEntry) {
            sites[i].Entry -= removed;
        }
    }
    if (value.Kept.IsDictionary()) {
        value.Kept.EditDict().Remove("Length");
    }
    value.LengthStart = value.LengthEnd = value.LengthSites = value.LengthSitesEnd = 0;
}

void AppendWithReferences(const TValueText& value, const std::function<TValue(TRef)>& replace,
                          std::string& out) {
    size_t done = 0;
    for (const TReferenceSite& site : value.References) {
        TValue replaced = replace(site.Ref);
        if (replaced.IsNull() && site.Entry != TReferenceSite::NoEntry) {
            out.append(value.Text, done, site.Entry - done);
        } else {
            out.append(value.Text, done, site.At - done);
            AppendValue(replaced, out);
        }
        done = site.At;
    }
    out.append(value.Text, done, std::string::npos);
}

} // namespace quorvix
