#include "ui/open_dialog.h"

#include "ui/scaling.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>

namespace tarn {

TOpenDialog::TOpenDialog(QWidget* owner) : QObject(owner), Owner(owner) {}

QFileDialog& TOpenDialog::Dialog() {
    if (FileDialog == nullptr) {
        // No title, filter, default extension or initial directory of its own. AnyFile: neither
        // the file nor its directory has to exist; one file at a time.
        FileDialog = new QFileDialog(Owner);
        FileDialog->setAcceptMode(QFileDialog::AcceptOpen);
        FileDialog->setFileMode(QFileDialog::AnyFile);
        FileDialog->setSizeGripEnabled(true);
    }
    return *FileDialog;
}

bool TOpenDialog::Execute() {
    QFileDialog& dialog = Dialog();
    dialog.setWindowModality(Qt::ApplicationModal);
    if (!ChosenFile.isEmpty()) {
        dialog.selectFile(ChosenFile);
    }

    QScreen* screen = Owner != nullptr ? Owner->screen() : QGuiApplication::primaryScreen();
    if (screen != nullptr) {
        if (!dialog.testAttribute(Qt::WA_Resized)) {
            dialog.adjustSize(); // the first time; later it keeps the size the user gave it
        }
        dialog.move(DialogPosition(screen->availableGeometry(), dialog.size()));
    }

    std::optional<QString> answer;
    if (AnswerHook) {
        answer = AnswerHook(dialog);
    } else if (dialog.exec() == QDialog::Accepted && dialog.selectedFiles().size() == 1) {
        answer = dialog.selectedFiles().constFirst();
    }
    if (!answer || answer->isEmpty() || answer->size() > OpenDialogMaxPath) {
        return false;
    }
    ChosenFile = QDir::toNativeSeparators(QFileInfo(*answer).absoluteFilePath());
    return true;
}

} // namespace tarn
