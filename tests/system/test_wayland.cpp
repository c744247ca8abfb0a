// The built program under Wayland compositors of this test's own, sway and weston,
// through their XWayland (xcb) and natively (wayland): the first window, the name
// the desktop knows it by, the remembered size over restarts, the stored place left
// alone where the compositor places windows, typed keys heard at a null sink, the
// About box, and the quit with and without a question.
// As root the compositors, the sound server and the program run as the ordinary
// user imetest (the input-method test's), since sway refuses root.

#include "support/ordinary_user.h"
#include "support/processes.h"
#include "support/sink_recorder.h"
#include "support/wayland_session.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using testing::Compositor;
using testing::poll;
using testing::SessionUser;
using testing::Surface;
using testing::WaylandSession;

Q_DECLARE_METATYPE(testing::Compositor)

namespace {

const QString kUser = QStringLiteral("imetest");
constexpr int kTwipsPerPixel = 15;
// Items of the 表示 menu, counted with Down from its top.
constexpr int kRememberSizeItem = 6, kAboutItem = 8;
const QPoint kViewMenuTitle(122, 8);  // in the main window's client area
const QPoint kAboutOk(84, 200);       // the About box's OK button, in its client area
const QString kUntitled = QStringLiteral("名称未定  Tamayura");
const QString kAbout = QStringLiteral("バージョン情報");
const QString kDesktopEntry = QStringLiteral(TAMAYURA_SOURCE_DIR "/packaging/org.kazahanasoft.Tamayura.desktop");

SessionUser g_user;
QTemporaryDir* g_dir = nullptr;
QString g_program, g_pointer;    // as the user can run them
QStringList g_sanitizerOptions;  // as the user can read their files
std::unique_ptr<WaylandSession> g_sessions[2];
QString g_sessionFailed[2];
QProcess* g_pulse = nullptr;
QString g_soundDir, g_pulseServer;
int g_homes = 0;

QString settingsFile(const QString& home) { return home + QStringLiteral("/config/KazahanaSoft/KazahanaSoft.ini"); }
QString stored(const QString& home, const QString& key) {
    return QSettings(settingsFile(home), QSettings::IniFormat).value(key).toString();
}
QSize storedSize(const QString& home) {
    return QSize(stored(home, QStringLiteral("Tamayure/Width")).toInt(),
                 stored(home, QStringLiteral("Tamayure/Height")).toInt()) /
           kTwipsPerPixel;
}
// What tells a write of the settings file, even of the same values.
QByteArray fileStamp(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray();
    return QByteArray::number(QFileInfo(path).lastModified().toMSecsSinceEpoch()) +
           QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5);
}
// Waits for a write after `before`, and for the file to rest (one command may write twice).
bool waitForWrite(const QString& path, const QByteArray& before) {
    if (!poll([&] { return fileStamp(path) != before; }, 5000, 10)) return false;
    QByteArray last = fileStamp(path);
    for (int i = 0; i < 20; ++i) {
        QThread::msleep(150);
        const QByteArray now = fileStamp(path);
        if (now == last) return true;
        last = now;
    }
    return false;
}

QString describe(const QSize& s) { return QStringLiteral("%1x%2").arg(s.width()).arg(s.height()); }

// A fresh HOME of the user's own for a program.
QString newHome() {
    const QString home = g_dir->filePath(QStringLiteral("home-%1").arg(++g_homes));
    return g_user.makeDir(home) ? home : QString();
}

// The settings file with these values before the program starts, the user's own.
bool seed(const QString& home, const QList<QPair<QString, QString>>& values) {
    const QString dir = home + QStringLiteral("/config/KazahanaSoft");
    if (!QDir().mkpath(dir)) return false;
    {
        QSettings s(settingsFile(home), QSettings::IniFormat);
        for (const auto& [key, value] : values) s.setValue(key, value);
        s.sync();
    }
    return g_user.give(home + QStringLiteral("/config")) && g_user.give(dir) && g_user.give(settingsFile(home));
}

