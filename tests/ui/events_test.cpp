// What the window does: the road of one request from "Select a file ..." to the result, the
// error box, the page field guards under typed keys and the file dialog.
#include "ui/main_window.h"

#include "tests/support/recording_library.h"
#include "tests/ui/qt_test_main.h"
#include "ui/application.h"
#include "ui/open_dialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <optional>
#include <stdexcept>

using tarn::TForm1;
using tarn::test::TQuorvixCall;

namespace {

// The conversion message of an empty text, as the error box shows it.
const QString EmptyConversionMessage = QString::fromUtf8("'' ist kein g\u00fcltiger Integerwert.");

// What the error box showed.
struct TShownBox {
    // init()'s hook fills this struct by position from a brace list, so the order of the fields
    // here and of the values there must stay the same.
    QString Caption;
    QString Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons Buttons;
    Qt::WindowModality Modality = Qt::NonModal;
};

// Types `text` into `widget` key by key; characters beyond ASCII as key events with that text.
void TypeKeys(QWidget* widget, const QString& text) {
    // One character is one press and one release, so a guard on the field runs after every step,
    // as it does for a person typing. The loop goes by UTF-16 unit, so a character outside the
    // basic plane would arrive as two events.
    for (const QChar character : text) {
        // keyClick takes a char and derives the key from it, which works for ASCII. Other
        // characters, such as "ä", have no such key and travel as the text of the event instead.
        if (character.unicode() < 128) {
            QTest::keyClick(widget, static_cast<char>(character.unicode()));
        } else {
            QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, QString(character),
                                Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, QString(character),
                                Qt::NoModifier);
        }
    }
}

} // namespace

// Qt Test runs init() and cleanup() around each test function, and again for each data row, so a
// test starts with a fresh window, an empty box list and no hooks of its own. A slot ending in
// _data supplies the rows for the slot with the same name without that ending.
class TEventsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void OneRequestFromFileToResult();
    void ResultsAreShown_data();
    void ResultsAreShown();
    void EmptyStartShowsTheErrorBox();
    void FailuresAreReportedAndTheWindowGoesOn_data();
    void FailuresAreReportedAndTheWindowGoesOn();
    void FailureDuringTheLibraryCallKeepsEdit2();
    void ASecondFailureIsNotStacked();
    void FailureEscapingAnEventIsHandledCentrally();
    void GuardsCorrectTypedText_data();
    void GuardsCorrectTypedText();
    void GuardsCorrectPastedAndSetText_data();
    void GuardsCorrectPastedAndSetText();
    void DialogCancelKeepsEdit1();
    void DialogAcceptSetsEdit1AndIsRemembered();
    void DialogIsConfigured();
    void DialogFailureCountsAsCancel();
    void RealDialogReturnsATypedMissingFileAsFullPath();
    void RealDialogCancelledWithEscape();
    void RealDialogIsPlacedByItsOuterSize();
    void NothingOfTheDialogOutlivesIt();

private:
    // Clicks "Start!" and returns the error boxes it showed.
    QList<TShownBox> ClickStart();

    // Declared before Form, so it is destroyed after the window that was built with its function.
    tarn::test::TRecordingLibrary Library;
    std::unique_ptr<TForm1> Form;
    // Grows through one test. ClickStart() hands out just the part its own click added, and a test
    // that causes a failure by other means reads the list directly.
    QList<TShownBox> Boxes;
    // Called by the hook after it has recorded a box, that is, while the failure is still being
    // reported. Left empty, it is skipped.
    std::function<void()> WhileBoxOpen;
};

// The hook is in place before the window is built, so a failure during construction or showing
// would be recorded too. Resetting Library drops the calls, the result and the During action of
// the test before.
void TEventsTest::init() {
    Library = {};
    Boxes.clear();
    WhileBoxOpen = {};
    tarn::TApplication::Instance()->SetFailureBoxHook([this](QMessageBox& box) {
        // The values are copied out here because the box belongs to the application, and the tests
        // look at them after it is gone.
        Boxes.append({box.windowTitle(), box.text(), box.icon(), box.standardButtons(),
                      box.windowModality()});
        if (WhileBoxOpen) {
            WhileBoxOpen();
        }
    });
    Form = std::make_unique<TForm1>(Library.Function());
    Form->ShowAtStart();
    // Typed keys and focus changes need an active window. If it does not become active in time,
    // init() fails and Qt Test leaves the test function out.
    QVERIFY(QTest::qWaitForWindowActive(Form.get()));
}

