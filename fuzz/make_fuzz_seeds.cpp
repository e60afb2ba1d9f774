// Writes the seed inputs of the fuzz targets: small PDFs made with the tests' PDF builder, the
// objects they hold as text, and texts of the window's fields.
//
//   make_fuzz_seeds DIR
//
// Fills DIR/extract (whole PDF files), DIR/object_parser (one object's text each) and DIR/core
// (the six fields of a start action, one a line). The same program always writes the same bytes.
#include "tests/quorvix/pdf_fixture.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using quorvix::test::TPdfBuilder;

// A destination that shows `page` in the view `view`.
QPDFObjectHandle Dest(QPDFObjectHandle page, const std::string& view = "/XYZ 10 20 0") {
    // The null only holds the first place, because a page handle cannot be written into the parsed
    // text; the next line swaps the page in. With the default view the result is [ page /XYZ 10 20
    // 0 ].
    QPDFObjectHandle dest = QPDFObjectHandle::parse("[ null " + view + " ]");
    dest.setArrayItem(0, page);
    return dest;
}

// Six pages in two page-tree nodes with inherited boxes and rotation, shared resources.
std::vector<QPDFObjectHandle> AddTree(TPdfBuilder& builder) {
    QPDFObjectHandle font =
        builder.Object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    QPDFObjectHandle form = builder.Stream(
        "0 0 1 rg 0 0 50 20 re f", "<< /Type /XObject /Subtype /Form /BBox [ 0 0 50 20 ] >>");
    // Two by two pixels of three 8-bit components take 12 bytes, which is the length of the data
    // string; a change to the size or colour space has to change it too.
    QPDFObjectHandle image = builder.Stream(std::string(12, '\x7f'),
                                            "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 "
                                            "/ColorSpace /DeviceRGB /BitsPerComponent 8 >>");
    QPDFObjectHandle a = builder.AddNode("/MediaBox [ 0 0 400 600 ] /Rotate 90");
    QPDFObjectHandle b = builder.AddNode("/CropBox [ 10 10 300 500 ]");
    b.replaceKey("/Resources", QPDFObjectHandle::parse("<< /Font << >> >>"));
    // A handle from getKey refers to the same dictionary and not to a copy, so a replaceKey at the
    // end of such a chain changes the node itself. The functions below rely on this throughout.
    b.getKey("/Resources").getKey("/Font").replaceKey("/F1", font);
    std::vector<QPDFObjectHandle> pages;
    for (int i = 0; i < 6; ++i) {
        std::string content = "BT /F1 12 Tf 72 720 Td (Page " + std::to_string(i + 1) +
                              ") Tj ET q /Fm1 Do Q q 20 0 0 20 100 100 cm /Im1 Do Q";
        // Pages 1 to 3 hang under node `a` and pages 4 to 6 under node `b`, so the two halves
        // inherit different entries.
        QPDFObjectHandle page = builder.AddPage(content, "", i < 3 ? a : b, i < 3);
        // Parsed anew in each round, so every page owns its resource dictionary, while the form,
        // image and font handles put into it are the same for all pages that name them.
        QPDFObjectHandle resources = QPDFObjectHandle::parse("<< /XObject << >> >>");
        resources.getKey("/XObject").replaceKey("/Fm1", form);
        resources.getKey("/XObject").replaceKey("/Im1", image);
        if (i < 3) {
            resources.replaceKey("/Font", QPDFObjectHandle::parse("<< >>"));
            resources.getKey("/Font").replaceKey("/F1", font);
        }
        page.replaceKey("/Resources", resources);
        pages.push_back(page);
    }
    return pages;
}

