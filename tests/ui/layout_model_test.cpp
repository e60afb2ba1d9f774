// The Qt window against the layout model of core/: each control's kind, rectangle, font, text
// and tab order as AdaptLayout computes them from the same layout file with Qt's own font
// metrics. The Windows window is held against the same model (tests/win32/), so the two front
// ends build one table.
#include "core/adapted_layout.h"
#include "ui/application.h"
#include "ui/main_window.h"

#include "tests/support/recording_library.h"
#include "tests/ui/qt_test_main.h"
#include "tests/ui/tab_sequence.h"

#include <QComboBox>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <memory>

namespace {

// Both measures below go through this function. It has to build a font just as the window does, or
// the model would be computed with other metrics than the controls are drawn with. The size is in
// pixels, so the screen's resolution does not scale it again.
QFont QtFont(const tarn::TFontSpec& wanted) {
    QFont font(QString::fromStdString(wanted.Family));
    font.setPixelSize(wanted.PixelSize);
    font.setBold(wanted.Bold);
    tarn::ApplyStandInWidth(font); // as the window draws its fonts
    return font;
}

// Qt's measure: the line height of the font, and the size a label fits itself to.
class TQtMeasure : public tarn::TFontMeasure {
public:
    int TextHeight(const tarn::TFontSpec& font) const override {
        return QFontMetrics(QtFont(font)).height();
    }
    // Asks a label that is not shown for its size hint, so the model gets the size a real QLabel
    // would take, with whatever margins Qt adds.
    tarn::TSize FittedSize(const std::string& text, const tarn::TFontSpec& font) const override {
        QLabel label(QString::fromStdString(text));
        // By default a label guesses from the text whether it is rich text; markup-like text would
        // then be measured as rendered and not as written.
        label.setTextFormat(Qt::PlainText);
        label.setFont(QtFont(font));
        const QSize size = label.sizeHint();
        return tarn::TSize{size.width(), size.height()};
    }
};

// The words must be those of ControlKindName, against which the test compares them.
QString KindOf(const QWidget& control) {
    if (qobject_cast<const QLabel*>(&control) != nullptr) {
        return QStringLiteral("label");
    }
    if (qobject_cast<const QLineEdit*>(&control) != nullptr) {
        return QStringLiteral("edit");
    }
    if (qobject_cast<const QPushButton*>(&control) != nullptr) {
        return QStringLiteral("button");
    }
    if (qobject_cast<const QComboBox*>(&control) != nullptr) {
        return QStringLiteral("list");
    }
    return QStringLiteral("other");
}

QString TextOf(const QWidget& control) {
    if (auto* label = qobject_cast<const QLabel*>(&control)) {
        return label->text();
    }
    if (auto* edit = qobject_cast<const QLineEdit*>(&control)) {
        return edit->text();
    }
    if (auto* button = qobject_cast<const QPushButton*>(&control)) {
        return button->text();
    }
    // For an editable list this is the text in its edit field, which need not be one of the
    // entries.
    if (auto* list = qobject_cast<const QComboBox*>(&control)) {
        return list->currentText();
    }
    return {};
}

} // namespace

class TLayoutModelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once, before the data function is called, which already needs the finished Model for
    // its rows. The rows then share one window and just read from it.
    void initTestCase();
    void cleanupTestCase();
    void ControlsMatchTheModel_data();
    void ControlsMatchTheModel();

private:
    tarn::test::TRecordingLibrary Library;
    std::unique_ptr<tarn::TForm1> Form;
    tarn::TAdaptedLayout Model;
    QStringList TabSequence;
};

void TLayoutModelTest::initTestCase() {
    QFile file(QStringLiteral(":/main_window.ui"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const tarn::TFormLayout layout = tarn::ReadFormLayout(file.readAll().toStdString());
    // The model takes whole pixels per inch, and the screen may report a fraction, so the value is
    // rounded. It has to match the resolution the window was laid out for.
    const int pixelsPerInch = qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchY());
    Model = tarn::AdaptLayout(layout, pixelsPerInch, TQtMeasure());

    Form = std::make_unique<tarn::TForm1>(Library.Function());
    Form->ShowAtStart();
    QVERIFY(QTest::qWaitForWindowActive(Form.get()));
    // Checked once up front, because a wrong window font would shift the controls and make many
    // rows fail for one reason.
    QCOMPARE(Form->font().pixelSize(), Model.WindowFont.PixelSize);

    // The tab order, walked with the Tab key from Edit1.
    TabSequence = tarn::test::TabSequence(Form->Edit1);
}

void TLayoutModelTest::cleanupTestCase() {
    Form.reset();
}

void TLayoutModelTest::ControlsMatchTheModel_data() {
    QTest::addColumn<int>("row");
    for (size_t i = 0; i < Model.Controls.size(); ++i) {
        // The row carries the index and is named after the control, so a failure names the control
        // it belongs to.
        QTest::newRow(Model.Controls[i].Name.c_str()) << static_cast<int>(i);
    }
}

void TLayoutModelTest::ControlsMatchTheModel() {
    QFETCH(int, row);
    const tarn::TControlRow& expected = Model.Controls[static_cast<size_t>(row)];
    auto* control = Form->findChild<QWidget*>(QString::fromStdString(expected.Name));
    QVERIFY(control != nullptr);
    QCOMPARE(KindOf(*control), QString::fromLatin1(tarn::ControlKindName(expected.Kind)));
    // mapTo gives the position relative to the form, also for a control that sits inside another
    // widget, where pos() would count from that parent.
    const QRect actual(control->mapTo(Form.get(), QPoint(0, 0)), control->size());
    QCOMPARE(actual, QRect(expected.Rect.Left, expected.Rect.Top, expected.Rect.Width,
                           expected.Rect.Height));
    QCOMPARE(control->font().family(), QString::fromStdString(expected.Font.Family));
    QCOMPARE(control->font().pixelSize(), expected.Font.PixelSize);
    QCOMPARE(control->font().bold(), expected.Font.Bold);
    // Qt sets WA_SetFont when a widget is given a font of its own. This tells such a control from
    // one that inherits an equal font from the window, which the three comparisons above cannot.
    QCOMPARE(control->testAttribute(Qt::WA_SetFont), expected.OwnFont);
    QCOMPARE(TextOf(*control), QString::fromStdString(expected.Text));
    // indexOf gives -1 for a control the Tab key did not reach, so the model must hold -1 for it
    // too.
    QCOMPARE(TabSequence.indexOf(control->objectName()), expected.TabOrder);
}

TARN_QTEST_MAIN(TLayoutModelTest)
#include "layout_model_test.moc"
