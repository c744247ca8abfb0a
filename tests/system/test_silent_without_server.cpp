// With no sound server at all the editor types silently: no crash, no wait.

#include "app/main_window.h"
#include "platform/qt_services.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

class TestSilentWithoutServer : public QObject {
    Q_OBJECT
private slots:
    void typingGoesOnWithoutSound() {
        platform::QtServices services;
        services.writeSetting(QStringLiteral("KazahanaSoft"), QStringLiteral("Tamayura"), QStringLiteral("Mode"),
                              QStringLiteral("0"));
        app::MainWindow w(services);
        w.start();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QElapsedTimer t;
        t.start();
        QTest::keyClicks(w.currentView(), QStringLiteral("silent typing"));
        const qint64 typing = t.elapsed();
        QTest::qWait(500);  // the audio thread has tried and given up meanwhile
        QTest::keyClicks(w.currentView(), QStringLiteral("!"));
        QCOMPARE(w.currentView()->text(), QStringLiteral("silent typing!"));
        // A generous bound: what it catches is a keystroke waiting on the sound server.
        QVERIFY2(typing < 2000, qPrintable(QStringLiteral("%1 ms for 13 keys").arg(typing)));
    }
};

int main(int argc, char** argv) {
    QTemporaryDir config, state;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    qputenv("XDG_STATE_HOME", state.path().toLocal8Bit());
    // A server address where nothing listens, and no sound card to fall back to.
    QTemporaryDir runtime;
    qputenv("PULSE_SERVER", ("unix:" + runtime.path() + "/no-server").toLocal8Bit());
    QApplication app(argc, argv);
    TestSilentWithoutServer test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_silent_without_server.moc"