// The window goes first, while the hook still stands. The hook captures this test object, so it is
// taken out of the application, which lives on between tests.
void TEventsTest::cleanup() {
    Form.reset();
    tarn::TApplication::Instance()->SetFailureBoxHook({});
}

// Remembers how many boxes there were, clicks, and returns the rest of the list. With one box from
// an earlier start, before is 1 and mid(1) leaves that one out. The click is delivered
// synchronously, so the request has ended, or its failure has been reported, when mouseClick
// returns.
QList<TShownBox> TEventsTest::ClickStart() {
    const qsizetype before = Boxes.size();
    QTest::mouseClick(Form->Button2, Qt::LeftButton);
    return Boxes.mid(before);
}

void TEventsTest::OneRequestFromFileToResult() {
    Library.Result = 4;
    // The hook answers in place of a person, so the click on Button1 returns without waiting for
    // input.
    Form->OpenDialog1->SetAnswerHook(
        [](QFileDialog&) { return std::optional<QString>(QStringLiteral("/data/big file.pdf")); });
    QTest::mouseClick(Form->Button1, Qt::LeftButton);
    QCOMPARE(Form->Edit1->text(), QStringLiteral("/data/big file.pdf"));
    // A blank before and after the path, typed by the user: the library gets it trimmed.
    Form->Edit1->setText(QStringLiteral(" /data/big file.pdf "));

    // "3 top right" and "5 blue", chosen with the arrow keys from no selection.
    for (int i = 0; i < 3; ++i) {
        // With no selection the index is -1. Three presses lead over 0 and 1 to 2, the third
        // entry; the five presses below end at index 4 in the same way.
        QTest::keyClick(Form->LPos, Qt::Key_Down);
    }
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(Form->LCol, Qt::Key_Down);
    }
    QCOMPARE(Form->LPos->currentText(), QStringLiteral("3 top right"));
    QCOMPARE(Form->LCol->currentText(), QStringLiteral("5 blue"));
    QTest::keyClicks(Form->Edit3, QStringLiteral("Index"));
    QTest::keyClicks(Form->Edit4, QStringLiteral("1"));
    QTest::keyClicks(Form->Edit5, QStringLiteral("4"));
    // The guards on these two fields ran while the text was typed; both values lie within their
    // bounds and must come through unchanged.
    QCOMPARE(Form->Edit4->text(), QStringLiteral("1"));
    QCOMPARE(Form->Edit5->text(), QStringLiteral("4"));

    QVERIFY(ClickStart().isEmpty());
    // The order is path, Edit4, Edit5, link text, position, colour. Of the two lists just the
    // leading number arrives: "3 top right" as 3 and "5 blue" as 5.
    const std::vector<TQuorvixCall> expected{{"/data/big file.pdf", 1, 4, "Index", 3, 5}};
    QVERIFY(Library.Calls == expected);
    QCOMPARE(Form->Edit2->text(), QStringLiteral("4"));
    // Trimming works on the value handed to the library, so the blanks stay in the field.
    QCOMPARE(Form->Edit1->text(), QStringLiteral(" /data/big file.pdf ")); // not rewritten
}

void TEventsTest::ResultsAreShown_data() {
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("shown");
    // The rows stand on both sides of each border: 9000 and 9999 get the error text, while 8999
    // and 10000 are shown as plain numbers. A negative result is plain too.
    QTest::newRow("8999") << 8999 << "8999";
    QTest::newRow("9000") << 9000 << "Attention! Error 9000";
    QTest::newRow("9999") << 9999 << "Attention! Error 9999";
    QTest::newRow("10000") << 10000 << "10000";
    QTest::newRow("-5") << -5 << "-5";
}

