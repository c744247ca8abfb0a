// Japanese typed through a real input method (ibus with mozc) into the built
// program on the test display: romaji, conversion and commit, then what reaches
// the document and the title card.
// mozc refuses to run as root, so as root the session bus, ibus and the program
// run as the ordinary user imetest (made if missing); otherwise as the caller.

#include "support/ordinary_user.h"
#include "support/processes.h"
#include "support/screenshot_area.h"
#include "support/x_session.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <functional>

#include <pwd.h>
#include <signal.h>
#include <unistd.h>

using testing::poll;

namespace {

const QString kUser = QStringLiteral("imetest");

QString g_display;
QTemporaryDir* g_dir = nullptr;  // the user's HOME, runtime, config and cache directories
testing::DisplayLock* g_displayLock = nullptr;
bool g_switchUser = false;  // true as root: everything of the session runs as kUser
uid_t g_uid = 0;
gid_t g_gid = 0;
qint64 g_busPid = 0;
QString g_program;  // the built program, or the copy of it that kUser can reach

QString path(const QString& sub) { return g_dir->filePath(sub); }

// The session's environment, the same for every process of it.
QStringList sessionEnv() {
    return {QStringLiteral("PATH=/usr/local/bin:/usr/bin:/bin"),
            QStringLiteral("LANG=C.UTF-8"),
            QStringLiteral("HOME=") + path(QStringLiteral("home")),
            QStringLiteral("XDG_RUNTIME_DIR=") + path(QStringLiteral("run")),
            QStringLiteral("XDG_CONFIG_HOME=") + path(QStringLiteral("config")),
            QStringLiteral("XDG_CACHE_HOME=") + path(QStringLiteral("cache")),
            QStringLiteral("DISPLAY=") + g_display,
            QStringLiteral("DBUS_SESSION_BUS_ADDRESS=unix:path=") + path(QStringLiteral("run/bus")),
            QStringLiteral("NO_AT_BRIDGE=1"),
            QStringLiteral("GTK_A11Y=none")};
}

// A command of the session, program first: as kUser when we are root, with only the
// session's environment.
QStringList sessionCommand(const QStringList& command, const QStringList& extraEnv = {}) {
    QStringList c{g_switchUser ? QStringLiteral("setpriv") : QStringLiteral("env")};
    if (g_switchUser)
        c << QStringLiteral("--reuid=%1").arg(g_uid) << QStringLiteral("--regid=%1").arg(g_gid)
          << QStringLiteral("--clear-groups") << QStringLiteral("env");
    c << QStringLiteral("-i") << sessionEnv() << extraEnv << command;
    return c;
}

void setUp(QProcess& p, const QStringList& command, const QStringList& extraEnv = {}) {
    const QStringList c = sessionCommand(command, extraEnv);
    p.setProgram(c.first());
    p.setArguments(c.mid(1));
}

QString session(const QStringList& command, bool* ok = nullptr, int timeoutMs = 5000) {
    const QStringList c = sessionCommand(command);
    return testing::runTool(QProcessEnvironment::systemEnvironment(), c.first(), c.mid(1), timeoutMs, ok);
}

QString xdo(const QStringList& args) {
    return testing::runTool(testing::displayEnv(g_display), QStringLiteral("xdotool"), args);
}

// Every process that carries the session's runtime directory: the bus, ibus and the
// helpers it spawned (mozc's server and renderer detach from their parents).
QList<pid_t> sessionProcesses() {
    return testing::processesCarrying("XDG_RUNTIME_DIR=" + path(QStringLiteral("run")).toLocal8Bit());
}

// Stops the session and removes its directories; safe to call twice.
void stopSession() {
    if (!g_dir) return;
    if (g_busPid > 0) {
        session({QStringLiteral("ibus"), QStringLiteral("exit")}, nullptr, 3000);
        kill(pid_t(g_busPid), SIGTERM);
        g_busPid = 0;
    }
    QList<pid_t> left;
    poll(
        [&] {
            left = sessionProcesses();
            return left.isEmpty();
        },
        500, 50);
    for (pid_t p : left) kill(p, SIGTERM);
    if (!poll(
            [&] {
                left = sessionProcesses();
                return left.isEmpty();
            },
            2000, 50))
        for (pid_t p : left) kill(p, SIGKILL);
    delete g_dir;
    g_dir = nullptr;
}

}  // namespace

class TestInputMethod : public QObject {
    Q_OBJECT

    QImage grab(const QString& window) {
        return QGuiApplication::primaryScreen()->grabWindow(window.toULongLong()).toImage();
    }

