// The least a Qt Widgets program does to show a window: the yardstick of bench/startup.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QLabel window(QStringLiteral("A minimal Qt Widgets window"));
    window.setWindowTitle(QStringLiteral("minimal-window"));
    window.resize(691, 400);
    window.show();
    return QApplication::exec();
}