void TEventsTest::ResultsAreShown() {
    QFETCH(int, result);
    QFETCH(QString, shown);
    Library.Result = result;
    // setEditText puts in the text without choosing an entry, which is enough because the request
    // is built from the text of the list.
    Form->LCol->setEditText(QStringLiteral("1 black"));
    Form->LPos->setEditText(QStringLiteral("1 top left"));
    Form->Edit4->setText(QStringLiteral("1"));
    Form->Edit5->setText(QStringLiteral("1"));
    // Edit2 takes typing like any field; the next result overwrites it.
    QTest::keyClicks(Form->Edit2, QStringLiteral("typed"));
    QVERIFY(ClickStart().isEmpty());
    QCOMPARE(Form->Edit2->text(), shown);
    // Empty link text and path go to the library as null pointers.
    QCOMPARE(Library.Calls.size(), size_t{1});
    // The recorder keeps a null pointer as an optional without a value, so a pointer to an empty
    // string would fail here.
    QVERIFY(!Library.Calls[0].FileName.has_value());
    QVERIFY(!Library.Calls[0].LinkText.has_value());
}

// Nothing has been filled in, so the first conversion meets an empty text and the request ends
// before the library is called. The message therefore has nothing between its apostrophes.
void TEventsTest::EmptyStartShowsTheErrorBox() {
    const QList<TShownBox> boxes = ClickStart();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].Caption, tarn::TApplication::Instance()->Title());
    // The comparison above would hold for whatever Title() returns; this one also pins the text
    // itself.
    QCOMPARE(boxes[0].Caption, QStringLiteral("ui_events_test"));
    QCOMPARE(boxes[0].Text, EmptyConversionMessage);
    QCOMPARE(boxes[0].Icon, QMessageBox::Critical);
    QCOMPARE(boxes[0].Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(boxes[0].Modality, Qt::ApplicationModal);
    QVERIFY(Library.Calls.empty());
    QCOMPARE(Form->Edit2->text(), QString());
}

void TEventsTest::FailuresAreReportedAndTheWindowGoesOn_data() {
    struct TCase {
        const char* Name;
        const char* Colour;
        const char* Position;
        const char* SeparateAt;
        const char* PageCount;
        const char* Offending; // the text between the apostrophes
    };
    // The rows fix what is converted and in which order. "blue" is reported as "b", so of a colour
    // the first character counts, whereas a page count of "1x" is reported whole. In the second
    // row both "x" and "1x" are bad and the message names "x", so the colour is converted before
    // the page count. "1x" can get this far because the field guards let it stand.
    static constexpr TCase Cases[] = {
        {"colour is a letter", "blue", "3 top right", "1", "4", "b"},
        {"colour before page count", "x", "3", "1", "1x", "x"},
        {"position empty", "5 blue", "", "1", "4", ""},
        {"page count 1x", "5", "3", "1", "1x", "1x"},
        {"separate-at 1x", "5", "3", "1x", "4", "1x"},
    };
    QTest::addColumn<QString>("colour");
    QTest::addColumn<QString>("position");
    QTest::addColumn<QString>("separateAt");
    QTest::addColumn<QString>("pageCount");
    QTest::addColumn<QString>("message");
    for (const TCase& c : Cases) {
        QTest::newRow(c.Name) << QString(c.Colour) << QString(c.Position) << QString(c.SeparateAt)
                              << QString(c.PageCount)
                              << QString::fromUtf8("'%1' ist kein g\u00fcltiger Integerwert.")
                                     .arg(QString(c.Offending));
    }
}

