/*
 * Builds small PDFs for tests, saves them, reads them back and takes them apart, for the most part
 * through qpdf. TPdfBuilder gathers indirect objects in one QPDF document and leaves the /Count
 * values of the page tree stale until a save sets them. ReadPdf loads a file again, and its
 * /TestPage numbers, content operators or rendered pixels then show what became of the pages.
 * RawPdf, Compressed and AppendXRefEntry put bytes together by hand, for tests that need control
 * over the file's exact form. Text in the caller's encoding and temporary directories have one
 * version for Windows and one for POSIX systems.
 */
#include "tests/quorvix/pdf_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <sstream>
#include <stdexcept>
#include <zlib.h>

#ifdef _WIN32
#  include <random>
#  define WIN32_LEAN_AND_MEAN
#  include <windows.h>
#endif

namespace quorvix::test {

#ifdef _WIN32

namespace {

// Asks for the length first and converts second. The input's length is passed explicitly, so
// neither call counts or writes a terminating NUL.
std::string AnsiFromWide(const std::wstring& wide) {
    // WideCharToMultiByte fails on a length of 0, so empty text has to be answered here.
    if (wide.empty()) {
        return {};
    }
    int size = static_cast<int>(wide.size());
    BOOL lossy = FALSE;
    // Without WC_NO_BEST_FIT_CHARS Windows would put a similar letter in place of one the code
    // page lacks and leave `lossy` unset.
    int length = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), size, nullptr, 0,
                                       nullptr, &lossy);
    // The length is checked after this line, so it is clamped here before it becomes a size.
    std::string ansi(static_cast<size_t>(std::max(length, 0)), '\0');
    // The order matters: the second conversion runs when the first one succeeded without loss, and
    // it must fill exactly the length measured.
    if (length <= 0 || lossy ||
        ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), size, ansi.data(), length,
                              nullptr, nullptr) != length) {
        throw std::runtime_error("a character the ANSI code page lacks");
    }
    return ansi;
}

} // namespace

std::string CallerName(const fs::path& path) {
    return AnsiFromWide(path.native());
}

std::string CallerText(const std::string& utf8) {
    // Not through std::filesystem::path, which reads a char text byte by byte with MinGW.
    if (utf8.empty()) {
        return {};
    }
    int size = static_cast<int>(utf8.size());
    int length =
        ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
    // MB_ERR_INVALID_CHARS makes malformed UTF-8 give length 0, which ends in the exception below
    // and not in replacement characters.
    std::wstring wide(static_cast<size_t>(std::max(length, 0)), L'\0');
    if (length <= 0 || ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size,
                                             wide.data(), length) != length) {
        throw std::runtime_error("not UTF-8");
    }
    return AnsiFromWide(wide);
}

// Tries up to 100 random names. create_directory returns false for a directory that exists
// already, so a name taken by another run leads to the next attempt, while other failures throw
// from the call itself.
TTempDir::TTempDir() {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate =
            fs::temp_directory_path() / ("quorvix-test-" + std::to_string(random()));
        if (fs::create_directory(candidate)) {
            Dir = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary directory");
}

#else

std::string CallerName(const fs::path& path) {
    return path.native();
}

std::string CallerText(const std::string& utf8) {
    return utf8;
}

TTempDir::TTempDir() {
    // mkdtemp overwrites the six X in place, so it needs a writable string, and `pattern` then
    // holds the name of the directory made.
    std::string pattern = (fs::temp_directory_path() / "quorvix-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    Dir = pattern;
}

#endif

// The calls take an error code so that a failed clean-up throws nothing out of the destructor.
TTempDir::~TTempDir() {
    std::error_code error;
    // A test may have taken the directory's permissions away, and on POSIX systems entries cannot
    // be removed from a directory its owner may not write to.
    fs::permissions(Dir, fs::perms::owner_all, fs::perm_options::add, error);
    fs::remove_all(Dir, error);
}

std::vector<std::string> TTempDir::Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Dir)) {
        names.push_back(entry.path().filename().string());
    }
    // A directory is listed in no particular order; sorting lets a test compare the result with a
    // fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

TPdfBuilder::TPdfBuilder() : Document(std::make_shared<QPDF>()) {
    Document->setSuppressWarnings(true);
    // The empty document already has a catalog with a /Pages node, which Root() hands out as the
    // default parent.
    Document->emptyPDF();
}

QPDFObjectHandle TPdfBuilder::AddNode(const std::string& entries, QPDFObjectHandle parent) {
    if (parent.isNull()) {
        parent = Root();
    }
    // The /Count of 0 is a placeholder until FixCounts runs.
    QPDFObjectHandle node = Object("<< /Type /Pages /Kids [ ] /Count 0 " + entries + " >>");
    node.replaceKey("/Parent", parent);
    parent.getKey("/Kids").appendItem(node);
    return node;
}

