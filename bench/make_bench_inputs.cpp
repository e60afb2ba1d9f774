// Makes the benchmark's input PDFs. Every run writes the same bytes: the contents come from
// fixed seeds and the files carry a static ID.
//
//   make_bench_inputs [--force] [--only NAME] [DIR]
//
// DIR defaults to build/bench-inputs. A file that already exists is kept unless --force is given.
#include <qpdf/Pipeline.hh>
#include <qpdf/Pl_DCT.hh>
#include <qpdf/QIntC.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A small, fast generator (xorshift64*) so that the inputs do not depend on the standard
// library's distributions, which differ between implementations.
class TRandom {
public:
    // A zero state would stay zero for ever under the shifts in Next, so 1 is added and seed 0
    // starts from 1. The multiplication puts neighbouring seeds, such as the 300, 301 and so on of
    // the photographs, far apart.
    explicit TRandom(uint64_t Seed) : State(Seed * 0x9E3779B97F4A7C15ULL + 1) {}

    // The shifts change State, while the final multiplication changes only the value handed back.
    // Each call moves the sequence on by one, so adding or removing a single draw changes all that
    // is drawn after it and with it the bytes of the file.
    uint64_t Next() {
        State ^= State >> 12;
        State ^= State << 25;
        State ^= State >> 27;
        return State * 0x2545F4914F6CDD1DULL;
    }

    // Returns a value from 0 to Bound - 1.
    size_t Below(size_t Bound) { return QIntC::to_size(Next() % QIntC::to_ulonglong(Bound)); }

    // Returns a value from Low to High, both included.
    int Between(int Low, int High) {
        // High must not be below Low. For 40 and 215 the range holds 176 values, Below gives 0 to
        // 175, and adding Low brings that back to 40 to 215.
        return Low + QIntC::to_int(Below(QIntC::to_size(High - Low + 1)));
    }

private:
    uint64_t State;
};

// The two integer overloads keep whole numbers exact and away from the rounding in the double
// overload. The argument's type alone picks the overload, so a mixed expression may need a cast
// first.
std::string Num(int Value) {
    return std::to_string(Value);
}

std::string Num(size_t Value) {
    return std::to_string(Value);
}

// Writes a number with at most three decimals, as PDF content streams do.
std::string Num(double Value) {
    // The buffer is ample for the fractions from 0 to 1 that the makers pass. A very large value
    // would be cut off by snprintf, not written past the end.
    char Text[32];
    std::snprintf(Text, sizeof Text, "%.3f", Value);
    std::string Result = Text;
    // The text still has its decimal point here, so the loop cannot eat the zeros of a whole
    // number: 100.000 shrinks to "100." and the next step drops the point, while 0.650 ends as
    // 0.65.
    while (!Result.empty() && Result.back() == '0') {
        Result.pop_back();
    }
    if (!Result.empty() && Result.back() == '.') {
        Result.pop_back();
    }
    // A tiny negative such as -0.0001 is printed as -0.000 and trimmed to "-0", which is written
    // as a plain zero.
    return Result == "-0" ? "0" : Result;
}

// Returns Prefix followed by Index, as a resource name.
std::string Key(char const* Prefix, size_t Index) {
    std::string Result = Prefix;
    Result += std::to_string(Index);
    return Result;
}

// Parsing without a document refuses references of the form "5 0 R" and throws on malformed text.
// Callers therefore parse the plain parts and put other objects in afterwards with replaceKey or
// setArrayItem.
QPDFObjectHandle Parse(std::string const& Text) {
    return QPDFObjectHandle::parse(Text);
}

// The object gets its own number, so whatever holds the returned handle is written as a reference
// to one shared copy. Later changes through the handle still reach the object.
QPDFObjectHandle Indirect(QPDF& Pdf, std::string const& Text) {
    return Pdf.makeIndirectObject(Parse(Text));
}

// Dict is a handle to the stream's own dictionary, so each key copied from the parsed text lands
// in the stream itself. The text need not give /Length, which the writer works out when it writes
// the data.
QPDFObjectHandle NewStream(QPDF& Pdf, std::string const& Data, std::string const& Dictionary) {
    QPDFObjectHandle Stream = QPDFObjectHandle::newStream(&Pdf, Data);
    QPDFObjectHandle Extra = Parse(Dictionary);
    QPDFObjectHandle Dict = Stream.getDict();
    for (auto const& Key : Extra.getKeys()) {
        Dict.replaceKey(Key, Extra.getKey(Key));
    }
    return Stream;
}

// The page comes back without /Parent and without /MediaBox: BuildPageTree sets the first and the
// makers put the second on the top node, from which pages inherit it. A null Resources leaves the
// key out, so that the page inherits its resources as well.
QPDFObjectHandle NewPage(QPDF& Pdf, std::string const& Content, QPDFObjectHandle Resources) {
    QPDFObjectHandle Page = Indirect(Pdf, "<< /Type /Page >>");
    Page.replaceKey("/Contents", NewStream(Pdf, Content, "<< >>"));
    if (!Resources.isNull()) {
        Page.replaceKey("/Resources", Resources);
    }
    return Page;
}

// Called for each inner node of the page tree: the node, its height above the pages (1 for the
// parents of pages) and its index among the nodes of that height.
using TDecorateNode = std::function<void(QPDFObjectHandle& Node, int Height, size_t Index)>;

