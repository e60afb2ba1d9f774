#pragma once

// The window's tab order as the user walks it.

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QStringList>
#include <QTest>
#include <QWidget>

namespace tarn::test {

// Returns the object names of the controls that the Tab key reaches from `start` on, in order,
// until it comes round again (a list's inner edit counts as the list).
inline QStringList TabSequence(QWidget* start) {
    QStringList sequence;
    start->setFocus(Qt::OtherFocusReason);
    for (int step = 0; step < 12; ++step) {
        QWidget* focus = QApplication::focusWidget();
        if (focus == nullptr) {
            break;
        }
        if (qobject_cast<QComboBox*>(focus->parentWidget()) != nullptr) {
            focus = focus->parentWidget();
        }
        if (sequence.contains(focus->objectName())) {
            break;
        }
        sequence.append(focus->objectName());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    return sequence;
}

} // namespace tarn::test
