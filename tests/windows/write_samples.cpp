// write_samples <directory>: writes the PDF files whose index files compare_with_linux.cmake
// has Quorvix.dll and the Linux library write: plain pages; pages in a tree with links, named
// destinations, bookmarks and page labels, most objects in object streams; turned and cropped
// pages with inherited boxes.
#include "tests/quorvix/pdf_fixture.h"

#include <cstdio>
#include <exception>
#include <vector>

namespace quorvix::test {
namespace {

// Builds an explicit destination array: the text is parsed with null in slot 0, and the page
// object is then put there, because the parsed text holds no reference to a page of this document.
// With the view "/FitH 500" the result is [ page /FitH 500 ].
QPDFObjectHandle Dest(QPDFObjectHandle page, const std::string& view) {
    QPDFObjectHandle dest = QPDFObjectHandle::parse("[ null " + view + " ]");
    dest.setArrayItem(0, page);
    return dest;
}

void WritePlain(const fs::path& dir) {
    TPdfBuilder builder;
    builder.AddPages(8);
    builder.Save(dir / "plain.pdf");
}

// Pages are made first, since the links, the name, and the bookmarks all hold references to page
// objects; the indexes used below count from 0.
void WriteNavigation(const fs::path& dir) {
    TPdfBuilder builder;
    builder.UseObjectStreams(true);
    QPDFObjectHandle a = builder.AddNode();
    QPDFObjectHandle b = builder.AddNode();
    std::vector<QPDFObjectHandle> pages;
    // Pages 0 to 4 go under the first node and 5 to 7 under the second, so the targets used below,
    // such as 3 and 6, lie in different branches of the tree.
    for (int i = 0; i < 8; ++i) {
        pages.push_back(builder.AddPage("BT /F1 20 Tf 72 700 Td (Page) Tj ET",
                                        "/Resources << /Font << /F1 << /Type /Font /Subtype "
                                        "/Type1 /BaseFont /Times-Roman >> >> >>",
                                        i < 5 ? a : b));
    }
    QPDFObjectHandle annots = QPDFObjectHandle::newArray();
    for (auto [page, view] : {std::pair{3, "/XYZ 10 20 0"}, {6, "/Fit"}}) {
        QPDFObjectHandle link =
            builder.Object("<< /Type /Annot /Subtype /Link /Rect [ 0 0 10 10 ] >>");
        link.replaceKey("/Dest", Dest(pages[static_cast<size_t>(page)], view));
        annots.appendItem(link);
    }
    // This link holds only a name; the entry for "chapter" in the name tree below leads it to page
    // index 3.
    annots.appendItem(
        builder.Object("<< /Type /Annot /Subtype /Link /Rect [ 20 0 30 10 ] /Dest (chapter) >>"));
    pages[2].replaceKey("/Annots", annots);

    // A name tree lists keys and values in turn, so the string has to be appended just before its
    // destination.
    QPDFObjectHandle names = builder.Object("<< /Names [ ] >>");
    names.getKey("/Names").appendItem(QPDFObjectHandle::newString("chapter"));
    names.getKey("/Names").appendItem(Dest(pages[3], "/FitH 500"));
    QPDFObjectHandle root = builder.Pdf().getRoot();
    root.replaceKey("/Names", QPDFObjectHandle::newDictionary());
    root.getKey("/Names").replaceKey("/Dests", names);
    // The keys are page indexes: pages 0 and 1 are labelled i and ii, and numbering restarts at
    // index 2, giving A-1 to A-6.
    root.replaceKey("/PageLabels",
                    QPDFObjectHandle::parse("<< /Nums [ 0 << /S /r >> 2 << /S /D /P (A-) >> ] >>"));

    QPDFObjectHandle outlines = builder.Object("<< /Type /Outlines >>");
    std::vector<QPDFObjectHandle> items;
    for (int page : {1, 3, 6}) {
        QPDFObjectHandle item = builder.Object("<< /Title (Item " + std::to_string(page) + ") >>");
        item.replaceKey("/Parent", outlines);
        item.replaceKey("/Dest", Dest(pages[static_cast<size_t>(page)], "/Fit"));
        items.push_back(item);
    }
    // Chains neighbours both ways; the first item gets no /Prev and the last no /Next, which ends
    // the chain.
    for (size_t i = 0; i + 1 < items.size(); ++i) {
        items[i].replaceKey("/Next", items[i + 1]);
        items[i + 1].replaceKey("/Prev", items[i]);
    }
    outlines.replaceKey("/First", items.front());
    outlines.replaceKey("/Last", items.back());
    // Must match the number of bookmarks made above.
    outlines.replaceKey("/Count", QPDFObjectHandle::newInteger(3));
    root.replaceKey("/Outlines", outlines);
    builder.Save(dir / "navigation.pdf");
}

void WriteBoxes(const fs::path& dir) {
    TPdfBuilder builder;
    // The first page takes the node's quarter turn, the second overrides it with 180, and the
    // third is added without this node.
    QPDFObjectHandle node = builder.AddNode("/MediaBox [ 0 0 400 600 ] /Rotate 90");
    builder.AddPage("0 0 1 rg 10 10 100 100 re f", "/CropBox [ 50 50 350 550 ]", node, true);
    builder.AddPage("", "/Rotate 180", node, true);
    builder.AddPage("", "/MediaBox [ 0 0 842 595 ] /UserUnit 2");
    builder.Save(dir / "boxes.pdf");
}

} // namespace
} // namespace quorvix::test

// Exits with 2 on a wrong argument count and 1 on an exception; samples saved before the exception
// stay in the directory.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_samples <directory>\n");
        return 2;
    }
    try {
        quorvix::test::fs::path dir(argv[1]);
        quorvix::test::WritePlain(dir);
        quorvix::test::WriteNavigation(dir);
        quorvix::test::WriteBoxes(dir);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "write_samples: %s\n", e.what());
        return 1;
    }
    return 0;
}
