// The built program on a real X server, driven by real key events: what a user
// sees (caption, status strip, title card, the figure, the quit question), hears
// (the null sink's monitor) and finds in the settings file afterwards.
// Needs the display and the sound sink that scripts/test starts.

#include "support/screenshot_area.h"
#include "support/x_session.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <functional>
#include <optional>

using testing::Area;
using testing::look;
using testing::poll;

namespace {

constexpr int kRate = 48000;
constexpr int kLoud = 1000;         // a sample at least this far from 0 is sound
constexpr int kTwipsPerPixel = 15;  // Xvfb without Xft.dpi: Qt takes 96 dpi

QProcessEnvironment g_toolEnv;  // DISPLAY for xdotool and import
QString g_display;
QString g_sink;                   // a null sink of this test's own on the sound server, or empty
QString g_sinkModule;             // its module index, unloaded at the end
QTemporaryDir* g_home = nullptr;  // HOME and XDG_CONFIG_HOME of every run
testing::DisplayLock* g_displayLock = nullptr;

QString tool(const QString& program, const QStringList& args, int timeoutMs = 5000, bool* ok = nullptr,
             QString* errors = nullptr) {
    return testing::runTool(g_toolEnv, program, args, timeoutMs, ok, errors);
}

QString xdo(const QStringList& args) { return tool(QStringLiteral("xdotool"), args); }

QString settingsFile() { return g_home->filePath(QStringLiteral("config/KazahanaSoft/KazahanaSoft.ini")); }

QString stored(const QString& key) {
    QSettings s(settingsFile(), QSettings::IniFormat);
    return s.value(key).toString();
}

// Areas of the main window, from its bottom edge (no window manager: the window is
// its client area). The strip is 41 px high in Guilty and Card, 16 px in Normal.
QRect stripMiddle(const QImage& img) {  // away from the path at the left and the figure at the right
    return QRect(img.width() * 3 / 10, img.height() - 38, img.width() * 4 / 10, 34);
}
QRect stripBottom(const QImage& img) {  // inside the strip in every mode
    return QRect(img.width() * 3 / 10, img.height() - 12, img.width() * 4 / 10, 8);
}
QRect figureCorner(const QImage& img) { return QRect(img.width() - 44, img.height() - 44, 42, 42); }

// The program, started on the test display; killed by its PID on every way out. Its
// emergency copies go to a folder of its own: one left by another run would be offered
// at the start, in front of the window.
struct Program {
    QTemporaryDir state;
    QProcess process;
    QString window;  // its main window's id, once found

    bool start(const QStringList& args) {
        QProcessEnvironment env = testing::displayEnv(g_display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("HOME"), g_home->path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), g_home->filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), state.path());
        for (const char* im : {"QT_IM_MODULE", "XMODIFIERS", "GTK_IM_MODULE"}) env.remove(QString::fromLatin1(im));
        if (!g_sink.isEmpty()) env.insert(QStringLiteral("PULSE_SINK"), g_sink);  // libpulse's default sink
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.setWorkingDirectory(g_home->path());
        window = testing::startShowing(process, g_toolEnv, QStringLiteral(TAMAYURA_EXE), args);
        return !window.isEmpty();
    }
    QStringList windows() { return testing::visibleWindows(g_toolEnv, process.processId()); }
    // The first visible window other than the main one (a message box), polled.
    QString waitForSecondWindow(int timeoutMs = 3000) {
        QString other;
        poll(
            [&] {
                for (const QString& w : windows())
                    if (w != window) other = w;
                return !other.isEmpty();
            },
            timeoutMs);
        return other;
    }
    bool waitForOnlyMainWindow(int timeoutMs = 3000) {
        return poll([&] { return windows() == QStringList{window}; }, timeoutMs);
    }
    QString caption(const QString& w) { return xdo({QStringLiteral("getwindowname"), w}); }
    QString caption() { return caption(window); }
    bool waitForCaption(const QString& text, int timeoutMs = 3000) {
        return poll([&] { return caption() == text; }, timeoutMs, 10);
    }
    // The outer frame's corner, as the user sees it: with a window manager, its frame's.
    QPoint place() { return testing::windowPlace(g_toolEnv, window).outer().topLeft(); }
    void focus(const QString& w) { xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), w}); }
    void focus() { focus(window); }
    void key(const QStringList& keys) { xdo(QStringList{QStringLiteral("key")} + keys); }
    void type(const QString& text) {
        xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text});
    }
    QImage shot() { return testing::windowShot(g_toolEnv, window); }
    bool waitForEnd(int timeoutMs = 5000) {
        return process.state() == QProcess::NotRunning || process.waitForFinished(timeoutMs);
    }
    ~Program() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(3000);
        }
    }
};

