#pragma once
// The X session of the tests that drive the real program: polling, running the X
// tools, the program's windows and their screenshots, a lock that gives a shared
// display to one test at a time, a private X server with or without a window
// manager, and a window's frame as the user sees it (xdotool's own geometry is off
// under a window manager).

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLockFile>
#include <QMargins>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QThread>

#include <functional>

namespace testing {

inline bool poll(const std::function<bool()>& done, int timeoutMs, int stepMs = 5) {
    QElapsedTimer t;
    t.start();
    for (;;) {
        if (done()) return true;
        if (t.elapsed() > timeoutMs) return false;
        QThread::msleep(stepMs);
    }
}

// A tool's run: whether it ran and exited 0, and its output byte for byte.
struct ToolRun {
    bool ok = false;
    QByteArray out, err;
};

// Runs a tool to its end (killed after the timeout). Its stdin is closed at once:
// a tool that would wait for input ends instead.
inline ToolRun runToolRaw(const QProcessEnvironment& env, const QString& program, const QStringList& args,
                          int timeoutMs = 5000) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    ToolRun r;
    if (!p.waitForStarted(3000)) return r;
    p.closeWriteChannel();
    bool fine = p.waitForFinished(timeoutMs);
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(1000);
        fine = false;
    }
    r.ok = fine && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// The same, with its output as trimmed text; `ok` says whether it ran and exited 0,
// `errors` what it wrote to stderr.
inline QString runTool(const QProcessEnvironment& env, const QString& program, const QStringList& args,
                       int timeoutMs = 5000, bool* ok = nullptr, QString* errors = nullptr) {
    const ToolRun r = runToolRaw(env, program, args, timeoutMs);
    if (ok) *ok = r.ok;
    if (errors) *errors = QString::fromLocal8Bit(r.err).trimmed();
    return QString::fromUtf8(r.out).trimmed();
}

// This process's environment with DISPLAY naming the display.
inline QProcessEnvironment displayEnv(const QString& display) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    return env;
}

