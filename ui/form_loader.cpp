#include "ui/form_loader.h"

#include <QCoreApplication>
#include <QIODevice>
#include <QStringList>
#include <QWidget>

#include <stdexcept>

namespace tarn {

void TFormLoader::Load(QWidget* form, QWidget* content, QIODevice& device,
                       const std::function<void()>& formPropertiesSet) {
    // The layout uses Qt's own widgets only. QUiLoader's constructor loads every Designer plugin
    // under the library paths (Debian's pulls in Qt Quick, QML and the network module), so it is
    // made while there are none.
    const QStringList libraryPaths = QCoreApplication::libraryPaths();
    QCoreApplication::setLibraryPaths({});
    TFormLoader loader(form, content, formPropertiesSet);
    QCoreApplication::setLibraryPaths(libraryPaths);
    loader.LoadInto(device);
}

TFormLoader::TFormLoader(QWidget* form, QWidget* content,
                         const std::function<void()>& formPropertiesSet)
    : Form(form), Content(content), FormPropertiesSet(formPropertiesSet) {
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
    if (parent == Form && !ChildMade) {
        ChildMade = true;
        if (FormPropertiesSet) {
            FormPropertiesSet();
        }
    }
    return QUiLoader::createWidget(className, parent == Form ? Content : parent, name);
}

} // namespace tarn
