#pragma once

#include <filesystem>
#include <memory>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <string>
#include <vector>

namespace quorvix::test {

namespace fs = std::filesystem;

// Returns `path` as a caller of Quorvix names it: in UTF-8 on POSIX systems, in the ANSI code
// page on Windows. Throws std::runtime_error when the code page lacks one of its characters.
std::string CallerName(const fs::path& path);

// Returns the UTF-8 text `utf8` as a caller of Quorvix writes it: unchanged on POSIX systems, in
// the ANSI code page on Windows. Throws std::runtime_error as CallerName does.
std::string CallerText(const std::string& utf8);

// A fresh directory that is removed with everything in it.
class TTempDir {
public:
    TTempDir();
    ~TTempDir();
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;

    const fs::path& Path() const { return Dir; }
    fs::path operator/(const std::string& name) const { return Dir / name; }

    // Returns the names of the files in the directory, sorted.
    std::vector<std::string> Names() const;

private:
    fs::path Dir;
};

// Builds a small PDF in memory. Pages carry /TestPage <n> (counted from 1 in the order they are
// added) so that a test can tell which source page an index page came from.
class TPdfBuilder {
public:
    TPdfBuilder();

    QPDF& Pdf() { return *Document; }
    QPDFObjectHandle Root() { return Document->getRoot().getKey("/Pages"); }

    // Adds a page node below `parent` (the root when null) with the extra entries `entries`
    // (PDF dictionary syntax without the brackets, e.g. "/Rotate 90").
    QPDFObjectHandle AddNode(const std::string& entries = "",
                             QPDFObjectHandle parent = QPDFObjectHandle::newNull());

    // Adds a page with the content `content` below `parent` (the root when null). `entries` as
    // above; without a /MediaBox in `entries` and `inheritBox` false, the page gets US Letter.
    QPDFObjectHandle AddPage(const std::string& content = "", const std::string& entries = "",
                             QPDFObjectHandle parent = QPDFObjectHandle::newNull(),
                             bool inheritBox = false);

    // Adds `count` pages with default content.
    void AddPages(int count);

    // Adds a widget annotation with the extra entries `entries` and a blue appearance of 50 by
    // 20 points to `page`, which becomes its /P.
    QPDFObjectHandle AddWidget(QPDFObjectHandle page, const std::string& entries);

    QPDFObjectHandle Object(const std::string& text); // parsed, made indirect
    QPDFObjectHandle Stream(const std::string& data, const std::string& dict = "<< >>");

    // Makes Save keep most objects in object streams, as modern producers write files.
    void UseObjectStreams(bool on) { ObjectStreams = on; }

    // Makes Save declare at least PDF `version` with the Adobe extension level `extensionLevel`.
    void DeclareVersion(const std::string& version, int extensionLevel) {
        Version = version;
        ExtensionLevel = extensionLevel;
    }

    // Sets every node's /Count to the pages below it, then writes the file.
    void Save(const fs::path& path, const std::string& userPassword = "",
              const std::string& ownerPassword = "");
    std::string SaveToString();

private:
    void FixCounts();

    std::shared_ptr<QPDF> Document;
    int Pages = 0;
    bool ObjectStreams = false;
    std::string Version;
    int ExtensionLevel = 0;
};

// A PDF read back.
struct TReadPdf {
    std::shared_ptr<QPDF> Pdf;
    std::vector<QPDFObjectHandle> Pages;
};
TReadPdf ReadPdf(const fs::path& path);

// Returns a page's /TestPage number, or 0.
int TestPageOf(QPDFObjectHandle page);

// One operator of a content stream with its operands.
struct TOperation {
    std::string Operator;
    std::vector<QPDFObjectHandle> Operands;
};
std::vector<TOperation> ParseContent(QPDFObjectHandle page);
// Returns the operands of the last `op` of the page's content, or an empty vector.
std::vector<QPDFObjectHandle> LastOperands(QPDFObjectHandle page, const std::string& op);

// Every object of the file, by reading every object number in the cross-reference table.
std::vector<QPDFObjectHandle> AllObjects(QPDF& pdf);

// Makes `items` the outline items below `parent` (the outline or an item of it): its /First and
// /Last, and each item's /Parent, /Prev and /Next.
void ChainOutline(QPDFObjectHandle parent, const std::vector<QPDFObjectHandle>& items);

#ifndef _WIN32
// The bounding box, in pixels of the page as displayed, of the pixels of page `page` (from 1)
// of `path` that are closer to `rgb` than to white when rendered at 36 dpi; found is false when
// none.
struct TPixelBox {
    bool Found = false;
    int Left = 0, Top = 0, Right = 0, Bottom = 0; // inclusive
    int Width = 0, Height = 0;                    // of the whole image
};
TPixelBox RenderedBox(const fs::path& path, int page, unsigned rgb);
#endif

// Returns a PDF file whose objects 1, 2, ... are `objects` (the text between "n 0 obj" and
// "endobj"), with a correct cross-reference table and object `root` as the catalog.
std::string RawPdf(const std::vector<std::string>& objects, int root = 1);

// Returns `data` compressed with zlib, as a /FlateDecode stream stores it.
std::string Compressed(const std::string& data);

// Appends one entry of a cross-reference stream whose /W is [ 1 4 `indexWidth` ] to `entries`.
void AppendXRefEntry(std::string& entries, int type, size_t field, size_t index,
                     int indexWidth = 1);

std::string ReadFileBytes(const fs::path& path);
void WriteFileBytes(const fs::path& path, const std::string& bytes);

} // namespace quorvix::test
