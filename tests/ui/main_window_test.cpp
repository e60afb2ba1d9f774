// The window as the layout describes it: every control's kind, place, size, text, font and tab
// order, the window's caption, outer geometry, colour and behaviour on resizing, at the screen
// resolution the test runs on (96 or 120 pixels per inch).
#include "ui/main_window.h"

#include "core/adapted_layout.h"
#include "tests/support/recording_library.h"
#include "tests/ui/qt_test_main.h"
#include "tests/ui/tab_sequence.h"
#include "ui/application.h"
#include "ui/font_measure.h"

#include <QComboBox>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <limits>
#include <memory>

using tarn::TForm1;

namespace {

const QString Caption = QStringLiteral("Tarn_Quorvix - To test the dll Quorvix.dll");
const QString Label8Text = QStringLiteral(
    "Separate at page means that the small index-file will start with this page. Pagecount means "
    "how many pages should be copied from the big file into the index-file. After [Start] the  "
    "index-file will be in the same directory as the big file with ...-idx.pdf");
const QColor Silver(192, 192, 192);

int PixelsPerInch() {
    return qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchY());
}

int TextHeight(const QFont& font) {
    return QFontMetrics(font).height();
}

} // namespace

class TMainWindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void Controls_data();
    void Controls();
    void ControlsAreWhereTheAdaptedLayoutPutsThem();
    void WindowFontFollowsTheScreen();
    void StandInFontWhereTheDesignFontIsMissing();
    void ControlsNeitherOverlapNorTouch();
    void SelfSizedLabelsKeepTheDesignWidth_data();
    void SelfSizedLabelsKeepTheDesignWidth();
    void ToolkitDoesNotScaleTheWindow();
    void WindowHasItsCaptionAndOuterGeometry();
    void BackgroundIsSilverAndLabel8Transparent();
    void Label8IsFixedAndWordWrapped();
    void ListsOfferTheirEntries_data();
    void ListsOfferTheirEntries();
    void TypingIntoAListAddsNoEntry();
    void FocusStartsInEdit1();
    void EditsHaveNoLengthLimit();
    void NoButtonIsTheDefault();
    void ControlsStayWhenResizedAndScrollBarsAppear();
    void ApplicationHasItsIcon();
    void LayoutLoadsNoDesignerPlugin();
    void WindowLoadsNoImageFormatPlugin();
    void StartsMaximizedOrMinimizedOnRequest_data();
    void StartsMaximizedOrMinimizedOnRequest();

private:
    QList<QString> TabSequence();

    tarn::test::TRecordingLibrary Library;
    std::unique_ptr<TForm1> Form;
    int FailureBoxes = 0;
};

void TMainWindowTest::init() {
    Library = {};
    FailureBoxes = 0;
    tarn::TApplication::Instance()->SetFailureBoxHook([this](QMessageBox&) { ++FailureBoxes; });
    Form = std::make_unique<TForm1>(Library.Function());
    Form->ShowAtStart();
    QVERIFY(QTest::qWaitForWindowActive(Form.get()));
}

void TMainWindowTest::cleanup() {
    Form.reset();
    tarn::TApplication::Instance()->SetFailureBoxHook({});
}