void TEventsTest::FailuresAreReportedAndTheWindowGoesOn() {
    QFETCH(QString, colour);
    QFETCH(QString, position);
    QFETCH(QString, separateAt);
    QFETCH(QString, pageCount);
    QFETCH(QString, message);
    Form->LCol->setEditText(colour);
    Form->LPos->setEditText(position);
    Form->Edit4->setText(separateAt);
    Form->Edit5->setText(pageCount);
    // A mark left in the result field: if the failing request wrote or cleared Edit2, the
    // comparison after the click would show it.
    Form->Edit2->setText(QStringLiteral("earlier"));

    const QList<TShownBox> boxes = ClickStart();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].Text, message);
    QVERIFY(Library.Calls.empty());
    QCOMPARE(Form->Edit2->text(), QStringLiteral("earlier"));

    // The event loop goes on: the next start with good inputs reaches the library.
    Form->LCol->setEditText(QStringLiteral("5 blue"));
    Form->LPos->setEditText(QStringLiteral("3 top right"));
    Form->Edit4->setText(QStringLiteral("1"));
    Form->Edit5->setText(QStringLiteral("4"));
    // Differs from the inputs and from "earlier", so a 7 in Edit2 can have come from this call
    // alone.
    Library.Result = 7;
    QVERIFY(ClickStart().isEmpty());
    QCOMPARE(Form->Edit2->text(), QStringLiteral("7"));
}

void TEventsTest::FailureDuringTheLibraryCallKeepsEdit2() {
    // The exception is thrown from inside the library call, after all conversions have succeeded.
    // This is the case where the request fails late, with the result not yet written.
    Library.During = [] { throw std::runtime_error("The disk is full"); };
    Form->LCol->setEditText(QStringLiteral("5"));
    Form->LPos->setEditText(QStringLiteral("3"));
    Form->Edit4->setText(QStringLiteral("1"));
    Form->Edit5->setText(QStringLiteral("4"));
    Form->Edit2->setText(QStringLiteral("earlier"));
    const QList<TShownBox> boxes = ClickStart();
    // The recorder notes the call before it runs During, so the failed call is counted. QCOMPARE
    // wants the same type on both sides, hence size_t{1}.
    QCOMPARE(Library.Calls.size(), size_t{1});
    QCOMPARE(boxes.size(), 1);
    // The exception's text has no full stop; the box adds one.
    QCOMPARE(boxes[0].Text, QStringLiteral("The disk is full."));
    QCOMPARE(Form->Edit2->text(), QStringLiteral("earlier"));
}

void TEventsTest::ASecondFailureIsNotStacked() {
    // While the box is open, another failing start: no second box on top of the first.
    int nested = 0;
    // Runs inside the hook, so this click arrives while the first failure is still being reported.
    // The test on nested keeps it from going on for ever: if a second box did come, the hook would
    // call this again, nested would become 2 and no further click would follow.
    WhileBoxOpen = [&] {
        if (nested++ == 0) {
            QTest::mouseClick(Form->Button2, Qt::LeftButton);
        }
    };
    QCOMPARE(ClickStart().size(), 1);
    // Must stand before the next start, whose box runs WhileBoxOpen again and raises nested to 2.
    QCOMPARE(nested, 1);
    // Once it is closed, the next failure has its box again.
    QCOMPARE(ClickStart().size(), 1);
    // Counts the whole test, one box for each of the two outer starts. The nested click left none,
    // not even a late one.
    QCOMPARE(Boxes.size(), 2);
}

namespace {

// An object whose event handler fails.
class TFailingObject : public QObject {
public:
    // Throws for QEvent::User alone. Other events sent to the object, during its construction and
    // destruction for instance, take the normal way through QObject.
    bool event(QEvent* event) override {
        if (event->type() == QEvent::User) {
            throw std::runtime_error("Failed in an event handler");
        }
        return QObject::event(event);
    }
};

} // namespace

void TEventsTest::FailureEscapingAnEventIsHandledCentrally() {
    TFailingObject failing;
    QEvent event(QEvent::User);
    // The exception leaves event() but must not leave sendEvent. The application catches it on the
    // way, reports it and counts the event as handled, hence the true. Neither the window nor
    // Button2 takes part, so the box does not depend on a handler of the form.
    QVERIFY(QCoreApplication::sendEvent(&failing, &event)); // handled
    QCOMPARE(Boxes.size(), 1);
    QCOMPARE(Boxes[0].Text, QStringLiteral("Failed in an event handler."));
    QCOMPARE(Boxes[0].Caption, tarn::TApplication::Instance()->Title());
}

