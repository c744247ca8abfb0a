// A Shift_JIS file named on the command line, opened by the real services.

#include "app/main_window.h"
#include "platform/qt_services.h"

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

namespace {
QString g_path;  // the file the command line names
}

class TestCommandLineOpen : public QObject {
    Q_OBJECT
private slots:
    void theNamedFileOpens() {
        platform::QtServices services;
        QCOMPARE(services.commandLine(), g_path);
        app::MainWindow w(services);
        w.start();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.windowTitle(), QStringLiteral("日本語 メモ.txt  Tamayura"));
        QCOMPARE(w.statusStrip()->text(), g_path);
        QCOMPARE(w.currentView()->text(), QStringLiteral("たまゆら\r\n①～ｱ\r\n"));
        QVERIFY(!w.document().isModified());
    }
};

int main(int argc, char** argv) {
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toLocal8Bit());
    g_path = dir.filePath(QStringLiteral("日本語 メモ.txt"));
    QFile file(g_path);
    if (!file.open(QIODevice::WriteOnly)) return 1;
    file.write("\x82\xBD\x82\xDC\x82\xE4\x82\xE7\r\n\x87\x40\x81\x60\xB1\r\n");
    file.close();

    // The program's own command line: its name and the file, as one argument.
    QByteArray program = argv[0], path = g_path.toLocal8Bit();
    int appArgc = 2;
    char* appArgv[] = {program.data(), path.data(), nullptr};
    QApplication app(appArgc, appArgv);
    TestCommandLineOpen test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_command_line_open.moc"
