// A typed key's sound through the real services: SDL, the sound server and the
// null sink that scripts/test starts, whose monitor this test records.

#include "app/frm_main.h"
#include "platform/qt_services.h"
#include "support/private_config.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int kRate = 48000;

// The recording so far, as 16-bit samples.
struct Recorder {
    QProcess parec;
    QByteArray data;

    bool start(const QString& sink) {
        parec.start(QStringLiteral("parec"), {QStringLiteral("-d"), sink + QStringLiteral(".monitor"),
                                              QStringLiteral("--format=s16le"), QStringLiteral("--rate=48000"),
                                              QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=5"),
                                              QStringLiteral("--raw")});
        if (!parec.waitForStarted(3000)) return false;
        // An idle null sink sends nothing for a second or two: wait until bytes flow.
        QElapsedTimer t;
        t.start();
        while (data.size() < kRate / 10 * 2 && t.elapsed() < 8000) pump(50);
        return data.size() >= kRate / 10 * 2;
    }
    void pump(int ms) {
        parec.waitForReadyRead(ms);
        data += parec.readAllStandardOutput();
    }
    qsizetype samples() const { return data.size() / 2; }
    int sample(qsizetype i) const { return qint16(quint8(data[2 * i]) | (quint8(data[2 * i + 1]) << 8)); }
    int peak(qsizetype from, qsizetype to) const {
        int p = 0;
        for (qsizetype i = from; i < to; ++i) p = qMax(p, qAbs(sample(i)));
        return p;
    }
    ~Recorder() {
        parec.terminate();
        parec.waitForFinished(2000);
    }
};

}  // namespace

class TestSoundOutput : public QObject {
    Q_OBJECT
private slots:
    void aKeystrokeIsHeardFromItsStart() {
        const QString sink = qEnvironmentVariable("TAMAYURA_TEST_SINK");
        if (sink.isEmpty()) QSKIP("needs the PulseAudio null sink that scripts/test starts");

        platform::QtServices services;
        const QString app = QStringLiteral("KazahanaSoft"), section = QStringLiteral("Tamayura");
        services.writeSetting(app, section, QStringLiteral("Mode"), QStringLiteral("0"));
        services.writeSetting(app, section, QStringLiteral("UseDefoult"), QStringLiteral("0"));
        services.writeSetting(app, section, QStringLiteral("NarasuName4"),
                              QStringLiteral(TAMAYURA_SOURCE_DIR "/assets/sounds/baang.wav"));
        frmMain w(services);
        w.Form_Load();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));

        Recorder rec;
        QVERIFY2(rec.start(sink), "the null sink's monitor sends nothing");
        QTest::qWait(300);  // the preload has decoded the sound meanwhile
        rec.pump(0);
        const qsizetype before = rec.samples();
        QCOMPARE(rec.peak(qMax<qsizetype>(before - kRate / 10, 0), before), 0);  // silence before the key

        QTest::keyClick(w.currentView(), Qt::Key_A);
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 1000) {
            rec.pump(20);
            QCoreApplication::processEvents();
        }
        const int peak = rec.peak(before, rec.samples());
        QVERIFY2(peak > 8000, qPrintable(QStringLiteral("peak %1").arg(peak)));
        qsizetype onset = before;
        while (onset < rec.samples() && qAbs(rec.sample(onset)) < 1000) ++onset;
        qInfo("keystroke to sound at the sink: at most %.1f ms (peak %d)", (onset - before) * 1000.0 / kRate, peak);
        QCOMPARE(w.currentView()->Text(), QStringLiteral("a"));
    }
};

TAMAYURA_PRIVATE_CONFIG_TEST_MAIN(TestSoundOutput)
#include "test_sound_output.moc"
