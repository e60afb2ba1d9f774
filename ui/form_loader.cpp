#include "ui/form_loader.h"

#include <QIODevice>
#include <QWidget>

#include <stdexcept>

namespace tarn {

TFormLoader::TFormLoader(QWidget* form, QWidget* content) : Form(form), Content(content) {
    // The layout uses Qt's own widgets only: load no Designer plugins from the system.
    clearPluginPaths();
}

void TFormLoader::LoadInto(QIODevice& device) {
    QWidget* loaded = load(&device, nullptr);
    if (loaded != Form) {
        throw std::runtime_error("The window's layout cannot be read: " +
                                 errorString().toLocal8Bit().toStdString());
    }
}

QWidget* TFormLoader::createWidget(const QString& className, QWidget* parent, const QString& name) {
    if (parent == nullptr && !FormHandedOut) {
        FormHandedOut = true;
        Form->setObjectName(name);
        return Form;
    }
    return QUiLoader::createWidget(className, parent == Form ? Content : parent, name);
}

} // namespace tarn