// xdotool typing in the background while the test looks; waited for at the end.
struct Typing {
    QProcess xdotool;
    Typing(const QString& delayMs, const QString& text) {
        xdotool.setProcessEnvironment(g_toolEnv);
        xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), delayMs, text});
    }
    bool started() { return xdotool.waitForStarted(3000); }
    ~Typing() {
        if (!xdotool.waitForFinished(5000)) xdotool.kill();
        xdotool.waitForFinished(1000);
    }
};

// The null sink's monitor, recorded into a file by parec; sample positions count
// from the start of the recording.
struct Recorder {
    QProcess parec;
    QString path;

    bool start(const QString& sink, const QString& file) {
        path = file;
        parec.setStandardOutputFile(path);
        parec.start(QStringLiteral("parec"),
                    {QStringLiteral("-d"), sink + QStringLiteral(".monitor"), QStringLiteral("--format=s16le"),
                     QStringLiteral("--rate=48000"), QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=5"),
                     QStringLiteral("--raw")});
        if (!parec.waitForStarted(3000)) return false;
        // An idle null sink sends nothing for a second or two: wait until bytes flow.
        return waitUntil(kRate / 10, 8000);
    }
    qint64 position() const { return QFile(path).size() / 2; }
    bool waitUntil(qint64 sample, int timeoutMs = 3000) const {
        return poll([&] { return position() >= sample; }, timeoutMs);
    }
    QVector<qint16> samples(qint64 from, qint64 to) const {
        QFile f(path);
        QVector<qint16> out;
        if (from < 0) from = 0;
        if (to <= from || !f.open(QIODevice::ReadOnly) || !f.seek(from * 2)) return out;
        const QByteArray bytes = f.read((to - from) * 2);
        out.resize(bytes.size() / 2);
        memcpy(out.data(), bytes.constData(), size_t(out.size()) * 2);
        return out;
    }
    // Waits until the last `ms` of the recording are silent (the previous sound is over).
    bool waitForQuiet(int ms = 150, int timeoutMs = 3000) const {
        return poll(
            [&] {
                const qint64 end = position();
                if (end < ms * kRate / 1000) return false;
                for (qint16 s : samples(end - ms * kRate / 1000, end))
                    if (qAbs(int(s)) >= kLoud) return false;
                return true;
            },
            timeoutMs, 20);
    }
    ~Recorder() {
        if (parec.state() != QProcess::NotRunning) {
            parec.terminate();
            if (!parec.waitForFinished(2000)) parec.kill();
            parec.waitForFinished(1000);
        }
    }
};

// What was heard from `from` on, over `ms` milliseconds.
struct Heard {
    double onsetMs = -1;  // from `from` to the first loud sample; -1 nothing heard, -2 not quiet before
    double spanMs = 0;    // first to last loud sample
    int peak = 0;
};

Heard listen(const Recorder& rec, qint64 from, int ms) {
    Heard h;
    if (!rec.waitUntil(from + qint64(ms) * kRate / 1000)) return h;
    const QVector<qint16> s = rec.samples(from, from + qint64(ms) * kRate / 1000);
    qint64 first = -1, last = -1;
    for (qint64 i = 0; i < s.size(); ++i) {
        const int v = qAbs(int(s[i]));
        h.peak = qMax(h.peak, v);
        if (v >= kLoud) {
            if (first < 0) first = i;
            last = i;
        }
    }
    if (first >= 0) {
        h.onsetMs = first * 1000.0 / kRate;
        h.spanMs = (last - first) * 1000.0 / kRate;
    }
    return h;
}

QString describe(const Heard& h) {
    return QStringLiteral("onset %1 ms, span %2 ms, peak %3").arg(h.onsetMs).arg(h.spanMs).arg(h.peak);
}

}  // namespace