// clang-format off
void TMainWindowTest::Controls_data() {
    // Place and size at 120 pixels per inch, where nothing is scaled, and at 96, where the text
    // height 13 of the window's font scales the controls by 13 / 16 and edits and lists are 13 + 8
    // high. The labels other than Label8 fit themselves to their text: their sizes here are what
    // they fit to in MS Sans Serif itself at 120, and only their top-left corners are fixed.
    // Fonts: W is the window's own, inherited; B13 and B17 are the control's own, bold, 13 and 17
    // pixels at 120 and 11 and 14 at 96. Tab order -1: none.
    struct TRow {
        const char* Name;
        const char* Kind;
        QRect At120;
        QRect At96;
        const char* Text;
        const char* Font;
        int TabOrder;
        bool AutoSize;
    };
    const TRow rows[] = {
        {"Label1", "QLabel", {16, 16, 246, 16}, {13, 13, 0, 0}, "Please select a file or a directory ...", "B13", -1, true},
        {"Label2", "QLabel", {16, 64, 133, 16}, {13, 52, 0, 0}, "The resulting value", "B13", -1, true},
        {"Label3", "QLabel", {368, 128, 242, 16}, {299, 104, 0, 0}, "This text will be displayed as a link", "B13", -1, true},
        {"Label4", "QLabel", {368, 184, 173, 16}, {299, 150, 0, 0}, "The position on the page", "B13", -1, true},
        {"Label5", "QLabel", {368, 232, 74, 16}, {299, 189, 0, 0}, "Textcolour", "B13", -1, true},
        {"Label6", "QLabel", {368, 280, 138, 16}, {299, 228, 0, 0}, "Separate at page ...", "B13", -1, true},
        {"Label7", "QLabel", {520, 280, 75, 16}, {423, 228, 0, 0}, "Pagecount", "B13", -1, true},
        {"Label8", "QLabel", {24, 192, 321, 113}, {20, 156, 260, 92}, nullptr, "B13", -1, false},
        {"Edit1", "QLineEdit", {20, 36, 602, 24}, {16, 29, 489, 21}, "", "W", 0, false},
        {"Button1", "QPushButton", {20, 115, 158, 31}, {16, 93, 129, 26}, "Select a file ...", "B17", 1, false},
        {"Button2", "QPushButton", {187, 115, 159, 31}, {152, 93, 129, 26}, "Start!", "B17", 2, false},
        {"Edit2", "QLineEdit", {18, 83, 327, 24}, {15, 67, 265, 21}, "", "W", 3, false},
        {"Edit3", "QLineEdit", {368, 144, 257, 24}, {299, 117, 209, 21}, "", "W", 4, false},
        {"LPos", "QComboBox", {368, 200, 257, 24}, {299, 163, 209, 21}, "", "W", 5, false},
        {"LCol", "QComboBox", {368, 248, 257, 24}, {299, 202, 209, 21}, "", "B13", 6, false},
        {"Edit4", "QLineEdit", {368, 296, 57, 24}, {299, 241, 46, 21}, "", "B13", 7, false},
        {"Edit5", "QLineEdit", {520, 296, 57, 24}, {423, 241, 46, 21}, "", "B13", 8, false},
    };
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QRect>("at120");
    QTest::addColumn<QRect>("at96");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("font");
    QTest::addColumn<int>("tabOrder");
    QTest::addColumn<bool>("autoSize");
    for (const TRow& row : rows) {
        QTest::newRow(row.Name) << QString(row.Kind) << row.At120 << row.At96
                                << (row.Text != nullptr ? QString(row.Text) : Label8Text)
                                << QString(row.Font) << row.TabOrder << row.AutoSize;
    }
}
// clang-format on

void TMainWindowTest::Controls() {
    QFETCH(QString, kind);
    QFETCH(QRect, at120);
    QFETCH(QRect, at96);
    QFETCH(QString, text);
    QFETCH(QString, font);
    QFETCH(int, tabOrder);
    QFETCH(bool, autoSize);
    const QString name = QString::fromLatin1(QTest::currentDataTag());
    QVERIFY(PixelsPerInch() == 120 || PixelsPerInch() == 96);
    const bool design = PixelsPerInch() == 120;

    auto* control = Form->findChild<QWidget*>(name);
    QVERIFY(control != nullptr);
    QCOMPARE(QString::fromLatin1(control->metaObject()->className()), kind);

    QCOMPARE(control->font().family(), QStringLiteral("MS Sans Serif"));
    if (font == QLatin1String("W")) {
        QVERIFY(!control->testAttribute(Qt::WA_SetFont));
        QCOMPARE(control->font().pixelSize(), design ? 14 : 11);
        QVERIFY(!control->font().bold());
    } else {
        QVERIFY(control->testAttribute(Qt::WA_SetFont));
        const int pixels = font == QLatin1String("B13") ? (design ? 13 : 11) : (design ? 17 : 14);
        QCOMPARE(control->font().pixelSize(), pixels);
        QVERIFY(control->font().bold());
    }

    // Place and size inside the client area.
    const QRect expected = design ? at120 : at96;
    const QRect actual(control->mapTo(Form.get(), QPoint(0, 0)), control->size());
    if (autoSize) {
        QCOMPARE(actual.topLeft(), expected.topLeft());
        QCOMPARE(actual.size(), control->sizeHint());
        QVERIFY(actual.width() >= QFontMetrics(control->font()).horizontalAdvance(text));
    } else {
        QCOMPARE(actual, expected);
    }

    // Text at start.
    if (auto* label = qobject_cast<QLabel*>(control)) {
        QCOMPARE(label->text(), text);
        QCOMPARE(label->textFormat(), Qt::PlainText);
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        QCOMPARE(edit->text(), text);
    } else if (auto* button = qobject_cast<QPushButton*>(control)) {
        QCOMPARE(button->text(), text);
    } else if (auto* list = qobject_cast<QComboBox*>(control)) {
        QCOMPARE(list->currentText(), text);
        QCOMPARE(list->currentIndex(), -1);
    }

    // Tab order, walked with the Tab key from Edit1.
    QCOMPARE(TabSequence().indexOf(name), tabOrder);
    if (tabOrder < 0) {
        QCOMPARE(control->focusPolicy(), Qt::NoFocus);
    }
}