// Hangs Pages under a balanced tree of /Pages nodes with at most Fanout kids each, makes its
// top node the document's page tree, and returns that node. All pages lie at the same depth.
QPDFObjectHandle BuildPageTree(QPDF& Pdf, std::vector<QPDFObjectHandle> Kids,
                               std::vector<size_t> Counts, size_t Fanout,
                               TDecorateNode const& Decorate) {
    int Height = 0;
    // The body runs before the test so that even a single page gets a /Pages node above it. There
    // must be at least one page, and Fanout must be 2 or more unless there is just one, or the
    // levels would never shrink to a single node. With 5000 pages and a fanout of 10 the levels
    // hold 500, 50, 5 and 1 nodes.
    do {
        ++Height;
        std::vector<QPDFObjectHandle> Nodes;
        std::vector<size_t> NodeCounts;
        for (size_t First = 0; First < Kids.size(); First += Fanout) {
            QPDFObjectHandle Node = Indirect(Pdf, "<< /Type /Pages >>");
            QPDFObjectHandle KidArray = QPDFObjectHandle::newArray();
            // /Count is the number of pages below the node at any depth, not the number of its
            // kids, so the kids' own counts are added up. A node over ten nodes of ten pages gets
            // 100.
            size_t Count = 0;
            for (size_t Kid = First; Kid < Kids.size() && Kid < First + Fanout; ++Kid) {
                Kids[Kid].replaceKey("/Parent", Node);
                KidArray.appendItem(Kids[Kid]);
                Count += Counts[Kid];
            }
            Node.replaceKey("/Kids", KidArray);
            Node.replaceKey("/Count", QPDFObjectHandle::newInteger(QIntC::to_longlong(Count)));
            // An empty function tests as false and is skipped. The node already has its /Kids and
            // /Count here, and since it is not yet in Nodes, the size of Nodes is its index at
            // this height.
            if (Decorate) {
                Decorate(Node, Height, Nodes.size());
            }
            Nodes.push_back(Node);
            NodeCounts.push_back(Count);
        }
        // The finished nodes become the kids of the next level. Both vectors move together because
        // Counts[Kid] must describe Kids[Kid].
        Kids = std::move(Nodes);
        Counts = std::move(NodeCounts);
    } while (Kids.size() > 1);
    QPDFObjectHandle Top = Kids.front();
    Top.removeKey("/Parent");
    // Setting the key directly keeps the nested shape, whereas QPDF's own calls for adding pages
    // flatten the tree. The node that the empty document began with is no longer referred to, so
    // the writer leaves it out.
    Pdf.getRoot().replaceKey("/Pages", Top);
    return Top;
}

// Each page counts as one, which gives the starting counts for the general version. The vector is
// copied but its handles still refer to the same page objects, so the caller's pages receive their
// /Parent too.
QPDFObjectHandle BuildPageTree(QPDF& Pdf, std::vector<QPDFObjectHandle> const& Pages, size_t Fanout,
                               TDecorateNode const& Decorate = {}) {
    return BuildPageTree(Pdf, Pages, std::vector<size_t>(Pages.size(), 1), Fanout, Decorate);
}

// No word holds a parenthesis or a backslash, so TextLines can put them into PDF strings without
// escaping. The length of the list bounds the random draw, so adding a word changes the text of
// every file built with TextLines.
constexpr std::string_view Words[] = {
    "page",     "index",   "quorvix", "extract", "object",    "stream", "resource", "font",
    "balanced", "tree",    "copy",    "window",  "library",   "result", "number",   "stamp",
    "link",     "text",    "the",     "of",      "and",       "a",      "to",       "in",
    "is",       "that",    "for",     "with",    "as",        "on",     "by",       "this",
    "manual",   "chapter", "section", "figure",  "table",     "value",  "function", "argument",
    "returns",  "error",   "code",    "file",    "directory", "name",   "reader",   "writer"};

// Lines of random words, each at least Width characters, shown one below the other (the '
// operator).
std::string TextLines(TRandom& Random, int Lines, size_t Width) {
    std::string Content;
    for (int Line = 0; Line < Lines; ++Line) {
        std::string Text;
        // The loop stops at the first word that reaches Width. The longest word takes ten
        // characters with its space, so a width of 90 gives lines of 90 to 99 characters.
        while (Text.size() < Width) {
            Text += Words[Random.Below(std::size(Words))];
            Text += ' ';
        }
        // The ' operator moves down by the leading before it shows the text, so the caller must
        // have opened a text object and set a font and TL. Starting at 710 with a leading of 12,
        // the first line sits at 698 and the 52nd at 86.
        Content += "(" + Text + ") '\n";
    }
    return Content;
}

// Pages of running text in two standard fonts, like a long manual. Every tenth page carries a
// link to another page of the file.
void MakeTextPdf(QPDF& Pdf, size_t PageCount) {
    TRandom Random(5000);
    QPDFObjectHandle Body = Indirect(Pdf, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman "
                                          "/Encoding /WinAnsiEncoding >>");
    QPDFObjectHandle Heading =
        Indirect(Pdf, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold "
                      "/Encoding /WinAnsiEncoding >>");
    std::vector<QPDFObjectHandle> Pages;
    Pages.reserve(PageCount);
    for (size_t Index = 0; Index < PageCount; ++Index) {
        // Index counts from 0 and the printed numbers from 1, with 20 pages to a chapter: index 19
        // prints chapter 1, page 20, and index 20 prints chapter 2, page 21.
        std::string Content = "BT /F2 16 Tf 72 740 Td (Chapter " + Num(Index / 20 + 1) + ", page " +
                              Num(Index + 1) + ") Tj ET\nBT /F1 10 Tf 12 TL 72 710 Td\n";
        Content += TextLines(Random, 52, 90) + "ET\n";
        QPDFObjectHandle Resources = Parse("<< /ProcSet [/PDF /Text] >>");
        // Each page has its own small font dictionary, but the entries refer to the two font
        // objects made above, so the fonts are stored once.
        QPDFObjectHandle Fonts = QPDFObjectHandle::newDictionary();
        Fonts.replaceKey("/F1", Body);
        Fonts.replaceKey("/F2", Heading);
        Resources.replaceKey("/Font", Fonts);
        Pages.push_back(NewPage(Pdf, Content, Resources));
    }
    // The links need a second pass because a target may be any page, including one that comes
    // later. For 5000 pages this makes 500 links, on indexes 0, 10, 20 and so on.
    for (size_t Index = 0; Index < PageCount; Index += 10) {
        QPDFObjectHandle Link = Indirect(Pdf, "<< /Type /Annot /Subtype /Link /Border [0 0 0] "
                                              "/Rect [72 730 300 756] >>");
        QPDFObjectHandle Dest = QPDFObjectHandle::newArray();
        Dest.appendItem(Pages[Random.Below(PageCount)]);
        Dest.appendItem(QPDFObjectHandle::newName("/Fit"));
        Link.replaceKey("/Dest", Dest);
        QPDFObjectHandle Annots = QPDFObjectHandle::newArray();
        Annots.appendItem(Link);
        Pages[Index].replaceKey("/Annots", Annots);
    }
    QPDFObjectHandle Top = BuildPageTree(Pdf, Pages, 10);
    // No page carries a /MediaBox of its own, so all of them inherit US Letter size, in points,
    // from the top node.
    Top.replaceKey("/MediaBox", Parse("[0 0 612 792]"));
}

