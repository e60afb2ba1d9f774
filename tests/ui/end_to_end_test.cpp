// "Start!" with the real library on a small PDF that the test makes: the index file lands beside
// the big file and Edit2 shows the library's result, its page count.
#include "ui/main_window.h"

#include "quorvix.h"
#include "tests/ui/qt_test_main.h"
#include "ui/application.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <memory>
#include <string>

using tarn::TForm1;

namespace {

// Writes a PDF of `pages` letter-size pages, each saying its number, to `path`.
void WritePdf(const std::string& path, int pages) {
    QPDF pdf;
    pdf.emptyPDF();
    // One indirect font object serves the whole document: each page's resources refer to it
    // instead of holding a copy.
    QPDFObjectHandle font = pdf.makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"));
    QPDFPageDocumentHelper document(pdf);
    for (int number = 1; number <= pages; ++number) {
        QPDFObjectHandle page = pdf.makeIndirectObject(
            QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] >>"));
        QPDFObjectHandle resources = QPDFObjectHandle::parse("<< /Font << >> >>");
        // getKey returns a handle to the dictionary inside resources, not a copy, so replaceKey on
        // it changes resources itself.
        resources.getKey("/Font").replaceKey("/F1", font);
        page.replaceKey("/Resources", resources);
        page.replaceKey("/Contents",
                        QPDFObjectHandle::newStream(&pdf, "BT /F1 24 Tf 72 700 Td (Page " +
                                                              std::to_string(number) + ") Tj ET"));
        // false appends the page at the end, so the number a page shows is also its place in the
        // document.
        document.addPage(QPDFPageObjectHelper(page), false);
    }
    QPDFWriter writer(pdf, path.c_str());
    writer.setStaticID(true);
    writer.write();
}

// Opens the file afresh from disk, so the count comes from what was really written; qpdf throws if
// the file cannot be opened.
int PageCountOf(const std::string& path) {
    QPDF pdf;
    pdf.processFile(path.c_str());
    return static_cast<int>(QPDFPageDocumentHelper(pdf).getAllPages().size());
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs init and cleanup around each
// test, so every test has its own directory and window.
class TEndToEndTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void StartWritesTheIndexFile();
    void LibraryErrorIsShownInEdit2();

private:
    // Fills the window as a user does and clicks "Start!".
    void FillAndStart(const QString& path, const QString& separateAt, const QString& pageCount);

    std::unique_ptr<QTemporaryDir> Directory;
    // Declared after Directory, so the window is destroyed first even if cleanup has not run.
    std::unique_ptr<TForm1> Form;
    int FailureBoxes = 0;
};

void TEndToEndTest::init() {
    Directory = std::make_unique<QTemporaryDir>();
    QVERIFY(Directory->isValid());
    FailureBoxes = 0;
    // The hook counts failure boxes so that a test can assert there were none. It captures this
    // and is held by the application instance, so cleanup must replace it.
    tarn::TApplication::Instance()->SetFailureBoxHook([this](QMessageBox&) { ++FailureBoxes; });
    Form = std::make_unique<TForm1>(Quorvix);
    Form->ShowAtStart();
    QVERIFY(QTest::qWaitForWindowActive(Form.get()));
}

void TEndToEndTest::cleanup() {
    Form.reset();
    Directory.reset();
    tarn::TApplication::Instance()->SetFailureBoxHook({});
}

// Callers read Edit2 straight after this returns, without waiting, so they rely on the click
// finishing the library call before mouseClick comes back.
void TEndToEndTest::FillAndStart(const QString& path, const QString& separateAt,
                                 const QString& pageCount) {
    QTest::keyClicks(Form->Edit1, path);
    // The presses count from the entry the box starts on: another starting entry or another order
    // of entries would select a different position.
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(Form->LPos, Qt::Key_Down); // 3 top right
    }
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(Form->LCol, Qt::Key_Down); // 5 blue
    }
    QTest::keyClicks(Form->Edit3, QStringLiteral("Index"));
    QTest::keyClicks(Form->Edit4, separateAt);
    QTest::keyClicks(Form->Edit5, pageCount);
    QTest::mouseClick(Form->Button2, Qt::LeftButton);
}

void TEndToEndTest::StartWritesTheIndexFile() {
    const QString bigFile = Directory->filePath(QStringLiteral("big.pdf"));
    WritePdf(bigFile.toStdString(), 6);

    // Three pages from page 2 are pages 2, 3 and 4, all within the six-page file, so the full
    // count of 3 is expected.
    FillAndStart(bigFile, QStringLiteral("2"), QStringLiteral("3"));
    QCOMPARE(FailureBoxes, 0);

    const QStringList indexFiles =
        QDir(Directory->path()).entryList({QStringLiteral("*-idx.pdf")}, QDir::Files);
    // QCOMPARE leaves the test on a mismatch, so first() below is never called on an empty list.
    QCOMPARE(indexFiles.size(), 1);
    const int pages = PageCountOf(Directory->filePath(indexFiles.first()).toStdString());
    QCOMPARE(pages, 3);
    QCOMPARE(Form->Edit2->text(), QString::number(pages));
    QCOMPARE(PageCountOf(bigFile.toStdString()), 6); // the big file stays as it was
}

void TEndToEndTest::LibraryErrorIsShownInEdit2() {
    const QString missing = Directory->filePath(QStringLiteral("missing.pdf"));
    FillAndStart(missing, QStringLiteral("1"), QStringLiteral("4"));
    QCOMPARE(FailureBoxes, 0); // an error code is a result, not a failure
    QCOMPARE(Form->Edit2->text(), QStringLiteral("Attention! Error %1").arg(QUORVIX_E_NOT_FOUND));
    // No name pattern here, unlike the test above: a file of any name left in the directory fails
    // the check.
    QVERIFY(QDir(Directory->path()).entryList(QDir::Files).isEmpty());
}

TARN_QTEST_MAIN(TEndToEndTest)
#include "end_to_end_test.moc"
