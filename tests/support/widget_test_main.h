#pragma once

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

// main() of a widget test: the offscreen platform, and a settings folder of this run only
// (the settings path is fixed at its first use, so it is set before anything runs).
#define TESSARINE_WIDGET_TEST_MAIN(TestClass)        \
    int main(int argc, char* argv[]) {               \
        QTemporaryDir appdata;                       \
        qputenv("APPDATA", appdata.path().toUtf8()); \
        qputenv("QT_QPA_PLATFORM", "offscreen");     \
        QApplication app(argc, argv);                \
        TestClass test;                              \
        return QTest::qExec(&test, argc, argv);      \
    }
