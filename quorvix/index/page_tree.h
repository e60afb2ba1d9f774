#pragma once

// What belongs to the big file's page tree: the one decision of the library on what is a page
// tree node and what is a page, which the page run, the destinations and the copier all take.

#include "quorvix/pdf/page_tree_shape.h"
#include "quorvix/pdf/value.h"
#include "quorvix/read/document.h"

#include <map>
#include <optional>
#include <set>

namespace quorvix {

// Tells whether `node` (a dictionary or a reference to one) is an inner node of the page tree
// rather than a page: a dictionary of the shape IsPageTreeNodeShape takes for one. Walking down
// from the catalog's /Pages, every kid that is no such node is a page.
bool IsPageTreeNode(TDocument& document, const TValue& node);

// Tells which objects of `document` are pages or page tree nodes. Remembers what it has read,
// so each node's kids are read once; lives no longer than one run over the document.
class TPageTreeMembers {
public:
    explicit TPageTreeMembers(TDocument& document) : Document(document) {}

    // Tells whether the object `ref`, whose value is `value`, is a page or a page tree node: a
    // dictionary whose /Type is /Page or /Pages, or one that the page tree holds without saying
    // so, since its chain of /Parent nodes, each listing the one below among its /Kids, reaches
    // the catalog's /Pages (at most MaxTreeDepth levels up). Something that only names a parent
    // (a form field's widget, a pop-up note) is none.
    bool IsPageOrNode(TRef ref, const TValue& value);

private:
    // Whether the node `node` (its value `value`) lists `kid` among its /Kids.
    bool Lists(TRef node, const TValue& value, TRef kid);

    TDocument& Document;
    std::optional<std::optional<TRef>> Root;    // the catalog's /Pages once read
    std::map<TRef, bool> Nodes;                 // nodes known to be in the tree, or not
    std::map<TRef, std::set<TRef>> KidsOfNodes; // each node's kids once read
};

} // namespace quorvix
