#pragma once

// Reads a window's layout from a Qt Designer file into an existing window object.

#include <QUiLoader>

#include <functional>

class QIODevice;

namespace tarn {

// A QUiLoader that hands back `form` for the layout's top-level element, so that the layout's
// properties and connections apply to that object, and creates the top-level element's children
// inside `content` (a widget inside `form`).
class TFormLoader : public QUiLoader {
    Q_OBJECT
public:
    // Reads the layout from `device` into `form`, its children into `content`. Calls
    // `formPropertiesSet` (when given) once, as soon as the layout's own properties for `form` are
    // set and before its first child is made (QUiLoader sets an element's properties before it
    // makes its children), so that what the children inherit from `form` can be settled before
    // they are made. Throws std::runtime_error when the layout cannot be read.
    static void Load(QWidget* form, QWidget* content, QIODevice& device,
                     const std::function<void()>& formPropertiesSet = {});

    QWidget* createWidget(const QString& className, QWidget* parent = nullptr,
                          const QString& name = QString()) override;

private:
    TFormLoader(QWidget* form, QWidget* content, const std::function<void()>& formPropertiesSet);
    void LoadInto(QIODevice& device);

    QWidget* Form;
    QWidget* Content;
    std::function<void()> FormPropertiesSet;
    bool FormHandedOut = false;
    bool ChildMade = false;
};

} // namespace tarn
