#include "ui/application.h"

#include "core/application_title.h"
#include "core/failure_report.h"

#include <QFontDatabase>
#include <QIcon>
#include <QImageReader>
#include <QList>
#include <QMessageBox>
#include <QPixmap>
#include <QSettings>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarn {

const char* const ToolkitScalingVariables[8] = {"QT_SCALE_FACTOR",
                                                "QT_SCREEN_SCALE_FACTORS",
                                                "QT_SCALE_FACTOR_ROUNDING_POLICY",
                                                "QT_DPI_ADJUSTMENT_POLICY",
                                                "QT_USE_PHYSICAL_DPI",
                                                "QT_FONT_DPI",
                                                "QT_WIDGETS_HIGHDPI_DOWNSCALE",
                                                "QT_AUTO_SCREEN_SCALE_FACTOR"};

void DisableToolkitScaling() {
    for (const char* name : ToolkitScalingVariables) {
        qunsetenv(name);
    }
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
}

void ProvideRuntimeDirectory() {
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        return;
    }
    const uid_t user = ::geteuid();
    passwd entry{};
    passwd* found = nullptr;
    char names[4096];
    if (::getpwuid_r(user, &entry, names, sizeof(names), &found) != 0 || found == nullptr) {
        return;
    }
    QByteArray temporary = qgetenv("TMPDIR");
    if (temporary.isEmpty()) {
        temporary = "/tmp";
    }
    while (temporary.size() > 1 && temporary.endsWith('/')) {
        temporary.chop(1);
    }
    const QByteArray directory = temporary + "/runtime-" + QByteArray(entry.pw_name);
    (void)::mkdir(directory.constData(), 0700); // it may be there already
    struct stat info {};
    if (::lstat(directory.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
        info.st_uid == user && (info.st_mode & 07777) == 0700) {
        qputenv("XDG_RUNTIME_DIR", directory);
    }
}

namespace {

bool StandInFontUsed = false;

std::string LowerCase(const std::string& text) {
    return QString::fromLocal8Bit(text).toLower().toLocal8Bit().toStdString();
}

// Makes the stand-in family take the design's family's place where the system lacks it.
void ChooseFonts() {
    const QString design = QString::fromLatin1(DesignFontFamily);
    StandInFontUsed = !QFontDatabase::families().contains(design, Qt::CaseInsensitive);
    if (StandInFontUsed) {
        QFont::insertSubstitution(design, QString::fromLatin1(StandInFontFamily));
    }
}

// Points the toolkit's own settings (the file dialog keeps its folder history and view there)
// at a path under which no folder can be made, so that they are neither read nor written.
void KeepToolkitSettingsInMemory() {
    const QString nowhere = QStringLiteral("/dev/null");
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        for (const QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope}) {
            QSettings::setPath(format, scope, nowhere);
        }
    }
}

// Returns the program's icon, read by the PNG reader built into the toolkit. Handed the file alone
// (QIcon(path), QImage(path)), the toolkit first loads every image-format plugin it finds (gif,
// ico, jpeg, ...) to ask each whether it reads PNG, and only then takes its own reader.
QIcon ProgramIcon() {
    QImageReader reader(QStringLiteral(":/icons/MAINICON.png"), "png");
    reader.setAutoDetectImageFormat(false);
    return QIcon(QPixmap::fromImage(reader.read()));
}

// What the toolkit gets of the command line: the program's path alone, for the application's
// life (QApplication keeps a reference to both).
char DefaultProgramPath[] = "Tarn_Quorvix";
int ToolkitArgumentCount = 1;
char* ToolkitArguments[2] = {DefaultProgramPath, nullptr};

char** ToolkitArgumentsFor(char* programPath) {
    if (programPath != nullptr && programPath[0] != '\0') {
        ToolkitArguments[0] = programPath;
    }
    return ToolkitArguments;
}

// A message and its context; the context's strings are the toolkit's static texts.
struct THeldMessage {
    QtMsgType Type;
    const char* File;
    int Line;
    const char* Function;
    const char* Category;
    QString Text;
};

QtMessageHandler HandlerBeforeGuard = nullptr;
QList<THeldMessage>* HeldMessages = nullptr;

// Holds back `text`; on the toolkit's fatal error says that there is no display and ends the
// program (a failed write to the standard error leaves the exit code to say it).
void HoldMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        std::fputs(NoDisplayMessage, stderr);
        std::fputc('\n', stderr);
        std::fflush(stderr);
        std::_Exit(1);
    }
    HeldMessages->append(
        {type, context.file, context.line, context.function, context.category, text});
}

} // namespace

TNoDisplayGuard::TNoDisplayGuard() {
    HeldMessages = new QList<THeldMessage>;
    HandlerBeforeGuard = qInstallMessageHandler(HoldMessage);
}

TNoDisplayGuard::~TNoDisplayGuard() {
    qInstallMessageHandler(HandlerBeforeGuard);
    const std::unique_ptr<QList<THeldMessage>> held(HeldMessages);
    HeldMessages = nullptr;
    for (const THeldMessage& message : *held) {
        const QMessageLogContext context(message.File, message.Line, message.Function,
                                         message.Category);
        if (HandlerBeforeGuard != nullptr) {
            HandlerBeforeGuard(message.Type, context, message.Text);
        } else {
            qt_message_output(message.Type, context, message.Text);
        }
    }
}

bool UsesStandInFont() {
    return StandInFontUsed;
}

void ApplyStandInWidth(QFont& font) {
    if (StandInFontUsed &&
        font.family().compare(QLatin1String(DesignFontFamily), Qt::CaseInsensitive) == 0) {
        font.setStretch(StandInFontStretch);
    }
}

TApplication::TApplication(char* programPath)
    : QApplication(ToolkitArgumentCount, ToolkitArgumentsFor(programPath)) {
    KeepToolkitSettingsInMemory();
    ChooseFonts();
    ApplicationTitle = QString::fromLocal8Bit(
        ApplicationTitleFromPath(applicationFilePath().toLocal8Bit().toStdString(), &LowerCase));
    setWindowIcon(ProgramIcon());
    // The menu entry the package installs, by which a desktop tells the window's program.
    setDesktopFileName(QStringLiteral("org.tarn_quorvix.Tarn_Quorvix"));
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
