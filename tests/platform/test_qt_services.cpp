/*
 * Runs the Qt services against real things: temporary folders, started programs, open dialogs and
 * the process environment. The dialog tests share one pattern. A zero-delay timer is set before
 * the blocking call, fires inside the dialog's own event loop, finds the dialog as the active
 * modal widget and acts as the user would. What it sees is copied into locals, which are checked
 * once the call has returned its answer.
 */
#include "platform/file_dialog.h"
#include "platform/native_path.h"
#include "platform/qt_services.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

class TestQtServices : public QObject {
    Q_OBJECT
private slots:
    void programFilesAreBesideTheProgramOrInstalled_data() {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("expected");  // relative to the temporary root
        // With the file in both places, this row also settles the order: the program's own
        // directory wins.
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
            // An empty file is enough, as the search goes by a file being there and not by its
            // content.
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // The installed place is a sibling of bin. Paths are compared as strings, so the answer
        // must come back without a "bin/.." in it.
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
        // A name without a leading slash stands for a file to be made here. It gets a script's
        // first line but no execute permission, so it is the permission that stops the start.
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
        // Labels and patterns alternate between the bars, so four fields make two filters. *.*
        // becomes * because Qt's wildcard would take the dot literally and leave out names without
        // one.
        QTest::newRow("open") << "全てのファイル|*.*|txtファイル|*.txt"
                              << QStringList{"全てのファイル (*)", "txtファイル (*.txt)"};
        QTest::newRow("wav") << "WAVファイル|*.wav" << QStringList{"WAVファイル (*.wav)"};
        // No filter gives an empty list, not a list with one blank entry.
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
            // Must be queued before accept(), which does not return until the question is
            // answered; this timer fires in the question box's own loop. If no question comes up,
            // asked stays empty and the check below fails.
            QTimer::singleShot(0, [&] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    asked = box->text();
                    box->button(QMessageBox::No)->click();
                }
            });
            // Called through QDialog because QFileDialog declares its own accept() protected; the
            // virtual call still reaches it.
            static_cast<QDialog*>(dialog)->accept();  // Save, on the proposed name
            stayedOpen = dialog->isVisible();
            // Ends the dialog that No has kept open; otherwise the blocking call below would not
            // return. A rejected dialog answers with no value.
            dialog->reject();
        });
        const platform::FileDialogRequest request(platform::FileDialogRequest::Save, QString(), QString(), existing);
        QCOMPARE(services.fileDialog(nullptr, request), std::optional<QString>());
        QVERIFY2(asked.contains(QStringLiteral("big.txt")), qPrintable(asked));
        QVERIFY(stayedOpen);
    }

    // Qt lists no file whose name is no UTF-8: the open dialog shows those of its folder
    // below, read as Shift_JIS, and answers with the name's very bytes.
    void theOpenDialogListsNamesQtCannot() {
        QTemporaryDir dir;
        // Names are built as bytes from here on. 0x83 cannot begin a UTF-8 character, so a QString
        // would not carry these names faithfully.
        const QByteArray folder = QFile::encodeName(dir.path());
        const QByteArray memo = folder + "/\x83\x81\x83\x82.txt";  // メモ.txt
        for (const QByteArray& name : {memo, folder + "/\x83\x81.dat", folder + "/plain.txt"}) {
            // The system call takes the bytes as they are, where QFile would encode a QString
            // again.
            const int fd = ::open(name.constData(), O_WRONLY | O_CREAT, 0644);
            QVERIFY(fd >= 0);
            ::close(fd);
        }
        platform::QtServices services;
        QStringList listed;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            // Found by its object name, which must match the one the dialog sets. Without the list
            // the dialog is rejected, so the test fails instead of hanging.
            auto* list = dialog ? dialog->findChild<QListWidget*>(QStringLiteral("oddNames")) : nullptr;
            if (list)
                for (int i = 0; i < list->count(); ++i) listed << list->item(i)->text();
            // Stands for the user's double click or Enter on the entry. The names are collected
            // first, as this may close the dialog.
            if (list && list->count() > 0)
                emit list->itemActivated(list->item(0));
            else if (dialog)
                dialog->reject();
        });
        const platform::FileDialogRequest request(platform::FileDialogRequest::Open, QString(),
                                                  QStringLiteral("txtファイル|*.txt"),
                                                  dir.filePath(QStringLiteral("plain.txt")));
        const std::optional<QString> chosen = services.fileDialog(nullptr, request);
        // plain.txt is missing as well: Qt can list it, so it does not belong among the odd names.
        QCOMPARE(listed, QStringList{QStringLiteral("メモ.txt")});  // the .dat is filtered out
        QVERIFY(chosen);
        // The answer is a QString, yet nativePath must give back the original Shift_JIS bytes, or
        // the chosen file could not be opened under its name.
        QCOMPARE(platform::nativePath(*chosen), memo);
    }

    // What the user did with a box that has キャンセル: a button (Esc presses キャンセル),
    // or a close that pressed none, which callers must not take for either.
    void messageBoxAnswers_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<platform::Answer>("answer");
        QTest::newRow("OK") << "ok" << platform::Answer::Ok;
        QTest::newRow("キャンセル") << "cancel" << platform::Answer::Cancel;
        QTest::newRow("Esc") << "escape" << platform::Answer::Cancel;
        // QMessageBox reports its escape button when it is merely closed, so the plain result
        // cannot tell this row from Esc; the service has to.
        QTest::newRow("the close box, Alt+F4") << "close" << platform::Answer::Closed;
    }
    void messageBoxAnswers() {
        QFETCH(QString, how);
        QFETCH(platform::Answer, answer);
        platform::QtServices services;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            if (how == QLatin1String("ok"))
                box->button(QMessageBox::Ok)->click();
            else if (how == QLatin1String("cancel"))
                box->button(QMessageBox::Cancel)->click();
            else if (how == QLatin1String("escape"))
                QTest::keyClick(box, Qt::Key_Escape);
            else
                box->close();
        });
        QCOMPARE(
            services.messageBox(nullptr, QStringLiteral("開きますか？"), platform::MessageButtons::OkCancel, QString()),
            answer);
    }

    // A path with no space to break at still shows whole, in lines the box can hold.
    void aLongPathIsWrappedInTheBox() {
        // 11 + 24 + 1 = 36 characters up to the last slash, then 124 with nowhere natural to
        // break.
        const QString path = QStringLiteral("/home/user/") + QString(24, QChar(0x3042)) + QLatin1Char('/') +
                             QString(120, QLatin1Char('x')) + QStringLiteral(".txt");
        const QString prompt = QStringLiteral("保存できませんでした。\r\n") + path + QStringLiteral("\r\n理由");
        platform::QtServices services;
        QString shown;
        QRect boxGeometry;
        QTimer::singleShot(0, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                shown = box->text();
                boxGeometry = box->frameGeometry();
                box->button(QMessageBox::Ok)->click();
            }
        });
        services.messageBox(nullptr, prompt, platform::MessageButtons::Ok, QString());
        // Only line breaks may be added: with them removed, both texts must be equal. A \r left in
        // the shown text would fail here.
        QCOMPARE(QString(shown).remove(QLatin1Char('\n')), QString(prompt).remove(QLatin1String("\r\n")));
        const QStringList lines = shown.split(QLatin1Char('\n'));
        // The prompt has three lines of its own, message, path and reason, so more than three
        // means that the path was broken; lines[1] is its first piece.
        QVERIFY2(lines.size() > 3, qPrintable(shown));
        QVERIFY2(lines[1].endsWith(QLatin1Char('/')), qPrintable(shown));  // broken after a folder where it can be
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY2(boxGeometry.width() <= screen.width(), qPrintable(QString::number(boxGeometry.width())));
        // Widths depend on the font, so the lines are measured in the one that message boxes use;
        // the limit of 500 is in pixels.
        QFontMetrics metrics(QApplication::font("QMessageBox"));
        for (const QString& line : lines) QVERIFY2(metrics.horizontalAdvance(line) <= 500, qPrintable(line));
    }

    // $XDG_STATE_HOME when absolute, else ~/.local/state; without a home, no folder at all
    // (never one made at the root).
    void theStateFolder_data() {
        QTest::addColumn<QByteArray>("stateHome");
        QTest::addColumn<QByteArray>("home");
        QTest::addColumn<QString>("folder");
        QTest::newRow("XDG_STATE_HOME") << QByteArray("/s") << QByteArray("/h") << "/s/tamayura";
        QTest::newRow("a relative one is ignored") << QByteArray("s") << QByteArray("/h") << "/h/.local/state/tamayura";
        QTest::newRow("HOME") << QByteArray() << QByteArray("/h") << "/h/.local/state/tamayura";
        QTest::newRow("neither") << QByteArray() << QByteArray() << "";
        QTest::newRow("a relative HOME") << QByteArray() << QByteArray("h") << "";
    }
    void theStateFolder() {
        QFETCH(QByteArray, stateHome);
        QFETCH(QByteArray, home);
        QFETCH(QString, folder);
        // The environment belongs to the whole process, so the old values are kept to be put back
        // for the tests that follow.
        const QByteArray oldState = qgetenv("XDG_STATE_HOME"), oldHome = qgetenv("HOME");
        // An empty array means "not set", both in the rows and when the old values are restored.
        const auto set = [](const char* name, const QByteArray& value) {
            if (value.isEmpty())
                qunsetenv(name);
            else
                qputenv(name, value);
        };
        set("XDG_STATE_HOME", stateHome);
        set("HOME", home);
        const QString got = platform::QtServices().stateDirectory();
        set("XDG_STATE_HOME", oldState);
        set("HOME", oldHome);
        // Compared only after the restore, because a failing QCOMPARE returns at once and would
        // skip anything after it.
        QCOMPARE(got, folder);
    }
};

QTEST_MAIN(TestQtServices)
#include "test_qt_services.moc"
