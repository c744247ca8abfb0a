// A sound server that stops answering while the editor runs (SIGSTOP): typing
// goes on and no keystroke waits for it; once the server runs again (SIGCONT)
// the keystrokes are heard again; quitting never waits for it. The test runs
// a PulseAudio server of its own, so stopping it disturbs no other test.

#include "app/main_window.h"
#include "platform/qt_services.h"
#include "support/sink_recorder.h"
#include "support/test_sounds.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <csignal>
#include <memory>
#include <vector>

using testing::SinkRecorder;

namespace {

QProcess* g_server = nullptr;
const QString kSink = QStringLiteral("stalled");

bool serverAnswers() {
    QProcess info;
    info.start(QStringLiteral("pactl"), {QStringLiteral("info")});
    return info.waitForFinished(2000) && info.exitStatus() == QProcess::NormalExit && info.exitCode() == 0;
}

// Starts the test's own server (XDG_RUNTIME_DIR says where) and waits until it answers.
bool startServer(QProcess& server) {
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QStringLiteral("pulseaudio"),
                 {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                  QStringLiteral("--log-level=0"),
                  QStringLiteral("--load=module-null-sink sink_name=%1 rate=48000").arg(kSink),
                  QStringLiteral("--load=module-native-protocol-unix")});
    if (!server.waitForStarted(3000)) return false;
    QElapsedTimer t;
    t.start();
    while (!serverAnswers() && t.elapsed() < 5000) QThread::msleep(50);
    return serverAnswers();
}

// A 48 kHz mono WAV of a loud square wave lasting `seconds`.
bool writeTone(const QString& path, int seconds) {
    std::vector<qint16> samples(size_t(48000 * seconds));
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = qint16((i / 24) % 2 ? 20000 : -20000);
    const QByteArray bytes = testing::wavBytes(samples, 48000, 1);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The loudest sample recorded in the `ms` after `key` is typed.
int peakAfterKey(SinkRecorder& rec, QWidget* view, char key, int ms) {
    const qsizetype from = rec.samples();
    QTest::keyClick(view, key);
    rec.listen(ms);
    return rec.peak(from, rec.samples());
}

// How long the editor takes to handle one typed key, in milliseconds.
double keyTime(QWidget* view, char key) {
    QElapsedTimer t;
    t.start();
    QTest::keyClick(view, key);
    return t.nsecsElapsed() / 1e6;
}

}  // namespace

class TestStalledSoundServer : public QObject {
    Q_OBJECT
private slots:
    void typingOutlastsAStoppedServer() {
        if (!g_server) QSKIP("needs pulseaudio and pactl to run a sound server of the test's own");
        QVERIFY2(serverAnswers(), "the test's own sound server does not start");

        auto ownServices = std::make_unique<platform::QtServices>();
        platform::QtServices& services = *ownServices;
        testing::useLetterSound(services, QStringLiteral(TAMAYURA_SOURCE_DIR "/assets/sounds/baang.wav"));
        auto w = std::make_unique<app::MainWindow>(services);
        w->start();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        editor::EditView* view = w->currentView();

        SinkRecorder rec;
        QVERIFY2(rec.start(kSink), "the sink's monitor sends nothing");
        rec.listen(300);
        QVERIFY2(peakAfterKey(rec, view, 'a', 700) > 8000, "no sound before the server was stopped");

        // The server stops; the keystroke feedback must not wait for it.
        QCOMPARE(::kill(pid_t(g_server->processId()), SIGSTOP), 0);
        double slowest = 0;
        for (char c : QByteArray("while the server sleeps")) {
            slowest = qMax(slowest, keyTime(view, c));
            QTest::qWait(40);
        }
        QTest::qWait(2500);  // past the audio thread's idle close, which the server holds up too
        slowest = qMax(slowest, keyTime(view, '!'));
        qInfo("slowest keystroke while the server was stopped: %.2f ms", slowest);
        QCOMPARE(view->text(), QStringLiteral("awhile the server sleeps!"));
        // A generous bound: what it catches is a keystroke waiting for the stopped server.
        QVERIFY2(slowest < 250, qPrintable(QStringLiteral("a keystroke took %1 ms").arg(slowest)));

        // The server goes on: so does the sound.
        QCOMPARE(::kill(pid_t(g_server->processId()), SIGCONT), 0);
        QVERIFY(serverAnswers());
        bool heard = false;
        int attempts = 0;
        while (attempts < 10 && !heard) {
            ++attempts;
            rec.listen(600);  // what was held back has played and gone quiet
            heard = peakAfterKey(rec, view, 'b', 700) > 8000;
        }
        QVERIFY2(heard, "no sound after the server went on");
        qInfo("heard again at keystroke %d after the server went on", attempts);

        // Quitting while the server is stopped again does not wait for it either.
        QCOMPARE(::kill(pid_t(g_server->processId()), SIGSTOP), 0);
        keyTime(view, 'c');
        QTest::qWait(100);
        QElapsedTimer quitting;
        quitting.start();
        w.reset();
        ownServices.reset();
        qInfo("closed in %lld ms with the server stopped", quitting.elapsed());
        QVERIFY2(quitting.elapsed() < 2000, qPrintable(QStringLiteral("%1 ms").arg(quitting.elapsed())));
    }