// Writes one photograph-like JPEG image: smooth colour gradients under fine grain, made while
// the file is written so that the maker holds no image in memory.
class TPhotoProvider : public QPDFObjectHandle::StreamDataProvider {
public:
    static constexpr JDIMENSION Width = 1550;
    static constexpr JDIMENSION Height = 1160;

    // Nothing but the seed is kept between calls; the pixels are worked out from it whenever the
    // data is asked for.
    explicit TPhotoProvider(uint64_t PhotoSeed) : Seed(PhotoSeed) {}

    // A provider must give the same bytes each time it is asked. The generator is local and starts
    // again from the seed, so a second call repeats the first exactly.
    void provideStreamData(QPDFObjGen const&, Pipeline* Out) override {
        TRandom Random(Seed);
        double Base[3], SlopeX[3], SlopeY[3];
        // Each channel is a tilted plane: a base level, plus a slope that changes it by up to
        // about 100 in either direction across the full width, and another down the full height.
        // Dividing by a double keeps the fraction, which integer division would reduce to zero in
        // nearly all cases.
        for (int Channel = 0; Channel < 3; ++Channel) {
            Base[Channel] = static_cast<double>(Random.Between(40, 215));
            SlopeX[Channel] = Random.Between(-100, 100) / static_cast<double>(Width);
            SlopeY[Channel] = Random.Between(-100, 100) / static_cast<double>(Height);
        }
        Pl_DCT Jpeg("jpeg", Out, Width, Height, 3, JCS_RGB);
        std::vector<unsigned char> Row(Width * 3);
        for (JDIMENSION Y = 0; Y < Height; ++Y) {
            for (JDIMENSION X = 0; X < Width; ++X) {
                // One draw serves all three channels of a pixel: bits 0 to 7 are the grain for
                // red, 8 to 15 for green and 16 to 23 for blue. Taking off 128 centres the grain,
                // giving -128 to 127.
                uint64_t Grain = Random.Next();
                for (size_t Channel = 0; Channel < 3; ++Channel) {
                    double Value = Base[Channel] + SlopeX[Channel] * X + SlopeY[Channel] * Y +
                                   static_cast<double>((Grain >> (8 * Channel)) & 0xff) - 128.0;
                    // The sum can leave the range of a byte: a base of 215 with both slopes at 100
                    // and full grain comes close to 542. Converting such a double to unsigned char
                    // is undefined, so it is clamped first.
                    Row[X * 3 + Channel] =
                        static_cast<unsigned char>(std::clamp(Value, 0.0, 255.0));
                }
            }
            Jpeg.write(Row.data(), Row.size());
        }
        // The encoder needs this call to complete the JPEG, and it also finishes Out, which a
        // stream provider has to do before it returns.
        Jpeg.finish();
    }

private:
    uint64_t Seed;
};

// One large JPEG image on each page, about 1 MB apiece, as in a scanned or photo book.
void MakeImagePdf(QPDF& Pdf, size_t PageCount) {
    std::vector<QPDFObjectHandle> Pages;
    for (size_t Index = 0; Index < PageCount; ++Index) {
        QPDFObjectHandle Image = QPDFObjectHandle::newStream(&Pdf);
        // This stores the provider and the filter name; the pixels are made when the writer asks
        // for the stream. Seeds run from 300 upwards, one per page, so no two pages share a
        // photograph. The data is already JPEG, hence /DCTDecode with no decode parameters.
        Image.replaceStreamData(std::make_shared<TPhotoProvider>(Index + 300),
                                QPDFObjectHandle::newName("/DCTDecode"),
                                QPDFObjectHandle::newNull());
        QPDFObjectHandle Dict = Image.getDict();
        // The first element spells out its type so that the list's element type can be deduced;
        // the other braces then convert to it.
        for (auto const& [Key, Value] : {std::pair{"/Type", "/XObject"},
                                         {"/Subtype", "/Image"},
                                         {"/ColorSpace", "/DeviceRGB"}}) {
            Dict.replaceKey(Key, QPDFObjectHandle::newName(Value));
        }
        Dict.replaceKey("/Width", QPDFObjectHandle::newInteger(TPhotoProvider::Width));
        Dict.replaceKey("/Height", QPDFObjectHandle::newInteger(TPhotoProvider::Height));
        Dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
        QPDFObjectHandle Resources = Parse("<< /XObject << >> >>");
        Resources.getKey("/XObject").replaceKey("/Im1", Image);
        // An image fills the unit square, so the matrix scales it to 540 by 404 points with its
        // lower left corner at 36, 340. A width of 540 times 1160 / 1550 is about 404, which keeps
        // the photograph's proportions.
        std::string Content = "q 540 0 0 404 36 340 cm /Im1 Do Q\n"
                              "BT /Helv 10 Tf 36 320 Td (Photograph " +
                              Num(Index + 1) + ") Tj ET\n";
        Resources.replaceKey("/Font", Parse("<< /Helv << /Type /Font /Subtype /Type1 "
                                            "/BaseFont /Helvetica >> >>"));
        Pages.push_back(NewPage(Pdf, Content, Resources));
    }
    QPDFObjectHandle Top = BuildPageTree(Pdf, Pages, 10);
    Top.replaceKey("/MediaBox", Parse("[0 0 612 792]"));
}

