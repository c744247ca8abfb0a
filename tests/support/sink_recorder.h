#pragma once
// A PulseAudio sink's monitor, recorded by parec into memory as 16-bit samples
// at 48 kHz, for the tests that listen to what the editor played. The server is
// PULSE_SERVER's unless one is named.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>

namespace testing {

struct SinkRecorder {
    static constexpr int kRate = 48000;
    QProcess parec;
    QByteArray data;

    bool start(const QString& sink, const QString& server = {}) {
        QStringList args{
            QStringLiteral("-d"),           sink + QStringLiteral(".monitor"), QStringLiteral("--format=s16le"),
            QStringLiteral("--rate=48000"), QStringLiteral("--channels=1"),    QStringLiteral("--latency-msec=5"),
            QStringLiteral("--raw")};
        if (!server.isEmpty()) args << QStringLiteral("--server=") + server;
        parec.start(QStringLiteral("parec"), args);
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
    // Records for `ms` while the editor's events go on.
    void listen(int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            pump(20);
            QCoreApplication::processEvents();
        }
    }
    qsizetype samples() const { return data.size() / 2; }
    int sample(qsizetype i) const { return qint16(quint8(data[2 * i]) | (quint8(data[2 * i + 1]) << 8)); }
    int peak(qsizetype from, qsizetype to) const {
        int p = 0;
        for (qsizetype i = from; i < to; ++i) p = qMax(p, qAbs(sample(i)));
        return p;
    }
    ~SinkRecorder() {
        parec.terminate();
        if (!parec.waitForFinished(2000)) parec.kill();
        parec.waitForFinished(1000);
    }
};

}  // namespace testing