void TMainWindowTest::ControlsAreWhereTheAdaptedLayoutPutsThem() {
    // Core's model of the layout on this screen, the Win32 window's too: each control's place,
    // size and font as the window shows them.
    QFile file(QStringLiteral(":/main_window.ui"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const tarn::TAdaptedLayout model =
        tarn::AdaptLayout(tarn::ReadFormLayout(file.readAll().toStdString()), PixelsPerInch(),
                          tarn::TQtFontMeasure());
    QCOMPARE(model.Controls.size(), size_t{17});
    QCOMPARE(Form->font().pixelSize(), model.WindowFont.PixelSize);
    for (const tarn::TControlRow& row : model.Controls) {
        auto* control = Form->findChild<QWidget*>(QString::fromStdString(row.Name));
        QVERIFY2(control != nullptr, row.Name.c_str());
        const QRect actual(control->mapTo(Form.get(), QPoint(0, 0)), control->size());
        QCOMPARE(actual, QRect(row.Rect.Left, row.Rect.Top, row.Rect.Width, row.Rect.Height));
        QCOMPARE(control->font().family(), QString::fromStdString(row.Font.Family));
        QCOMPARE(control->font().pixelSize(), row.Font.PixelSize);
        QCOMPARE(control->font().bold(), row.Font.Bold);
        QCOMPARE(control->testAttribute(Qt::WA_SetFont), row.OwnFont);
    }
}

QList<QString> TMainWindowTest::TabSequence() {
    return tarn::test::TabSequence(Form->Edit1);
}

void TMainWindowTest::WindowFontFollowsTheScreen() {
    // 14 pixels at 120 pixels per inch, 11 (11.2) at 96.
    const int expected = PixelsPerInch() == 120 ? 14 : 11;
    QVERIFY(PixelsPerInch() == 120 || PixelsPerInch() == 96);
    QCOMPARE(Form->font().family(), QStringLiteral("MS Sans Serif"));
    QCOMPARE(Form->font().pixelSize(), expected);
    QVERIFY(!Form->font().bold());
    const QRect edit1(Form->Edit1->mapTo(Form.get(), QPoint(0, 0)), Form->Edit1->size());
    if (PixelsPerInch() == 120) {
        // The substitute for MS Sans Serif has the design text height too: nothing is scaled.
        QCOMPARE(TextHeight(Form->font()), tarn::DesignTextHeight);
        QCOMPARE(edit1, QRect(20, 36, 602, 24));
    } else {
        // At 11 pixels the substitute's text height is 13: controls scale by 13/16, Edit1's
        // edges 20, 36, 622 to 16, 29, 505, its height 13 + 8.
        QCOMPARE(TextHeight(Form->font()), 13);
        QCOMPARE(edit1, QRect(16, 29, 489, 21));
    }
}

void TMainWindowTest::StandInFontWhereTheDesignFontIsMissing() {
    const bool missing = !QFontDatabase::families().contains(QStringLiteral("MS Sans Serif"));
    QCOMPARE(tarn::UsesStandInFont(), missing);
    if (!missing) {
        QSKIP("MS Sans Serif itself is installed");
    }
    // The layout still names its own family; the font drawn is the stand-in, narrowed.
    for (QWidget* control :
         {static_cast<QWidget*>(Form.get()), static_cast<QWidget*>(Form->Edit1),
          static_cast<QWidget*>(Form->Label1), static_cast<QWidget*>(Form->Button1)}) {
        QCOMPARE(control->font().family(), QStringLiteral("MS Sans Serif"));
        QCOMPARE(QFontInfo(control->font()).family(), QStringLiteral("DejaVu Sans"));
        QCOMPARE(control->font().stretch(), tarn::StandInFontStretch);
    }
}

namespace {

QRect PlaceInForm(const QWidget* form, const QWidget* control) {
    return QRect(control->mapTo(form, QPoint(0, 0)), control->size());
}

QString Described(const QString& name, const QRect& place) {
    return QStringLiteral("%1 (%2, %3, %4 x %5)")
        .arg(name)
        .arg(place.x())
        .arg(place.y())
        .arg(place.width())
        .arg(place.height());
}

} // namespace

void TMainWindowTest::ControlsNeitherOverlapNorTouch() {
    // Controls side by side keep a gap that shows (the layout's smallest is 9 pixels, between
    // the buttons); one above another may touch, as each label sits right on its field.
    constexpr int SmallestGap = 3;
    const QList<QWidget*> controls =
        Form->findChildren<QWidget*>(QRegularExpression("^(Edit|Button|Label|L)[0-9A-Za-z]+$"));
    QCOMPARE(controls.size(), 17);
    for (qsizetype i = 0; i < controls.size(); ++i) {
        for (qsizetype j = i + 1; j < controls.size(); ++j) {
            const QRect a = PlaceInForm(Form.get(), controls[i]);
            const QRect b = PlaceInForm(Form.get(), controls[j]);
            const QString pair = Described(controls[i]->objectName(), a) + QStringLiteral(" and ") +
                                 Described(controls[j]->objectName(), b);
            QVERIFY2(!a.intersects(b), qPrintable(pair + QStringLiteral(" overlap")));
            const bool sideBySide = a.top() <= b.bottom() && b.top() <= a.bottom();
            if (sideBySide) {
                const int gap = std::max(b.left() - a.right(), a.left() - b.right()) - 1;
                QVERIFY2(gap >= SmallestGap,
                         qPrintable(pair + QStringLiteral(" are %1 pixels apart").arg(gap)));
            }
        }
    }
}

void TMainWindowTest::SelfSizedLabelsKeepTheDesignWidth_data() {
    // The widths the labels fit themselves to in MS Sans Serif itself at 120 pixels per inch.
    QTest::addColumn<int>("designWidth");
    QTest::newRow("Label1") << 246;
    QTest::newRow("Label2") << 133;
    QTest::newRow("Label3") << 242;
    QTest::newRow("Label4") << 173;
    QTest::newRow("Label5") << 74;
    QTest::newRow("Label6") << 138;
    QTest::newRow("Label7") << 75;
}

void TMainWindowTest::SelfSizedLabelsKeepTheDesignWidth() {
    QFETCH(int, designWidth);
    if (PixelsPerInch() != tarn::DesignPixelsPerInch) {
        QSKIP("the design's widths are those at 120 pixels per inch");
    }
    auto* label = Form->findChild<QLabel*>(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(label != nullptr);
    // Within 3 per cent, and at least within 2 pixels.
    const int allowed = std::max(2, designWidth * 3 / 100);
    QVERIFY2(qAbs(label->width() - designWidth) <= allowed,
             qPrintable(QStringLiteral("%1 pixels wide").arg(label->width())));
}

void TMainWindowTest::ToolkitDoesNotScaleTheWindow() {
    // Whatever the environment asked the toolkit for (the test runs once per scaling variable):
    // one device pixel per pixel, the screen's own pixels per inch, the layout's outer geometry.
    QCOMPARE(Form->devicePixelRatio(), 1.0);
    QCOMPARE(Form->windowHandle()->devicePixelRatio(), 1.0);
    QVERIFY(PixelsPerInch() == 120 || PixelsPerInch() == 96);
    QCOMPARE(Form->logicalDpiY(), PixelsPerInch());
    QTRY_COMPARE(Form->frameGeometry(), QRect(433, 139, 691, 400));
    QCOMPARE(Form->screen()->geometry(), QRect(0, 0, 1280, 800));
}

void TMainWindowTest::WindowHasItsCaptionAndOuterGeometry() {
    QCOMPARE(Form->objectName(), QStringLiteral("Form1"));
    QCOMPARE(Form->windowTitle(), Caption);
    QCOMPARE(Form->windowHandle()->title(), Caption);
    // Frame and caption included, never scaled.
    QTRY_COMPARE(Form->frameGeometry(), QRect(433, 139, 691, 400));
    QVERIFY(Form->frameGeometry() != Form->geometry()); // the platform has a frame
    QVERIFY(Form->windowFlags().testFlag(Qt::WindowMinMaxButtonsHint));
    QVERIFY(Form->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(Form->minimumSize().width() < 691 && Form->maximumSize().width() > 691);
}

void TMainWindowTest::BackgroundIsSilverAndLabel8Transparent() {
    QCOMPARE(Form->palette().color(QPalette::Window), Silver);
    const QImage image = Form->grab().toImage();
    // A spot with no control on it, and one inside Label8 below its text.
    QCOMPARE(image.pixelColor(Form->width() - 8, Form->height() - 8), Silver);
    const QRect label8(Form->Label8->mapTo(Form.get(), QPoint(0, 0)), Form->Label8->size());
    QCOMPARE(image.pixelColor(label8.right() - 2, label8.bottom() - 2), Silver);
}

void TMainWindowTest::Label8IsFixedAndWordWrapped() {
    QVERIFY(Form->Label8->wordWrap());
    QVERIFY(!Form->Label8->autoFillBackground());
    QVERIFY(Form->Label8->alignment().testFlag(Qt::AlignTop));
    // It keeps its size although its text would need another one on a single line.
    QVERIFY(Form->Label8->size() != Form->Label8->sizeHint());
}

void TMainWindowTest::ListsOfferTheirEntries_data() {
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("LPos") << QStringList{"1 top left",    "2 top centered",    "3 top right",
                                         "4 bottom left", "5 bottom centered", "6 bottom right"};
    QTest::newRow("LCol") << QStringList{"1 black", "2 white", "3 red",   "4 green",
                                         "5 blue",  "6 grey",  "7 yellow"};
}

void TMainWindowTest::ListsOfferTheirEntries() {
    QFETCH(QStringList, entries);
    auto* list = Form->findChild<QComboBox*>(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(list != nullptr);
    QVERIFY(list->isEditable());
    QCOMPARE(list->maxVisibleItems(), 8);
    QStringList actual;
    for (int i = 0; i < list->count(); ++i) {
        actual.append(list->itemText(i));
    }
    QCOMPARE(actual, entries);
    QCOMPARE(list->currentIndex(), -1);
    QCOMPARE(list->currentText(), QString());
}

void TMainWindowTest::TypingIntoAListAddsNoEntry() {
    QTest::keyClicks(Form->LCol, QStringLiteral("9 pink"));
    QTest::keyClick(Form->LCol, Qt::Key_Return);
    QCOMPARE(Form->LCol->currentText(), QStringLiteral("9 pink"));
    QCOMPARE(Form->LCol->count(), 7);
}

void TMainWindowTest::FocusStartsInEdit1() {
    QCOMPARE(QApplication::focusWidget(), Form->Edit1);
}

void TMainWindowTest::EditsHaveNoLengthLimit() {
    // Beyond the 32767 characters that Qt's edits take by default. "1" first, so that the page
    // guards leave the text as it is.
    const QString longText = QStringLiteral("1") + QString(40000, QLatin1Char('x'));
    for (QLineEdit* edit : {Form->Edit1, Form->Edit2, Form->Edit3, Form->Edit4, Form->Edit5,
                            Form->LPos->lineEdit(), Form->LCol->lineEdit()}) {
        QCOMPARE(edit->maxLength(), std::numeric_limits<int>::max());
        edit->setText(longText);
        QCOMPARE(edit->text().size(), longText.size());
    }
}

void TMainWindowTest::NoButtonIsTheDefault() {
    for (QPushButton* button : {Form->Button1, Form->Button2}) {
        QVERIFY(!button->isDefault());
        QVERIFY(!button->autoDefault());
    }
    // Return in a field starts nothing: with every field empty, "Start!" would report a failure.
    for (QWidget* field : {static_cast<QWidget*>(Form->Edit1), static_cast<QWidget*>(Form->Edit3),
                           static_cast<QWidget*>(Form->Edit5)}) {
        field->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(field, Qt::Key_Return);
    }
    QCOMPARE(FailureBoxes, 0);
    QVERIFY(Library.Calls.empty());
}

void TMainWindowTest::ControlsStayWhenResizedAndScrollBarsAppear() {
    QList<QRect> before;
    const QList<QWidget*> controls =
        Form->findChildren<QWidget*>(QRegularExpression("^(Edit|Button|Label|L)"));
    for (QWidget* control : controls) {
        before.append(QRect(control->mapTo(Form.get(), QPoint(0, 0)), control->size()));
    }
    auto* scrollBox = Form->findChild<QScrollArea*>(QStringLiteral("ScrollBox"));
    QVERIFY(scrollBox != nullptr);

    const auto positionsNow = [&] {
        QList<QRect> now;
        for (QWidget* control : controls) {
            now.append(QRect(control->mapTo(Form.get(), QPoint(0, 0)), control->size()));
        }
        return now;
    };

    Form->resize(300, 200);
    QTRY_COMPARE(Form->size(), QSize(300, 200));
    QCOMPARE(positionsNow(), before);
    QTRY_VERIFY(scrollBox->horizontalScrollBar()->isVisible());
    QVERIFY(scrollBox->verticalScrollBar()->isVisible());
    // The scroll range reaches the right and bottom edges of the controls.
    QVERIFY(scrollBox->horizontalScrollBar()->maximum() > 0);
    scrollBox->horizontalScrollBar()->setValue(scrollBox->horizontalScrollBar()->maximum());
    scrollBox->verticalScrollBar()->setValue(scrollBox->verticalScrollBar()->maximum());
    const QRect viewport(scrollBox->viewport()->mapTo(Form.get(), QPoint(0, 0)),
                         scrollBox->viewport()->size());
    for (QWidget* control : controls) {
        const QRect place(control->mapTo(Form.get(), QPoint(0, 0)), control->size());
        QVERIFY2(place.right() <= viewport.right() && place.bottom() <= viewport.bottom(),
                 qPrintable(control->objectName()));
    }
    scrollBox->horizontalScrollBar()->setValue(0);
    scrollBox->verticalScrollBar()->setValue(0);

    Form->resize(1000, 700);
    QTRY_COMPARE(Form->size(), QSize(1000, 700));
    QCOMPARE(positionsNow(), before);
    QTRY_VERIFY(!scrollBox->horizontalScrollBar()->isVisible());
    QVERIFY(!scrollBox->verticalScrollBar()->isVisible());
}

void TMainWindowTest::ApplicationHasItsIcon() {
    QVERIFY(!QApplication::windowIcon().isNull());
    QVERIFY(!QApplication::windowIcon().pixmap(32, 32).isNull());
    QVERIFY(!Form->windowIcon().isNull());
}

void TMainWindowTest::LayoutLoadsNoDesignerPlugin() {
    // The layout uses Qt's own widgets; a Designer plugin (Debian ships one for Qt Quick) would
    // load Qt Quick, QML and the network module into the process for nothing.
    QFile maps(QStringLiteral("/proc/self/maps"));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    QVERIFY2(!mapped.contains("/designer/"), "a Designer plugin is loaded");
    QVERIFY2(!mapped.contains("libQt6Quick"), "Qt Quick is loaded");
}

void TMainWindowTest::WindowLoadsNoImageFormatPlugin() {
    // The icon is a PNG, which the toolkit reads itself; the image-format plugins (gif, ico,
    // jpeg, ...) would be loaded into the process only to be asked whether they read it.
    QFile maps(QStringLiteral("/proc/self/maps"));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    QVERIFY2(!maps.readAll().contains("/imageformats/"), "an image-format plugin is loaded");
    // The icon is still the one the toolkit makes of the file.
    const QIcon icon = QApplication::windowIcon();
    const QIcon fromFile(QStringLiteral(":/icons/MAINICON.png"));
    QCOMPARE(icon.availableSizes(), fromFile.availableSizes());
    for (const int side : {16, 32, 64}) {
        QCOMPARE(icon.pixmap(side, side).toImage(), fromFile.pixmap(side, side).toImage());
    }
}

void TMainWindowTest::StartsMaximizedOrMinimizedOnRequest_data() {
    QTest::addColumn<Qt::WindowState>("requested");
    QTest::newRow("maximized") << Qt::WindowMaximized;
    QTest::newRow("minimized") << Qt::WindowMinimized;
}

void TMainWindowTest::StartsMaximizedOrMinimizedOnRequest() {
    QFETCH(Qt::WindowState, requested);
    TForm1 form(Library.Function());
    form.ShowAtStart(requested);
    QTRY_VERIFY(form.windowState().testFlag(requested));
    // Restored, it takes its layout place and size.
    form.showNormal();
    QTRY_COMPARE(form.frameGeometry(), QRect(433, 139, 691, 400));
}

TARN_QTEST_MAIN(TMainWindowTest)
#include "main_window_test.moc"
