#pragma once

// The application object: its title, its icon and the central handler that reports the failures
// raised in event handlers.

#include <QApplication>
#include <QString>

#include <exception>
#include <functional>
#include <string>

class QMessageBox;

namespace tarn {

// Returns the application title for the program file `programPath`: the file's name without its
// directory and without everything from the name's first dot on, its first character unchanged
// and the rest in lower case ("/opt/Tarn_Quorvix" gives "Tarn_quorvix").
QString ApplicationTitleFromPath(const QString& programPath);

// Turns off the toolkit's own scaling for high-resolution screens, because the window scales its
// layout itself. Call before the application object is created.
void DisableToolkitScaling();

// Returns the window state that the system asked the program to start in: maximized, minimized
// or none. Only Windows passes such a request to a program (its start-up information); elsewhere
// the answer is none.
Qt::WindowStates StartupWindowState();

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

    // Sets up the application object, its title and its icon.
    TApplication(int& argc, char** argv);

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