// The session of a compositor, started on first use; null, with the reason kept, when it does not start.
WaylandSession* session(Compositor c) {
    const int i = int(c);
    if (!g_sessions[i] && g_sessionFailed[i].isEmpty()) {
        auto s = std::make_unique<WaylandSession>(c);
        const QString dir = g_dir->filePath(c == Compositor::Sway ? QStringLiteral("sway") : QStringLiteral("weston"));
        if (!g_user.makeDir(dir) || !s->start(g_user, dir, g_pointer, &g_sessionFailed[i])) {
            if (g_sessionFailed[i].isEmpty()) g_sessionFailed[i] = QStringLiteral("no folder for the session");
            s.reset();
        }
        g_sessions[i] = std::move(s);
    }
    return g_sessions[i].get();
}

void stopAll() {
    for (auto& s : g_sessions) s.reset();
    if (g_pulse) {
        g_pulse->terminate();
        if (!g_pulse->waitForFinished(3000)) g_pulse->kill();
        g_pulse->waitForFinished(1000);
        delete g_pulse;
        g_pulse = nullptr;
        for (pid_t p : testing::processesCarrying("XDG_RUNTIME_DIR=" + QFile::encodeName(g_soundDir))) kill(p, SIGKILL);
    }
    delete g_dir;
    g_dir = nullptr;
}

// How a program ended after Ctrl+Q.
struct Ending {
    bool ended = false;
    QString asked;  // the question's window, when one came up first
    int exitCode = -1;
    qint64 ms = 0;
    int again = 0;  // Ctrl+Q sent again
    bool clean() const { return ended && asked.isEmpty() && exitCode == 0; }
    QString describe() const {
        if (!asked.isEmpty()) return QStringLiteral("a window came up first: ") + asked;
        if (!ended) return QStringLiteral("the program still runs 10 s after Ctrl+Q");
        return QStringLiteral("exit code %1 after %2 ms").arg(exitCode).arg(ms);
    }
};

// The program in a session, through XWayland or natively; killed on every way out.
struct Program {
    WaylandSession& s;
    const bool native;
    const QString home;
    QProcess process;
    Surface main;  // its main window, once shown