void TEventsTest::GuardsCorrectTypedText_data() {
    // Each key is one change, and the guard runs after each: "-3" becomes "1" at the "-", then
    // "13"; "05" becomes "1" at the "0", then "15".
    struct TCase {
        const char* Field;
        const char* Keys; // UTF-8
        const char* Expected;
    };
    // The expected values follow the order of texts, not of numbers, with "1" as the lower bound
    // and "9999" (Edit4) or "999" (Edit5) as the upper. "10000" sorts below "9999" and stays,
    // while "99999" sorts above it and is cut back. In Edit5 "9000" stays but "9990" becomes
    // "999". "1x" lies between the bounds; "a" and "ä" sort above the digits, and "0", "-" and a
    // blank below "1".
    static constexpr TCase Cases[] = {
        {"Edit4", "1", "1"},         {"Edit4", "9999", "9999"}, {"Edit4", "99999", "9999"},
        {"Edit4", "10000", "10000"}, {"Edit4", "1x", "1x"},     {"Edit4", "0", "1"},
        {"Edit4", "-3", "13"},       {"Edit4", "05", "15"},     {"Edit4", " 7", "17"},
        {"Edit4", "a", "9999"},      {"Edit4", "9a", "9999"},   {"Edit4", "\u00e4", "9999"},
        {"Edit5", "999", "999"},     {"Edit5", "9990", "999"},  {"Edit5", "9000", "9000"},
        {"Edit5", "1000", "1000"},   {"Edit5", "998", "998"},   {"Edit5", "x", "999"},
    };
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("expected");
    for (const TCase& c : Cases) {
        // The row name is built with a printf format. It holds field and keys, so a failing row
        // can be picked out by name.
        QTest::addRow("%s typed '%s'", c.Field, c.Keys)
            << QString(c.Field) << QString::fromUtf8(c.Keys) << QString(c.Expected);
    }
}

void TEventsTest::GuardsCorrectTypedText() {
    QFETCH(QString, field);
    QFETCH(QString, keys);
    QFETCH(QString, expected);
    // The fields are looked up by object name, so the names in the rows must be those the window
    // gives its controls.
    auto* edit = Form->findChild<QLineEdit*>(field);
    QVERIFY(edit != nullptr);
    edit->setFocus(Qt::OtherFocusReason);
    TypeKeys(edit, keys);
    QCOMPARE(edit->text(), expected);
}

void TEventsTest::GuardsCorrectPastedAndSetText_data() {
    struct TCase {
        const char* Field;
        const char* How; // paste, set, backspace (after typing), replace (after typing)
        const char* Text;
        const char* Expected;
    };
    // Pasted or set text is one change, so the guard judges it whole: "-3" and " 7" become "1"
    // here, where the same keys typed one by one end as "13" and "17". Backspace after "5" leaves
    // an empty text, which sorts below "1" and is replaced as well.
    static constexpr TCase Cases[] = {
        {"Edit4", "paste", "$1F", "1"},    {"Edit4", "paste", "-3", "1"},
        {"Edit4", "paste", " 7", "1"},     {"Edit4", "paste", "99999", "9999"},
        {"Edit5", "paste", "9999", "999"}, {"Edit4", "set", "x10", "9999"},
        {"Edit4", "set", "05", "1"},       {"Edit5", "set", "+5", "1"},
        {"Edit4", "set", "95", "95"},      {"Edit4", "backspace", "5", "1"},
        {"Edit5", "replace", "5", "1"},
    };
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    for (const TCase& c : Cases) {
        QTest::addRow("%s %s '%s'", c.Field, c.How, c.Text)
            << QString(c.Field) << QString(c.How) << QString(c.Text) << QString(c.Expected);
    }
}

