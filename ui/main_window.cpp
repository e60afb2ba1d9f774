#include "ui/main_window.h"

#include "core/page_guard.h"
#include "ui/application.h"
#include "ui/font_measure.h"
#include "ui/form_loader.h"
#include "ui/open_dialog.h"
#include "ui/scaling.h"

#include <QBuffer>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <limits>
#include <stdexcept>
#include <string>

namespace tarn {

namespace {

std::string ToCore(const QString& text) {
    return text.toLocal8Bit().toStdString();
}

QString FromCore(const std::string& text) {
    return QString::fromLocal8Bit(text);
}

int ScreenPixelsPerInch() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? qRound(screen->logicalDotsPerInchY()) : DesignPixelsPerInch;
}

QRect QtRect(const TRect& rect) {
    return QRect(rect.Left, rect.Top, rect.Width, rect.Height);
}

template <typename T> T* Component(QWidget& form, const char* name) {
    T* component = form.findChild<T*>(QLatin1String(name));
    if (component == nullptr) {
        throw std::runtime_error(std::string("The window's layout lacks ") + name);
    }
    return component;
}

void GuardField(QLineEdit& field, const char* upperBound) {
    const auto replacement = GuardPageText(ToCore(field.text()), upperBound);
    if (replacement) {
        field.setText(FromCore(*replacement));
    }
}

} // namespace

TForm1::TForm1(TQuorvixFunction quorvix, QWidget* parent)
    : QWidget(parent), LibraryFunction(std::move(quorvix)) {
    // The controls sit on a widget inside a frameless scroll area that fills the window, so that
    // a window smaller than its controls shows scroll bars and the controls never move or grow.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    ScrollBox = new QScrollArea(this);
    ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
    ScrollBox->setFrameShape(QFrame::NoFrame);
    ScrollBox->setFocusPolicy(Qt::NoFocus);
    ScrollBox->setWidgetResizable(false);
    ScrollBox->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(ScrollBox);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("ScrollContent"));
    ScrollBox->setWidget(content);

    QFile layoutFile(QStringLiteral(":/main_window.ui"));
    if (!layoutFile.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("The window's layout resource is missing");
    }
    QBuffer layoutText;
    layoutText.setData(layoutFile.readAll());
    const TFormLayout formLayout = ReadFormLayout(layoutText.data().toStdString());
    const TAdaptedLayout adapted = AdaptLayout(formLayout, ScreenPixelsPerInch(), TQtFontMeasure());

    // The window takes its screen font before its controls are made, so that they are made in
    // it: each font a control lays text out in costs a font look-up, and the layout's own (of
    // 120 pixels per inch) would be dropped right after.
    layoutText.open(QIODevice::ReadOnly);
    TFormLoader::Load(this, content, layoutText,
                      [&] { ApplyWindowFont(adapted.WindowFont.PixelSize); });
    OuterGeometry = QtRect(formLayout.OuterGeometry);

    OpenDialog1 = new TOpenDialog(this);
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    FindComponents();
    ApplyAdaptedLayout(adapted);

    resize(OuterGeometry.size());
    move(OuterGeometry.topLeft());
}

void TForm1::FindComponents() {
    Edit1 = Component<QLineEdit>(*this, "Edit1");
    Button1 = Component<QPushButton>(*this, "Button1");
    Button2 = Component<QPushButton>(*this, "Button2");
    Edit2 = Component<QLineEdit>(*this, "Edit2");
    Label1 = Component<QLabel>(*this, "Label1");
    Label2 = Component<QLabel>(*this, "Label2");
    Edit3 = Component<QLineEdit>(*this, "Edit3");
    Label3 = Component<QLabel>(*this, "Label3");
    LPos = Component<QComboBox>(*this, "LPos");
    Label4 = Component<QLabel>(*this, "Label4");
    LCol = Component<QComboBox>(*this, "LCol");
    Label5 = Component<QLabel>(*this, "Label5");
    Label6 = Component<QLabel>(*this, "Label6");
    Edit4 = Component<QLineEdit>(*this, "Edit4");
    Label7 = Component<QLabel>(*this, "Label7");
    Edit5 = Component<QLineEdit>(*this, "Edit5");
    Label8 = Component<QLabel>(*this, "Label8");

    // The edit part of a drop-down list has no length limit either; a .ui file cannot reach it.
    for (QComboBox* list : {LPos, LCol}) {
        list->lineEdit()->setMaxLength(std::numeric_limits<int>::max());
    }
}