class TestEndToEnd : public QObject {
    Q_OBJECT

    const QString untitled = QStringLiteral("名称未定  Tamayura");
    const QString untitledModified = QStringLiteral("*名称未定  Tamayura");

    // Ctrl+N on a modified document asks first; OK (Left moves from the default
    // Cancel to OK) leaves a clean untitled document.
    bool newDocument(Program& p) {
        p.key({QStringLiteral("ctrl+n")});
        const QString box = p.waitForSecondWindow();
        if (box.isEmpty()) return false;
        p.focus(box);
        p.key({QStringLiteral("Left"), QStringLiteral("Return")});
        const bool ok = p.waitForOnlyMainWindow() && p.waitForCaption(untitled);
        p.focus();  // no window manager gives the focus back
        return ok;
    }

private slots:
    void initTestCase() {
        g_display = qEnvironmentVariable("TAMAYURA_TEST_DISPLAY");
        if (g_display.isEmpty()) QSKIP("needs the X display that scripts/test starts (TAMAYURA_TEST_DISPLAY)");
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            QSKIP("needs xdotool to send real key events");
        if (QStandardPaths::findExecutable(QStringLiteral("import")).isEmpty())
            QSKIP("needs import (ImageMagick) for the screenshots");
        g_toolEnv = testing::displayEnv(g_display);
        g_displayLock = new testing::DisplayLock(g_display);
        QVERIFY2(g_displayLock->take(), "another test has held the display for 90 s");
        g_home = new QTemporaryDir;
        QVERIFY(g_home->isValid());
        // Other tests play into TAMAYURA_TEST_SINK at the same time; a sink of our own
        // on the same server keeps their sounds and ours apart.
        if (!qEnvironmentVariableIsEmpty("TAMAYURA_TEST_SINK")) {
            const QString name = QStringLiteral("tamayura_e2e_%1").arg(QCoreApplication::applicationPid());
            bool ok = false;
            QString errors;
            g_sinkModule = tool(QStringLiteral("pactl"),
                                {QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                                 QStringLiteral("sink_name=") + name, QStringLiteral("rate=48000")},
                                5000, &ok, &errors);
            QVERIFY2(ok && !g_sinkModule.isEmpty(),
                     qPrintable("pactl cannot add a null sink to the test's sound server: " + errors));
            g_sink = name;
        }
    }
    void cleanupTestCase() {
        if (!g_sinkModule.isEmpty()) tool(QStringLiteral("pactl"), {QStringLiteral("unload-module"), g_sinkModule});
        delete g_home;
        delete g_displayLock;  // unlocks
    }

