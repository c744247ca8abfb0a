// A typed key's sound through the real services: SDL, the sound server and the
// null sink that scripts/test starts, whose monitor this test records.

#include "app/frm_main.h"
#include "platform/qt_services.h"
#include "support/private_config.h"
#include "support/sink_recorder.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QtTest>

using testing::SinkRecorder;
constexpr int kRate = SinkRecorder::kRate;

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

        SinkRecorder rec;
        QVERIFY2(rec.start(sink), "the null sink's monitor sends nothing");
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
        qInfo("keystroke to sound at the sink: at most %.1f ms (peak %d)", (onset - before) * 1000.0 / kRate, peak);
        QCOMPARE(w.currentView()->Text(), QStringLiteral("a"));
    }
};

TAMAYURA_PRIVATE_CONFIG_TEST_MAIN(TestSoundOutput)
#include "test_sound_output.moc"
