#include "platform/qt_services.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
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

    // Save as may propose a file that exists (one named at start but not loaded):
    // choosing it asks before replacing it, and No keeps the file and the dialog.
    void theSaveDialogAsksBeforeReplacingAFile() {
        QTemporaryDir dir;
        const QString existing = dir.filePath(QStringLiteral("big.txt"));
        {
            QFile f(existing);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        platform::QtServices services;
        QString asked;
        bool stayedOpen = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            QTimer::singleShot(0, [&] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    asked = box->text();
                    box->button(QMessageBox::No)->click();
                }
            });
            static_cast<QDialog*>(dialog)->accept();  // Save, on the proposed name
            stayedOpen = dialog->isVisible();
            dialog->reject();
        });
        const platform::FileDialogRequest request(platform::FileDialogRequest::Save, QString(), QString(), existing);
        QCOMPARE(services.fileDialog(nullptr, request), std::optional<QString>());
        QVERIFY2(asked.contains(QStringLiteral("big.txt")), qPrintable(asked));
        QVERIFY(stayedOpen);
    }
};

QTEST_MAIN(TestQtServices)
#include "test_qt_services.moc"
