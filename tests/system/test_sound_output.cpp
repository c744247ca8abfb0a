// A typed key's sound through the real services: SDL, the sound server and the
// null sink "nul" that scripts/test starts, whose monitor this test records. Once on
// PulseAudio and once on PipeWire, through its PulseAudio server and its own protocol.
// How soon is the benchmark's to say (scripts/bench); this test holds that a key after
// a pause, one that finds the device closed, is heard as soon as the keys before it.

#include "app/main_window.h"
#include "platform/qt_services.h"
#include "support/private_config.h"
#include "support/sink_recorder.h"
#include "support/test_sounds.h"

#include <QApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using testing::SinkRecorder;
constexpr int kRate = SinkRecorder::kRate;

namespace {

// What the server at `address` calls itself ("pulseaudio", "PulseAudio (on PipeWire 0.3.65)"),
// or nothing when it does not answer.
QString serverName(const QString& address) {
    QProcess info;
    info.start(QStringLiteral("pactl"), {QStringLiteral("--server=") + address, QStringLiteral("info")});
    if (!info.waitForFinished(5000) || info.exitStatus() != QProcess::NormalExit || info.exitCode() != 0) return {};
    const auto m = QRegularExpression(QStringLiteral("^Server Name: (.*)$"), QRegularExpression::MultilineOption)
                       .match(QString::fromUtf8(info.readAllStandardOutput()));
    return m.captured(1).trimmed();
}

// How long the editor keeps its sound device open without a sound: on PulseAudio it closes
// soon, on PipeWire only after a long silence.
constexpr int kPulseAudioIdleCloseMs = 2000, kPipeWireIdleCloseMs = 30000;
// The recording arrives in steps of parec's latency (5 ms), so a key's mark lags the sink
// by up to one step: latencies of the same key differ by that much.
constexpr double kStepMs = 6.0;

// Presses `key` and listens for `ms`: the time from the key to the first loud sample
// recorded after it, or -1 when none came.
double keyToSound(SinkRecorder& rec, QWidget* view, Qt::Key key, int ms) {
    rec.pump(0);
    const qsizetype mark = rec.samples();
    QTest::keyClick(view, key);
    rec.listen(ms);
    for (qsizetype i = mark; i < rec.samples(); ++i)
        if (qAbs(rec.sample(i)) >= 1000) return (i - mark) * 1000.0 / kRate;
    return -1;
}

}  // namespace

