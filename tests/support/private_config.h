#pragma once
// A main for the tests on the real services: the settings file and the emergency
// copies go to fresh folders, never the user's.

#include <QApplication>
#include <QTemporaryDir>
#include <QtTest>

#define TAMAYURA_PRIVATE_CONFIG_TEST_MAIN(TestClass)             \
    int main(int argc, char** argv) {                            \
        QTemporaryDir config;                                    \
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit()); \
        QTemporaryDir state;                                     \
        qputenv("XDG_STATE_HOME", state.path().toLocal8Bit());   \
        QApplication app(argc, argv);                            \
        TestClass test;                                          \
        return QTest::qExec(&test, argc, argv);                  \
    }