// Links, bookmarks, named destinations, page labels and a form field over `pages`.
void AddNavigation(TPdfBuilder& builder, std::vector<QPDFObjectHandle> pages) {
    // The leaf of the name tree. /Names alternates key and value, and the keys must be in
    // ascending order and within /Limits: "first" comes before "third", and both lie between "a"
    // and "z".
    QPDFObjectHandle leaf = builder.Object("<< /Limits [ (a) (z) ] /Names [ ] >>");
    leaf.getKey("/Names").appendItem(QPDFObjectHandle::newString("first"));
    leaf.getKey("/Names").appendItem(Dest(pages[0], "/Fit"));
    leaf.getKey("/Names").appendItem(QPDFObjectHandle::newString("third"));
    leaf.getKey("/Names").appendItem(Dest(pages[2]));
    QPDFObjectHandle tree = builder.Object("<< /Kids [ ] >>");
    tree.getKey("/Kids").appendItem(leaf);
    QPDF& pdf = builder.Pdf();
    pdf.getRoot().replaceKey("/Names", QPDFObjectHandle::newDictionary());
    pdf.getRoot().getKey("/Names").replaceKey("/Dests", tree);

    QPDFObjectHandle annots = QPDFObjectHandle::newArray();
    // One link goes by name and the other through a /GoTo action with an explicit destination.
    // Both sit on page 3, which the extract target copies in its run of pages 2 to 4, and lead to
    // pages 1 and 6, which lie outside that run.
    QPDFObjectHandle toFirst =
        builder.Object("<< /Type /Annot /Subtype /Link /Rect [ 0 0 10 10 ] /Dest (first) >>");
    QPDFObjectHandle toLast =
        builder.Object("<< /Type /Annot /Subtype /Link /Rect [ 0 10 10 20 ] /A << /S /GoTo >> >>");
    toLast.getKey("/A").replaceKey("/D", Dest(pages.back(), "/FitH 500"));
    annots.appendItem(toFirst);
    annots.appendItem(toLast);
    pages[2].replaceKey("/Annots", annots);

    // /Count gives the items visible when the outline opens: "One" and "Two" make 2. The -1 of
    // "Two" marks it as closed with one item beneath it, so "Two.One" is not counted here.
    QPDFObjectHandle root = builder.Object("<< /Type /Outlines /Count 2 >>");
    QPDFObjectHandle one = builder.Object("<< /Title (One) >>");
    QPDFObjectHandle two = builder.Object("<< /Title (Two) /Count -1 >>");
    QPDFObjectHandle twoOne = builder.Object("<< /Title (Two.One) >>");
    one.replaceKey("/Dest", Dest(pages[1]));
    two.replaceKey("/Dest", Dest(pages[3]));
    twoOne.replaceKey("/Dest", Dest(pages[4]));
    // Outline items form a doubly linked list, so each link is set in both directions: /First and
    // /Last down, /Parent up, /Next and /Prev sideways. An item added here needs all of its
    // neighbours updated and the /Count values as well.
    root.replaceKey("/First", one);
    root.replaceKey("/Last", two);
    one.replaceKey("/Parent", root);
    one.replaceKey("/Next", two);
    two.replaceKey("/Parent", root);
    two.replaceKey("/Prev", one);
    two.replaceKey("/First", twoOne);
    two.replaceKey("/Last", twoOne);
    twoOne.replaceKey("/Parent", two);
    pdf.getRoot().replaceKey("/Outlines", root);

    // The keys in /Nums are page indexes from 0. Pages 1 and 2 are labelled i and ii; from index 2
    // on the labels are decimal with a prefix and start at 10, so page 3 is A-10 and page 6 is
    // A-13.
    pdf.getRoot().replaceKey("/PageLabels",
                             QPDFObjectHandle::parse("<< /Nums [ 0 << /S /r >> 2 << /S /D /P (A-) "
                                                     "/St 10 >> ] >>"));

    // Field and widget annotation share one dictionary, which PDF allows for a field with a single
    // widget. It must therefore be listed twice, in the /Annots of its page and in the /Fields of
    // the form.
    QPDFObjectHandle widget = builder.Object(
        "<< /Type /Annot /Subtype /Widget /Rect [ 0 0 50 20 ] /FT /Tx /T (name) /V (Ada) >>");
    widget.replaceKey("/P", pages[3]);
    pages[3].replaceKey("/Annots", QPDFObjectHandle::newArray({widget}));
    QPDFObjectHandle form = builder.Object(
        "<< /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv << /Type /Font /Subtype /Type1 "
        "/BaseFont /Helvetica >> >> >> /Fields [ ] >>");
    form.getKey("/Fields").appendItem(widget);
    pdf.getRoot().replaceKey("/AcroForm", form);
}

// Replaces the file at `path` with exactly `bytes`. The directory must exist already. A failure is
// thrown as std::runtime_error, which ends the whole run through the handler in main.
void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing before the check flushes the buffer, so that a write which fails only at that point,
    // for instance on a full disk, is noticed too.
    out.close();
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

