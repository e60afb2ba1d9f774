#pragma once

// OpenDialog1: the window's file-open dialog, kept for the window's life so that it remembers
// the file last chosen.

#include <QObject>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

class QFileDialog;
class QWidget;

namespace tarn {

// The longest file name the dialog returns, in characters; a longer choice counts as a failure
// of the dialog (its file-name buffer holds 260 characters, the terminating NUL included).
inline constexpr qsizetype OpenDialogMaxPath = 259;

class TOpenDialog : public QObject {
    Q_OBJECT
public:
    // Called with the configured, not yet shown dialog in place of running it; returns the
    // dialog's answer: the chosen file's path, or none for a cancel or a failure.
    using TAnswerHook = std::function<std::optional<QString>(QFileDialog& dialog)>;

    // Creates the dialog for the window `owner`, which also owns it.
    explicit TOpenDialog(QWidget* owner);

    // Shows the dialog modally to the whole application, placed on the owner's monitor, centred
    // horizontally with a third of the free height above it, offering the file last chosen.
    // Returns true and sets FileName() to the chosen file's full path when the user confirms a
    // file; returns false and leaves FileName() as it was on a cancel or a failure.
    bool Execute();

    // Returns the file last chosen, empty before the first choice.
    QString FileName() const { return ChosenFile; }

    // Answers the dialog through `hook` instead of a person (none: a person answers).
    void SetAnswerHook(TAnswerHook hook) { AnswerHook = std::move(hook); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QFileDialog& Dialog();
    // Moves the dialog to its place for the frame size `frame` (width and height the frame adds).
    void Place(const QSize& frame);
    // Hides the popups of the dialog's fields (the name field's completion list).
    void HidePopups();

    QWidget* Owner;
    QFileDialog* FileDialog = nullptr;
    QString ChosenFile;
    TAnswerHook AnswerHook;
    // While the dialog opens: the frame size it was placed with.
    bool Placing = false;
    QSize PlacedWithFrame;
};

} // namespace tarn