// The path has Points corners: one from the move and one from each line, with h closing it back to
// the first. Coordinates run from 0 to Size, both included. No painting operator is added, so the
// caller must append one, such as f.
std::string RandomPath(TRandom& Random, int Points, int Size) {
    std::string Path = Num(Random.Between(0, Size)) + " " + Num(Random.Between(0, Size)) + " m";
    for (int Point = 1; Point < Points; ++Point) {
        Path += " " + Num(Random.Between(0, Size)) + " " + Num(Random.Between(0, Size)) + " l";
    }
    return Path + " h";
}

// Gives three components from 0 to 1 in steps of 0.001 and no operator, so the same text serves
// both before rg and inside a colour array. Dividing by 1000.0 selects the double version of Num:
// 250 becomes 0.25.
std::string RandomColour(TRandom& Random) {
    return Num(Random.Between(0, 1000) / 1000.0) + " " + Num(Random.Between(0, 1000) / 1000.0) +
           " " + Num(Random.Between(0, 1000) / 1000.0);
}

// Pages that all inherit one large resource dictionary from the top of the page tree and use
// only a few of its entries each; rotation and crop box are inherited from the inner nodes,
// and some pages set their own.
void MakeSharedPdf(QPDF& Pdf, size_t PageCount) {
    // These counts set how many entries are made and also bound the random picks in the page
    // contents, so a page can name nothing that does not exist. Together they give 610 entries,
    // counting one pattern for each shading.
    constexpr size_t FontCount = 150;
    constexpr size_t FormCount = 300;
    constexpr size_t ImageCount = 60;
    constexpr size_t StateCount = 40;
    constexpr size_t SpaceCount = 20;
    constexpr size_t ShadingCount = 20;
    TRandom Random(2000);
    QPDFObjectHandle Resources = Indirect(Pdf, "<< /ProcSet [/PDF /Text /ImageC] >>");
    // The empty dictionary is attached first and filled later. This works because the returned
    // handle and the entry in Resources refer to the same object.
    auto Category = [&](char const* Key) {
        QPDFObjectHandle Dict = QPDFObjectHandle::newDictionary();
        Resources.replaceKey(Key, Dict);
        return Dict;
    };
    QPDFObjectHandle Fonts = Category("/Font");
    for (size_t Font = 0; Font < FontCount; ++Font) {
        QPDFObjectHandle Procs = QPDFObjectHandle::newDictionary();
        // The array starts at code 97, the letter a, and the 26 names that follow take the codes
        // up to 122 in turn. /FirstChar and /LastChar below must match this range.
        std::string Differences = "[97";
        std::string Widths = "[";
        for (char Glyph = 'a'; Glyph <= 'z'; ++Glyph) {
            // The same width goes into the glyph's d1 operator and into /Widths, and the two have
            // to agree. With the font matrix of 0.001, a width of 500 moves the text on by 12
            // points at size 24. After d1 a glyph takes its colour from the text, so the procedure
            // sets none.
            int Width = Random.Between(400, 900);
            std::string Proc = Num(Width) + " 0 0 0 " + Num(Width) + " 700 d1\n" +
                               RandomPath(Random, 8, 700) + " f\n";
            Procs.replaceKey(std::string("/") + Glyph, NewStream(Pdf, Proc, "<< >>"));
            Differences += std::string(" /") + Glyph;
            Widths += ' ';
            Widths += Num(Width);
        }
        QPDFObjectHandle Dict =
            Indirect(Pdf, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] "
                          "/FontMatrix [0.001 0 0 0.001 0 0] /FirstChar 97 /LastChar 122 /Widths " +
                              Widths + "] /Encoding << /Type /Encoding /Differences " +
                              Differences + "] >> /Resources << >> >>");
        // The glyph procedures are streams and so can only be referred to, which the parsed text
        // above cannot express; they are attached here instead.
        Dict.replaceKey("/CharProcs", Procs);
        Fonts.replaceKey(Key("/T3F", Font), Dict);
    }
    QPDFObjectHandle XObjects = Category("/XObject");
    for (size_t Form = 0; Form < FormCount; ++Form) {
        std::string Content;
        for (int Shape = 0; Shape < 25; ++Shape) {
            Content += RandomColour(Random) + " rg " + RandomPath(Random, 6, 200) + " f\n";
        }
        XObjects.replaceKey(Key("/Fm", Form),
                            NewStream(Pdf, Content,
                                      "<< /Type /XObject /Subtype /Form /BBox [0 0 200 200] "
                                      "/Resources << >> >>"));
    }
    // Forms and images share the /XObject dictionary; the prefixes /Fm and /Im keep their names
    // apart.
    for (size_t Image = 0; Image < ImageCount; ++Image) {
        // 64 by 64 pixels of three bytes make 12288 samples, which must match the /Width, /Height
        // and colour space given below. They are random noise, so compression gains little on
        // them.
        std::string Samples(64 * 64 * 3, '\0');
        for (auto& Sample : Samples) {
            Sample = static_cast<char>(Random.Next() >> 56);
        }
        XObjects.replaceKey(Key("/Im", Image),
                            NewStream(Pdf, Samples,
                                      "<< /Type /XObject /Subtype /Image /Width 64 /Height 64 "
                                      "/ColorSpace /DeviceRGB /BitsPerComponent 8 >>"));
    }
    QPDFObjectHandle States = Category("/ExtGState");
    for (size_t State = 0; State < StateCount; ++State) {
        // The alpha rises evenly from 0.3 for the first state and stays below 1 for the last:
        // state 20 of 40 gives 0.65. Num rounds it to three decimals.
        std::string Alpha = Num(0.3 + 0.7 * static_cast<double>(State) / StateCount);
        States.replaceKey(Key("/GS", State), Indirect(Pdf, "<< /Type /ExtGState /CA " + Alpha +
                                                               " /ca " + Alpha + " >>"));
    }
    QPDFObjectHandle Spaces = Category("/ColorSpace");
    // A spot colour's tint runs in a straight line from white at 0 to a random RGB colour at 1.
    // The pages paint with a tint of 0.8, which is one fifth white and four fifths that colour.
    for (size_t Space = 0; Space < SpaceCount; ++Space) {
        Spaces.replaceKey(Key("/CS", Space),
                          Indirect(Pdf, "[/Separation /Spot" + Num(Space) +
                                            " /DeviceRGB << /FunctionType 2 /Domain [0 1] "
                                            "/C0 [1 1 1] /C1 [" +
                                            RandomColour(Random) + "] /N 1 >>]"));
    }
    QPDFObjectHandle Shadings = Category("/Shading");
    QPDFObjectHandle Patterns = Category("/Pattern");
    // Each shading is reachable in two ways, by name for the sh operator and through a pattern for
    // scn, and both lead to the same object.
    for (size_t Shading = 0; Shading < ShadingCount; ++Shading) {
        QPDFObjectHandle Dict =
            Indirect(Pdf, "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 400 0] "
                          "/Function << /FunctionType 2 /Domain [0 1] /C0 [" +
                              RandomColour(Random) + "] /C1 [" + RandomColour(Random) +
                              "] /N 1 >> /Extend [true true] >>");
        Shadings.replaceKey(Key("/Sh", Shading), Dict);
        QPDFObjectHandle Pattern = Indirect(Pdf, "<< /Type /Pattern /PatternType 2 >>");
        Pattern.replaceKey("/Shading", Dict);
        Patterns.replaceKey(Key("/P", Shading), Pattern);
    }

    std::vector<QPDFObjectHandle> Pages;
    for (size_t Index = 0; Index < PageCount; ++Index) {
        std::string Text;
        // The fonts have glyphs for the letters a to z alone, so the text is drawn from just
        // those.
        for (int Letter = 0; Letter < 12; ++Letter) {
            Text += static_cast<char>('a' + Random.Below(26));
        }
        // Nine names are picked, so a page uses at most nine of the shared entries directly. Each
        // graphic sits between q and Q so that its colour, matrix or clip does not reach the next.
        // The sh operator paints the whole clip area, which is why W n first narrows it to the
        // rectangle.
        std::string Content =
            "q /GS" + Num(Random.Below(StateCount)) + " gs /CS" + Num(Random.Below(SpaceCount)) +
            " cs 0.8 scn 36 36 150 80 re f Q\n" + "q /Pattern cs /P" +
            Num(Random.Below(ShadingCount)) + " scn 200 36 150 80 re f Q\n" +
            "q 370 36 150 80 re W n /Sh" + Num(Random.Below(ShadingCount)) + " sh Q\n" +
            "q 200 0 0 200 50 420 cm /Im" + Num(Random.Below(ImageCount)) + " Do Q\n" +
            "q 1 0 0 1 330 420 cm /Fm" + Num(Random.Below(FormCount)) + " Do Q\n" +
            "q 1 0 0 1 330 160 cm /Fm" + Num(Random.Below(FormCount)) + " Do Q\n" + "BT /T3F" +
            Num(Random.Below(FontCount)) + " 24 Tf 50 700 Td (" + Text + ") Tj /T3F" +
            Num(Random.Below(FontCount)) + " 18 Tf 0 -30 Td (page" + ") Tj ET\n";
        // The null makes NewPage leave out /Resources, so the page depends on the dictionary set
        // on the top node below.
        QPDFObjectHandle Page = NewPage(Pdf, Content, QPDFObjectHandle::newNull());
        // A page's own value takes precedence over the inherited one. Indexes 3, 10, 17 and so on
        // get a rotation here, and 5, 16, 27 and so on a crop box; index 38 is the first with
        // both.
        if (Index % 7 == 3) {
            Page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(90));
        }
        if (Index % 11 == 5) {
            Page.replaceKey("/CropBox", Parse("[20 30 590 760]"));
        }
        Pages.push_back(Page);
    }
    QPDFObjectHandle Top =
        BuildPageTree(Pdf, Pages, 8, [](QPDFObjectHandle& Node, int Height, size_t Index) {
            // Nodes directly above the pages turn their group of eight by 0, 90, 180 or 270
            // degrees in rotation: the node with index 5 gives 90.
            if (Height == 1) {
                Node.replaceKey("/Rotate",
                                QPDFObjectHandle::newInteger(QIntC::to_longlong(Index % 4) * 90));
            } else if (Height == 2) {
                // One level up, a node covers up to 64 pages and shifts their crop box by 0 to 48
                // points. Index 3 gives an offset of 36 and the box [46 36 596 736]; the largest
                // offset ends at 608 by 748, still inside the media box.
                int Offset = QIntC::to_int(Index % 5) * 12;
                Node.replaceKey("/CropBox",
                                Parse("[" + Num(10 + Offset) + " " + Num(Offset) + " " +
                                      Num(560 + Offset) + " " + Num(700 + Offset) + "]"));
            }
        });
    Top.replaceKey("/MediaBox", Parse("[0 0 612 792]"));
    // Set on the top node, the dictionary is inherited by every page, since neither the pages nor
    // the nodes between have one.
    Top.replaceKey("/Resources", Resources);
}

