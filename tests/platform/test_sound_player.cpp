// The keystroke sound player against SDL's own stand-ins for a sound card: the "disk"
// driver writes what would be heard to a file we can read back, and a driver or sound
// server that is not there stands for a machine without sound.

#include "platform/sound_player.h"
#include "support/test_sounds.h"

#include <QAtomicInt>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fcntl.h>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using platform::SoundPlayer;

namespace {

// The device's rate: a sound at it reaches the device unconverted.
constexpr int kRate = 48000;

// A 16-bit stereo WAV at the device's rate, the same sample on both sides: the device's own
// format, so what the disk driver writes is the file's samples untouched (a converted
// sound may come out a step off).
void writeWav(const QString& path, const std::vector<qint16>& samples, int rate = kRate, int channels = 2) {
    const QByteArray bytes = testing::wavBytes(samples, rate, channels);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Distinct, recognisable sample runs.
std::vector<qint16> ramp(int count, int sign, int from = 100) {
    std::vector<qint16> samples;
    for (int i = 0; i < count; ++i) samples.push_back(qint16(sign * (from + i % 15000)));
    return samples;
}

timespec modifiedAt(const QString& path) {
    struct stat info {};
    stat(QFile::encodeName(path).constData(), &info);
    return info.st_mtim;
}

bool setModifiedAt(const QString& path, timespec when) {
    const timespec times[2] = {{0, UTIME_OMIT}, when};
    return utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

// Sets environment variables for one case and puts the old values back afterwards.
class EnvScope {
public:
    explicit EnvScope(const QList<QPair<QByteArray, QByteArray>>& vars) {
        for (const auto& [name, value] : vars) {
            saved_.append({name, qgetenv(name.constData()), qEnvironmentVariableIsSet(name.constData())});
            if (value.isNull())
                qunsetenv(name.constData());
            else
                qputenv(name.constData(), value);
        }
    }
    ~EnvScope() {
        for (const auto& old : saved_) {
            if (old.wasSet)
                qputenv(old.name.constData(), old.value);
            else
                qunsetenv(old.name.constData());
        }
    }

private:
    struct Saved {
        QByteArray name, value;
        bool wasSet;
    };
    QList<Saved> saved_;
};

// Everything written to stderr while it lives goes to a file instead.
class StderrCapture {
public:
    explicit StderrCapture(const QString& path) : path_(path) {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        FILE* file = std::fopen(QFile::encodeName(path).constData(), "w");
        dup2(fileno(file), STDERR_FILENO);
        std::fclose(file);
    }
    ~StderrCapture() {
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }
    QList<QByteArray> lines() const {
        QFile file(path_);
        if (!file.open(QIODevice::ReadOnly)) return {};
        QList<QByteArray> lines = file.readAll().split('\n');
        lines.removeLast();  // what follows the last newline
        return lines;
    }

private:
    QString path_;
    int saved_ = -1;
};

}  // namespace

class TestSoundPlayer : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    QString good_, longA_, shortB_, notWav_, missing_, output_, voc_, huge_;
    QList<QPair<QByteArray, QByteArray>> diskDriver_;

    // The left channel of what the disk driver has written so far.
    std::vector<qint16> heard() const {
        QFile file(output_);
        if (!file.open(QIODevice::ReadOnly)) return {};
        const QByteArray bytes = file.readAll();
        std::vector<qint16> left;
        for (qsizetype i = 0; i + 3 < bytes.size(); i += 4)
            left.push_back(qint16(quint8(bytes[i]) | (quint8(bytes[i + 1]) << 8)));
        return left;
    }
    bool heardWhole(const std::vector<qint16>& sound) const {
        const auto out = heard();
        return std::search(out.begin(), out.end(), sound.begin(), sound.end()) != out.end();
    }
    // Whether this process holds the disk driver's output file open, i.e. the device is open.
    bool outputOpen() const {
        const QString canonical = QFileInfo(output_).canonicalFilePath();
        const QDir fds("/proc/self/fd");
        for (const QFileInfo& fd : fds.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
            if (fd.symLinkTarget() == canonical) return true;
        }
        return false;
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        good_ = dir_.filePath("good.wav");
        longA_ = dir_.filePath("a.wav");
        shortB_ = dir_.filePath("b.wav");
        notWav_ = dir_.filePath("text.wav");
        missing_ = dir_.filePath("missing.wav");
        output_ = dir_.filePath("heard.raw");
        writeWav(good_, ramp(kRate / 10, 1));
        writeWav(longA_, ramp(kRate, 1));        // 1 s
        writeWav(shortB_, ramp(kRate / 5, -1));  // 0.2 s
        QFile text(notWav_);
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("This is a note, not a sound.\n");
        // A sound of another format, no WAV: a Creative Voice file of 0.1 s.
        voc_ = dir_.filePath("voc.wav");
        QByteArray voc("Creative Voice File\x1A\x1A\x00\x0A\x01\x29\x11", 26);
        const int samples = 2205;
        voc += char(1);  // sound data: length, rate, codec, then the samples
        voc += char((samples + 2) & 0xFF), voc += char(((samples + 2) >> 8) & 0xFF), voc += char(0);
        voc += char(256 - 1000000 / 22050), voc += char(0);
        for (int i = 0; i < samples; ++i) voc += char(i % 2 ? 0xF0 : 0x10);
        voc += char(0);
        QFile vocFile(voc_);
        QVERIFY(vocFile.open(QIODevice::WriteOnly));
        vocFile.write(voc);
        // A WAV far longer than a key's sound: its header says 20 MB of samples, all there.
        huge_ = dir_.filePath("huge.wav");
        writeWav(huge_, ramp(kRate / 10, 1));
        QFile hugeFile(huge_);
        QVERIFY(hugeFile.open(QIODevice::ReadWrite));
        const qint64 dataBytes = 20 << 20;
        hugeFile.seek(4);
        const quint32 riff = quint32(36 + dataBytes), data = quint32(dataBytes);
        hugeFile.write(reinterpret_cast<const char*>(&riff), 4);
        hugeFile.seek(40);
        hugeFile.write(reinterpret_cast<const char*>(&data), 4);
        QVERIFY(hugeFile.resize(44 + dataBytes));
        diskDriver_ = {{"SDL_AUDIODRIVER", "disk"},
                       {"SDL_DISKAUDIOFILE", QFile::encodeName(output_)},
                       {"PULSE_SERVER", QByteArray()}};
    }

    void cleanup() { QFile::remove(output_); }

    void withoutSoundIsSilentAndQuick_data() {
        QTest::addColumn<QByteArray>("driver");
        QTest::addColumn<bool>("needsNoCard");
        QTest::newRow("no such driver") << QByteArray("tamayura-none") << false;
        QTest::newRow("pulse without server") << QByteArray("pulseaudio") << false;
        QTest::newRow("alsa without card") << QByteArray("alsa") << true;
    }
    void withoutSoundIsSilentAndQuick() {
        QFETCH(QByteArray, driver);
        QFETCH(bool, needsNoCard);
        if (needsNoCard && QDir("/dev/snd").exists()) QSKIP("this machine has a sound card");
        EnvScope env(
            {{"SDL_AUDIODRIVER", driver}, {"PULSE_SERVER", QFile::encodeName("unix:" + dir_.filePath("no-server"))}});
        StderrCapture err(dir_.filePath("stderr.txt"));
        QAtomicInt alerts;
        auto player = std::make_unique<SoundPlayer>([&] { alerts.ref(); });

        player->play(good_);
        QTRY_COMPARE(err.lines().size(), 1);  // the device was tried and found missing
        player->play(missing_);
        QTRY_COMPARE(alerts.loadRelaxed(), 1);  // the good file before it gave none

        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < 20; ++i) player->play(good_);
        QVERIFY2(timer.elapsed() < 50, qPrintable(QString::number(timer.elapsed())));
        player->play(missing_);
        QTRY_COMPARE(alerts.loadRelaxed(), 2);

        timer.restart();
        player.reset();
        QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(alerts.loadRelaxed(), 2);
        const auto lines = err.lines();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith("Tamayura: no sound"), lines.first().constData());
    }

    void badPathAlertsOncePerPlay_data() {
        QTest::addColumn<bool>("device");
        QTest::addColumn<QString>("path");
        QTest::newRow("missing, device") << true << QStringLiteral("missing");
        QTest::newRow("not a wav, device") << true << QStringLiteral("notWav");
        QTest::newRow("empty, device") << true << QString();
        // Both would play through the library, but are no short WAV.
        QTest::newRow("not a wav by its header, device") << true << QStringLiteral("voc");
        QTest::newRow("far too long, device") << true << QStringLiteral("huge");
        QTest::newRow("far too long, no device") << false << QStringLiteral("huge");
        QTest::newRow("missing, no device") << false << QStringLiteral("missing");
        QTest::newRow("not a wav, no device") << false << QStringLiteral("notWav");
        QTest::newRow("empty, no device") << false << QString();
    }
    void badPathAlertsOncePerPlay() {
        QFETCH(bool, device);
        QFETCH(QString, path);
        const QMap<QString, QString> files{{"missing", missing_}, {"notWav", notWav_}, {"voc", voc_}, {"huge", huge_}};
        path = files.value(path, path);
        EnvScope env(device ? diskDriver_ : QList<QPair<QByteArray, QByteArray>>{{"SDL_AUDIODRIVER", "tamayura-none"}});
        StderrCapture err(dir_.filePath("stderr.txt"));  // keeps the no-device line out of the log
        QAtomicInt alerts;
        auto player = std::make_unique<SoundPlayer>([&] { alerts.ref(); });
        player->play(path);
        QTRY_COMPARE(alerts.loadRelaxed(), 1);
        player->play(path);
        QTRY_COMPARE(alerts.loadRelaxed(), 2);
        player.reset();
        QCOMPARE(alerts.loadRelaxed(), 2);
    }

    // A sound is heard from its first sample, and the next one cuts it off and is heard whole.
    void newSoundCutsThePlayingOne() {
        EnvScope env(diskDriver_);
        QAtomicInt alerts;
        SoundPlayer player([&] { alerts.ref(); });
        const auto a = ramp(kRate, 1);
        const auto b = ramp(kRate / 5, -1);
        player.play(longA_);
        QTRY_VERIFY(heardWhole({a.front()}));  // it has started
        player.play(shortB_);
        QTRY_VERIFY(heardWhole(b));

        const auto out = heard();
        const auto start = std::find_if(out.begin(), out.end(), [](qint16 s) { return s != 0; });
        size_t at = size_t(start - out.begin());
        size_t ofA = 0;
        while (at < out.size() && out[at] > 0) {
            QCOMPARE(out[at], a[ofA]);
            ++at;
            ++ofA;
        }
        QVERIFY(ofA > 0);
        QVERIFY2(ofA < a.size(), "the first sound was not cut");
        QVERIFY(at + b.size() <= out.size());
        for (size_t i = 0; i < b.size(); ++i) QCOMPARE(out.at(at + i), b[i]);
        QVERIFY(std::all_of(out.begin() + qsizetype(at + b.size()), out.end(), [](qint16 s) { return s == 0; }));
        QCOMPARE(alerts.loadRelaxed(), 0);
    }

    // The editor's own sounds are 44.1 kHz mono: they play at the device's rate, as long as
    // they last, on both sides.
    void aSoundOfAnotherFormatKeepsItsLength() {
        const QString path = dir_.filePath("mono.wav");
        writeWav(path, std::vector<qint16>(4410, 8000), 44100, 1);  // 0.1 s
        EnvScope env(diskDriver_);
        QAtomicInt alerts;
        SoundPlayer player([&] { alerts.ref(); });
        player.play(path);
        // The frames of the sound: loud on the left, and the same on the right.
        const auto loudFrames = [this] {
            QFile file(output_);
            if (!file.open(QIODevice::ReadOnly)) return -1;
            const QByteArray bytes = file.readAll();
            int loud = 0;
            for (qsizetype i = 0; i + 3 < bytes.size(); i += 4) {
                const qint16 left = qint16(quint8(bytes[i]) | (quint8(bytes[i + 1]) << 8));
                const qint16 right = qint16(quint8(bytes[i + 2]) | (quint8(bytes[i + 3]) << 8));
                if (left != right) return -2;
                if (left > 4000) ++loud;
            }
            return loud;
        };
        QTRY_VERIFY(loudFrames() >= kRate / 10 - 48);
        QTest::qWait(100);
        const int loud = loudFrames();
        QVERIFY2(loud >= kRate / 10 - 48 && loud <= kRate / 10 + 48, qPrintable(QString::number(loud)));
        QCOMPARE(alerts.loadRelaxed(), 0);
    }

    // Preloaded sounds play once their files are gone, also after the idle device was
    // closed and opened again.
    void cacheOutlivesFileAndDevice() {
        const QString a = dir_.filePath("cached-a.wav");
        QVERIFY(QFile::copy(longA_, a));
        EnvScope env(diskDriver_);
        QAtomicInt alerts;
        SoundPlayer player([&] { alerts.ref(); });
        player.preload({a});
        player.play(shortB_);
        QTRY_VERIFY(heardWhole(ramp(kRate / 5, -1)));
        QVERIFY(QFile::remove(a));
        player.play(a);
        QTRY_VERIFY(heardWhole(ramp(kRate, 1)));

        QVERIFY(outputOpen());
        QTRY_VERIFY_WITH_TIMEOUT(!outputOpen(), 10000);  // closed when idle
        QVERIFY(QFile::remove(output_));
        player.play(a);
        QTRY_VERIFY(heardWhole(ramp(kRate, 1)));  // heard from a freshly opened device
        QCOMPARE(alerts.loadRelaxed(), 0);
    }

    // A sound file replaced while the editor runs is heard with its new samples, whether the
    // next play finds the change or the preload of the settings dialog's OK does. Each way
    // of replacing differs from the old file in one thing only of size, time and inode.
    void replacedFileIsHeardAnew_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("preloaded");
        for (const char* how : {"rewritten, other length", "rewritten, same length, 1 ns later", "renamed over it"}) {
            QTest::addRow("%s, played", how) << QString::fromLatin1(how) << false;
            QTest::addRow("%s, preloaded", how) << QString::fromLatin1(how) << true;
        }
    }
    void replacedFileIsHeardAnew() {
        QFETCH(QString, how);
        QFETCH(bool, preloaded);
        const QString path = dir_.filePath("replaced.wav");
        const auto before = ramp(22050, 1);
        writeWav(path, before);
        EnvScope env(diskDriver_);
        QAtomicInt alerts;
        SoundPlayer player([&] { alerts.ref(); });
        player.play(path);
        QTRY_VERIFY(heardWhole({before.front()}));  // still playing while it is replaced

        timespec modified = modifiedAt(path);
        std::vector<qint16> after;
        if (how.startsWith("rewritten, other")) {
            after = ramp(11025, -1, 5000);
            writeWav(path, after);
        } else if (how.startsWith("rewritten, same")) {
            after = ramp(22050, -1, 5000);
            writeWav(path, after);
            modified.tv_nsec ^= 1;
        } else {
            after = ramp(22050, -1, 5000);
            writeWav(path + ".new", after);
            QVERIFY(setModifiedAt(path + ".new", modified));
            QCOMPARE(std::rename(QFile::encodeName(path + ".new").constData(), QFile::encodeName(path).constData()), 0);
        }
        QVERIFY(setModifiedAt(path, modified));
        QCOMPARE(QFileInfo(path).size(), 44 + qint64(after.size()) * 4);

        if (preloaded) {
            player.preload({path});
            player.play(shortB_);
            QTRY_VERIFY(heardWhole(ramp(kRate / 5, -1)));  // preloads go first: it is done
            QVERIFY(QFile::remove(path));                  // so the next play can only find it in the cache
        }
        player.play(path);
        QTRY_VERIFY(heardWhole(after));
        QCOMPARE(alerts.loadRelaxed(), 0);
        QFile::remove(path);
    }

    // A sound file spoilt while the editor runs gets the alert, as a file that never loaded
    // does, and its sound again once it is put right.
    void spoiltFileAlerts_data() {
        QTest::addColumn<bool>("device");
        QTest::newRow("device") << true;
        QTest::newRow("no device") << false;
    }
    void spoiltFileAlerts() {
        QFETCH(bool, device);
        const QString path = dir_.filePath("spoilt.wav");
        const auto sound = ramp(kRate, 1);
        writeWav(path, sound);
        EnvScope env(device ? diskDriver_ : QList<QPair<QByteArray, QByteArray>>{{"SDL_AUDIODRIVER", "tamayura-none"}});
        StderrCapture err(dir_.filePath("stderr.txt"));
        QAtomicInt alerts;
        SoundPlayer player([&] { alerts.ref(); });
        player.play(path);
        if (device) {
            QTRY_VERIFY(heardWhole({sound.front()}));  // still playing while it is spoilt
        } else {
            QTRY_COMPARE(err.lines().size(), 1);  // the play has been taken up
            player.play(missing_);
            QTRY_COMPARE(alerts.loadRelaxed(), 1);  // and gave no alert itself
        }
        const int alertsBefore = alerts.loadRelaxed();

        QFile text(path);
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("Not a sound any more.\n");
        text.close();
        player.play(path);
        QTRY_COMPARE(alerts.loadRelaxed(), alertsBefore + 1);

        if (device) {
            const auto fixed = ramp(kRate / 10, -1, 5000);
            writeWav(path, fixed);
            player.play(path);
            QTRY_VERIFY(heardWhole(fixed));
            QCOMPARE(alerts.loadRelaxed(), alertsBefore + 1);
        }
        QFile::remove(path);
    }

    // A FIFO chosen as a sound has nothing to give until someone writes to it; reading
    // it would hold every later sound too.
    void aFifoAlertsAndHoldsNothingUp() {
        const QString fifo = dir_.filePath("sound.fifo");
        QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        EnvScope env(diskDriver_);
        QAtomicInt alerts;
        SoundPlayer player([&] { alerts.ref(); });
        player.play(fifo);
        QTRY_COMPARE(alerts.loadRelaxed(), 1);
        const QString next = dir_.filePath("after-fifo.wav");
        const auto after = ramp(kRate / 10, -1, 3000);
        writeWav(next, after);
        player.play(next);
        QTRY_VERIFY(heardWhole(after));
        QFile::remove(fifo);
        QFile::remove(next);
    }

    // A sound server that takes the connection and never answers keeps SDL's start-up
    // waiting; neither playing nor closing the player may wait with it.
    void hungServerHoldsNothingUp() {
        // Listens and never accepts: the connection is made, the server's answer never comes.
        const QByteArray socketPath = QFile::encodeName(dir_.filePath("silent-server"));
        const int server = socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(server >= 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        QVERIFY(size_t(socketPath.size()) < sizeof address.sun_path);
        std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
        QCOMPARE(bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        QCOMPARE(listen(server, 4), 0);
        const auto waiting = [server] {
            pollfd check{server, POLLIN, 0};
            return poll(&check, 1, 0) == 1;
        };

        EnvScope env({{"SDL_AUDIODRIVER", "pulseaudio"}, {"PULSE_SERVER", "unix:" + socketPath}});
        auto player = std::make_unique<SoundPlayer>([] {});
        player->play(good_);
        QTRY_VERIFY(waiting());  // the audio thread has connected and waits for an answer

        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < 20; ++i) player->play(good_);
        QVERIFY2(timer.elapsed() < 50, qPrintable(QString::number(timer.elapsed())));
        timer.restart();
        player.reset();
        QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
        close(server);  // lets the thread that was left behind finish
    }
};

QTEST_GUILESS_MAIN(TestSoundPlayer)
#include "test_sound_player.moc"
