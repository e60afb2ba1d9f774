#include "ui/open_dialog.h"

#include "ui/scaling.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>
#include <QEvent>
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
        // Qt's own dialog, never the desktop's (a platform theme may offer its own, which ignores
        // the placement and the settings below).
        FileDialog = new QFileDialog(Owner);
        FileDialog->setOption(QFileDialog::DontUseNativeDialog);
        FileDialog->setAcceptMode(QFileDialog::AcceptOpen);
        FileDialog->setFileMode(QFileDialog::AnyFile);
        FileDialog->setSizeGripEnabled(true);
        FileDialog->installEventFilter(this);
        // Nothing of the dialog outlives it: the name field's completion list closes with it.
        connect(FileDialog, &QDialog::finished, this, [this] { HidePopups(); });
    }
    return *FileDialog;
}

bool TOpenDialog::Execute() {
    QFileDialog& dialog = Dialog();
    dialog.setWindowModality(Qt::ApplicationModal);
    if (!ChosenFile.isEmpty()) {
        dialog.selectFile(ChosenFile);
    }

    if (!dialog.testAttribute(Qt::WA_Resized)) {
        dialog.adjustSize(); // the first time; later it keeps the size the user gave it
    }
    // Until the dialog is on the screen its frame is not known: take the owner's meanwhile.
    const QSize ownerFrame =
        Owner != nullptr ? Owner->frameGeometry().size() - Owner->size() : QSize(0, 0);
    Place(ownerFrame);

    std::optional<QString> answer;
    if (AnswerHook) {
        answer = AnswerHook(dialog);
    } else if (dialog.exec() == QDialog::Accepted && dialog.selectedFiles().size() == 1) {
        answer = dialog.selectedFiles().constFirst();
    }
    Placing = false;
    HidePopups();
    if (!answer || answer->isEmpty() || answer->size() > OpenDialogMaxPath) {
        return false;
    }
    ChosenFile = QDir::toNativeSeparators(QFileInfo(*answer).absoluteFilePath());
    return true;
}

void TOpenDialog::Place(const QSize& frame) {
    QScreen* screen = Owner != nullptr ? Owner->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr || FileDialog == nullptr) {
        return;
    }
    PlacedWithFrame = frame;
    Placing = true;
    FileDialog->move(
        DialogPosition(screen->availableGeometry(), FileDialog->size() + PlacedWithFrame));
}

void TOpenDialog::HidePopups() {
    if (FileDialog == nullptr) {
        return;
    }
    for (QCompleter* completer : FileDialog->findChildren<QCompleter*>()) {
        if (completer->popup() != nullptr) {
            completer->popup()->hide();
        }
    }
}

bool TOpenDialog::eventFilter(QObject* watched, QEvent* event) {
    // Once the dialog is on the screen and framed, place it again by its outer size if its frame
    // is not the one it was placed with; later moves are the user's.
    if (watched == FileDialog && Placing) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Move:
        case QEvent::Resize: {
            const QSize frame = FileDialog->frameGeometry().size() - FileDialog->size();
            if (FileDialog->isVisible() && frame != PlacedWithFrame) {
                Place(frame);
            }
            break;
        }
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tarn
