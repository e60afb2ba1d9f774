#pragma once

// The program's one window, Form1 of class TForm1.

#include "core/adapted_layout.h"
#include "core/start_action.h"

#include <QFont>
#include <QRect>
#include <QSize>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace tarn {

class TOpenDialog;

// The main window. Its layout, captions, fonts, list items, tab order and the binding of events
// to the handlers below are read from the layout resource main_window.ui when it is created;
// the constructor then gives fonts and controls the places and sizes of core's adapted layout
// (AdaptLayout) for the screen's pixels per inch, control by control name.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    // Creates the window from its layout; "Start!" calls `quorvix`, the library's function.
    // Throws std::runtime_error when the layout cannot be read or lacks a control.
    explicit TForm1(TQuorvixFunction quorvix, QWidget* parent = nullptr);

    // Shows the window at its layout position, or maximized or minimized when `state` (the
    // system's request at start) says so.
    void ShowAtStart(Qt::WindowStates state = Qt::WindowNoState);

    // The 18 components; each one's object name is its field name.
    TOpenDialog* OpenDialog1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* Edit3 = nullptr;
    QLabel* Label3 = nullptr;
    QComboBox* LPos = nullptr;
    QLabel* Label4 = nullptr;
    QComboBox* LCol = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QLineEdit* Edit4 = nullptr;
    QLabel* Label7 = nullptr;
    QLineEdit* Edit5 = nullptr;
    QLabel* Label8 = nullptr;

public Q_SLOTS:
    // "Select a file ...": lets the user choose the big file; its full path goes into Edit1.
    void Button1Click();
    // "Start!": runs the start action on the six inputs and shows its result in Edit2.
    void Button2Click();
    // Keeps the separate-at-page field between "1" and "9999" (ordinal text order).
    void Edit4Change();
    // Keeps the page-count field between "1" and "999" (ordinal text order).
    void Edit5Change();

protected:
    bool event(QEvent* event) override;

private:
    void FindComponents();
    void ApplyWindowFont(int pixelSize);
    void ApplyAdaptedLayout(const TAdaptedLayout& adapted);
    void FitOuterGeometry();

    QScrollArea* ScrollBox = nullptr;
    TQuorvixFunction LibraryFunction;
    QRect OuterGeometry;
    QSize FrameExtra;
};

} // namespace tarn
