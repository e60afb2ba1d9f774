// The arithmetic that adapts the layout to the screen and the dialog's placement, as numbers.
#include "ui/scaling.h"

#include "tests/ui/qt_test_main.h"

#include <QTest>

// Pins the results of the free functions that convert design measurements to screen pixels and
// place a dialog, each checked against rows worked out by hand. Every slot but one is paired with
// a _data slot of the same name: Qt Test runs that first, then calls the test once per row, and
// QFETCH picks the values up by column name and type. The slots share no state, so they can run in
// any order. MulDiv's rounding comes first because the expected fonts and edges follow the same
// nearest-pixel rule.
class TScalingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void MulDivRounds_data();
    void MulDivRounds();
    void WindowFontFollowsPixelsPerInch_data();
    void WindowFontFollowsPixelsPerInch();
    void ControlsScaleByTheirEdges_data();
    void ControlsScaleByTheirEdges();
    void OwnFontsAndEditsFollowTheTextHeight();
    void ClientSizeLeavesRoomForTheFrame_data();
    void ClientSizeLeavesRoomForTheFrame();
    void DialogSitsAThirdDown_data();
    void DialogSitsAThirdDown();
};

void TScalingTest::MulDivRounds_data() {
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("numerator");
    QTest::addColumn<int>("denominator");
    QTest::addColumn<int>("expected");
    QTest::newRow("exact") << 16 << 13 << 16 << 13;
    QTest::newRow("down") << 20 << 13 << 16 << 16; // 16.25
    QTest::newRow("up") << 60 << 13 << 16 << 49;   // 48.75
    // Halves round away from zero: 0.5 gives 1 and, in the next row, -0.5 gives -1. Plain integer
    // division would give 0 for both.
    QTest::newRow("half up") << 1 << 1 << 2 << 1;  // 0.5
    QTest::newRow("half negative") << -1 << 1 << 2 << -1;
    QTest::newRow("negative") << -20 << 13 << 16 << -16;
    QTest::newRow("negative denominator") << 20 << 13 << -16 << -16;
    QTest::newRow("zero") << 0 << 13 << 16 << 0;
    // The product 6000000000 does not fit in 32 bits although the quotient does, so the
    // multiplication has to be done in a wider type.
    QTest::newRow("no 32-bit overflow") << 2000000000 << 3 << 4 << 1500000000;
}

void TScalingTest::MulDivRounds() {
    QFETCH(int, number);
    QFETCH(int, numerator);
    QFETCH(int, denominator);
    QFETCH(int, expected);
    QCOMPARE(tarn::MulDiv(number, numerator, denominator), expected);
}

void TScalingTest::WindowFontFollowsPixelsPerInch_data() {
    QTest::addColumn<int>("designHeight");
    QTest::addColumn<int>("pixelsPerInch");
    QTest::addColumn<int>("expected");
    QTest::newRow("design screen") << 14 << 120 << 14;
    QTest::newRow("96: 11.2") << 14 << 96 << 11;
    QTest::newRow("144: 16.8") << 14 << 144 << 17;
    QTest::newRow("168: 19.6") << 14 << 168 << 20;
    QTest::newRow("72: 8.4") << 14 << 72 << 8;
    // 15 * 100 / 120 is exactly 12.5, the one row here that tells rounding from truncation at the
    // half.
    QTest::newRow("half rounds up") << 15 << 100 << 13; // 12.5
    QTest::newRow("192") << 14 << 192 << 22;            // 22.4
}

void TScalingTest::WindowFontFollowsPixelsPerInch() {
    QFETCH(int, designHeight);
    QFETCH(int, pixelsPerInch);
    QFETCH(int, expected);
    QCOMPARE(tarn::ScreenFontHeight(designHeight, pixelsPerInch), expected);
}