    Program(WaylandSession& session, bool n, const QString& h) : s(session), native(n), home(h) {}
    ~Program() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(3000);
        }
    }

    // Starts it with QT_QPA_PLATFORM `platform` (none when empty).
    bool launch(const QString& platform) {
        QStringList env{QStringLiteral("HOME=") + home,
                        QStringLiteral("XDG_CONFIG_HOME=") + home + QStringLiteral("/config"),
                        QStringLiteral("XDG_STATE_HOME=") + home + QStringLiteral("/state"),
                        QStringLiteral("XDG_CACHE_HOME=") + home + QStringLiteral("/cache"),
                        QStringLiteral("XDG_SESSION_TYPE=wayland"),
                        QStringLiteral("PULSE_SERVER=") + g_pulseServer,
                        QStringLiteral("PULSE_SINK=nul")};
        if (!platform.isEmpty()) env << QStringLiteral("QT_QPA_PLATFORM=") + platform;
        // The sanitized build's reports and suppressions, as the test command sets them.
        // Natively whole stacks: Mesa's EGL is unloaded before the leak check, and only
        // its callers then name what it kept.
        for (const QString& option : g_sanitizerOptions)
            env << (native && option.startsWith(QLatin1String("ASAN_OPTIONS="))
                        ? option + QStringLiteral(":fast_unwind_on_malloc=0")
                        : option);
        s.setUp(process, {g_program}, env);
        process.setWorkingDirectory(home);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start();
        return process.waitForStarted(5000);  // setpriv and env exec: the PID is the program's
    }
    // Starts it on its own platform and waits for its window.
    bool start() {
        if (!launch(native ? QStringLiteral("wayland") : QStringLiteral("xcb"))) return false;
        main = waitForWindow(kUntitled, 30000);
        return !main.id.isEmpty();
    }

    // Its X windows: the visible ones, with their client areas. Menus are override-redirect;
    // the X window manager marks the other top-level ones (WM_STATE), not the native
    // child windows Qt makes for some widgets.
    QList<Surface> xWindows() {
        QList<Surface> found;
        const QStringList ids = s.xdo({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                       QStringLiteral("--pid"), QString::number(process.processId())})
                                    .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString& id : ids) {
            const QString info = s.tool({QStringLiteral("xwininfo"), QStringLiteral("-id"), id});
            auto value = [&](const char* label) {
                const QRegularExpressionMatch m =
                    QRegularExpression(QLatin1String(label) + QStringLiteral(":\\s+(-?\\d+)")).match(info);
                return m.hasMatch() ? m.captured(1).toInt() : -1;
            };
            Surface w;
            w.id = id;
            w.title = s.xdo({QStringLiteral("getwindowname"), id});
            w.client =
                QRect(value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height"));
            w.popup = info.contains(QLatin1String("Override Redirect State: yes"));
            if (w.popup || s.tool({QStringLiteral("xprop"), QStringLiteral("-id"), id, QStringLiteral("WM_STATE")})
                               .contains(QLatin1String("window state")))
                found << w;
        }
        return found;
    }
    QList<Surface> windows() { return native ? s.nativeSurfaces(process.processId()) : xWindows(); }
    Surface windowTitled(const QString& title) {
        for (const Surface& w : windows())
            if (!w.popup && w.title == title) return w;
        return Surface();
    }
    // The window once it is shown and has stayed where the compositor put it (sway
    // moves a dialog over its parent after it is listed).
    Surface waitForWindow(const QString& title, int timeoutMs = 5000) {
        Surface found, last;
        poll(
            [&] {
                last = found;
                found = windowTitled(title);
                const bool settled = !found.client.isEmpty() && found.client == last.client;
                return settled || process.state() == QProcess::NotRunning;
            },
            timeoutMs, 20);
        return found.client.isEmpty() ? Surface() : found;
    }
    bool gone(const QString& title) {
        return poll([&] { return windowTitled(title).id.isEmpty(); }, 5000, 20);
    }
    // The main window as it is now.
    Surface current() {
        for (const Surface& w : windows())
            if (w.id == main.id) return w;
        return Surface();
    }

    // Natively the compositor gives the keyboard to the newest window; XWayland's focus is set.
    void focus(const Surface& w) {
        if (!native) s.xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), w.id});
    }
    void keys(const QStringList& keys) {
        if (native) {
            s.nativeKeys(keys);
            return;
        }
        s.readyXKeyboard();
        s.xdo(QStringList{QStringLiteral("key")} + keys);
    }
    void click(const Surface& w, const QPoint& inClient) {
        if (native) {
            s.nativeClick(w.client.topLeft() + inClient);
            return;
        }
        s.xdo({QStringLiteral("mousemove"), QStringLiteral("--window"), w.id, QString::number(inClient.x()),
               QString::number(inClient.y())});
        s.xdo({QStringLiteral("click"), QStringLiteral("1")});
    }
    // The command that types `text` into the focused window, `delayMs` between the keys.
    QStringList typingCommand(const QString& text, int delayMs) {
        if (native) return s.nativeTypingCommand(text, delayMs);
        s.readyXKeyboard();
        return s.command({QStringLiteral("xdotool"), QStringLiteral("type"), QStringLiteral("--delay"),
                          QString::number(delayMs), text});
    }

    // Opens the 表示 menu by a click on its title and runs the item; false when no menu opened.
    bool viewMenu(int item) {
        const Surface w = current();
        if (w.id.isEmpty()) return false;
        focus(w);
        // sway lists no menus: where one drops down, the screen changes.
        const QRect below(w.client.topLeft() + kViewMenuTitle + QPoint(-10, 16), QSize(80, 60));
        const QImage before = native && s.kind == Compositor::Sway ? s.screenshot().copy(below) : QImage();
        click(w, kViewMenuTitle);
        const bool open = poll(
            [&] {
                if (native && s.kind == Compositor::Sway) return s.screenshot().copy(below) != before;
                for (const Surface& m : windows())
                    if (m.popup) return true;
                return false;
            },
            5000, 20);
        if (!open) return false;
        keys(QStringList(item, QStringLiteral("Down")) << QStringLiteral("Return"));
        return true;
    }

    // Ctrl+Q; the program ends, or a question comes up, within 10 s.
    Ending quit() {
        focus(main);
        keys({QStringLiteral("ctrl+q")});
        Ending e;
        QElapsedTimer t, sinceKey;
        t.start();
        sinceKey.start();
        poll(
            [&] {
                e.ended = process.waitForFinished(10);
                if (!e.ended)
                    for (const Surface& w : windows())
                        if (!w.popup && w.id != main.id) e.asked = QStringLiteral("'%1' %2").arg(w.title, w.id);
                // Weston's XWayland drops keys for a second or two after a dialog over the
                // window closes (neither a shortcut nor a letter arrives): Ctrl+Q again.
                if (!native && s.kind == Compositor::Weston && sinceKey.elapsed() > 1000 && !e.ended &&
                    e.asked.isEmpty()) {
                    keys({QStringLiteral("ctrl+q")});
                    ++e.again;
                    sinceKey.restart();
                }
                return e.ended || !e.asked.isEmpty();
            },
            10000, 0);
        e.ms = t.elapsed();
        if (e.again) qInfo("Ctrl+Q sent %d times, %lld ms", e.again + 1, e.ms);
        if (e.ended) e.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        return e;
    }
};

