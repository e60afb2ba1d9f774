#pragma once

// The entry of a Qt test program of the window: the program's own application object (with its
// central failure handler), the toolkit's scaling off as in the program, then the test object.

#include "ui/application.h"

#include <QTest>

#define TARN_QTEST_MAIN(TestObject)                                                                \
  int main(int argc, char** argv) {                                                                \
    tarn::DisableToolkitScaling();                                                                 \
    tarn::TApplication application(argv[0]);                                                       \
    TestObject test;                                                                               \
    return QTest::qExec(&test, argc, argv);                                                        \
  }