// Many small pages with a line of text each and one shared font, under a tree of Fanout kids
// per node.
void MakeTinyPdf(QPDF& Pdf, size_t PageCount, size_t Fanout) {
    QPDFObjectHandle Font = Indirect(Pdf, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
                                          "/Encoding /WinAnsiEncoding >>");
    std::vector<QPDFObjectHandle> Pages;
    Pages.reserve(PageCount);
    for (size_t Index = 0; Index < PageCount; ++Index) {
        // The resource dictionary is written inside each page, while the font it names is one
        // shared object.
        QPDFObjectHandle Resources = Parse("<< /Font << >> >>");
        Resources.getKey("/Font").replaceKey("/F1", Font);
        Pages.push_back(
            NewPage(Pdf, "BT /F1 18 Tf 12 40 Td (Card " + Num(Index + 1) + ") Tj ET\n", Resources));
    }
    QPDFObjectHandle Top = BuildPageTree(Pdf, Pages, Fanout);
    Top.replaceKey("/MediaBox", Parse("[0 0 216 100]"));
}

// This overload has the signature that TInput::Make expects, which lets the table name MakeTinyPdf
// without giving a fanout. With 50000 pages the levels hold 5000, 500, 50, 5 and 1 nodes.
void MakeTinyPdf(QPDF& Pdf, size_t PageCount) {
    MakeTinyPdf(Pdf, PageCount, 10);
}

