#pragma once

// Reads a window's layout from a Qt Designer file into an existing window object.

#include <QUiLoader>

class QIODevice;

namespace tarn {

// A QUiLoader that hands back `form` for the layout's top-level element, so that the layout's
// properties and connections apply to that object, and creates the top-level element's children
// inside `content` (a widget inside `form`).
class TFormLoader : public QUiLoader {
    Q_OBJECT
public:
    TFormLoader(QWidget* form, QWidget* content);

    // Reads the layout from `device` into the form. Throws std::runtime_error when the layout
    // cannot be read.
    void LoadInto(QIODevice& device);

    QWidget* createWidget(const QString& className, QWidget* parent = nullptr,
                          const QString& name = QString()) override;

private:
    QWidget* Form;
    QWidget* Content;
    bool FormHandedOut = false;
};

} // namespace tarn
