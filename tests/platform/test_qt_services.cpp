#include "platform/qt_services.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

class TestQtServices : public QObject {
    Q_OBJECT
private slots:
    void programFilesAreBesideTheProgramOrInstalled_data() {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("expected");  // relative to the temporary root
        QTest::newRow("built: beside the program") << QStringList{"bin/baang.wav", "share/tamayura/baang.wav"} << "bin";
        QTest::newRow("installed: share/tamayura") << QStringList{"share/tamayura/baang.wav"} << "share/tamayura";
        QTest::newRow("neither: the program's directory") << QStringList{} << "bin";
    }
    void programFilesAreBesideTheProgramOrInstalled() {
        QFETCH(QStringList, files);
        QFETCH(QString, expected);
        QTemporaryDir root;
        QDir(root.path()).mkpath(QStringLiteral("bin"));
        for (const QString& f : files) {
            QDir(root.path()).mkpath(QFileInfo(f).path());
            QFile file(root.filePath(f));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QCOMPARE(platform::programFilesDirectory(root.filePath(QStringLiteral("bin"))), root.filePath(expected));
    }

    // The helper hand-off ends the editor only when the helper really started.
    void launchingTellsWhetherTheProgramStarted_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<bool>("started");
        QTest::newRow("a program") << "/bin/true" << true;
        QTest::newRow("no such program") << "/nonexistent/viewer" << false;
        QTest::newRow("not executable") << "plain file" << false;
    }
    void launchingTellsWhetherTheProgramStarted() {
        QFETCH(QString, program);
        QFETCH(bool, started);
        QTemporaryDir dir;
        if (!program.startsWith(QLatin1Char('/'))) {
            program = dir.filePath(program);
            QFile file(program);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("#!/bin/sh\n");
        }
        platform::QtServices services;
        QCOMPARE(services.launchProgram(program, {QStringLiteral("/tmp/a file.txt")}), started);
    }

    void dialogFilters_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("nameFilters");
        QTest::newRow("open") << "全てのファイル|*.*|txtファイル|*.txt" << QStringList{"全てのファイル (*)", "txtファイル (*.txt)"};
        QTest::newRow("wav") << "WAVファイル|*.wav" << QStringList{"WAVファイル (*.wav)"};
        QTest::newRow("empty") << "" << QStringList{};
    }
    void dialogFilters() {
        QFETCH(QString, filter);
        QFETCH(QStringList, nameFilters);
        QCOMPARE(platform::toNameFilters(filter), nameFilters);
    }
};

QTEST_GUILESS_MAIN(TestQtServices)
#include "test_qt_services.moc"