void TEventsTest::GuardsCorrectPastedAndSetText() {
    QFETCH(QString, field);
    QFETCH(QString, how);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    auto* edit = Form->findChild<QLineEdit*>(field);
    QVERIFY(edit != nullptr);
    // With OtherFocusReason a line edit does not select its contents, as it would when reached
    // with Tab.
    edit->setFocus(Qt::OtherFocusReason);
    if (how == QLatin1String("paste")) {
        QApplication::clipboard()->setText(text);
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    } else if (how == QLatin1String("set")) {
        // setText emits textChanged but not textEdited, so these rows hold only while the guard
        // also hears changes made by the program.
        edit->setText(text);
    } else {
        QTest::keyClicks(edit, text);
        // The starting text must pass the guard unchanged, so that the final value comes from the
        // one key that follows.
        QCOMPARE(edit->text(), text);
        if (how == QLatin1String("backspace")) {
            QTest::keyClick(edit, Qt::Key_Backspace);
        } else {
            // With everything selected, the 0 takes the place of "5" in a single change. The guard
            // sees "0" and makes it "1", without an empty text in between.
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_0);
        }
    }
    QCOMPARE(edit->text(), expected);
}

void TEventsTest::DialogCancelKeepsEdit1() {
    QTest::keyClicks(Form->Edit1, QStringLiteral("/typed/earlier.pdf"));
    int shown = 0;
    Form->OpenDialog1->SetAnswerHook([&](QFileDialog&) {
        ++shown;
        // An optional without a value is how the hook says that the dialog was cancelled.
        return std::optional<QString>();
    });
    QTest::mouseClick(Form->Button1, Qt::LeftButton);
    // Without this count the test would also pass if the button did not open the dialog at all.
    QCOMPARE(shown, 1);
    QCOMPARE(Form->Edit1->text(), QStringLiteral("/typed/earlier.pdf"));
}

void TEventsTest::DialogAcceptSetsEdit1AndIsRemembered() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString first = dir.filePath(QStringLiteral("first.pdf"));
    QStringList offered;
    std::optional<QString> answer = first;
    // Both variables are captured by reference: offered collects what the dialog has selected when
    // it opens, and a later change to answer affects the next click. value(0) gives an empty text
    // if nothing is selected.
    Form->OpenDialog1->SetAnswerHook([&](QFileDialog& dialog) {
        offered.append(dialog.selectedFiles().value(0));
        return answer;
    });
    QTest::mouseClick(Form->Button1, Qt::LeftButton);
    QCOMPARE(Form->Edit1->text(), first);

    // The second time the dialog offers the first choice; a cancel keeps Edit1 and the memory.
    answer.reset();
    Form->Edit1->setText(QStringLiteral("/typed/in/between.pdf"));
    QTest::mouseClick(Form->Button1, Qt::LeftButton);
    QCOMPARE(Form->Edit1->text(), QStringLiteral("/typed/in/between.pdf"));
    // The third opening shows that the cancel did not wipe the memory. The first choice is offered
    // again although Edit1 holds another path, so the offer comes from the dialog's last accepted
    // answer and not from the field.
    QTest::mouseClick(Form->Button1, Qt::LeftButton);
    QCOMPARE(offered.size(), 3);
    QCOMPARE(offered[1], first);
    QCOMPARE(offered[2], first);
}

void TEventsTest::DialogIsConfigured() {
    bool checked = false;
    Form->OpenDialog1->SetAnswerHook([&](QFileDialog& dialog) {
        checked = true;
        // QCOMPARE and QVERIFY leave the function with a plain return, which a lambda returning an
        // optional does not allow. The inner lambda returns nothing, so a failed check ends it, is
        // recorded as a failure of the test, and the dialog still gets its answer.
        [&] {
            QCOMPARE(dialog.acceptMode(), QFileDialog::AcceptOpen);
            QCOMPARE(dialog.fileMode(), QFileDialog::AnyFile); // the file need not exist
            QCOMPARE(dialog.windowModality(), Qt::ApplicationModal);
            QCOMPARE(dialog.parentWidget(), Form.get());
            QCOMPARE(dialog.defaultSuffix(), QString());
            QVERIFY(dialog.nameFilters().size() <= 1); // Qt's own "All files (*)" or none
            QVERIFY(dialog.isSizeGripEnabled());
            // Qt's own dialog, never the desktop's: the placement and the behaviour hold
            // everywhere.
            QVERIFY(dialog.testOption(QFileDialog::DontUseNativeDialog));
        }();
        return std::optional<QString>();
    });
    QTest::mouseClick(Form->Button1, Qt::LeftButton);
    // The checks live in the hook, so a hook that was not called would otherwise count as a pass.
    QVERIFY(checked);
}