    // One session from a fresh settings store: Card, Normal, Guilty, then quitting.
    void typingInEveryModeAndQuitting() {
        QVERIFY(!QFile::exists(settingsFile()));
        Program p;
        QVERIFY2(p.start({}), "no visible window of the program");
        QCOMPARE(p.caption(), untitled);
        QVERIFY2(poll([] { return QFile::exists(settingsFile()); }, 3000),
                 "Top and Left are written once the window is drawn");
        QVERIFY(stored(QStringLiteral("Tamayura/Mode")).isEmpty());
        p.focus();

        std::optional<Recorder> rec;
        if (g_sink.isEmpty()) {
            qInfo("no TAMAYURA_TEST_SINK: the sounds are not checked");
        } else {
            rec.emplace();
            QVERIFY2(rec->start(g_sink, g_home->filePath(QStringLiteral("monitor.raw"))),
                     "the null sink's monitor sends nothing");
        }
        // Sends one key and says what the sink heard within `ms`.
        auto keyHeard = [&](const QString& key, int ms) {
            if (!rec->waitForQuiet()) return Heard{-2, 0, 0};  // still sounding from before
            const qint64 at = rec->position();
            p.key({key});
            return listen(*rec, at, ms);
        };

        // --- Card, the first start's mode: a black strip, each letter flashed large on it.
        QImage img = p.shot();
        QVERIFY(!img.isNull());
        Area strip = look(img, stripMiddle(img));
        QVERIFY2(strip.dark > strip.pixels * 9 / 10, "Card mode's strip is black");
        QCOMPARE(strip.white, 0);
        if (rec) {
            const Heard kasha = keyHeard(QStringLiteral("k"), 600);
            QVERIFY2(kasha.onsetMs >= 0 && kasha.onsetMs < 200, qPrintable(describe(kasha)));
            QVERIFY2(kasha.spanMs > 60 && kasha.spanMs < 140, qPrintable("the short kasha: " + describe(kasha)));
        } else {
            p.key({QStringLiteral("k")});
        }
        QVERIFY(p.waitForCaption(untitledModified));
        // Letters 25 ms apart keep restarting the 50 ms flash, so a screenshot taken
        // while they come finds a letter on the card.
        {
            Typing typing(QStringLiteral("25"), QStringLiteral("cardcardcardcardcard"));
            QVERIFY(typing.started());
            QThread::msleep(150);
            Area flash;
            for (int i = 0; i < 3 && flash.white <= 20; ++i) {
                img = p.shot();
                flash = look(img, stripMiddle(img));
            }
            QVERIFY2(flash.white > 20, qPrintable(QStringLiteral("white pixels on the card: %1").arg(flash.white)));
            QVERIFY2(flash.dark > flash.pixels / 2, "the letter stands on the black card");
        }
        // The card goes 50 + 400 ms after the last letter; the strip under it is black too.
        QVERIFY(poll(
            [&] {
                img = p.shot();
                return look(img, stripMiddle(img)).white == 0;
            },
            2000, 20));
        QVERIFY(newDocument(p));

        // --- F2: Normal, a low light strip without the figure; typing is quiet.
        p.key({QStringLiteral("F2")});
        QVERIFY(poll(
            [&] {
                img = p.shot();
                return look(img, stripBottom(img)).dark == 0;
            },
            2000, 20));
        strip = look(img, stripMiddle(img));
        QVERIFY2(strip.dark < strip.pixels / 10, "Normal mode's strip is light");
        QVERIFY2(look(img, figureCorner(img)).colourful < 10, "no figure in Normal mode");
        if (rec) {
            const Heard quiet = keyHeard(QStringLiteral("n"), 500);
            QVERIFY2(quiet.onsetMs == -1, qPrintable("Normal mode is quiet: " + describe(quiet)));
        } else {
            p.key({QStringLiteral("n")});
        }
        p.type(QStringLiteral("ormal"));
        QVERIFY(p.waitForCaption(untitledModified));
        QVERIFY(newDocument(p));

        // --- F2: Guilty, the figure in a light strip, shot by every letter with a "baang".
        p.key({QStringLiteral("F2")});
        QImage rest;
        QVERIFY(poll(
            [&] {
                rest = p.shot();
                return look(rest, figureCorner(rest)).colourful > 20;
            },
            2000, 20));
        QCOMPARE(look(rest, stripBottom(rest)).dark, 0);
        const QImage restFigure = rest.copy(figureCorner(rest));
        if (rec) {
            const Heard baang = keyHeard(QStringLiteral("g"), 800);
            QVERIFY2(baang.onsetMs >= 0 && baang.onsetMs < 200, qPrintable(describe(baang)));
            QVERIFY2(baang.spanMs > 250 && baang.spanMs < 340, qPrintable("the whole baang: " + describe(baang)));
            QVERIFY(baang.peak > 8000);
        } else {
            p.key({QStringLiteral("g")});
        }
        QVERIFY(p.waitForCaption(untitledModified));
        // The letter shot the figure; 1.22 s later it is back at rest. A hit pose
        // shows for 220 ms after each letter, so letters 100 ms apart keep it shot.
        QVERIFY2(poll(
                     [&] {
                         img = p.shot();
                         return img.copy(figureCorner(img)) == restFigure;
                     },
                     3000, 50),
                 "the figure falls back to rest");
        {
            Typing typing(QStringLiteral("100"), QStringLiteral("uiltyguilty"));
            QVERIFY(typing.started());
            QThread::msleep(50);
            bool shot = false;
            for (int i = 0; i < 3 && !shot; ++i) {
                img = p.shot();
                shot = img.copy(figureCorner(img)) != restFigure;
            }
            QVERIFY2(shot, "a letter shoots the figure");
        }

        // --- Ctrl+Q on the modified document asks; Return takes the default, Cancel.
        p.key({QStringLiteral("ctrl+q")});
        QString box = p.waitForSecondWindow();
        QVERIFY2(!box.isEmpty(), "a modified document asks before quitting");
        QCOMPARE(p.caption(box), QStringLiteral("Tamayura"));
        p.focus(box);
        p.key({QStringLiteral("Return")});
        QVERIFY(p.waitForOnlyMainWindow());
        QVERIFY2(!p.process.waitForFinished(300), "Cancel keeps the program running");
        QCOMPARE(p.caption(), untitledModified);
        QVERIFY2(stored(QStringLiteral("Tamayura/Mode")).isEmpty(), "a cancelled close writes nothing");

        // Again, and OK: the program ends and leaves the window settings.
        p.focus();
        const QPoint place = p.place();
        p.key({QStringLiteral("ctrl+q")});
        box = p.waitForSecondWindow();
        QVERIFY(!box.isEmpty());
        p.focus(box);
        p.key({QStringLiteral("Left"), QStringLiteral("Return")});
        QVERIFY2(p.waitForEnd(), "OK ends the program");
        QCOMPARE(p.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.process.exitCode(), 0);

        QCOMPARE(stored(QStringLiteral("Tamayura/Mode")), QStringLiteral("0"));
        QCOMPARE(stored(QStringLiteral("Tamayura/Orikaesi")), QStringLiteral("False"));
        QCOMPARE(stored(QStringLiteral("Tamayura/Font")), QStringLiteral("ＭＳ ゴシック"));
        QCOMPARE(stored(QStringLiteral("Tamayura/FontSize")), QStringLiteral("9"));
        QCOMPARE(stored(QStringLiteral("Tamayura/UseDefoult")), QStringLiteral("1"));
        QCOMPARE(stored(QStringLiteral("Tamayura/Top")), QString::number(place.y() * kTwipsPerPixel));
        QCOMPARE(stored(QStringLiteral("Tamayura/Left")), QString::number(place.x() * kTwipsPerPixel));
    }