// Builds one PDF for each row of the table below in `dir` and takes the single-object seeds for
// `objectDir` from some of them, then adds two files written by hand.
void WritePdfs(const fs::path& dir, const fs::path& objectDir) {
    // One variant of the built PDF: the base name of its file and the features it gets. An empty
    // OwnerPassword marks a file from which object seeds may be taken.
    struct TKind {
        const char* Name;
        bool Tree;
        bool Navigation;
        bool ObjectStreams;
        const char* OwnerPassword;
    };
    // A row with Navigation must have Tree as well: AddNavigation indexes the pages up to the
    // fourth bookmark's page, and `pages` stays empty for a file made with AddPages.
    const TKind kinds[] = {
        {"plain", false, false, false, ""},          {"tree", true, false, false, ""},
        {"objstm", true, false, true, ""},           {"navigation", true, true, false, ""},
        {"navigation-objstm", true, true, true, ""}, {"encrypted", true, true, false, "owner"},
    };
    // Counts across all kinds, not per file, so that the objects of a later PDF do not overwrite
    // those of an earlier one.
    int objectSeeds = 0;
    for (const TKind& kind : kinds) {
        TPdfBuilder builder;
        std::vector<QPDFObjectHandle> pages;
        if (kind.Tree) {
            pages = AddTree(builder);
        } else {
            builder.AddPages(4);
        }
        if (kind.Navigation) {
            AddNavigation(builder, pages);
        }
        builder.UseObjectStreams(kind.ObjectStreams);
        fs::path path = dir / (std::string(kind.Name) + ".pdf");
        builder.Save(path, "", kind.OwnerPassword);
        if (kind.ObjectStreams) {
            // The same without compression, so that mutations reach the objects in the streams.
            const fs::path plain = dir / (std::string(kind.Name) + "-uncompressed.pdf");
            QPDFWriter writer(builder.Pdf(), plain.c_str());
            // A fixed /ID in place of one derived from time and file name; without it the bytes
            // would differ from run to run.
            writer.setStaticID(true);
            writer.setObjectStreamMode(qpdf_o_generate);
            writer.setCompressStreams(false);
            writer.setStreamDataMode(qpdf_s_uncompress);
            writer.write();
        }
        if (!kind.ObjectStreams && kind.OwnerPassword[0] == '\0') {
            // Every object of the plain files, as an object stream holds it.
            quorvix::test::TReadPdf read = quorvix::test::ReadPdf(path);
            // Streams are left out because an object stream cannot contain one. unparseResolved
            // writes the object's own content, where a plain unparse of an indirect object would
            // give just its reference, such as "5 0 R".
            for (QPDFObjectHandle object : quorvix::test::AllObjects(*read.Pdf)) {
                if (!object.isStream()) {
                    WriteBytes(objectDir / ("object-" + std::to_string(++objectSeeds)),
                               object.unparseResolved());
                }
            }
        }
    }
    // Hand-made files: a page tree whose counts are wrong, a loop in the tree, a missing object.
    using quorvix::test::RawPdf;
    // The root promises 7 pages, but the tree reaches only two, objects 3 and 5. Object 4 lists
    // the root, object 2, among its kids, which closes the loop, and the /Contents of object 5
    // names object 9, which does not exist.
    WriteBytes(dir / "raw-counts.pdf",
               RawPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                       "<< /Type /Pages /Kids [ 3 0 R 4 0 R ] /Count 7 >>",
                       "<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 200 200 ] >>",
                       "<< /Type /Pages /Parent 2 0 R /Kids [ 5 0 R 2 0 R ] /Count 2 >>",
                       "<< /Type /Page /Parent 4 0 R /Contents 9 0 R >>"}));
    // Here the count agrees with the kids, but all three kids are the same page object.
    WriteBytes(dir / "raw-stream.pdf",
               RawPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                       "<< /Type /Pages /Kids [ 3 0 R 3 0 R 3 0 R ] /Count 3 >>",
                       "<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 200 200 ] /Contents 4 0 R "
                       "/Resources << /Font << /F1 5 0 R >> >> >>",
                       "<< /Length 37 >>\nstream\nBT /F1 9 Tf 9 9 Td (x) Tj ET q Q 0 g\nendstream",
                       "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"}));
}

// The smallest valid document body, without page content: catalog, page tree and page as objects 1
// to 3. It is the base for the cross-reference chain below.
std::vector<std::string> OnePageObjects() {
    return {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [ 3 0 R ] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 200 200 ] >>"};
}

