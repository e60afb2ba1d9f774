/*
 * Decides whether an object belongs to the page tree: downwards by the shape of a node, upwards by
 * climbing /Parent links. A /Type that settles the question makes the climb needless; otherwise a
 * link counts only when the parent lists the child back. Answers and kid lists stay in the members
 * object, so later questions about the same branch end early.
 */
#include "quorvix/index/page_tree.h"

#include "quorvix/limits.h"
#include "quorvix/trace.h"

#include <vector>

namespace quorvix {

namespace {

// What the /Type of the dictionary `value` names, resolved in `document`.
TPageTreeShape::TType TypeOf(TDocument& document, const TValue& value) {
    TValue type = document.Resolve(value.Get("Type"));
    return type.IsName("Page")    ? TPageTreeShape::TType::Page
           : type.IsName("Pages") ? TPageTreeShape::TType::Pages
                                  : TPageTreeShape::TType::Other;
}

} // namespace

bool IsPageTreeNode(TDocument& document, const TValue& node) {
    TValue value = document.Resolve(node);
    if (!value.IsDictionary()) {
        return false;
    }
    TPageTreeShape shape{TypeOf(document, value)};
    shape.KidsArray =
        shape.Type != TPageTreeShape::TType::Page && document.Resolve(value.Get("Kids")).IsArray();
    return IsPageTreeNodeShape(shape);
}

bool TPageTreeMembers::IsPageOrNode(TRef ref, const TValue& value) {
    if (!value.IsDictionary()) {
        return false;
    }
    if (TypeSaysPageTree(TypeOf(Document, value))) {
        return true;
    }
    // The outer optional is empty until the catalog has been asked; the inner one is empty when
    // /Pages is no reference, and then no climb can succeed.
    if (!Root) {
        TValue root = Document.Catalog().Get("Pages");
        Root = root.IsReference() ? std::optional<TRef>(root.Ref()) : std::nullopt;
    }
    if (!*Root) {
        return false;
    }
    // Up the /Parent chain; the nodes passed on the way share its answer.
    std::vector<TRef> passed;
    bool member = false;
    TRef child = ref;
    TValue current = value;
    // The bound also ends a /Parent chain that loops.
    for (int depth = 0; depth <= MaxTreeDepth; ++depth) {
        if (child == **Root) {
            QUORVIX_COVERAGE("page tree member without a type");
            member = true;
            break;
        }
        if (auto known = Nodes.find(child); known != Nodes.end() && child != ref) {
            member = known->second;
            break;
        }
        TValue parent = current.Get("Parent");
        if (!parent.IsReference()) {
            break;
        }
        TValue parentValue = Document.Resolve(parent);
        if (!IsPageTreeNode(Document, parentValue) || !Lists(parent.Ref(), parentValue, child)) {
            break;
        }
        if (child != ref) {
            passed.push_back(child);
        }
        child = parent.Ref();
        current = std::move(parentValue);
    }
    // For page P under A under B under the root, A and B are stored as true, so a sibling of P
    // stops at A after one step.
    for (TRef node : passed) {
        Nodes[node] = member;
    }
    return member;
}

bool TPageTreeMembers::Lists(TRef node, const TValue& value, TRef kid) {
    // Only the first question about a node fills its set; direct kids have no reference to compare
    // and are left out.
    auto [kids, added] = KidsOfNodes.try_emplace(node);
    if (added) {
        TValue array = Document.Resolve(value.Get("Kids"));
        for (const TValue& item : array.Items()) {
            if (item.IsReference()) {
                kids->second.insert(item.Ref());
            }
        }
    }
    return kids->second.count(kid) != 0;
}

} // namespace quorvix
