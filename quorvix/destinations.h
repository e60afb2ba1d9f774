#pragma once

#include "quorvix/object_reader.h"

#include <cstdint>
#include <map>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <string>
#include <vector>

namespace quorvix::qpdf_model {

// Finds where destinations of the big file lead, reading only what each question needs: the name
// tree's path to one name, the page tree's path from one page up to the root. It reads them
// through a TObjectReader: nothing else of their object streams is parsed.
class TDestinationResolver {
public:
    explicit TDestinationResolver(TObjectReader& reader) : Reader(reader) {}

    // Returns the value of `object` for reading (see TObjectReader::Read).
    QPDFObjectHandle Read(QPDFObjectHandle object) { return Reader.Read(object); }
    QPDFObjectHandle ReadKey(QPDFObjectHandle dictionary, const std::string& key) {
        return Reader.ReadKey(dictionary, key);
    }

    // Returns the explicit destination (an array whose first item is a page or a page number)
    // that `destination` is or names: an array, a name or string looked up in the document's name
    // tree /Dests or its old /Dests dictionary, or a dictionary with /D. Null when it names
    // nothing.
    QPDFObjectHandle Explicit(QPDFObjectHandle destination);

    // Returns the destination of a link or outline item `item`: its /Dest, or the /D of its /A
    // when that is a go-to action; null when it has none.
    QPDFObjectHandle DestinationOf(QPDFObjectHandle item);

    // Returns the number (from 0) of the page `page` in the big file, found by climbing its
    // /Parent chain and adding the /Count of the kids before it on the way; -1 when the tree
    // does not hold the page where its /Parent says.
    int64_t PageIndex(QPDFObjectHandle page);

    // Tells where the page `page` lies against the pages `first` to `last` in the order of the
    // page tree: -1 before them, 0 among them, 1 after them; Unplaced when the tree does not hold
    // one of them where its /Parent says. Cheaper than PageIndex: it reads the nodes above the
    // page, not the counts of the kids before it.
    static constexpr int Unplaced = -2;
    int PageOrder(QPDFObjectHandle page, QPDFObjectHandle first, QPDFObjectHandle last);

private:
    // Returns the destination named `name`; each name is looked up once.
    QPDFObjectHandle LookUp(const std::string& name);
    QPDFObjectHandle Find(const std::string& name);
    // PageIndex without what is known from earlier pages' climbs.
    int64_t Climb(QPDFObjectHandle page);
    // Returns where the pages of the kid `kid` of the page tree node `node` begin in it, or -1
    // when `node` does not hold it.
    int64_t KidOffset(QPDFObjectHandle node, QPDFObjGen kid);
    // The place of each node on the way from the root down to `page` among its parent's kids;
    // empty when the tree does not hold the page where its /Parent says.
    const std::vector<int>& PathTo(QPDFObjectHandle page);

    // What is known of one page tree node's kids.
    struct TKidOffsets {
        std::map<QPDFObjGen, int64_t> Offsets;
        int Next = 0;       // the first kid not read yet
        int64_t Offset = 0; // where its pages begin
        bool Flat = false;
        bool Broken = false;
    };

    TObjectReader& Reader;
    std::map<QPDFObjGen, TKidOffsets> Offsets;
    std::map<QPDFObjGen, std::vector<int>> Paths;
    std::map<std::string, QPDFObjectHandle> Named;
    std::map<QPDFObjGen, int64_t> Indices; // PageIndex of each page asked about
    std::map<QPDFObjGen, int64_t> Starts;  // where the pages of a node climbed through begin
};

} // namespace quorvix::qpdf_model