// Numbers the page, then links it both ways: /Parent in the page and an item in the parent's
// /Kids. The third page added with empty `content` gets "/TestPage 3" and the content "% page 3",
// a comment that draws nothing but makes its stream differ from the others.
QPDFObjectHandle TPdfBuilder::AddPage(const std::string& content, const std::string& entries,
                                      QPDFObjectHandle parent, bool inheritBox) {
    if (parent.isNull()) {
        parent = Root();
    }
    ++Pages;
    // With `inheritBox` the page has no box of its own, so an ancestor has to supply one through
    // `entries` of AddNode.
    std::string box = (inheritBox || entries.find("/MediaBox") != std::string::npos)
                          ? ""
                          : "/MediaBox [ 0 0 612 792 ] ";
    QPDFObjectHandle page =
        Object("<< /Type /Page " + box + entries + " /TestPage " + std::to_string(Pages) + " >>");
    page.replaceKey("/Contents",
                    Stream(content.empty() ? "% page " + std::to_string(Pages) : content));
    page.replaceKey("/Parent", parent);
    parent.getKey("/Kids").appendItem(page);
    return page;
}

QPDFObjectHandle TPdfBuilder::AddWidget(QPDFObjectHandle page, const std::string& entries) {
    QPDFObjectHandle widget =
        Object("<< /Type /Annot /Subtype /Widget /Rect [ 0 0 50 20 ] " + entries + " >>");
    // The /BBox is as large as the default /Rect, so the appearance is shown at its own size.
    QPDFObjectHandle appearance = Stream("0 0 1 rg 0 0 50 20 re f",
                                         "<< /Type /XObject /Subtype /Form /BBox [ 0 0 50 20 ] >>");
    widget.replaceKey("/AP", QPDFObjectHandle::newDictionary());
    widget.getKey("/AP").replaceKey("/N", appearance);
    widget.replaceKey("/P", page);
    QPDFObjectHandle annots = page.getKey("/Annots");
    // A page without annotations gives null here. The new array is put in the page first; the
    // handle still refers to that same array, so the widget appended below shows up in the page.
    if (!annots.isArray()) {
        annots = QPDFObjectHandle::newArray();
        page.replaceKey("/Annots", annots);
    }
    annots.appendItem(widget);
    return widget;
}

void TPdfBuilder::AddPages(int count) {
    for (int i = 0; i < count; ++i) {
        AddPage();
    }
}

// The text is parsed without a document, so it cannot hold references such as "3 0 R"; callers add
// those afterwards with replaceKey.
QPDFObjectHandle TPdfBuilder::Object(const std::string& text) {
    return Document->makeIndirectObject(QPDFObjectHandle::parse(text));
}

QPDFObjectHandle TPdfBuilder::Stream(const std::string& data, const std::string& dict) {
    QPDFObjectHandle stream = Document->newStream(data);
    QPDFObjectHandle extra = QPDFObjectHandle::parse(dict);
    // Adds the keys to the dictionary the stream already has instead of replacing that dictionary.
    for (auto& [key, value] : extra.ditems()) {
        stream.getDict().replaceKey(key, value);
    }
    return stream;
}

// Takes each /Pages node from the stack twice: first to push its child nodes, then to add up its
// kids. For a root with one page and one node of two pages, the node gets 2 first and the root
// then 1 + 2 = 3.
void TPdfBuilder::FixCounts() {
    // Post-order over the (small, tree-shaped) test trees.
    std::vector<std::pair<QPDFObjectHandle, bool>> stack{{Root(), false}};
    while (!stack.empty()) {
        auto [node, done] = stack.back();
        stack.pop_back();
        if (!done) {
            // The node goes back below its children, so it comes up again after their counts are
            // set.
            stack.emplace_back(node, true);
            for (auto& kid : node.getKey("/Kids").aitems()) {
                if (kid.getKey("/Type").isNameAndEquals("/Pages")) {
                    stack.emplace_back(kid, false);
                }
            }
            continue;
        }
        long long count = 0;
        for (auto& kid : node.getKey("/Kids").aitems()) {
            count += kid.getKey("/Type").isNameAndEquals("/Pages")
                         ? kid.getKey("/Count").getIntValue()
                         : 1;
        }
        node.replaceKey("/Count", QPDFObjectHandle::newInteger(count));
    }
}