void TEventsTest::DialogFailureCountsAsCancel() {
    // A name longer than the dialog's 260-character buffer is the system dialog's error.
    Form->Edit1->setText(QStringLiteral("kept"));
    // The slash makes this one character longer than OpenDialogMaxPath: 261 characters with a
    // limit of 260.
    const QString tooLong =
        QStringLiteral("/") + QString(tarn::OpenDialogMaxPath, QLatin1Char('a'));
    Form->OpenDialog1->SetAnswerHook([&](QFileDialog&) { return std::optional<QString>(tooLong); });
    QTest::mouseClick(Form->Button1, Qt::LeftButton);
    QCOMPARE(Form->Edit1->text(), QStringLiteral("kept"));

    // The other side of the border: exactly OpenDialogMaxPath characters are still accepted.
    const QString longest = tooLong.left(tarn::OpenDialogMaxPath);
    Form->OpenDialog1->SetAnswerHook([&](QFileDialog&) { return std::optional<QString>(longest); });
    QTest::mouseClick(Form->Button1, Qt::LeftButton);
    QCOMPARE(Form->Edit1->text(), longest);
}

void TEventsTest::RealDialogReturnsATypedMissingFileAsFullPath() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString directory;
    // No answer hook is set, so the click opens the real dialog and does not return until it
    // closes. The timer is therefore started first and fires in the dialog's own event loop.
    // Captured locals are still alive then, because the click is running above it.
    QTimer::singleShot(0, this, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog != nullptr);
        dialog->setDirectory(dir.path());
        // Read back from the dialog, so that the expected path uses the dialog's own form of the
        // folder.
        directory = dialog->directory().absolutePath();
        // This is the object name of the name field in Qt's own file dialog, so the lookup depends
        // on the native dialog being off.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(name != nullptr);
        QTest::keyClicks(name, QStringLiteral("not-there-yet.pdf"));
        // Return accepts the typed name though no such file exists. That ends the dialog's loop
        // and lets the click below return.
        QTest::keyClick(name, Qt::Key_Return);
    });
    QTest::mouseClick(Form->Button1, Qt::LeftButton);
    QCOMPARE(Form->Edit1->text(), QDir(directory).absoluteFilePath("not-there-yet.pdf"));

    // Opened again, the real dialog offers that file.
    QString offered;
    QTimer::singleShot(0, this, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog != nullptr);
        offered = dialog->selectedFiles().value(0);
        dialog->reject();
    });
    QTest::mouseClick(Form->Button1, Qt::LeftButton);
    QCOMPARE(offered, Form->Edit1->text());
}

void TEventsTest::RealDialogCancelledWithEscape() {
    Form->Edit1->setText(QStringLiteral("/typed/earlier.pdf"));
    bool shown = false;
    QTimer::singleShot(0, this, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog != nullptr);
        // Set inside the timer and checked after the click, so the test cannot pass without a
        // dialog having been open.
        shown = true;
        // Every window of the program is disabled for input while the dialog is open.
        QVERIFY(QApplication::activeModalWidget() == dialog);
        QVERIFY(dialog->isModal());
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    QTest::mouseClick(Form->Button1, Qt::LeftButton);
    QVERIFY(shown);
    QCOMPARE(Form->Edit1->text(), QStringLiteral("/typed/earlier.pdf"));
}

