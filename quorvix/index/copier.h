#pragma once

#include "quorvix/index/page_tree.h"
#include "quorvix/pdf/value.h"
#include "quorvix/pdf/writer.h"
#include "quorvix/read/document.h"

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quorvix {

// Copies objects of the big file (the source) into the index file as it is written: each source
// object reached gets a number of the index file once, in a map filled as the references are
// met, and is written as soon as it is read, its references renumbered. Iterative: a work list
// instead of recursion, so reference chains of any depth and reference loops are safe.
//
// Page objects are special. The pages being copied are announced with MapPage, and a reference to
// one of them becomes a reference to its page in the index. A reference to any other page or page
// tree node (as TPageTreeMembers tells them, also where they carry no /Type) becomes null, so
// that nothing of the pages left out is dragged along.
//
// An object that the index takes as it is (no override, no page or page tree node) goes
// through as its text, lexed once (TDocument::ReadText) with its references renumbered; values
// are built only of what the copier must look at (ReadText's kept keys) or change. A reader
// that gives no text (qpdf's) has its objects copied as values, to the same effect.
//
// Stream data is copied as it lies in the source, never decoded; the stream's /Length is the
// writer's.
class TCopier {
public:
    TCopier(TDocument& source, TPdfWriter& writer) : Source(source), Writer(writer), Tree(source) {}

    TCopier(const TCopier&) = delete;
    TCopier& operator=(const TCopier&) = delete;

    // Makes references to `sourcePage` lead to `targetPage`.
    void MapPage(TRef sourcePage, TRef targetPage) { Pages[sourcePage] = targetPage; }

    // Returns the index page of `sourcePage` (a reference), or nothing when that page is not
    // copied.
    std::optional<TRef> TargetPage(const TValue& sourcePage) const;

    // Copies the source's dictionary or stream `owner` with `replacement` in place of its value
    // for `key` (a null replacement leaves the key out); `replacement` is a source-side value.
    // Must come before the copier reaches `owner`.
    void OverrideKey(TRef owner, const std::string& key, TValue replacement) {
        Overrides[owner].Set(key, std::move(replacement));
    }

    // Tells whether the source object `object` has been reached already.
    bool IsCopied(TRef object) const { return Numbers.count(object) != 0; }

    // Returns the index-side value of the source value `value` and writes every object it reaches
    // that is not written yet. A reference to an object the source lacks is null, as is one to a
    // page that is not copied; a direct value that refers to nothing becomes itself.
    TValue Copy(const TValue& value);

private:
    // Returns the index-side value of `value` and queues what it reaches.
    TValue Convert(const TValue& value);
    TValue ConvertReference(TRef ref);
    void Drain();
    void WriteOne(TObject object, TRef target);
    // Writes the object `object` (as ReadText gave it), whose value is `text`, as that text with
    // its references renumbered.
    void WriteText(const TObject& object, TValueText& text, TRef target);

    struct TPending {
        TObject Object;
        TValueText Text; // its value as text, when AsText
        bool AsText = false;
        TRef Target;
    };

    TDocument& Source;
    TPdfWriter& Writer;
    TPageTreeMembers Tree;
    std::map<TRef, TRef> Pages;
    std::map<TRef, TValue> Numbers; // a reference of the index, or the value inlined
    std::map<TRef, TDictionary> Overrides;
    std::deque<TPending> Work; // in the order the objects were met, which is their numbers'
};

} // namespace quorvix
