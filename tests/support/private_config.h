#pragma once
// A main for the tests on the real services: the settings file goes to a fresh
// configuration directory, never the user's.

#include <QApplication>
#include <QTemporaryDir>
#include <QtTest>

#define TAMAYURA_PRIVATE_CONFIG_TEST_MAIN(TestClass)                     \
    int main(int argc, char** argv) {                                    \
        QTemporaryDir config;                                            \
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());         \
        QApplication app(argc, argv);                                    \
        TestClass test;                                                  \
        return QTest::qExec(&test, argc, argv);                          \
    }