void paths() {
    QTest::addColumn<Compositor>("compositor");
    QTest::addColumn<bool>("native");
    QTest::newRow("sway, native") << Compositor::Sway << true;
    QTest::newRow("sway, XWayland") << Compositor::Sway << false;
    QTest::newRow("weston, native") << Compositor::Weston << true;
    QTest::newRow("weston, XWayland") << Compositor::Weston << false;
}
// Each compositor, for what only happens one way.
void compositors() {
    QTest::addColumn<Compositor>("compositor");
    QTest::newRow("sway") << Compositor::Sway;
    QTest::newRow("weston") << Compositor::Weston;
}

}  // namespace

class TestWayland : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QStringList tools{"sway", "swaymsg", "wtype",    "grim",  "weston",     "weston-debug", "Xwayland",
                          "Xvfb", "xdotool", "xwininfo", "xprop", "pulseaudio", "pactl",        "parec"};
        if (geteuid() == 0) tools << QStringLiteral("setpriv");
        for (const QString& tool : tools)
            if (QStandardPaths::findExecutable(tool).isEmpty())
                QFAIL(qPrintable(QStringLiteral("needs %1 (scripts/packages.sh installs it)").arg(tool)));
        if (QStringLiteral(TAMAYURA_WAYLAND_POINTER).isEmpty())
            QFAIL(
                "needs the test's virtual pointer, which builds with libwayland-dev (scripts/packages.sh installs it)");

        QString why;
        if (!g_user.find(kUser, &why)) QSKIP(qPrintable(QStringLiteral("sway refuses to run as root, and ") + why));
        g_dir = new QTemporaryDir;
        QVERIFY(g_dir->isValid());
        QVERIFY(g_user.makeDir(g_dir->path()));
        const QString bin = g_dir->filePath(QStringLiteral("bin"));
        QVERIFY(g_user.makeDir(bin));
        // Where the user cannot enter the build folder, copies of the programs run.
        g_program = testing::programForUser(g_user.uid, g_user.gid, QStringLiteral(TAMAYURA_EXE), bin, &why);
        if (g_program.isEmpty()) QSKIP(qPrintable(why));
        g_pointer =
            testing::programForUser(g_user.uid, g_user.gid, QStringLiteral(TAMAYURA_WAYLAND_POINTER), bin, &why);
        if (g_pointer.isEmpty()) QSKIP(qPrintable(why));
        QVERIFY2(testing::sanitizerOptionsForUser(g_user.uid, g_user.gid, bin, &g_sanitizerOptions, &why),
                 qPrintable(why));

        // A PulseAudio of the user's with a null sink; this test, as root, records it too.
        g_soundDir = g_dir->filePath(QStringLiteral("sound"));
        QVERIFY(g_user.makeDir(g_soundDir));
        g_pulseServer = QStringLiteral("unix:") + g_soundDir + QStringLiteral("/pulse/native");
        g_pulse = new QProcess;
        const QStringList pulse = g_user.command(
            {QStringLiteral("PATH=/usr/bin:/bin"), QStringLiteral("HOME=") + g_soundDir,
             QStringLiteral("XDG_RUNTIME_DIR=") + g_soundDir},
            {QStringLiteral("pulseaudio"), QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
             QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--load=module-null-sink sink_name=nul rate=48000"),
             QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1")},
            g_soundDir);
        g_pulse->setStandardOutputFile(QProcess::nullDevice());
        g_pulse->setStandardErrorFile(g_soundDir + QStringLiteral("/pulseaudio.log"));
        g_pulse->start(pulse.first(), pulse.mid(1));
        bool answers = false;
        poll(
            [&] {
                testing::runTool(QProcessEnvironment::systemEnvironment(), QStringLiteral("pactl"),
                                 {QStringLiteral("-s"), g_pulseServer, QStringLiteral("info")}, 2000, &answers);
                return answers || g_pulse->state() == QProcess::NotRunning;
            },
            10000, 50);
        QVERIFY2(answers, "the user's PulseAudio does not answer");
        testing::runTool(
            QProcessEnvironment::systemEnvironment(), QStringLiteral("pactl"),
            {QStringLiteral("-s"), g_pulseServer, QStringLiteral("set-default-sink"), QStringLiteral("nul")});
    }
    void cleanupTestCase() { stopAll(); }

    // The first start shows the untitled window where it was asked for; an unmodified
    // document quits on Ctrl+Q without a question, with exit code 0.
    void firstStartShowsAWindow_data() { paths(); }
    void firstStartShowsAWindow() {
        QFETCH(Compositor, compositor);
        QFETCH(bool, native);
        WaylandSession* s = session(compositor);
        QVERIFY2(s, qPrintable("the compositor did not start: " + g_sessionFailed[int(compositor)]));
        Program p(*s, native, newHome());
        QVERIFY2(p.start(), qPrintable("no window titled " + kUntitled));
        qInfo("client area %d,%d %dx%d", p.main.client.x(), p.main.client.y(), p.main.client.width(),
              p.main.client.height());
        // Natively it is no X window, and through XWayland none of the compositor's own.
        if (native)
            QVERIFY(p.xWindows().isEmpty());
        else
            QVERIFY(s->nativeSurfaces(p.process.processId()).isEmpty());
        const Ending e = p.quit();
        QVERIFY2(e.clean(), qPrintable(e.describe()));
    }

    // The desktop matches the window to its launcher's entry: natively by the app id,
    // the entry's name; through XWayland by the class, the entry's StartupWMClass.
    void theDesktopKnowsTheWindowByItsEntry_data() { paths(); }
    void theDesktopKnowsTheWindowByItsEntry() {
        QFETCH(Compositor, compositor);
        QFETCH(bool, native);
        WaylandSession* s = session(compositor);
        QVERIFY2(s, qPrintable("the compositor did not start: " + g_sessionFailed[int(compositor)]));
        Program p(*s, native, newHome());
        QVERIFY(p.start());
        if (native) {
            qInfo("app id %s", qPrintable(p.main.appId));
            QCOMPARE(p.main.appId, QFileInfo(kDesktopEntry).completeBaseName());
        } else {
            const QString wmClass =
                s->tool({QStringLiteral("xprop"), QStringLiteral("-id"), p.main.id, QStringLiteral("WM_CLASS")});
            qInfo("%s", qPrintable(wmClass));
            const QString startupClass = QSettings(kDesktopEntry, QSettings::IniFormat)
                                             .value(QStringLiteral("Desktop Entry/StartupWMClass"))
                                             .toString();
            QVERIFY2(!startupClass.isEmpty(), "the desktop entry names no StartupWMClass");
            QCOMPARE(wmClass.section(QLatin1String(", "), 1), QLatin1Char('"') + startupClass + QLatin1Char('"'));
        }
    }

    // 今のサイズを記憶, then three restarts, each remembering again: the stored size and
    // the client area stay what the first start had, whenever the frame is learnt.
    void theRememberedSizeComesBackTheSame_data() { paths(); }
    void theRememberedSizeComesBackTheSame() {
        QFETCH(Compositor, compositor);
        QFETCH(bool, native);
        WaylandSession* s = session(compositor);
        QVERIFY2(s, qPrintable("the compositor did not start: " + g_sessionFailed[int(compositor)]));
        const QString home = newHome();
        QList<QSize> clients, remembered;
        auto numbers = [&] {
            QStringList c, r;
            for (const QSize& size : clients) c << describe(size);
            for (const QSize& size : remembered) r << describe(size);
            return QStringLiteral("client %1; remembered %2")
                .arg(c.join(QLatin1String(", ")), r.join(QLatin1String(", ")));
        };
        for (int run = 0; run < 4; ++run) {
            Program p(*s, native, home);
            QVERIFY2(p.start(), qPrintable(QStringLiteral("start %1: no window; ").arg(run + 1) + numbers()));
            const QByteArray before = fileStamp(settingsFile(home));
            QVERIFY2(p.viewMenu(kRememberSizeItem), "the 表示 menu did not open");
            QVERIFY2(waitForWrite(settingsFile(home), before), "今のサイズを記憶 wrote nothing");
            remembered << storedSize(home);
            clients << p.current().client.size();
            const Ending e = p.quit();
            QVERIFY2(e.clean(), qPrintable(QStringLiteral("start %1: ").arg(run + 1) + e.describe()));
        }
        qInfo("%s", qPrintable(numbers()));
        for (int run = 1; run < 4; ++run) {
            QVERIFY2(remembered[run] == remembered[0], qPrintable("the remembered size grows: " + numbers()));
            QVERIFY2(clients[run] == clients[0], qPrintable("the client area changes: " + numbers()));
        }
    }

    // Natively the compositor places the window: a stored place is neither taken nor
    // written over, at the start or at the close.
    void theStoredPlaceIsLeftAlone_data() { compositors(); }
    void theStoredPlaceIsLeftAlone() {
        QFETCH(Compositor, compositor);
        WaylandSession* s = session(compositor);
        QVERIFY2(s, qPrintable("the compositor did not start: " + g_sessionFailed[int(compositor)]));
        const QString home = newHome();
        QVERIFY(seed(home, {{QStringLiteral("Tamayura/Left"), QStringLiteral("3000")},
                            {QStringLiteral("Tamayura/Top"), QStringLiteral("2000")}}));
        auto place = [&] {
            return stored(home, QStringLiteral("Tamayura/Left")) + QLatin1Char(',') +
                   stored(home, QStringLiteral("Tamayura/Top"));
        };
        Program p(*s, true, home);
        QVERIFY(p.start());
        const QString atStart = place();
        const Ending e = p.quit();
        QVERIFY2(e.clean(), qPrintable(e.describe()));
        const QString atClose = place();
        qInfo("Left,Top stored 3000,2000; after the start %s, after the close %s", qPrintable(atStart),
              qPrintable(atClose));
        QCOMPARE(atStart, QStringLiteral("3000,2000"));
        QCOMPARE(atClose, QStringLiteral("3000,2000"));
    }

    // Three letters in the first start's mode (Card: a "kasha" each) are three sounds
    // at the null sink; then the modified document asks before quitting, and OK quits.
    void typedKeysAreHeard_data() { paths(); }
    void typedKeysAreHeard() {
        QFETCH(Compositor, compositor);
        QFETCH(bool, native);
        WaylandSession* s = session(compositor);
        QVERIFY2(s, qPrintable("the compositor did not start: " + g_sessionFailed[int(compositor)]));
        Program p(*s, native, newHome());
        QVERIFY(p.start());
        testing::SinkRecorder rec;
        QVERIFY2(rec.start(QStringLiteral("nul"), g_pulseServer), "the null sink's monitor sends nothing");
        rec.pump(0);
        const qsizetype from = rec.samples();
        QCOMPARE(rec.peak(qMax<qsizetype>(from - rec.kRate / 10, 0), from), 0);  // silence before the keys

        p.focus(p.main);
        const QStringList typing = p.typingCommand(QStringLiteral("abc"), 400);
        QProcess typist;
        typist.start(typing.first(), typing.mid(1));
        QVERIFY(typist.waitForStarted(3000));
        for (int waited = 0; typist.state() != QProcess::NotRunning && waited < 10000; waited += 50) rec.listen(50);
        rec.listen(800);
        // An onset: a loud sample after 50 ms of quiet.
        QList<double> onsets;
        qsizetype quiet = rec.kRate;
        for (qsizetype i = from; i < rec.samples(); ++i) {
            if (qAbs(rec.sample(i)) >= 1000) {
                if (quiet >= rec.kRate / 20) onsets << (i - from) * 1000.0 / rec.kRate;
                quiet = 0;
            } else {
                ++quiet;
            }
        }
        QStringList at;
        for (double ms : onsets) at << QString::number(ms, 'f', 0);
        qInfo("sounds at %s ms", qPrintable(at.join(QLatin1String(", "))));
        QVERIFY2(
            onsets.size() == 3,
            qPrintable(
                QStringLiteral("%1 sounds for 3 keys, at %2 ms").arg(onsets.size()).arg(at.join(QLatin1String(", ")))));
        QVERIFY(!p.waitForWindow(QLatin1Char('*') + kUntitled).id.isEmpty());

        const Ending e = p.quit();
        QVERIFY2(!e.asked.isEmpty(), qPrintable("a modified document does not ask: " + e.describe()));
        const Surface box = p.waitForWindow(QStringLiteral("Tamayura"));
        QVERIFY(!box.id.isEmpty());
        p.focus(box);
        p.keys({QStringLiteral("Left"), QStringLiteral("Return")});  // from the default Cancel to OK
        QVERIFY2(p.process.waitForFinished(5000), "OK did not end the program");
        QCOMPARE(p.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.process.exitCode(), 0);
    }

    // The last item of 表示 opens the About box; its OK closes it, and the program quits cleanly.
    void theAboutBoxOpensAndCloses_data() { paths(); }
    void theAboutBoxOpensAndCloses() {
        QFETCH(Compositor, compositor);
        QFETCH(bool, native);
        WaylandSession* s = session(compositor);
        QVERIFY2(s, qPrintable("the compositor did not start: " + g_sessionFailed[int(compositor)]));
        Program p(*s, native, newHome());
        QVERIFY(p.start());
        QVERIFY2(p.viewMenu(kAboutItem), "the 表示 menu did not open");
        const Surface about = p.waitForWindow(kAbout);
        QVERIFY2(!about.id.isEmpty(), "the About box did not appear");
        p.click(about, kAboutOk);
        QVERIFY2(p.gone(kAbout), "OK did not close the About box");
        const Ending e = p.quit();
        QVERIFY2(e.clean(), qPrintable(e.describe()));
    }

    // A Wayland session that serves X too, and no platform asked for: the editor runs on X.
    void withBothDisplaysItRunsOnX_data() { compositors(); }
    void withBothDisplaysItRunsOnX() {
        QFETCH(Compositor, compositor);
        WaylandSession* s = session(compositor);
        QVERIFY2(s, qPrintable("the compositor did not start: " + g_sessionFailed[int(compositor)]));
        Program p(*s, false, newHome());
        QVERIFY(p.launch(QString()));
        auto shown = [&](const QList<Surface>& windows) {
            for (const Surface& w : windows)
                if (w.title == kUntitled) return true;
            return false;
        };
        bool onX = false, natively = false;
        poll(
            [&] {
                onX = shown(p.xWindows());
                natively = shown(s->nativeSurfaces(p.process.processId()));
                return onX || natively || p.process.state() == QProcess::NotRunning;
            },
            30000, 20);
        QVERIFY2(onX || natively, "no window, natively or on X");
        QVERIFY2(onX, "the window came up natively, not on X");
    }
};

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);  // QImage only; the programs run in the compositors
    TestWayland test;
    const int result = QTest::qExec(&test, argc, argv);
    stopAll();  // also when the set-up failed half-way
    return result;
}
#include "test_wayland.moc"