    // The program started with ibus, its window in window_, composing "ni": the pre-edit
    // drawn at the start of the view, the document still clean.
    bool startComposing(QProcess& program) {
        setUp(program, {g_program},
              {QStringLiteral("QT_QPA_PLATFORM=xcb"), QStringLiteral("QT_IM_MODULE=ibus"),
               QStringLiteral("XMODIFIERS=@im=ibus"), QStringLiteral("GTK_IM_MODULE=ibus")});
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.setWorkingDirectory(path(QStringLiteral("home")));
        // Keys that come before the program's input context is connected to ibus go
        // straight into the text. On a loaded machine that connection can be late:
        // a start whose first key was typed directly is tried again.
        for (int attempt = 1; attempt <= 3; ++attempt) {
            if (program.state() != QProcess::NotRunning) {
                program.kill();
                program.waitForFinished(3000);
            }
            program.start();
            if (!program.waitForStarted(5000)) return false;  // setpriv and env exec: the PID is the program's
            window_ = testing::firstWindow(testing::displayEnv(g_display), program);
            if (window_.isEmpty() || caption() != kClean) return false;
            xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window_});

            // mozc keeps its input mode between runs; the Hiragana key always means
            // hiragana (Hiragana_Katakana toggles it with the alphabet). "ni" composes
            // a kana, drawn large enough to tell from the caret alone.
            xdo({QStringLiteral("key"), QStringLiteral("Hiragana")});
            xdo({QStringLiteral("type"), QStringLiteral("ni")});
            poll([&] { return preeditDrawn() || caption() != kClean; }, 3000, 20);
            if (caption() == kClean && preeditDrawn()) return true;
            qInfo("start %d: the first keys were not composed (%s); starting again", attempt, qPrintable(caption()));
        }
        return false;
    }

    QString caption() { return xdo({QStringLiteral("getwindowname"), window_}); }
    // Something is drawn on the first line of the view.
    bool preeditDrawn() {
        const QImage img = grab(window_);
        return !img.isNull() && testing::look(img, kFirstLine).dark > 20;
    }

    // Ends the program on every way out of a test.
    struct Killer {
        QProcess& p;
        ~Killer() {
            if (p.state() != QProcess::NotRunning) {
                p.kill();
                p.waitForFinished(3000);
            }
        }
    };

    const QString kClean = QStringLiteral("名称未定  Tamayura");
    const QString kModified = QStringLiteral("*名称未定  Tamayura");
    const QRect kFirstLine{2, 20, 120, 24};
    QString window_;

