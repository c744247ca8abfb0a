#pragma once
// A private session bus with an accessibility bus in it, for the tests that read or
// drive the real program over AT-SPI: no reader of the desktop's, and none of another
// test's, hears the program or answers it there.

#include "support/x_session.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>

namespace testing {

// A process of the test's own, ended by its PID on every way out: asked first (the
// bus launcher then takes its own bus daemon along), killed when it does not go.
struct OwnProcess {
    QProcess process;
    ~OwnProcess() { stop(); }
    void stop(int graceMs = 3000) {
        if (process.state() == QProcess::NotRunning) return;
        process.terminate();
        if (process.waitForFinished(graceMs)) return;
        process.kill();
        process.waitForFinished(3000);
    }
};

class AccessibilityBus {
public:
    static QString launcher() { return QStringLiteral("/usr/libexec/at-spi-bus-launcher"); }
    // Whether dbus-daemon and at-spi2-core are installed.
    static bool available() {
        return QFile::exists(launcher()) && !QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty();
    }
    // What a test that reads the program over AT-SPI while real keys drive it lacks here,
    // as a reason to skip; empty when nothing (`python` is the one that must have pyatspi).
    static QString lacking(const QString& display, const QString& python) {
        if (display.isEmpty())
            return QStringLiteral("needs the X display that scripts/test starts (TAMAYURA_TEST_DISPLAY)");
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            return QStringLiteral("needs xdotool to send real key events");
        if (!available()) return QStringLiteral("needs at-spi2-core and dbus-daemon for an accessibility bus");
        bool ok = false;
        runTool(QProcessEnvironment::systemEnvironment(), python,
                {QStringLiteral("-c"), QStringLiteral("import pyatspi")}, 5000, &ok);
        return ok ? QString() : QStringLiteral("needs python3-pyatspi to read the program's text");
    }

    // Starts the session bus at `runtime`/bus (the folder is made, mode 700) and the
    // accessibility bus in it. The launcher gets `display` when one is named: the
    // registry it starts needs the display to hand keys to a screen reader, and dies
    // over and over without one. False, with the reason in error(), when either fails.
    bool start(const QString& runtime, const QString& display = QString()) {
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString address = QStringLiteral("unix:path=") + runtime + QStringLiteral("/bus");
        env_ = QProcessEnvironment::systemEnvironment();
        env_.remove(QStringLiteral("DISPLAY"));  // a reader finds the bus through the session, not the screen
        env_.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env_.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        env_.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
        sessionBus_.process.setProcessEnvironment(env_);
        sessionBus_.process.start(
            QStringLiteral("dbus-daemon"),
            {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--address=") + address});
        if (!sessionBus_.process.waitForStarted(3000)) return fail(QStringLiteral("dbus-daemon does not start"));
        if (!poll([&] { return QFile::exists(runtime + QStringLiteral("/bus")); }, 5000))
            return fail(QStringLiteral("no session bus"));

        QProcessEnvironment launcherEnv = env_;
        if (!display.isEmpty()) launcherEnv.insert(QStringLiteral("DISPLAY"), display);
        launcher_.process.setProcessEnvironment(launcherEnv);
        launcher_.process.start(launcher(), {QStringLiteral("--launch-immediately")});
        if (!launcher_.process.waitForStarted(3000)) return fail(QStringLiteral("at-spi-bus-launcher does not start"));
        poll(
            [&] {
                const QString reply = runTool(env_, QStringLiteral("dbus-send"),
                                              {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                                               QStringLiteral("--dest=org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                               QStringLiteral("org.a11y.Bus.GetAddress")});
                a11yAddress_ = QRegularExpression(QStringLiteral("string \"([^\"]+)\"")).match(reply).captured(1);
                return !a11yAddress_.isEmpty();
            },
            5000, 100);
        return !a11yAddress_.isEmpty() || fail(QStringLiteral("no accessibility bus"));
    }

    // This process's environment on the private session bus, without a display.
    const QProcessEnvironment& env() const { return env_; }
    // The accessibility bus itself, for a reader that has the display: it would look
    // for a bus on the screen before it asks the session.
    const QString& a11yAddress() const { return a11yAddress_; }
    const QString& error() const { return error_; }

private:
    bool fail(const QString& why) {
        error_ = why;
        return false;
    }

    OwnProcess sessionBus_, launcher_;  // the launcher goes first
    QProcessEnvironment env_;
    QString a11yAddress_, error_;
};

}  // namespace testing
