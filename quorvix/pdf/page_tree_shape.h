#pragma once

// The rule that tells a page from an inner node of a page tree by what the dictionary itself
// holds. Both readers take it: the library's (index/page_tree.h, on its values) and the repair's
// (qpdf/recovery.cpp, on qpdf's objects), each filling a TPageTreeShape from its own.

#include <cstdint>

namespace quorvix {

// What a dictionary of a page tree says of itself: what its /Type names and whether its /Kids is
// an array, each as resolved.
struct TPageTreeShape {
    enum class TType : uint8_t {
        Page,  // /Type /Page
        Pages, // /Type /Pages
        Other, // no /Type, or any other value
    };
    TType Type = TType::Other;
    bool KidsArray = false;
};

// Tells whether a dictionary of shape `shape` is an inner node of the page tree rather than a
// page: it has a /Kids array and does not say it is a /Page. A producer may leave /Type out, so
// /Kids decides; a page's /Type decides over a stray /Kids (which a reader need not look at).
constexpr bool IsPageTreeNodeShape(TPageTreeShape shape) {
    return shape.KidsArray && shape.Type != TPageTreeShape::TType::Page;
}

// Tells whether a dictionary whose /Type is `type` says by that alone that it belongs to a page
// tree, as a page or a node.
constexpr bool TypeSaysPageTree(TPageTreeShape::TType type) {
    return type != TPageTreeShape::TType::Other;
}

} // namespace quorvix