// Builds a name tree over Entries (sorted by name, as std::map keeps them) with at most Fanout
// names in a leaf and Fanout kids in a node, as TeX's hyperref writes /Dests; returns its root.
QPDFObjectHandle BuildNameTree(QPDF& Pdf, std::map<std::string, QPDFObjectHandle> const& Entries,
                               size_t Fanout) {
    // Low and High are the first and last names found anywhere below the node. They are carried
    // along so that the level above can write /Limits without reading the kids again.
    struct TNode {
        QPDFObjectHandle Node;
        std::string Low, High;
    };
    std::vector<TNode> Level;
    // The map is copied into a vector because the leaves are cut by position. Entries must not be
    // empty, or there would be no root to return, and Fanout must be at least 2 for the levels to
    // shrink.
    std::vector<std::pair<std::string, QPDFObjectHandle>> All(Entries.begin(), Entries.end());
    for (size_t First = 0; First < All.size(); First += Fanout) {
        QPDFObjectHandle Names = QPDFObjectHandle::newArray();
        // Last is the index of the last entry in this leaf, itself included. The loop condition
        // ensures there is at least one, so taking off 1 cannot wrap round.
        size_t Last = std::min(All.size(), First + Fanout) - 1;
        for (size_t Entry = First; Entry <= Last; ++Entry) {
            Names.appendItem(QPDFObjectHandle::newString(All[Entry].first));
            Names.appendItem(All[Entry].second);
        }
        QPDFObjectHandle Leaf = Indirect(Pdf, "<< >>");
        Leaf.replaceKey("/Names", Names);
        Level.push_back({Leaf, All[First].first, All[Last].first});
    }
    // With 8000 names and a fanout of 32 there are 250 leaves, then 8 nodes, then the root. If one
    // leaf holds everything, the loop is skipped and that leaf is the root.
    while (Level.size() > 1) {
        std::vector<TNode> Above;
        for (size_t First = 0; First < Level.size(); First += Fanout) {
            QPDFObjectHandle Kids = QPDFObjectHandle::newArray();
            size_t Last = std::min(Level.size(), First + Fanout) - 1;
            for (size_t Kid = First; Kid <= Last; ++Kid) {
                // A node gets its /Limits at the moment it is placed under a parent. The root
                // never is, so it alone goes without, as the PDF format requires.
                QPDFObjectHandle Limits = QPDFObjectHandle::newArray();
                Limits.appendItem(QPDFObjectHandle::newString(Level[Kid].Low));
                Limits.appendItem(QPDFObjectHandle::newString(Level[Kid].High));
                Level[Kid].Node.replaceKey("/Limits", Limits);
                Kids.appendItem(Level[Kid].Node);
            }
            QPDFObjectHandle Node = Indirect(Pdf, "<< >>");
            Node.replaceKey("/Kids", Kids);
            // The kids are in order, so the range of the new node runs from the low name of its
            // first kid to the high name of its last.
            Above.push_back({Node, Level[First].Low, Level[Last].High});
        }
        Level = std::move(Above);
    }
    return Level.front().Node;
}

// Links one level of outline items under Parent (/First, /Last, /Next, /Prev, /Parent).
void LinkOutline(QPDFObjectHandle Parent, std::vector<QPDFObjectHandle> Items) {
    // The vector is a copy, but its handles refer to the caller's items, so the links are set on
    // those. The first item gets no /Prev and the last no /Next, which is how a reader finds the
    // ends.
    for (size_t Item = 0; Item < Items.size(); ++Item) {
        Items[Item].replaceKey("/Parent", Parent);
        if (Item > 0) {
            Items[Item].replaceKey("/Prev", Items[Item - 1]);
            Items[Item - 1].replaceKey("/Next", Items[Item]);
        }
    }
    // Items must hold at least one entry, since front and back need one.
    Parent.replaceKey("/First", Items.front());
    Parent.replaceKey("/Last", Items.back());
}

