// Inputs that the fuzz targets (fuzz/) found, rebuilt here in their smallest form.
#include "tests/quorvix/test_support.h"

#include <gtest/gtest.h>
#include <qpdf/QPDFPageDocumentHelper.hh>

namespace quorvix::test {
namespace {

// Whatever qpdf makes of the index file: its page count, or -1 and the reason.
struct TIndexCheck {
    int Pages = -1;
    std::string Problem;
};

TIndexCheck CheckIndex(const fs::path& path) {
    TIndexCheck check;
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(path.string().c_str());
        check.Pages = static_cast<int>(QPDFPageDocumentHelper(pdf).getAllPages().size());
        if (pdf.anyWarnings()) {
            check.Problem = "warnings";
        }
    } catch (const std::exception& error) {
        check.Problem = error.what();
    }
    return check;
}

// A page tree node that says it is a page (/Type /Page beside /Kids and /Count): the library
// takes it for a page, as mutool does, and its copy must then be a page and nothing else, or a
// reader takes the index's page for a node with kids the index does not have.
TEST(FuzzFindings, ANodeThatSaysItIsAPageIsCopiedAsAPage) {
    TTempDir dir;
    WriteFileBytes(dir / "big.pdf",
                   RawPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                           "<< /Type /Pages /Kids [ 3 0 R 4 0 R ] /Count 3 >>",
                           "<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 200 200 ] >>",
                           "<< /Type /Page /Parent 2 0 R /Kids [ 5 0 R ] /Count 1 "
                           "/MediaBox [ 0 0 300 300 ] >>",
                           "<< /Type /Page /Parent 4 0 R /MediaBox [ 0 0 400 400 ] >>"}));
    ASSERT_EQ(RunIndex(dir / "big.pdf", 2, 1), 1);
    TIndexCheck check = CheckIndex(dir / "big-idx.pdf");
    EXPECT_EQ(check.Pages, 1) << check.Problem;
    TReadPdf index = ReadPdf(dir / "big-idx.pdf");
    ASSERT_EQ(index.Pages.size(), 1u);
    EXPECT_FALSE(index.Pages[0].hasKey("/Kids"));
    EXPECT_FALSE(index.Pages[0].hasKey("/Count"));
    EXPECT_EQ(index.Pages[0].getKey("/MediaBox").unparse(), "[ 0 0 300 300 ]");
}

} // namespace
} // namespace quorvix::test