private slots:
    void initTestCase() {
        g_display = qEnvironmentVariable("TAMAYURA_TEST_DISPLAY");
        if (g_display.isEmpty()) QSKIP("needs the X display that scripts/test starts (TAMAYURA_TEST_DISPLAY)");
        if (QGuiApplication::platformName() != QLatin1String("xcb")) QSKIP("cannot open the test display");
        for (const char* tool : {"xdotool", "dbus-daemon", "ibus-daemon", "ibus"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QSKIP(qPrintable(QStringLiteral("needs %1 (packages xdotool ibus ibus-mozc dbus-x11)").arg(tool)));
        if (!QFile::exists(QStringLiteral("/usr/share/ibus/component/mozc.xml"))) QSKIP("needs ibus-mozc");

        g_switchUser = geteuid() == 0;
        if (g_switchUser) {
            if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty()) QSKIP("needs setpriv");
            if (!getpwnam(kUser.toLocal8Bit().constData()))
                QProcess::execute(QStringLiteral("useradd"), {QStringLiteral("-m"), kUser});
            const passwd* user = getpwnam(kUser.toLocal8Bit().constData());
            if (!user) QSKIP("mozc refuses to run as root, and no ordinary user imetest could be made");
            g_uid = user->pw_uid;
            g_gid = user->pw_gid;
        } else {
            g_uid = getuid();
            g_gid = getgid();
        }

        g_displayLock = new testing::DisplayLock(g_display);
        QVERIFY2(g_displayLock->take(), "another test has held the display for 90 s");

        g_dir = new QTemporaryDir;
        QVERIFY(g_dir->isValid());
        for (const QString& sub : {QString(), QStringLiteral("home"), QStringLiteral("run"), QStringLiteral("config"),
                                   QStringLiteral("cache"), QStringLiteral("bin")}) {
            const QString dir = sub.isEmpty() ? g_dir->path() : path(sub);
            QVERIFY(QDir().mkpath(dir));
            QVERIFY(chown(dir.toLocal8Bit().constData(), g_uid, g_gid) == 0);
            QVERIFY(QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        g_program = QStringLiteral(TAMAYURA_EXE);
        if (g_switchUser) {
            QString why;
            g_program = testing::programForUser(g_uid, g_gid, g_program, path(QStringLiteral("bin")), &why);
            if (g_program.isEmpty()) QSKIP(qPrintable(why));
        }

        bool ok = false;
        g_busPid = session({QStringLiteral("dbus-daemon"), QStringLiteral("--session"), QStringLiteral("--fork"),
                            QStringLiteral("--address=unix:path=") + path(QStringLiteral("run/bus")),
                            QStringLiteral("--print-pid=1")},
                           &ok)
                       .toLongLong();
        QVERIFY2(ok && g_busPid > 0, "the session bus did not start");
        session({QStringLiteral("ibus-daemon"), QStringLiteral("-d"), QStringLiteral("-r"), QStringLiteral("-x"),
                 QStringLiteral("--panel=disable"), QStringLiteral("-E"), QStringLiteral("disable")},
                &ok);
        QVERIFY2(ok, "ibus-daemon did not start");
        // `ibus engine NAME` reports failure even when it sets the engine: ask back.
        QVERIFY2(poll(
                     [] {
                         session({QStringLiteral("ibus"), QStringLiteral("engine"), QStringLiteral("mozc-jp")});
                         return session({QStringLiteral("ibus"), QStringLiteral("engine")}) == QLatin1String("mozc-jp");
                     },
                     20000, 100),
                 "ibus did not take the engine mozc-jp");
    }

    void cleanupTestCase() {
        stopSession();
        delete g_displayLock;  // unlocks
        g_displayLock = nullptr;
    }

    // Romaji, Space, Return: the commit marks the document modified, and the card
    // shows its characters one at a time on the black strip, then all together.
    void aCommitShowsOnTheCardOneCharacterAtATime() {
        QProcess program;
        const Killer killer{program};
        QVERIFY2(startComposing(program), "the input method never composed the first keys");
        xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), QStringLiteral("hongo")});
        QVERIFY2(poll([&] { return preeditDrawn(); }, 3000, 20), "no pre-edit drawn in the view");
        QCOMPARE(caption(), kClean);

        // Space converts: the first line changes to the candidate.
        const QImage preedit = grab(window_).copy(kFirstLine);
        xdo({QStringLiteral("key"), QStringLiteral("space")});
        QVERIFY2(poll([&] { return grab(window_).copy(kFirstLine) != preedit; }, 3000, 20), "Space did not convert");

        // Return commits; from here on the strip is watched every few ms.
        xdo({QStringLiteral("key"), QStringLiteral("Return")});
        QList<QImage> singles;  // each character shown alone, in order of appearance
        int blanksBetween = 0, widest = 0;
        bool inSingle = false;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 3000 && widest == 0) {
            const QImage img = grab(window_);
            const QRect strip(img.width() / 5, img.height() - 40, img.width() * 3 / 5, 38);
            const testing::Area w = testing::look(img, strip);
            if (w.light == 0) {
                if (inSingle && w.dark > w.pixels * 9 / 10) ++blanksBetween;
                inSingle = false;
            } else if (w.lightBox.width() < 60) {
                if (!inSingle) singles << img.copy(w.lightBox);
                inSingle = true;
            } else if (!singles.isEmpty()) {
                widest = w.lightBox.width();  // the whole run, after the single characters
            }
            QThread::msleep(3);
        }
        qInfo("characters shown alone: %d, then the run %d px wide", int(singles.size()), widest);
        QVERIFY2(singles.size() == 3, qPrintable(QStringLiteral("characters shown alone: %1").arg(singles.size())));
        QVERIFY2(singles[0] != singles[1] && singles[1] != singles[2] && singles[0] != singles[2],
                 "three different characters");
        QVERIFY2(blanksBetween >= 2, "each flash leaves the strip black and empty");
        const int single = qMax(singles[0].width(), qMax(singles[1].width(), singles[2].width()));
        QVERIFY2(widest > 2 * single,
                 qPrintable(QStringLiteral("the whole run: %1 px wide, one character %2 px").arg(widest).arg(single)));
        QVERIFY(poll([&] { return caption() == kModified; }, 3000, 20));
    }

    // A click in the view ends a composition with its text taken, as Qt's own text
    // widgets do: the document has it, still drawn where it was composed.
    void aClickCommitsTheComposition() {
        QProcess program;
        const Killer killer{program};
        QVERIFY2(startComposing(program), "the input method never composed the first keys");
        xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), QStringLiteral("hon")});
        QVERIFY2(poll([&] { return preeditDrawn(); }, 3000, 20), "no pre-edit drawn in the view");
        QCOMPARE(caption(), kClean);
        xdo({QStringLiteral("mousemove"), QStringLiteral("--window"), window_, QStringLiteral("150"),
             QStringLiteral("100"), QStringLiteral("click"), QStringLiteral("1")});
        QVERIFY2(poll([&] { return caption() == kModified; }, 3000, 20), "the click left the composition as it was");
        QVERIFY(preeditDrawn());
    }
};

int main(int argc, char** argv) {
    // Screenshots come from this process itself, fast enough for a 50 ms flash.
    const QByteArray display = qgetenv("TAMAYURA_TEST_DISPLAY");
    if (!display.isEmpty()) {
        qputenv("DISPLAY", display);
        qputenv("QT_QPA_PLATFORM", "xcb;offscreen");
    }
    qunsetenv("QT_IM_MODULE");
    QGuiApplication app(argc, argv);
    TestInputMethod test;
    const int result = QTest::qExec(&test, argc, argv);
    stopSession();  // also when the set-up failed half-way
    delete g_displayLock;
    return result;
}
#include "test_input_method.moc"
