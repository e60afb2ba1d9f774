// The library's own text conversions and the stamp's strings, byte for byte as qpdf's (QUtil,
// QPDFObjectHandle::unparse), which wrote the index files before: an index must not change. The
// stamp's strings take the form (literal or hex) by the writer's rule, qpdf's spelling within it.
#include "quorvix/pdf/text_encoding.h"

#include "quorvix/pdf/writer.h"

#include <gtest/gtest.h>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QUtil.hh>
#include <random>
#include <string>
#include <vector>

namespace quorvix::test {
namespace {

std::string Hex(const std::string& bytes) {
    std::string out;
    for (char c : bytes) {
        auto byte = static_cast<unsigned char>(c);
        out += "0123456789abcdef"[byte >> 4];
        out += "0123456789abcdef"[byte & 0xF];
    }
    return out;
}

// Every text of one and two bytes, then texts of up to 8 bytes drawn from the bytes that matter
// to a UTF-8 reader (ASCII, continuation bytes, every kind of lead byte, bytes that lead
// nothing) and to a PDF string (escapes, control bytes).
std::vector<std::string> Texts() {
    std::vector<std::string> texts{""};
    for (int a = 0; a < 256; ++a) {
        texts.emplace_back(1, static_cast<char>(a));
        for (int b = 0; b < 256; ++b) {
            texts.push_back({static_cast<char>(a), static_cast<char>(b)});
        }
    }
    const unsigned char picks[] = {0x00, 0x08, 0x0A, 0x17, 0x18, 0x1F, 0x28, 0x29, 0x41, 0x5C,
                                   0x7F, 0x80, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2, 0xDF, 0xE0, 0xE2,
                                   0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xF8, 0xFC, 0xFE, 0xFF};
    std::mt19937 random(7);
    for (int i = 0; i < 40000; ++i) {
        std::string text;
        for (size_t n = 3 + random() % 6; n > 0; --n) {
            text += static_cast<char>(picks[random() % sizeof(picks)]);
        }
        texts.push_back(text);
    }
    return texts;
}

TEST(TextEncoding, EveryCodePointHasTheCodeQpdfGivesIt) {
    for (uint32_t cp = 0; cp < 0x110000; ++cp) {
        std::string utf8 = QUtil::toUTF8(cp);
        std::string pdfDoc;
        std::string winAnsi;
        int expectedPdfDoc = QUtil::utf8_to_pdf_doc(utf8, pdfDoc, '?')
                                 ? static_cast<unsigned char>(pdfDoc.at(0))
                                 : -1;
        int expectedWinAnsi = QUtil::utf8_to_win_ansi(utf8, winAnsi, '?')
                                  ? static_cast<unsigned char>(winAnsi.at(0))
                                  : -1;
        if (PdfDocCode(cp) != expectedPdfDoc || WinAnsiCode(cp) != expectedWinAnsi) {
            ADD_FAILURE() << "U+" << std::hex << cp << ": PDFDoc " << PdfDocCode(cp) << " for "
                          << expectedPdfDoc << ", WinAnsi " << WinAnsiCode(cp) << " for "
                          << expectedWinAnsi;
        }
    }
}

// The string `text` as the stamp writes it, and as the file's other strings are written.
std::string Spelled(const std::string& text, TStringSpelling spelling) {
    std::string out;
    AppendString(text, false, out, spelling);
    return out;
}

TEST(TextEncoding, TextStringsAndContentStringsAreQpdfs) {
    int failures = 0;
    for (const std::string& text : Texts()) {
        std::string expected;
        bool all = QUtil::utf8_to_pdf_doc(text, expected, '?');
        std::string ours;
        bool mine = Utf8ToPdfDoc(text, ours);
        std::string unparsed = QPDFObjectHandle::newString(text).unparse();
        std::string content = Spelled(text, TStringSpelling::FontText);
        // qpdf's spelling where qpdf took the same form; the form always the file's strings'
        // form, and the bytes read back.
        bool contentRight = (content.front() != unparsed.front() || content == unparsed) &&
                            content.front() == Spelled(text, TStringSpelling::Ascii).front() &&
                            QPDFObjectHandle::parse(content).getStringValue() == text;
        if (mine != all || ours != expected || Utf8ToUtf16(text) != QUtil::utf8_to_utf16(text) ||
            !contentRight) {
            ADD_FAILURE() << "text " << Hex(text) << ": PDFDoc " << Hex(ours) << " for "
                          << Hex(expected) << ", UTF-16 " << Hex(Utf8ToUtf16(text)) << " for "
                          << Hex(QUtil::utf8_to_utf16(text)) << ", string " << content << " for "
                          << unparsed;
            if (++failures == 10) {
                return;
            }
        }
    }
}

} // namespace
} // namespace quorvix::test