// A catalog (1), a page tree (2) and one page (3) with the extra entries `page` and the content
// `content`, and `more` objects from 5 on.
std::string OnePage(const std::string& page, const std::string& content = "",
                    const std::string& resources = "<< >>",
                    const std::vector<std::string>& more = {}) {
    // Position in this vector decides the object number, the first being 1. The content stream is
    // always the fourth, even when empty, so callers can refer to the first of `more` as "5 0 R".
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [ 3 0 R ] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 200 200 ] /Contents 4 0 R /Resources " +
            resources + " " + page + " >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"};
    objects.insert(objects.end(), more.begin(), more.end());
    return quorvix::test::RawPdf(objects);
}

// Small cases of the files made to cost the library, or to give it a wrong answer: many keys or
// names, inline images, values too large for an object stream, names only a repair reads,
// numbers past any range, long chains and trees, many cross-reference sections, damage that
// makes the repair read far.
void WriteCraftedPdfs(const fs::path& dir) {
    using quorvix::test::RawPdf;
    // The 3,000 keys exist in two forms, "/K7 7" with a value and "/N7 null". PDF treats a key
    // with a null value like an absent one, so the second page has in effect no extra entries,
    // though all have to be read.
    std::string keys;
    std::string nulls;
    for (int n = 0; n < 3000; ++n) {
        keys += "/K" + std::to_string(n) + " " + std::to_string(n) + " ";
        nulls += "/N" + std::to_string(n) + " null ";
    }
    WriteBytes(dir / "crafted-page-keys.pdf", OnePage(keys));
    WriteBytes(dir / "crafted-null-keys.pdf", OnePage(nulls));

    // All 1,000 names lead to the one font object 5, and the content uses every one of them, so
    // none can be dropped as unused.
    std::string fonts;
    std::string text = "BT ";
    for (int n = 0; n < 1000; ++n) {
        fonts += "/F" + std::to_string(n) + " 5 0 R ";
        text += "/F" + std::to_string(n) + " 9 Tf (a) Tj ";
    }
    WriteBytes(dir / "crafted-fonts.pdf",
               OnePage("", text + "ET", "<< /Font << " + fonts + ">> >>",
                       {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}));

    const std::string image = "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 "
                              "/BitsPerComponent 8 /ColorSpace /DeviceGray /Length 1 >>\n"
                              "stream\n\x80\nendstream";
    const std::string images = "<< /XObject << /Im1 5 0 R /Im2 5 0 R >> >>";
    // The first image has 10 bytes of data by its dimensions, and its third and fourth bytes
    // already spell EI. A reader that ends the image there takes the open parenthesis for a string
    // that swallows "/Im1 Do"; one that goes on to the later EI finds that operator. The second
    // image is hexadecimal, two bytes up to the ">".
    WriteBytes(dir / "crafted-inline-image.pdf",
               OnePage("",
                       "q 100 0 0 100 0 0 cm BI /W 10 /H 1 /BPC 8 /CS /G ID A EI (AAAAAA EI "
                       "/Im1 Do % )\nQ BI /W 2 /H 1 /F /AHx /CS /G /BPC 8 ID 4142> EI /Im2 Do",
                       images, {image}));
    // An ID without a BI before it starts no inline image, so "/Im1 Do" is still an operator that
    // uses the image.
    WriteBytes(dir / "crafted-bare-id.pdf",
               OnePage("", "q 100 0 0 100 0 0 cm ID /Im1 Do EI Q", images, {image}));

    // In a name, "#" should be followed by two hexadecimal digits. The first key has none after it
    // and the second only one.
    WriteBytes(dir / "crafted-stray-hash.pdf", OnePage("/Ke#zzy 1 /#4 (x)"));
    // The parentheses balance, so this is one legal string, nested 35,000 deep, that a reader
    // recursing per level would pay for in stack.
    WriteBytes(dir / "crafted-long-string.pdf",
               OnePage("/PieceInfo << /P (" + std::string(35000, '(') + std::string(35000, ')') +
                       ") /B <" + std::string(2000, 'A') + "> >>"));
    // The rotation exceeds 64 bits, the exponent form is no PDF number and beyond a double anyway,
    // and the operand of Tf is the largest signed 64-bit integer.
    WriteBytes(dir / "crafted-numbers.pdf",
               OnePage("/Rotate 99999999999999999999 /UserUnit 1e400 /StructParents -1",
                       "/X 9223372036854775807 Tf"));
    // Written out in full because OnePage computes the right /Length. Adding any offset above 0 to
    // this one overflows a signed 64-bit integer.
    WriteBytes(
        dir / "crafted-length.pdf",
        RawPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [ 3 0 R ] /Count 1 >>",
                "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>",
                "<< /Length 9223372036854775807 >>\nstream\nq Q\nendstream"}));

    // An outline of 600 items in a chain.
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R /Outlines 4 0 R >>",
                                        "<< /Type /Pages /Kids [ 3 0 R ] /Count 1 >>",
                                        "<< /Type /Page /Parent 2 0 R >>",
                                        "<< /Type /Outlines /First 5 0 R /Last 604 0 R >>"};
    // `n` is the object number as well: four objects precede the loop, so the first item lands at
    // 5 and the last at 604, as /First and /Last above say. The two ends omit /Prev and /Next.
    for (int n = 5; n < 605; ++n) {
        objects.push_back("<< /Title (" + std::to_string(n) +
                          ") /Parent 4 0 R /Dest [ 3 0 R /Fit ]" +
                          (n > 5 ? " /Prev " + std::to_string(n - 1) + " 0 R" : "") +
                          (n < 604 ? " /Next " + std::to_string(n + 1) + " 0 R" : "") + " >>");
    }
    WriteBytes(dir / "crafted-outline.pdf", RawPdf(objects));

    // A name tree of two leaves of 1,000 names and a kid between them without /Limits.
    std::string first = "<< /Limits [ (a0000) (a0999) ] /Names [ ";
    std::string second = "<< /Limits [ (c0000) (c0999) ] /Names [ ";
    char name[8];
    for (int n = 0; n < 1000; ++n) {
        // Four digits with leading zeros keep the names in sorted order, as a name tree requires:
        // a0009 comes before a0010, while a9 would come after a10. Four digits and the terminator
        // fit into the eight bytes.
        std::snprintf(name, sizeof name, "%04d", n);
        first += "(a" + std::string(name) + ") [ 3 0 R /Fit ] ";
        second += "(c" + std::string(name) + ") [ 3 0 R /Fit ] ";
    }
    // The link looks for c0500, which is in the third kid, so a search has to get past the middle
    // kid, whose range it cannot know from /Limits.
    WriteBytes(dir / "crafted-name-tree.pdf",
               RawPdf({"<< /Type /Catalog /Pages 2 0 R /Names << /Dests 5 0 R >> >>",
                       "<< /Type /Pages /Kids [ 3 0 R ] /Count 1 >>",
                       "<< /Type /Page /Parent 2 0 R /Annots [ 4 0 R ] >>",
                       "<< /Type /Annot /Subtype /Link /Rect [ 0 0 9 9 ] /Dest (c0500) >>",
                       "<< /Kids [ 6 0 R 7 0 R 8 0 R ] >>", first + "] >>",
                       "<< /Names [ (b) [ 3 0 R /Fit ] ] >>", second + "] >>"}));

    // Twenty cross-reference streams, each of 100,000 free entries that compress to little.
    std::string xref = RawPdf(OnePageObjects());
    // /W [ 1 4 1 ] makes an entry 6 bytes long, so 100,000 entries take 600,000 bytes. A type
    // field of 0 means a free object.
    std::string zeros(600000, '\0');
    const std::string packed = quorvix::test::Compressed(zeros);
    // Starts the /Prev chain at the table that RawPdf wrote. The 10 skips "startxref" and its line
    // feed, and stoul stops at the end of the digits.
    size_t previous = std::stoul(xref.substr(xref.rfind("startxref\n") + 10));
    for (int n = 0; n < 20; ++n) {
        // Must be taken before the section is appended, since it is the position of its "obj"
        // line, which both the new startxref and the next section's /Prev have to name. A reader
        // starts at the last section and follows 20 steps back.
        size_t offset = xref.size();
        xref += std::to_string(100 + n) +
                " 0 obj\n<< /Type /XRef /Size 100100 /W [ 1 4 1 ] /Index [ 100 100000 ] "
                "/Root 1 0 R /Filter /FlateDecode /Prev " +
                std::to_string(previous) + " /Length " + std::to_string(packed.size()) +
                " >>\nstream\n" + packed + "\nendstream\nendobj\n";
        xref += "startxref\n" + std::to_string(offset) + "\n%%EOF\n";
        previous = offset;
    }
    WriteBytes(dir / "crafted-xref-sections.pdf", xref);

    // Damaged: would-be catalogs whose strings never end, and a trailer of many words.
    std::string catalogs = "%PDF-1.7\n";
    // No parenthesis is ever closed, so the string in each of the 299 objects runs on to the end
    // of the file, through all the objects after it.
    for (int n = 1; n < 300; ++n) {
        catalogs +=
            std::to_string(n) + " 0 obj\n<< /Type /Catalog /Pages (" + std::to_string(n) + "\n";
    }
    WriteBytes(dir / "crafted-catalogs.pdf", catalogs);
    std::string trailer = OnePage("");
    // Keeps everything up to the table and drops the trailer together with startxref. This depends
    // on RawPdf writing the word "trailer"; were it absent, resize would throw std::length_error.
    trailer.resize(trailer.rfind("trailer"));
    trailer += "trailer\n<< /Root 1 0 R ";
    for (int n = 0; n < 5000; ++n) {
        trailer += "word ";
    }
    WriteBytes(dir / "crafted-trailer-words.pdf", trailer + ">>\n%%EOF\n");
    // Many trailers that do not end, after objects without a table.
    std::string trailers = OnePage("");
    // The first match is needed here, not the last: "startxref" ends in the same letters, and a
    // search from the back would leave the table in place.
    trailers.resize(trailers.find("xref\n"));
    for (int n = 0; n < 3000; ++n) {
        trailers += "trailer << ";
    }
    WriteBytes(dir / "crafted-open-trailers.pdf", trailers + "\n%%EOF\n");
}

