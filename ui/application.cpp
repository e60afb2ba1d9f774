#include "ui/application.h"

#include "core/failure_report.h"

#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>

#include <exception>

#if defined(_WIN32)
#  define NOMINMAX
#  define WIN32_LEAN_AND_MEAN
#  include <windows.h>
#endif

namespace tarn {

QString ApplicationTitleFromPath(const QString& programPath) {
    QString name = QFileInfo(programPath).fileName();
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        name.truncate(dot);
    }
    if (name.isEmpty()) {
        return name;
    }
    return name.left(1) + name.mid(1).toLower();
}

void DisableToolkitScaling() {
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
}

Qt::WindowStates StartupWindowState() {
#if defined(_WIN32)
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    GetStartupInfoW(&startup);
    if ((startup.dwFlags & STARTF_USESHOWWINDOW) != 0) {
        switch (startup.wShowWindow) {
        case SW_SHOWMAXIMIZED:
            return Qt::WindowMaximized;
        case SW_SHOWMINIMIZED:
        case SW_SHOWMINNOACTIVE:
        case SW_MINIMIZE:
            return Qt::WindowMinimized;
        default:
            break;
        }
    }
#endif
    return Qt::WindowNoState;
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    ApplicationTitle = ApplicationTitleFromPath(applicationFilePath());
    setWindowIcon(QIcon(QStringLiteral(":/icons/MAINICON.png")));
}

TApplication* TApplication::Instance() {
    return qobject_cast<TApplication*>(instance());
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& failure) {
        ReportFailure(failure.what());
        return true;
    }
}

void TApplication::ReportFailure(const std::string& message) {
    if (FailureBoxOpen) {
        return;
    }
    FailureBoxOpen = true;
    struct TReset {
        bool& Flag;
        ~TReset() { Flag = false; }
    } reset{FailureBoxOpen};

    QMessageBox box(QMessageBox::Critical, ApplicationTitle,
                    QString::fromLocal8Bit(FailureReportText(message)), QMessageBox::Ok,
                    activeWindow());
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    if (FailureBoxHook) {
        FailureBoxHook(box);
    } else {
        box.exec();
    }
}

} // namespace tarn