// A manual as TeX writes one: short pages of text, each with four sections whose destinations
// are named in a name tree, eight links per page to named destinations (six anywhere in the
// document, two a few pages away), an outline of chapters (20 pages each, closed) over the
// sections, and page labels. What the copied pages' links and the outline around them lead to
// must be found without reading the rest.
void MakeNavPdf(QPDF& Pdf, size_t PageCount) {
    TRandom Random(7000);
    QPDFObjectHandle Body = Indirect(Pdf, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman "
                                          "/Encoding /WinAnsiEncoding >>");
    constexpr size_t Sections = 4;
    // Links, outline and name tree all build their names here, so that they match exactly. Page
    // counts from 0 and the chapter from 1: page 45, section 2 gives section.3.45.2. The tree
    // sorts these as text, which puts page 10 before page 2.
    auto DestName = [](size_t Page, size_t Section) {
        return "section." + Num(Page / 20 + 1) + "." + Num(Page) + "." + Num(Section);
    };
    std::vector<QPDFObjectHandle> Pages;
    Pages.reserve(PageCount);
    std::map<std::string, QPDFObjectHandle> Dests;
    for (size_t Index = 0; Index < PageCount; ++Index) {
        std::string Content = "BT /F1 10 Tf 12 TL 72 740 Td\n";
        Content += TextLines(Random, 16, 80) + "ET\n";
        QPDFObjectHandle Resources = Parse("<< /Font << >> >>");
        Resources.getKey("/Font").replaceKey("/F1", Body);
        QPDFObjectHandle Page = NewPage(Pdf, Content, Resources);
        for (size_t Section = 0; Section < Sections; ++Section) {
            // The null holds the place of the page, because parsed text cannot contain a
            // reference; the next step puts the page there. The four sections start at heights
            // 740, 560, 380 and 200.
            QPDFObjectHandle Dest =
                Parse("<< /D [ null /XYZ 72 " + Num(int(740 - 180 * Section)) + " null ] >>");
            Dest.getKey("/D").setArrayItem(0, Page);
            Dests[DestName(Index, Section)] = Pdf.makeIndirectObject(Dest);
        }
        Pages.push_back(Page);
    }
    for (size_t Index = 0; Index < PageCount; ++Index) {
        QPDFObjectHandle Annots = QPDFObjectHandle::newArray();
        for (int Link = 0; Link < 8; ++Link) {
            // Links 0 to 5 may go anywhere. Links 6 and 7 go from 0 to 3 pages ahead, held at the
            // last page so that the name exists in the tree.
            size_t Target = Link < 6 ? Random.Below(PageCount)
                                     : std::min(PageCount - 1, Index + Random.Below(4));
            // The link areas are 12 points high and 40 apart, from 700 to 712 for the first down
            // to 420 to 432 for the eighth.
            QPDFObjectHandle Annot =
                Indirect(Pdf, "<< /Type /Annot /Subtype /Link /Border [0 0 0] /Rect [72 " +
                                  Num(700 - 40 * Link) + " 300 " + Num(712 - 40 * Link) + "] >>");
            QPDFObjectHandle Action = Parse("<< /S /GoTo >>");
            // The destination is given as a string, so a reader has to look it up in the name tree
            // under /Names to find the page.
            Action.replaceKey(
                "/D", QPDFObjectHandle::newString(DestName(Target, Random.Below(Sections))));
            Annot.replaceKey("/A", Action);
            Annots.appendItem(Annot);
        }
        Pages[Index].replaceKey("/Annots", Annots);
    }
    QPDFObjectHandle Names = QPDFObjectHandle::newDictionary();
    Names.replaceKey("/Dests", BuildNameTree(Pdf, Dests, 32));
    Pdf.getRoot().replaceKey("/Names", Names);

    std::vector<QPDFObjectHandle> Chapters;
    for (size_t First = 0; First < PageCount; First += 20) {
        QPDFObjectHandle Chapter = Indirect(Pdf, "<< >>");
        Chapter.replaceKey("/Title", QPDFObjectHandle::newString("Chapter " + Num(First / 20 + 1)));
        Chapter.replaceKey("/Dest", QPDFObjectHandle::newString(DestName(First, 0)));
        std::vector<QPDFObjectHandle> Items;
        // The second condition cuts the last chapter short when the page count is not a multiple
        // of 20. Each page gives one outline item, which leads to its first section.
        for (size_t Page = First; Page < PageCount && Page < First + 20; ++Page) {
            QPDFObjectHandle Item = Indirect(Pdf, "<< >>");
            Item.replaceKey("/Title", QPDFObjectHandle::newString("Section " + Num(Page + 1)));
            Item.replaceKey("/Dest", QPDFObjectHandle::newString(DestName(Page, 0)));
            Items.push_back(Item);
        }
        LinkOutline(Chapter, Items);
        // A negative /Count marks the chapter as closed, and its size is the number of items that
        // opening it would show: -20 for a full chapter.
        Chapter.replaceKey("/Count",
                           QPDFObjectHandle::newInteger(-QIntC::to_longlong(Items.size())));
        Chapters.push_back(Chapter);
    }
    QPDFObjectHandle Outlines = Indirect(Pdf, "<< /Type /Outlines >>");
    LinkOutline(Outlines, Chapters);
    // The root counts the items visible at first. All chapters are closed, so that is just the
    // chapters: 100 for 2000 pages.
    Outlines.replaceKey("/Count",
                        QPDFObjectHandle::newInteger(QIntC::to_longlong(Chapters.size())));
    Pdf.getRoot().replaceKey("/Outlines", Outlines);
    Pdf.getRoot().replaceKey("/PageMode", QPDFObjectHandle::newName("/UseOutlines"));
    // The keys are page indexes: the first ten pages are labelled i to x, and from index 10 on the
    // labels are decimal and start again at 1.
    Pdf.getRoot().replaceKey("/PageLabels", Parse("<< /Nums [ 0 << /S /r >> 10 << /S /D >> ] >>"));

    QPDFObjectHandle Top = BuildPageTree(Pdf, Pages, 10);
    Top.replaceKey("/MediaBox", Parse("[0 0 612 792]"));
}

// One page copied PageCount times, as `qpdf --pages` writes copies of a page: each copy its own
// page object, all drawing the one content stream (a page of text and vector drawing) with the
// one resource dictionary.
void MakeCopiesPdf(QPDF& Pdf, size_t PageCount) {
    TRandom Random(1000);
    // Being an indirect object, the dictionary is stored once and each page holds a reference to
    // it.
    QPDFObjectHandle Resources = Indirect(Pdf, "<< /ProcSet [/PDF /Text] >>");
    QPDFObjectHandle Fonts = QPDFObjectHandle::newDictionary();
    Fonts.replaceKey("/F1", Indirect(Pdf, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman "
                                          "/Encoding /WinAnsiEncoding >>"));
    Resources.replaceKey("/Font", Fonts);
    std::string Content = "BT /F1 10 Tf 12 TL 72 710 Td\n" + TextLines(Random, 40, 90) + "ET\n";
    for (int Shape = 0; Shape < 200; ++Shape) {
        Content += RandomColour(Random) + " rg " + RandomPath(Random, 12, 600) + " f\n";
    }
    QPDFObjectHandle Contents = NewStream(Pdf, Content, "<< >>");
    std::vector<QPDFObjectHandle> Pages;
    Pages.reserve(PageCount);
    // NewPage would make a new content stream on each call, so the pages are put together by hand
    // around the one made above. Each copy is still an object of its own, because it needs its own
    // /Parent and its own place in /Kids.
    for (size_t Index = 0; Index < PageCount; ++Index) {
        QPDFObjectHandle Page = Indirect(Pdf, "<< /Type /Page >>");
        Page.replaceKey("/Contents", Contents);
        Page.replaceKey("/Resources", Resources);
        Pages.push_back(Page);
    }
    QPDFObjectHandle Top = BuildPageTree(Pdf, Pages, 10);
    Top.replaceKey("/MediaBox", Parse("[0 0 612 792]"));
}