// The visible windows of the process `pid`, as xdotool lists them (decimal ids).
inline QStringList visibleWindows(const QProcessEnvironment& env, qint64 pid, int timeoutMs = 5000) {
    return runTool(env, QStringLiteral("xdotool"),
                   {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                    QString::number(pid)},
                   timeoutMs)
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The environment of the real program on a display of the test's own: its home and
// its settings, state and runtime folders under `home`, no input method, no sound device.
inline QProcessEnvironment programEnv(const QProcessEnvironment& display, const QString& home) {
    QProcessEnvironment env = display;
    const QString runtime = home + QStringLiteral("/runtime");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/state"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
    for (const char* im : {"QT_IM_MODULE", "XMODIFIERS", "GTK_IM_MODULE"}) env.remove(QString::fromLatin1(im));
    return env;
}

// The first visible window of a program just started, polled until it shows or the
// program ends; empty when none showed in `timeoutMs`.
inline QString firstWindow(const QProcessEnvironment& env, const QProcess& program, int timeoutMs = 30000) {
    QString window;
    poll(
        [&] {
            window = visibleWindows(env, program.processId()).value(0);
            return !window.isEmpty() || program.state() == QProcess::NotRunning;
        },
        timeoutMs);
    return window;
}

// Starts `program` (as set up) with `exe` and `args` and gives its first window on the
// display that `tools` reaches. A program that ended without one, having failed to reach
// the display, is started again once `readyAgain` has readied the display (false: no
// display to try), up to `starts` starts in all; one that runs without a window is not.
inline QString startUntilShown(QProcess& program, const QProcessEnvironment& tools, const QString& exe,
                               const QStringList& args, int starts, const std::function<bool()>& readyAgain) {
    for (int start = 0; start < starts; ++start) {
        if (start > 0 && !readyAgain()) return QString();
        program.start(exe, args);
        if (!program.waitForStarted(5000)) return QString();
        const QString window = firstWindow(tools, program);
        // (QProcess learns of the end only when asked to wait for it.)
        if (!window.isEmpty() || !program.waitForFinished(500)) return window;
    }
    return QString();
}

// The same on a shared display, `env`'s: a program that could not reach it (a server
// started without -noreset refuses clients while it resets) is started again once the
// display answers a client, up to three times.
inline QString startShowing(QProcess& program, const QProcessEnvironment& env, const QString& exe,
                            const QStringList& args) {
    return startUntilShown(program, env, exe, args, 4, [&] {
        poll(
            [&] {
                bool answers = false;
                runTool(env, QStringLiteral("xdotool"), {QStringLiteral("getdisplaygeometry")}, 2000, &answers);
                return answers;
            },
            10000, 200);
        return true;
    });
}

// Whether a window manager runs on the display: one that does says so on the root window.
inline bool windowManagerRunning(const QProcessEnvironment& env) {
    return runTool(env, QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
        .contains(QLatin1String("window id"));
}

// A window as it shows on the screen (ImageMagick's import); null when none was taken.
inline QImage windowShot(const QProcessEnvironment& env, const QString& window) {
    const ToolRun r =
        runToolRaw(env, QStringLiteral("import"), {QStringLiteral("-window"), window, QStringLiteral("png:-")});
    return QImage::fromData(r.out, "PNG");
}

// Tests that need something of the machine to themselves take turns at it, those of
// other test runs beside them included. The turn is held from take() until this goes.
class TurnLock {
public:
    explicit TurnLock(const QString& name)
        : file_(QDir::temp().filePath(QStringLiteral("tamayura-test-%1.lock").arg(name))) {
        file_.setStaleLockTime(0);  // stale only when its holder is gone
    }
    // False when another test has held it all that time.
    bool take(int timeoutMs = 90000) {
        return poll([this] { return file_.tryLock(0); }, timeoutMs, 50);
    }

private:
    QLockFile file_;
};

// Tests that type on a shared display run one at a time: a window of another one
// could take the keyboard focus in the middle.
class DisplayLock : public TurnLock {
public:
    explicit DisplayLock(const QString& display)
        : TurnLock(QStringLiteral("display-") + QString(display).remove(QLatin1Char(':'))) {}
};

// A window's client area on the screen (xwininfo) and the frame the window manager
// put around it (_NET_FRAME_EXTENTS; none without a window manager).
struct WindowPlace {
    QRect client;
    QMargins frame;
    QRect outer() const { return client.marginsAdded(frame); }
};

inline WindowPlace windowPlace(const QProcessEnvironment& env, const QString& window) {
    WindowPlace w;
    const QString info = runTool(env, QStringLiteral("xwininfo"), {QStringLiteral("-id"), window});
    auto value = [&](const char* label) {
        const QRegularExpressionMatch m =
            QRegularExpression(QLatin1String(label) + QStringLiteral(":\\s+(-?\\d+)")).match(info);
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    };
    w.client = QRect(value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height"));
    const QString extents =
        runTool(env, QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("_NET_FRAME_EXTENTS")});
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("= (\\d+), (\\d+), (\\d+), (\\d+)")).match(extents);
    if (m.hasMatch())  // left, right, top, bottom
        w.frame = QMargins(m.captured(1).toInt(), m.captured(3).toInt(), m.captured(2).toInt(), m.captured(4).toInt());
    return w;
}

// An X server of the test's own, with a window manager when one is named; both are
// stopped when this goes.
class PrivateDisplay {
public:
    // A loaded machine may be slow to give up a display number or to start the
    // window manager: a failed start is tried again from scratch.
    bool start(const QString& windowManager) {
        windowManager_ = windowManager;
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (startOnce(windowManager)) return true;
            stop();
        }
        return false;
    }
    ~PrivateDisplay() { stop(); }
    // A new server in place of this one.
    bool restart() {
        stop();
        return start(windowManager_);
    }
    // The X server goes away under its clients, as when a session crashes. It is let
    // clear its socket and lock: one left behind could trip a server of another test.
    void killServer() {
        xvfb_.terminate();
        if (!xvfb_.waitForFinished(3000)) xvfb_.kill();
        xvfb_.waitForFinished(2000);
    }
    const QString& display() const { return display_; }
    const QProcessEnvironment& env() const { return env_; }

private:
    bool startOnce(const QString& windowManager) {
        // -noreset: a server resets when its last client leaves (the check below is one),
        // and a client that connects during that cannot reach it.
        xvfb_.start(QStringLiteral("Xvfb"),
                    {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                     QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                     QStringLiteral("-noreset")});
        if (!xvfb_.waitForStarted(5000)) return false;
        QString number;
        poll(
            [&] {
                xvfb_.waitForReadyRead(50);
                number += QString::fromLatin1(xvfb_.readAllStandardOutput());
                return number.contains(QLatin1Char('\n')) || xvfb_.state() == QProcess::NotRunning;
            },
            20000, 20);
        if (!number.contains(QLatin1Char('\n'))) return false;
        display_ = QLatin1Char(':') + number.trimmed();
        env_ = displayEnv(display_);
        // Up once a client gets through: a server of an earlier test still going away
        // can take the socket of a new one on the same number with it.
        bool answers = false;
        poll(
            [&] {
                runTool(env_, QStringLiteral("xdotool"), {QStringLiteral("getdisplaygeometry")}, 2000, &answers);
                return answers;
            },
            5000, 50);
        if (!answers) return false;
        if (windowManager.isEmpty()) return true;
        wm_.setProcessEnvironment(env_);
        wm_.setStandardOutputFile(QProcess::nullDevice());
        wm_.setStandardErrorFile(QProcess::nullDevice());
        wm_.start(windowManager, {});
        // Up once it says so on the root window.
        return wm_.waitForStarted(5000) && poll([&] { return windowManagerRunning(env_); }, 20000, 50);
    }
    void stop() {
        for (QProcess* p : {&wm_, &xvfb_}) {
            if (p->state() == QProcess::NotRunning) continue;
            p->terminate();
            if (!p->waitForFinished(2000)) p->kill();
            p->waitForFinished(1000);
        }
    }

    QProcess xvfb_, wm_;
    QString windowManager_;
    QString display_;
    QProcessEnvironment env_;
};

// Starts `program` (`exe` with `args`, in `env` on the display of `x`) and gives its
// first window. A program that could not reach a display that had just answered (seen
// now and then with several private servers coming and going at once) is started
// again, on a fresh server.
inline QString startProgram(PrivateDisplay& x, QProcess& program, QProcessEnvironment env, const QString& exe,
                            const QStringList& args) {
    const auto onDisplay = [&] {
        env.insert(QStringLiteral("DISPLAY"), x.display());
        program.setProcessEnvironment(env);
    };
    onDisplay();
    return startUntilShown(program, x.env(), exe, args, 3, [&] {
        if (!x.restart()) return false;
        onDisplay();
        return true;
    });
}

}  // namespace testing