class TestSoundOutput : public QObject {
    Q_OBJECT
private slots:
    void aKeystrokeIsHeardFromItsStart_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("expectedName");
        QTest::addColumn<bool>("native");  // the editor finds PipeWire by its own socket, no PulseAudio server named
        QTest::addColumn<int>("pauseMs");  // the silence before the last key
        // How much later than the keys before it the key after the pause may be heard, in
        // recording steps. A reopened device on PipeWire is a new node that its session
        // manager links before it plays, 5-10 ms; a device slow to open (30 ms more) is still
        // far past two steps.
        QTest::addColumn<int>("steps");
        const QString pipeWire = qEnvironmentVariable("TAMAYURA_TEST_PIPEWIRE");
        const QString onPipeWire = QStringLiteral("PulseAudio (on PipeWire");
        QTest::newRow("PulseAudio, the device closed")
            << qEnvironmentVariable("TAMAYURA_TEST_PULSEAUDIO") << QStringLiteral("pulseaudio") << false
            << kPulseAudioIdleCloseMs + 1500 << 1;
        QTest::newRow("PipeWire's PulseAudio server, the device closed")
            << pipeWire << onPipeWire << false << kPulseAudioIdleCloseMs + 1500 << 2;
        QTest::newRow("PipeWire's own protocol, a pause of typing")
            << pipeWire << onPipeWire << true << kPulseAudioIdleCloseMs + 1500 << 1;
        QTest::newRow("PipeWire's own protocol, the device closed")
            << pipeWire << onPipeWire << true << kPipeWireIdleCloseMs + 1500 << 2;
    }
    void aKeystrokeIsHeardFromItsStart() {
        QFETCH(QString, address);
        QFETCH(QString, expectedName);
        QFETCH(bool, native);
        QFETCH(int, pauseMs);
        QFETCH(int, steps);
        if (address.isEmpty()) QSKIP("needs the null sink that scripts/test starts on this server");
        // Named by scripts/test, so it must be there: a server that did not start fails here.
        const QString name = serverName(address);
        QVERIFY2(name.startsWith(expectedName),
                 qPrintable(name.isEmpty() ? QStringLiteral("no sound server answers at %1").arg(address)
                                           : QStringLiteral("the server at %1 is %2").arg(address, name)));
        const QString sink = QStringLiteral("nul");
        // SDL starts afresh for each window's sound player and reads these then.
        if (native) {
            // A desktop's PipeWire: its socket in the runtime directory, no server named. The
            // sound must reach PipeWire's sink, not the PulseAudio of this test's own runtime.
            qunsetenv("PULSE_SERVER");
            QString dir = address;
            dir.remove(QRegularExpression(QStringLiteral("^unix:|/pulse/native$")));
            qputenv("PIPEWIRE_RUNTIME_DIR", dir.toLocal8Bit());
        } else {
            qputenv("PULSE_SERVER", address.toLocal8Bit());
            qunsetenv("PIPEWIRE_RUNTIME_DIR");
        }
        qputenv("PULSE_SINK", sink.toLocal8Bit());
        // The typing takes long enough for an emergency copy, which would put the offer in
        // front of the next row's window.
        QTemporaryDir state;
        qputenv("XDG_STATE_HOME", state.path().toLocal8Bit());

        platform::QtServices services;
        testing::useLetterSound(services, QStringLiteral(TAMAYURA_SOURCE_DIR "/assets/sounds/baang.wav"));
        app::MainWindow w(services);
        w.start();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));

        SinkRecorder rec;
        QVERIFY2(rec.start(sink, address), "the null sink's monitor sends nothing");
        QTest::qWait(300);  // the preload has decoded the sound meanwhile
        rec.pump(0);
        const qsizetype before = rec.samples();
        QCOMPARE(rec.peak(qMax<qsizetype>(before - kRate / 10, 0), before), 0);  // silence before the key

        QTest::keyClick(w.currentView(), Qt::Key_A);
        rec.listen(1000);
        const int peak = rec.peak(before, rec.samples());
        QVERIFY2(peak > 8000, qPrintable(QStringLiteral("peak %1").arg(peak)));
        qsizetype onset = before;
        while (onset < rec.samples() && qAbs(rec.sample(onset)) < 1000) ++onset;
        qInfo("%s: keystroke to sound at the sink: at most %.1f ms (peak %d)", qPrintable(name),
              (onset - before) * 1000.0 / kRate, peak);

        // Keys half a second apart (the sound lasts a third), then one after a pause.
        double slowest = 0;
        QStringList heard;
        for (int i = 0; i < 4; ++i) {
            const double ms = keyToSound(rec, w.currentView(), Qt::Key_S, 500);
            QVERIFY2(ms >= 0, qPrintable(QStringLiteral("key %1 was not heard").arg(i + 2)));
            slowest = qMax(slowest, ms);
            heard << QString::number(ms, 'f', 1);
        }
        rec.listen(pauseMs);
        const double afterPause = keyToSound(rec, w.currentView(), Qt::Key_D, 1000);
        qInfo("%s: keys %s ms, after %d ms of silence %.1f ms", qPrintable(name),
              qPrintable(heard.join(QLatin1String(", "))), pauseMs, afterPause);
        QVERIFY2(afterPause >= 0, "the key after the pause was not heard");
        QVERIFY2(
            afterPause <= slowest + steps * kStepMs,
            qPrintable(QStringLiteral("the key after %1 ms of silence took %2 ms, the keys before it at most %3 ms")
                           .arg(pauseMs)
                           .arg(afterPause, 0, 'f', 1)
                           .arg(slowest, 0, 'f', 1)));
        QCOMPARE(w.currentView()->text(), QStringLiteral("assssd"));
    }
};

TAMAYURA_PRIVATE_CONFIG_TEST_MAIN(TestSoundOutput)
#include "test_sound_output.moc"