void TPdfBuilder::Save(const fs::path& path, const std::string& userPassword,
                       const std::string& ownerPassword) {
    FixCounts();
    // qpdf reads file names as UTF-8, and the writer keeps the pointer it is given.
    std::string name = path.string();
    QPDFWriter writer(*Document, name.c_str());
    // A fixed /ID keeps the output from changing with the time and the file name.
    writer.setStaticID(true);
    if (ObjectStreams) {
        writer.setObjectStreamMode(qpdf_o_generate);
    }
    if (!Version.empty()) {
        writer.setMinimumPDFVersion(Version, ExtensionLevel);
    }
    // One password is enough to encrypt the file. With just an owner password, it opens with the
    // empty user password. Permissions are all granted, and the metadata is encrypted too.
    if (!userPassword.empty() || !ownerPassword.empty()) {
        writer.setR6EncryptionParameters(userPassword.c_str(), ownerPassword.c_str(), true, true,
                                         true, true, true, true, qpdf_r3p_full, true);
    }
    writer.write();
}

// Honours UseObjectStreams as Save does, but applies neither DeclareVersion nor passwords.
std::string TPdfBuilder::SaveToString() {
    FixCounts();
    QPDFWriter writer(*Document);
    writer.setOutputMemory();
    writer.setStaticID(true);
    if (ObjectStreams) {
        writer.setObjectStreamMode(qpdf_o_generate);
    }
    writer.write();
    auto buffer = writer.getBufferSharedPointer();
    // The length is passed because the file may contain NUL bytes.
    return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

TReadPdf ReadPdf(const fs::path& path) {
    TReadPdf result;
    // The page handles fetch their objects from this QPDF, so the result keeps it beside them.
    result.Pdf = std::make_shared<QPDF>();
    result.Pdf->setSuppressWarnings(true);
    result.Pdf->processFile(path.string().c_str());
    for (auto& page : QPDFPageDocumentHelper(*result.Pdf).getAllPages()) {
        result.Pages.push_back(page.getObjectHandle());
    }
    return result;
}

int TestPageOf(QPDFObjectHandle page) {
    QPDFObjectHandle number = page.getKey("/TestPage");
    // The builder numbers pages from 1, so 0 cannot be mistaken for one of its pages.
    return number.isInteger() ? number.getIntValueAsInt() : 0;
}

namespace {

// Operands come before their operator in a content stream, so they are collected until one
// arrives: "1 0 0 rg" becomes the operator rg with three operands. Operands left at the end
// without an operator are not part of Operations.
class TCollector : public QPDFObjectHandle::ParserCallbacks {
public:
    void handleObject(QPDFObjectHandle object) override {
        if (object.isOperator()) {
            Operations.push_back(TOperation{object.getOperatorValue(), Operands});
            Operands.clear();
        } else {
            Operands.push_back(object);
        }
    }
    void handleEOF() override {}

    std::vector<TOperation> Operations;
    std::vector<QPDFObjectHandle> Operands;
};

} // namespace

std::vector<TOperation> ParseContent(QPDFObjectHandle page) {
    TCollector collector;
    QPDFObjectHandle::parseContentStream(page.getKey("/Contents"), &collector);
    return collector.Operations;
}

// Later matches overwrite earlier ones: for "0 g 1 g" and the operator g the result is [1]. An
// operator that stands there without operands gives an empty vector as well.
std::vector<QPDFObjectHandle> LastOperands(QPDFObjectHandle page, const std::string& op) {
    std::vector<QPDFObjectHandle> result;
    for (auto& operation : ParseContent(page)) {
        if (operation.Operator == op) {
            result = operation.Operands;
        }
    }
    return result;
}

// `items` must not be empty, because front() and back() need an element.
void ChainOutline(QPDFObjectHandle parent, const std::vector<QPDFObjectHandle>& items) {
    parent.replaceKey("/First", items.front());
    parent.replaceKey("/Last", items.back());
    for (size_t i = 0; i < items.size(); ++i) {
        QPDFObjectHandle item = items[i];
        item.replaceKey("/Parent", parent);
        // Both directions of a link are set together, so the first item gets no /Prev and the last
        // no /Next.
        if (i + 1 < items.size()) {
            QPDFObjectHandle next = items[i + 1];
            item.replaceKey("/Next", next);
            next.replaceKey("/Prev", item);
        }
    }
}

std::vector<QPDFObjectHandle> AllObjects(QPDF& pdf) {
    std::vector<QPDFObjectHandle> objects;
    for (auto& [og, entry] : pdf.getXRefTable()) {
        QPDFObjectHandle object = pdf.getObject(og);
        if (!object.isNull()) {
            objects.push_back(object);
        }
    }
    return objects;
}

#ifndef _WIN32
// Lets pdftoppm write the page to its standard output as a binary PPM image, reads that whole, and
// scans the pixels row by row.
TPixelBox RenderedBox(const fs::path& path, int page, unsigned rgb) {
    std::string command = "pdftoppm -cropbox -r 36 -f " + std::to_string(page) + " -l " +
                          std::to_string(page) + " '" + path.string() + "' 2>/dev/null";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        throw std::runtime_error("cannot run pdftoppm");
    }
    std::string data;
    char chunk[65536];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof(chunk), pipe)) > 0) {
        data.append(chunk, n);
    }
    ::pclose(pipe);
    std::istringstream header(data);
    std::string magic;
    int width = 0;
    int height = 0;
    int maxValue = 0;
    header >> magic >> width >> height >> maxValue;
    // When pdftoppm fails, `data` is empty and so is `magic`, which ends here.
    if (magic != "P6" || width <= 0 || height <= 0) {
        throw std::runtime_error("pdftoppm gave no image");
    }
    // One white-space byte separates the header from the pixels. After "P6\n100 100\n255" the
    // position is 14, so the pixels start at 15.
    size_t offset = static_cast<size_t>(header.tellg()) + 1;
    TPixelBox box;
    box.Width = width;
    box.Height = height;
    int r = static_cast<int>((rgb >> 16) & 0xFF);
    int g = static_cast<int>((rgb >> 8) & 0xFF);
    int b = static_cast<int>(rgb & 0xFF);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            size_t at = offset + 3 * (static_cast<size_t>(y) * static_cast<size_t>(width) +
                                      static_cast<size_t>(x));
            // A plain char may be signed, and 0xFF would then count as -1.
            auto px = [&](size_t i) { return static_cast<unsigned char>(data[at + i]); };
            // Distances are sums over the three channels. For red, the pixel (255, 128, 128) is
            // 256 from the colour and 254 from white, so it does not count; a tie does not count
            // either.
            int toColour = std::abs(px(0) - r) + std::abs(px(1) - g) + std::abs(px(2) - b);
            int toWhite = (255 - px(0)) + (255 - px(1)) + (255 - px(2));
            if (toColour >= toWhite) {
                continue;
            }
            // The first match sets all four edges to itself; otherwise the minimums would start
            // from 0 and stay there.
            if (!box.Found) {
                box = TPixelBox{true, x, y, x, y, width, height};
            }
            box.Left = std::min(box.Left, x);
            box.Right = std::max(box.Right, x);
            box.Top = std::min(box.Top, y);
            box.Bottom = std::max(box.Bottom, y);
        }
    }
    return box;
}
#endif