    // The next start: the stored mode and place, and a Shift_JIS file from the command line.
    void nextStartOpensTheNamedFile() {
        const QString top = stored(QStringLiteral("Tamayura/Top"));
        const QString left = stored(QStringLiteral("Tamayura/Left"));
        if (stored(QStringLiteral("Tamayura/Mode")) != QLatin1String("0"))
            QSKIP("needs the settings that the previous session wrote");

        const QString path = g_home->filePath(QStringLiteral("日本語 メモ.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("\x82\xBD\x82\xDC\x82\xE4\x82\xE7\r\n\x87\x40\x81\x60\xB1\r\n");  // たまゆら ①～ｱ
        file.close();

        Program p;
        QVERIFY2(p.start({path}), "no visible window of the program");
        QVERIFY(p.waitForCaption(QStringLiteral("日本語 メモ.txt  Tamayura")));
        // 20 pixels lower and further right than where the last session closed.
        const QPoint place = p.place();
        QCOMPARE(place.y() * kTwipsPerPixel, top.toInt() + 20 * kTwipsPerPixel);
        QCOMPARE(place.x() * kTwipsPerPixel, left.toInt() + 20 * kTwipsPerPixel);
        // Guilty again: the figure is in the strip.
        QVERIFY(poll(
            [&] {
                const QImage img = p.shot();
                return look(img, figureCorner(img)).colourful > 20;
            },
            2000, 20));

        // A clean document quits without asking.
        p.focus();
        p.key({QStringLiteral("ctrl+q")});
        bool asked = false;
        QVERIFY(poll(
            [&] {
                asked = asked || p.windows().size() > 1;
                return p.waitForEnd(10);
            },
            5000));
        QVERIFY2(!asked, "a clean document quits without asking");
        QCOMPARE(p.process.exitCode(), 0);
    }

    // Two copies share the settings file and quit in the same moment, a few times
    // over: each time the file reads whole, with every key the close writes.
    void twoCopiesQuittingAtOnce() {
        const QString dir = QFileInfo(settingsFile()).absolutePath();
        for (int round = 0; round < 4; ++round) {
            Program a, b;
            QVERIFY2(a.start({}) && b.start({}), "no visible window of a program");
            // One xdotool run: the second Ctrl+Q follows the first within milliseconds.
            xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), a.window, QStringLiteral("key"),
                 QStringLiteral("ctrl+q"), QStringLiteral("windowfocus"), QStringLiteral("--sync"), b.window,
                 QStringLiteral("key"), QStringLiteral("ctrl+q")});
            QVERIFY(a.waitForEnd() && b.waitForEnd());
            QCOMPARE(a.process.exitCode(), 0);
            QCOMPARE(b.process.exitCode(), 0);

            QSettings s(settingsFile(), QSettings::IniFormat);
            QCOMPARE(s.status(), QSettings::NoError);
            for (const char* key : {"Top", "Left", "FontSize", "Mode", "UseDefoult"}) {
                bool number = false;
                s.value(QStringLiteral("Tamayura/") + QLatin1String(key)).toString().toDouble(&number);
                QVERIFY2(number, key);
            }
            QCOMPARE(s.value("Tamayura/Orikaesi").toString(), QStringLiteral("False"));
            QVERIFY(!s.value("Tamayura/Font").toString().isEmpty());
            // Nothing half-written or locked is left beside it.
            QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("KazahanaSoft.ini")});
        }
    }

    // With the mouse: a double-click takes a word and offers it as the X selection, the
    // word dragged to a line's end moves there, and a middle click pastes the
    // selection at the end of the next line.
    void theMouseMovesAndPastesText() {
        const QString path = g_home->filePath(QStringLiteral("mouse.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("one two three\r\nxyz\r\n");
        file.close();
        Program p;
        QVERIFY2(p.start({path}), "no visible window of the program");
        QVERIFY(p.waitForCaption(QStringLiteral("mouse.txt  Tamayura")));
        p.focus();
        // The view is under the menu bar: its first line about 24 to 36 pixels down, the
        // second below it, each far shorter than 150 pixels.
        const auto at = [&](int x, int y) {
            return QStringList{QStringLiteral("mousemove"), QStringLiteral("--window"), p.window, QString::number(x),
                               QString::number(y)};
        };
        const QStringList pause{QStringLiteral("sleep"), QStringLiteral("0.3")};
        // The press that drags comes after the double click's time: sooner, it would be a
        // third click, which takes the line.
        xdo(at(8, 30) + QStringList{QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                                    QStringLiteral("1"), QStringLiteral("sleep"), QStringLiteral("1")});
        xdo(at(8, 30) + QStringList{QStringLiteral("mousedown"), QStringLiteral("1")} + pause + at(40, 30) + pause +
            at(150, 30) + pause + QStringList{QStringLiteral("mouseup"), QStringLiteral("1")} + pause);
        xdo(at(150, 43) + QStringList{QStringLiteral("click"), QStringLiteral("2")} + pause);
        QVERIFY(p.waitForCaption(QStringLiteral("*mouse.txt  Tamayura")));
        p.key({QStringLiteral("ctrl+s")});
        QVERIFY(p.waitForCaption(QStringLiteral("mouse.txt  Tamayura")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray(" two threeone\r\nxyzone\r\n"));
        p.process.kill();
    }

    // On a display where nobody owns the clipboard or the selection (this fresh
    // Xvfb), every way of pasting finds nothing; Qt's own paste crashed on that.
    void pastingWithNothingToPaste() {
        Program p;
        QVERIFY2(p.start({}), "no visible window of the program");
        p.focus();
        p.key({QStringLiteral("ctrl+v"), QStringLiteral("shift+Insert")});
        xdo({QStringLiteral("mousemove"), QStringLiteral("--window"), p.window, QStringLiteral("100"),
             QStringLiteral("100"), QStringLiteral("click"), QStringLiteral("2")});
        QVERIFY2(!p.process.waitForFinished(300), "the program ended on a paste");
        QCOMPARE(p.caption(), untitled);  // nothing was pasted
        p.key({QStringLiteral("a")});
        QVERIFY(p.waitForCaption(untitledModified));
        p.process.kill();
    }
};

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);  // QImage only; the program runs on the X display
    TestEndToEnd test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_end_to_end.moc"
