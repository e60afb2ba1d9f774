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
    // Reads the layout from `device` into `form`, its children into `content`. Throws
    // std::runtime_error when the layout cannot be read.
    static void Load(QWidget* form, QWidget* content, QIODevice& device);

    QWidget* createWidget(const QString& className, QWidget* parent = nullptr,
                          const QString& name = QString()) override;

private:
    TFormLoader(QWidget* form, QWidget* content);
    void LoadInto(QIODevice& device);

    QWidget* Form;
    QWidget* Content;
    bool FormHandedOut = false;
};

} // namespace tarn