// Writes single objects for the parser target, legal ones beside broken ones such as an unclosed
// string, a key without a value and a lone slash. Backslashes are doubled so that the escape
// reaches the PDF text rather than the C++ compiler.
void WriteObjectTexts(const fs::path& dir) {
    const char* texts[] = {
        "<< /Type /Page /Parent 3 0 R /Kids [ 4 0 R ] /Count 9223372036854775807 >>",
        "[ 1 2.5 -3 .5 +4 (a\\(b\\)c\\n\\101) <48656C6C6F> /N#41me true false null 7 0 R ]",
        "<< /A [ [ [ << /B << >> >> ] ] ] /C (nested (parens) here) /D <> >>",
        "%comment\n<< /Limits [ (a) (z) ] /Names [ (one) [ 3 0 R /XYZ 0 0 null ] ] >>",
        "12 0 R",
        "-0.000",
        "/",
        "(unbalanced",
        "<< /Key >>",
        "[ 1 0 R 2 ]",
    };
    int n = 0;
    for (const char* text : texts) {
        WriteBytes(dir / ("text-" + std::to_string(++n)), text);
    }
}

void WriteStartInputs(const fs::path& dir) {
    // The six fields in the order of the record: path, separate-at page, page count, link text,
    // position, colour.
    const char* inputs[] = {
        "\n\n\n\n\n",
        " /tmp/big.pdf \n1\n4\nIndex\n3 top right\n5 blue",
        "x\n $7FFFFFFF\n0x10\nLink\n6\n9",
        "\t\n-2147483648\n+12 \n\n0\n1",
        "\xc3\xa4.pdf\n2147483648\n1x\n\xe2\x82\xac\n\xc3\xa4\n7",
        "p\n$\n0X\n \n1\n\x80",
        "p\n9999\n999\nIndex\n1\n1\n10000\n1000",
    };
    // Line feeds separate the fields, so the first input, five of them, is six empty fields.
    // Others sit at the borders of StrToInt: -2147483648 is accepted, 2147483648 is one too large,
    // "$" has no digits, and "+12 " converts only because the page count is trimmed first.
    int n = 0;
    for (const char* text : inputs) {
        WriteBytes(dir / ("start-" + std::to_string(++n)), text);
    }
}

} // namespace

// Returns 0 when all seeds are written, 2 for a wrong call and 1 for a failure, in which case the
// files written so far remain.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds DIR\n");
        return 2;
    }
    try {
        fs::path dir = argv[1];
        // Comes first because the writers do not create directories. Existing ones are no error,
        // so the program can run again over its own output.
        for (const char* sub : {"extract", "object_parser", "core", "file_document"}) {
            fs::create_directories(dir / sub);
        }
        // Both PDF writers have to finish before the copy below, which takes over whatever the
        // extract directory holds at that moment.
        WritePdfs(dir / "extract", dir / "object_parser");
        WriteCraftedPdfs(dir / "extract");
        // The reader of the big file starts from the same PDFs.
        fs::copy(dir / "extract", dir / "file_document",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        WriteObjectTexts(dir / "object_parser");
        WriteStartInputs(dir / "core");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make_fuzz_seeds: %s\n", error.what());
        return 1;
    }
    return 0;
}
