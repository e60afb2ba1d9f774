#pragma once

// The application object: its title, its icon and the central handler that reports the failures
// raised in event handlers.

#include <QApplication>
#include <QFont>
#include <QString>

#include <exception>
#include <functional>
#include <string>

class QMessageBox;

namespace tarn {

// Turns off the toolkit's own scaling for high-resolution screens, because the window scales its
// layout itself: removes the variables through which a desktop or a user would have the toolkit
// scale windows or override the screen's pixels per inch (ToolkitScalingVariables). Call before
// the application object is created.
void DisableToolkitScaling();

// Where the session sets no XDG_RUNTIME_DIR (a console login, su, a container), sets it to the
// directory that the toolkit would fall back on, $TMPDIR/runtime-<user> (made with mode 0700 when
// it is missing, as the toolkit would make it), so that the toolkit does not print a warning
// about it at start. Leaves it unset when that directory is not the user's own with mode 0700:
// the toolkit then says so itself. Call before the application object is created.
void ProvideRuntimeDirectory();

// The environment variables that DisableToolkitScaling removes.
extern const char* const ToolkitScalingVariables[8];

// The window's font family, as the layout names it.
inline constexpr const char* DesignFontFamily = "MS Sans Serif";
// The family that stands in for DesignFontFamily where the system lacks it, and the width (in
// per cent of its normal width) at which it comes closest to the design's text widths.
inline constexpr const char* StandInFontFamily = "DejaVu Sans";
inline constexpr int StandInFontStretch = 95;

// Returns whether StandInFontFamily stands in for DesignFontFamily in this process (decided when
// the application object is created).
bool UsesStandInFont();

// Sets `font` to the stand-in's width when `font` is the design's family and the stand-in is in
// use; otherwise leaves it as it is. Controls whose font does not set a width take the window's.
void ApplyStandInWidth(QFont& font);

// While it lives, holds back the toolkit's messages; when the toolkit gives up because it
// reaches no display (its fatal error, which would abort the program), prints the one line
// NoDisplayMessage to the standard error instead and ends the program with exit code 1.
// Destroyed, it hands the messages it held back to the handler before it.
class TNoDisplayGuard {
public:
    TNoDisplayGuard();
    ~TNoDisplayGuard();
    TNoDisplayGuard(const TNoDisplayGuard&) = delete;
    TNoDisplayGuard& operator=(const TNoDisplayGuard&) = delete;
};

inline constexpr const char* NoDisplayMessage =
    "Tarn_Quorvix: no display to open the window on (set DISPLAY to a running X server)";

// The program's QApplication and its central failure handler. A failure raised in an event
// handler ends that handler and is reported in a modal error box; the event loop goes on.
//
// The window's handlers run their bodies through RunEventHandler, which hands a failure to
// ReportFailure before it can unwind through Qt's own frames (Qt does not support exceptions
// passing through them: objects in those frames, the event itself among them, would not be
// freed). notify catches what still escapes an event delivery.
class TApplication : public QApplication {
    Q_OBJECT
public:
    // Called with the configured error box in place of showing it; lets a test read the box.
    using TFailureBoxHook = std::function<void(QMessageBox& box)>;

    // Sets up the application object, its title, its icon and its fonts. `programPath` is the
    // program's argv[0] (may be null); the program takes no command-line arguments, and the
    // toolkit gets none either, so that no option (-reverse, -style, -platform, ...) bends the
    // window. Keeps the toolkit from writing or reading its own settings file: the file dialog's
    // memory of the last file lives in the process only.
    explicit TApplication(char* programPath);

    // Returns the application title (ApplicationTitleFromPath of the program file); the caption of
    // error boxes.
    QString Title() const { return ApplicationTitle; }

    // Delivers `event` to `receiver`; reports an exception that escapes the delivery and returns
    // true, the event being handled.
    bool notify(QObject* receiver, QEvent* event) override;

    // Shows the modal error box for a failure whose message is `message` (8-bit text): critical
    // icon, one OK button, caption Title(), text FailureReportText(message). Does nothing while
    // an error box is already open.
    void ReportFailure(const std::string& message);

    // Replaces showing the error box by `hook` (none: show it).
    void SetFailureBoxHook(TFailureBoxHook hook) { FailureBoxHook = std::move(hook); }

    // Returns the application object, or null when it is not a TApplication.
    static TApplication* Instance();

private:
    QString ApplicationTitle;
    TFailureBoxHook FailureBoxHook;
    bool FailureBoxOpen = false;
};

// Runs the event handler body `handler`; a std::exception it throws ends it and goes to the
// application's central failure handler (TApplication::ReportFailure). Outside a TApplication
// the exception is passed on.
template <typename THandler> void RunEventHandler(THandler&& handler) {
    try {
        handler();
    } catch (const std::exception& failure) {
        TApplication* application = TApplication::Instance();
        if (application == nullptr) {
            throw;
        }
        application->ReportFailure(failure.what());
    }
}

} // namespace tarn