// Sets the window's font to the layout's at `pixelSize`.
void TForm1::ApplyWindowFont(int pixelSize) {
    QFont windowFont = font();
    ApplyStandInWidth(windowFont);
    windowFont.setPixelSize(pixelSize);
    setFont(windowFont);
}

// Gives each control of `adapted` its font and its place and size, by the control's name.
void TForm1::ApplyAdaptedLayout(const TAdaptedLayout& adapted) {
    // Already set when the layout has controls, before they were made.
    ApplyWindowFont(adapted.WindowFont.PixelSize);
    QWidget* content = ScrollBox->widget();
    for (const TControlRow& row : adapted.Controls) {
        auto* control = content->findChild<QWidget*>(QString::fromStdString(row.Name),
                                                     Qt::FindDirectChildrenOnly);
        if (control == nullptr) {
            throw std::runtime_error("The window's layout lacks " + row.Name);
        }
        if (row.OwnFont) {
            QFont ownFont = control->font();
            ApplyStandInWidth(ownFont);
            ownFont.setPixelSize(row.Font.PixelSize);
            control->setFont(ownFont);
        }
        control->setGeometry(QtRect(row.Rect));
    }
    content->resize(adapted.Extent.Width, adapted.Extent.Height);
}

void TForm1::ShowAtStart(Qt::WindowStates state) {
    if (state.testFlag(Qt::WindowMinimized)) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        showMinimized();
    } else if (state.testFlag(Qt::WindowMaximized)) {
        showMaximized();
    } else {
        show();
    }
}

bool TForm1::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowStateChange:
        FitOuterGeometry();
        break;
    default:
        break;
    }
    return handled;
}

// Qt places a window by its frame but sizes it by its client area, and learns the frame's size
// only once the window is on the screen: correct the client size whenever the frame changes.
void TForm1::FitOuterGeometry() {
    if (!isVisible() || windowState() != Qt::WindowNoState) {
        return;
    }
    const QSize extra = frameGeometry().size() - size();
    if (extra == FrameExtra) {
        return;
    }
    FrameExtra = extra;
    move(OuterGeometry.topLeft());
    resize(ClientSizeForOuter(OuterGeometry.size(), extra));
}

void TForm1::Button1Click() {
    RunEventHandler([this] {
        if (OpenDialog1->Execute()) {
            Edit1->setText(OpenDialog1->FileName());
        }
    });
}

void TForm1::Button2Click() {
    RunEventHandler([this] {
        TStartInputs inputs;
        inputs.SourcePath = ToCore(Edit1->text());
        inputs.SeparateAtPageText = ToCore(Edit4->text());
        inputs.PageCountText = ToCore(Edit5->text());
        inputs.LinkText = ToCore(Edit3->text());
        inputs.PositionText = ToCore(LPos->currentText());
        inputs.ColourText = ToCore(LCol->currentText());
        const int32_t result = RunStartAction(inputs, LibraryFunction);
        Edit2->setText(FromCore(StartResultText(result)));
    });
}

void TForm1::Edit4Change() {
    RunEventHandler([this] { GuardField(*Edit4, SeparateAtPageUpperBound); });
}

void TForm1::Edit5Change() {
    RunEventHandler([this] { GuardField(*Edit5, PageCountUpperBound); });
}

} // namespace tarn