    // A server that ends and starts again while the user types on: the keys after it are
    // heard, not played on into the device of the server that went.
    void aRestartedServerIsHeardWhileTypingGoesOn() {
        if (!g_server) QSKIP("needs pulseaudio and pactl to run a sound server of the test's own");
        ::kill(pid_t(g_server->processId()), SIGCONT);  // the test before leaves it stopped
        QVERIFY(serverAnswers());
        // The window before was typed into and not saved: its emergency copy would be offered.
        QTemporaryDir state;
        qputenv("XDG_STATE_HOME", state.path().toLocal8Bit());
        auto ownServices = std::make_unique<platform::QtServices>();
        platform::QtServices& services = *ownServices;
        // A sound long enough (6 s) to keep the device open through the server's restart.
        const QString longSound = state.filePath(QStringLiteral("long.wav"));
        QVERIFY(writeTone(longSound, 6));
        testing::useLetterSound(services, longSound);
        auto w = std::make_unique<app::MainWindow>(services);
        w->start();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        editor::EditView* view = w->currentView();
        {
            SinkRecorder rec;
            QVERIFY2(rec.start(kSink), "the sink's monitor sends nothing");
            rec.listen(300);
            QVERIFY2(peakAfterKey(rec, view, 'a', 700) > 8000, "no sound before the server ended");
        }

        // A key while no server is there makes the next try wait 5 s.
        g_server->kill();
        QVERIFY(g_server->waitForFinished(3000));
        keyTime(view, 'b');
        QTest::qWait(500);
        QVERIFY2(startServer(*g_server), "the server does not start again");
        SinkRecorder rec;
        QVERIFY2(rec.start(kSink), "the new server's monitor sends nothing");
        bool heard = false;
        int keys = 0;
        while (keys < 16 && !heard) {
            ++keys;
            heard = peakAfterKey(rec, view, 'c', 500) > 8000;
        }
        QVERIFY2(heard, "no key was heard on the server that started again");
        qInfo("heard at key %d on the server that started again", keys);
    }
};

int main(int argc, char** argv) {
    QTemporaryDir config, state;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    qputenv("XDG_STATE_HOME", state.path().toLocal8Bit());
    QTemporaryDir runtime;
    QProcess server;
    if (!QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty() &&
        !QStandardPaths::findExecutable(QStringLiteral("parec")).isEmpty()) {
        // Everything of this process (SDL, pactl, parec) talks to this server only.
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        qputenv("PULSE_SERVER", ("unix:" + runtime.path() + "/pulse/native").toLocal8Bit());
        qputenv("PULSE_SINK", kSink.toLocal8Bit());
        if (startServer(server)) g_server = &server;
    }
    int result = 0;
    {
        QApplication app(argc, argv);
        TestStalledSoundServer test;
        result = QTest::qExec(&test, argc, argv);
    }
    if (g_server) {
        ::kill(pid_t(server.processId()), SIGCONT);
        server.terminate();
        if (!server.waitForFinished(3000)) server.kill();
    }
    return result;
}
#include "test_stalled_sound_server.moc"