void TScalingTest::ControlsScaleByTheirEdges_data() {
    QTest::addColumn<QRect>("design");
    QTest::addColumn<int>("textHeight");
    QTest::addColumn<QRect>("expected");
    // Edit1 at 20, 36, 602 x 24: edges 20, 36, 622, 60.
    QTest::newRow("Edit1 at 16") << QRect(20, 36, 602, 24) << 16 << QRect(20, 36, 602, 24);
    // Bottom edge 60 scales to 48.75, so 49, and top 36 to 29, which leaves 20. The window shows
    // 21 because edits take their height from EditHeight instead.
    QTest::newRow("Edit1 at 13") << QRect(20, 36, 602, 24) << 13 << QRect(16, 29, 489, 20);
    // The right edge 622 * 20 / 16 is 777.5 and rounds up to 778, so the width is 778 - 25 = 753.
    QTest::newRow("Edit1 at 20") << QRect(20, 36, 602, 24) << 20 << QRect(25, 45, 753, 30);
    // Button2 at 187, 115, 159 x 31: edges 187, 115, 346, 146.
    QTest::newRow("Button2 at 13") << QRect(187, 115, 159, 31) << 13 << QRect(152, 93, 129, 26);
    // Label8's width scaled alone would be 261 (260.8); its edges give 280 - 20 = 260.
    QTest::newRow("Label8 at 13") << QRect(24, 192, 321, 113) << 13 << QRect(20, 156, 260, 92);
    // The top edge 240.5 rounds up to 241 and the bottom is exactly 260, hence 19, where the
    // height scaled alone would give 20.
    QTest::newRow("Edit4 at 13") << QRect(368, 296, 57, 24) << 13 << QRect(299, 241, 46, 19);
}

void TScalingTest::ControlsScaleByTheirEdges() {
    QFETCH(QRect, design);
    QFETCH(int, textHeight);
    QFETCH(QRect, expected);
    const tarn::TRect scaled = tarn::ScaleControlRect(
        tarn::TRect{design.x(), design.y(), design.width(), design.height()}, textHeight);
    QCOMPARE(QRect(scaled.Left, scaled.Top, scaled.Width, scaled.Height), expected);
}

void TScalingTest::OwnFontsAndEditsFollowTheTextHeight() {
    // The design text height 16 is the only one of these that needs no scaling; smaller and larger
    // both do.
    QVERIFY(!tarn::ControlsNeedScaling(16));
    QVERIFY(tarn::ControlsNeedScaling(13));
    QVERIFY(tarn::ControlsNeedScaling(17));
    QCOMPARE(tarn::ScaleFontPixels(13, 16), 13);
    QCOMPARE(tarn::ScaleFontPixels(13, 13), 11); // 10.56
    QCOMPARE(tarn::ScaleFontPixels(17, 13), 14); // 13.81
    QCOMPARE(tarn::ScaleFontPixels(13, 20), 16); // 16.25
    // An edit is its text height plus a fixed 8 pixels, which is not scaled: 16 + 8 and 13 + 8.
    QCOMPARE(tarn::EditHeight(16), 24);
    QCOMPARE(tarn::EditHeight(13), 21);
}

void TScalingTest::ClientSizeLeavesRoomForTheFrame_data() {
    QTest::addColumn<QSize>("frameExtra");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("no frame") << QSize(0, 0) << QSize(691, 400);
    QTest::newRow("thin frame") << QSize(4, 4) << QSize(687, 396);
    QTest::newRow("caption") << QSize(2, 27) << QSize(689, 373);
    // Both differences would be negative, -109 and -100, and are held at 0.
    QTest::newRow("frame larger than the window") << QSize(800, 500) << QSize(0, 0);
}

void TScalingTest::ClientSizeLeavesRoomForTheFrame() {
    QFETCH(QSize, frameExtra);
    QFETCH(QSize, expected);
    QCOMPARE(tarn::ClientSizeForOuter(QSize(691, 400), frameExtra), expected);
}

void TScalingTest::DialogSitsAThirdDown_data() {
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QSize>("dialog");
    QTest::addColumn<QPoint>("expected");
    // Centred across, (1280 - 600) / 2 = 340, with a third of the spare height above, (800 - 440)
    // / 3 = 120.
    QTest::newRow("1280 x 800") << QRect(0, 0, 1280, 800) << QSize(600, 440) << QPoint(340, 120);
    QTest::newRow("task bar above")
        << QRect(0, 40, 1280, 760) << QSize(600, 460) << QPoint(340, 140);
    // The area's own origin is added: 1920 + (1024 - 624) / 2 = 2120.
    QTest::newRow("second monitor")
        << QRect(1920, 0, 1024, 768) << QSize(624, 468) << QPoint(2120, 100);
    // The spare space is negative both ways, so the dialog stays at the top-left corner rather
    // than starting off the screen.
    QTest::newRow("larger than the monitor")
        << QRect(0, 0, 640, 480) << QSize(700, 500) << QPoint(0, 0);
}

void TScalingTest::DialogSitsAThirdDown() {
    QFETCH(QRect, available);
    QFETCH(QSize, dialog);
    QFETCH(QPoint, expected);
    QCOMPARE(tarn::DialogPosition(available, dialog), expected);
}

TARN_QTEST_MAIN(TScalingTest)
#include "scaling_test.moc"
