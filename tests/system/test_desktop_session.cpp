// The real program in the sessions it is started from: a Wayland session that also
// serves X, one with no session bus, and the launcher that must know its window.

#include "support/processes.h"
#include "support/x_session.h"

#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

using testing::poll;
using testing::PrivateDisplay;

class TestDesktopSession : public QObject {
    Q_OBJECT

    QString xdo(const PrivateDisplay& x, const QStringList& args) {
        return testing::runTool(x.env(), QStringLiteral("xdotool"), args);
    }

private slots:
    void initTestCase() {
        for (const char* tool : {"Xvfb", "xdotool", "xprop"})
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                QFAIL(
                    qPrintable(QStringLiteral("needs %1 (scripts/packages.sh installs it)").arg(QLatin1String(tool))));
    }

    // On a Wayland session that serves X too, the editor runs on X unless the user
    // names a platform, and says nothing about the platform it did not take.
    // clang-format off
    void platformOfAWaylandSession_data() {
        QTest::addColumn<QString>("asked");  // QT_QPA_PLATFORM as the user set it
        QTest::addColumn<bool>("onX");
        QTest::newRow("nothing asked: X, quietly") << "" << true;
        QTest::newRow("the user's platform wins") << "offscreen" << false;
    }
    // clang-format on
    void platformOfAWaylandSession() {
        QFETCH(QString, asked);
        QFETCH(bool, onX);
        PrivateDisplay x;
        QVERIFY2(x.start(QString()), "no X server");
        QTemporaryDir home;
        QProcessEnvironment env = testing::programEnv(x.env(), home.path());
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        if (!asked.isEmpty()) env.insert(QStringLiteral("QT_QPA_PLATFORM"), asked);
        env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
        // A compositor that is not there: taking it would fail, loudly.
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-tamayura-test-none"));
        QProcess program;
        const QString window = testing::startProgram(x, program, env, QStringLiteral(TAMAYURA_EXE), {});
        if (onX) {
            QVERIFY2(!window.isEmpty(), "no window on the X server");
            // The class the launcher's entry names, so the desktop matches the window to it.
            QSettings entry(QStringLiteral(TAMAYURA_SOURCE_DIR "/packaging/org.kazahanasoft.Tamayura.desktop"),
                            QSettings::IniFormat);
            const QString startupClass = entry.value(QStringLiteral("Desktop Entry/StartupWMClass")).toString();
            QVERIFY(!startupClass.isEmpty());
            QCOMPARE(testing::runTool(x.env(), QStringLiteral("xprop"),
                                      {QStringLiteral("-id"), window, QStringLiteral("WM_CLASS")})
                         .section(QLatin1String(", "), 1),
                     QLatin1Char('"') + startupClass + QLatin1Char('"'));
        } else {
            QVERIFY2(window.isEmpty(), "a window on X although the user asked for another platform");
            QCOMPARE(program.state(), QProcess::Running);
        }
        program.kill();
        program.waitForFinished(3000);
        if (onX) QCOMPARE(QString::fromLocal8Bit(program.readAllStandardError()), QString());
    }

    // Without a session bus the editor starts none: every start and quit, sounds
    // played, leaves nothing running, and every quit ends the process.
    void noSessionBusLeavesNothingRunning() {
        PrivateDisplay x;
        QVERIFY2(x.start(QString()), "no X server");
        QTemporaryDir home;
        QProcessEnvironment env = testing::programEnv(x.env(), home.path());
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        env.remove(QStringLiteral("SDL_AUDIODRIVER"));  // the sound library's own start, bus and all
        const QByteArray marker = "TAMAYURA_TEST_MARK=" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
        env.insert(QString::fromLatin1(marker.left(marker.indexOf('='))),
                   QString::fromLatin1(marker.mid(marker.indexOf('=') + 1)));
        for (int cycle = 0; cycle < 20; ++cycle) {
            QProcess program;
            const QString window = testing::startProgram(x, program, env, QStringLiteral(TAMAYURA_EXE), {});
            QVERIFY2(!window.isEmpty(), qPrintable(QStringLiteral("no window at start %1").arg(cycle + 1)));
            xdo(x, {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
            // Every mode in turn, a key in each: the sounds start the sound library.
            for (int mode = 0; mode < 3; ++mode)
                xdo(x, {QStringLiteral("key"), QStringLiteral("F2"), QStringLiteral("BackSpace")});
            xdo(x, {QStringLiteral("key"), QStringLiteral("ctrl+q")});
            QVERIFY2(program.waitForFinished(10000), qPrintable(QStringLiteral("no exit at quit %1").arg(cycle + 1)));
            QCOMPARE(program.exitCode(), 0);
            QStringList left;
            for (const pid_t pid : testing::processesCarrying(marker)) left << testing::commandLineOf(pid);
            QVERIFY2(left.isEmpty(),
                     qPrintable(QStringLiteral("after quit %1: %2").arg(cycle + 1).arg(left.join(", "))));
        }
    }
};

QTEST_GUILESS_MAIN(TestDesktopSession)
#include "test_desktop_session.moc"