// The same pages as kids of the one top node, as some producers write the page tree: finding a
// page by /Count then means looking at every kid before it.
void MakeFlatPdf(QPDF& Pdf, size_t PageCount) {
    // A fanout equal to the page count makes BuildPageTree finish in one round, with every page
    // directly under the top node.
    MakeTinyPdf(Pdf, PageCount, PageCount);
}

// One row describes one file: Name is both the word that --only compares and the file name without
// its extension, and PageCount is passed on to Make. The remaining fields become settings of the
// writer.
struct TInput {
    char const* Name;
    size_t PageCount;
    void (*Make)(QPDF&, size_t);
    bool ObjectStreams; // as modern producers write them; the others use a plain xref table
    bool Compress;
    bool Linearize = false; // "optimised for the web": the first page's objects first, hint tables
};

// main goes through the rows in this order. Some are meant to be compared: tiny-50000 and
// flat-50000 have the same pages under different trees, and linear-2000 differs from nav-2000 in
// its linearization alone.
constexpr TInput Inputs[] = {
    {"text-5000", 5000, MakeTextPdf, true, true},
    {"images-300", 300, MakeImagePdf, false, true},
    {"shared-2000", 2000, MakeSharedPdf, true, true},
    {"tiny-5000", 5000, MakeTinyPdf, false, true},
    {"tiny-50000", 50000, MakeTinyPdf, false, true},
    {"flat-50000", 50000, MakeFlatPdf, false, true},
    {"nav-2000", 2000, MakeNavPdf, true, true},
    {"nav-20000", 20000, MakeNavPdf, true, true},
    {"linear-2000", 2000, MakeNavPdf, true, true, true},
    {"copies-1000", 1000, MakeCopiesPdf, false, true},
};

void WriteInput(TInput const& Input, fs::path const& Path) {
    QPDF Pdf;
    Pdf.emptyPDF();
    Input.Make(Pdf, Input.PageCount);
    // The file is written under a temporary name in the same directory. If writing fails, nothing
    // half-written carries the final name, which main would otherwise keep on the next run as a
    // finished input.
    fs::path Temporary = Path;
    Temporary += ".part";
    QPDFWriter Writer(Pdf, Temporary.string().c_str());
    // By default the file's /ID depends on things such as the time, so two runs would differ; the
    // static one keeps the bytes the same.
    Writer.setStaticID(true);
    Writer.setCompressStreams(Input.Compress);
    Writer.setObjectStreamMode(Input.ObjectStreams ? qpdf_o_generate : qpdf_o_disable);
    Writer.setLinearization(Input.Linearize);
    // Providers such as the one for photographs are called during this step, so their work and any
    // exception they throw fall here.
    Writer.write();
    // The rename comes after the write is complete and replaces a file of that name left from an
    // earlier run.
    fs::rename(Temporary, Path);
}

// Returns the exit status for wrong arguments, 2, which main passes on; a failure while making a
// file gives 1.
int Usage() {
    std::fprintf(stderr, "usage: make_bench_inputs [--force] [--only NAME] [DIR]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    fs::path Directory = "build/bench-inputs";
    std::string Only;
    bool Force = false;
    // --only takes the next argument as its value; as the last argument it has none and ends in
    // the usage message, as does any unknown option or an empty argument. If several directories
    // are given, the last one counts.
    for (int Arg = 1; Arg < argc; ++Arg) {
        std::string_view Text = argv[Arg];
        if (Text == "--force") {
            Force = true;
        } else if (Text == "--only" && Arg + 1 < argc) {
            Only = argv[++Arg];
        } else if (!Text.empty() && Text[0] != '-') {
            Directory = Text;
        } else {
            return Usage();
        }
    }
    try {
        fs::create_directories(Directory);
        for (TInput const& Input : Inputs) {
            if (!Only.empty() && Only != Input.Name) {
                continue;
            }
            fs::path Path = Directory / (std::string(Input.Name) + ".pdf");
            // The test looks at whether the file exists, not at what it holds. After a change to a
            // maker, --force is needed to get the new contents.
            if (!Force && fs::exists(Path)) {
                std::printf("kept  %s\n", Path.string().c_str());
                continue;
            }
            auto Start = std::chrono::steady_clock::now();
            WriteInput(Input, Path);
            std::chrono::duration<double> Took = std::chrono::steady_clock::now() - Start;
            // A megabyte here is a million bytes. The time covers building the document as well as
            // writing it.
            std::printf("made  %s  (%zu pages, %.1f MB, %.1f s)\n", Path.string().c_str(),
                        Input.PageCount, static_cast<double>(fs::file_size(Path)) / 1e6,
                        Took.count());
            // Output to a pipe or a file is buffered, so without this the progress lines could
            // appear long after the slow files they report.
            std::fflush(stdout);
        }
    } catch (std::exception const& Failure) {
        // The first failure ends the run, whether it comes from qpdf or from the file system.
        // Files finished before it stay, and the next run keeps them.
        std::fprintf(stderr, "make_bench_inputs: %s\n", Failure.what());
        return 1;
    }
    return 0;
}