void TEventsTest::RealDialogIsPlacedByItsOuterSize() {
    // Centred horizontally with a third of the free height above it, by its size with the frame.
    QRect outer;
    QRect client;
    QTimer::singleShot(0, this, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog != nullptr);
        // The click on Button1 waits until the dialog is closed. A failed check returns from this
        // lambda early, and the guard closes the dialog on that way out as well as on the normal
        // one.
        const auto close = qScopeGuard([dialog] {
            if (dialog->isVisible()) {
                dialog->reject();
            }
        });
        // The window manager adds the frame some time after the dialog is shown; until then both
        // heights are equal. The macro keeps processing events while it waits.
        QTRY_VERIFY(dialog->frameGeometry().height() > dialog->height()); // it has a frame
        outer = dialog->frameGeometry();
        client = dialog->geometry();
    });
    QTest::mouseClick(Form->Button1, Qt::LeftButton);
    // outer stays a default, invalid rectangle if the timer's lambda ended before measuring.
    QVERIFY(outer.isValid());
    const QRect free = Form->screen()->availableGeometry();
    // Written without division, so that only the rounding of the position remains as a tolerance.
    // With 1025 free and a width of 600, the left edge is 425 / 2 = 212, and 212 * 2 + 600 - 1025
    // = -1.
    QVERIFY2(qAbs((outer.x() - free.x()) * 2 + outer.width() - free.width()) <= 1,
             qPrintable(QStringLiteral("left edge %1").arg(outer.x())));
    // The same for a third, where the remainder can be 2: with 1000 free and a height of 401, the
    // top is 599 / 3 = 199, and 199 * 3 + 401 - 1000 = -2.
    QVERIFY2(qAbs((outer.y() - free.y()) * 3 + outer.height() - free.height()) <= 2,
             qPrintable(QStringLiteral("top edge %1, %2 high").arg(outer.y()).arg(outer.height())));
    QVERIFY(client.top() > outer.top());
}

void TEventsTest::NothingOfTheDialogOutlivesIt() {
    // A name typed into the dialog offers completions from the folder; Return takes the name
    // and closes the dialog, and the completion list goes with it.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Two files share the beginning "alpha-", so the completer has something to list. The name
    // typed in the end, alpha-3.pdf, is not among them.
    for (const char* name : {"alpha-1.pdf", "alpha-2.pdf"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
    }
    bool completionShown = false;
    QTimer::singleShot(0, this, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog != nullptr);
        // Whatever fails below, the dialog closes.
        const auto close = qScopeGuard([dialog] {
            if (dialog->isVisible()) {
                dialog->reject();
            }
        });
        dialog->setDirectory(dir.path());
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(name != nullptr && name->completer() != nullptr);
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        name->setFocus(Qt::OtherFocusReason);
        // The folder is read in the background: the list appears once it is, at the next key.
        QTest::keyClicks(name, QStringLiteral("alpha"));
        // Waits until both files are known to the completer. Typing on before that could leave the
        // list closed, as it opens in answer to a key.
        QTRY_COMPARE(name->completer()->completionCount(), 2);
        QTest::keyClicks(name, QStringLiteral("-"));
        QTRY_VERIFY(name->completer()->popup()->isVisible());
        completionShown = true;
        // The keys go where a person's would: to the list, which hands them on to the field.
        QWidget* list = name->completer()->popup();
        // The field now reads "alpha-3.pdf", which matches neither file, so Return takes the typed
        // name and not a completion.
        QTest::keyClicks(list, QStringLiteral("3.pdf"));
        QTest::keyClick(list, Qt::Key_Return);
        QVERIFY(!dialog->isVisible());
    });
    QTest::mouseClick(Form->Button1, Qt::LeftButton);
    // False if the timer's lambda gave up early. Then no list was ever open and the search for
    // leftovers below would prove nothing.
    QVERIFY(completionShown);
    QCOMPARE(Form->Edit1->text(), QDir(dir.path()).absoluteFilePath(QStringLiteral("alpha-3.pdf")));
    // Also once the folder's contents have been read in the background.
    QTest::qWait(300);
    QStringList visible;
    // topLevelWidgets also holds hidden windows and popups. Visible ones other than the form are
    // collected by class name, so a failure says what was left behind.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window != Form.get()) {
            visible.append(QString::fromLatin1(window->metaObject()->className()));
        }
    }
    QCOMPARE(visible, QStringList());
}

// The test class with Q_OBJECT is defined in a .cpp file, so the output of moc has to be included
// after it.
TARN_QTEST_MAIN(TEventsTest)
#include "events_test.moc"