std::string RawPdf(const std::vector<std::string>& objects, int root) {
    std::string out = "%PDF-1.7\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        // The offset is taken before the object is appended. The header has 9 bytes, so object 1
        // gets the entry "0000000009 00000 n".
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    size_t xref = out.size();
    // Object 0 heads the list of free objects, so the table and /Size count one more than there
    // are objects.
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char line[32];
        // An entry must be exactly 20 bytes long, which the space before the line feed makes up.
        std::snprintf(line, sizeof(line), "%010zu 00000 n \n", offset);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root " +
           std::to_string(root) + " 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

std::string Compressed(const std::string& data) {
    // compressBound gives the largest size the result can have, so one call is enough; compress
    // then sets `size` to the bytes really used.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string packed(size, '\0');
    if (compress(reinterpret_cast<Bytef*>(packed.data()), &size,
                 reinterpret_cast<const Bytef*>(data.data()),
                 static_cast<uLong>(data.size())) != Z_OK) {
        throw std::runtime_error("zlib cannot compress the test data");
    }
    packed.resize(size);
    return packed;
}

// Writes both numbers with the high byte first. Type 1, field 300 and index 0 give the bytes 01 00
// 00 01 2C 00. An `indexWidth` of 0 writes no index at all.
void AppendXRefEntry(std::string& entries, int type, size_t field, size_t index, int indexWidth) {
    entries += static_cast<char>(type);
    for (int shift = 24; shift >= 0; shift -= 8) {
        entries += static_cast<char>((field >> shift) & 0xff);
    }
    for (int shift = 8 * (indexWidth - 1); shift >= 0; shift -= 8) {
        entries += static_cast<char>((index >> shift) & 0xff);
    }
}

std::string ReadFileBytes(const fs::path& path) {
    // Text mode would change line ends on Windows and with them the offsets in a PDF.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const fs::path& path, const std::string& bytes) {
    // Replaces what the file held. The stream closes on return, so the file can be read straight
    // after the call.
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

} // namespace quorvix::test
