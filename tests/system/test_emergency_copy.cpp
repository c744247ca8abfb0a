// The real program ended without a question while it holds unsaved text: by
// SIGTERM, SIGHUP, SIGINT, SIGKILL, or its X server dying. The text typed up to a
// few seconds before is in the emergency copy, and the next start offers it back.

#include "platform/recovery_files.h"
#include "support/x_session.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using testing::poll;

namespace {

// A folder that does not exist gives an empty list, so a missing copy shows up as a count of 0.
QStringList copiesIn(const QString& folder) {
    QStringList out;
    for (const QFileInfo& f : QDir(folder).entryInfoList({QStringLiteral("*.txt")}, QDir::Files)) out << f.filePath();
    return out;
}

// Failures come back as bracketed words, so a failed comparison prints whether the file could not
// be opened or could not be decoded.
QString copiedText(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("<unreadable>");
    const auto copy = platform::decodeRecovery(f.readAll());
    return copy ? copy->text : QStringLiteral("<no copy>");
}

}  // namespace

class TestEmergencyCopy : public QObject {
    Q_OBJECT

    QTemporaryDir home_;

    QProcessEnvironment programEnv(const testing::PrivateDisplay& x) const {
        QProcessEnvironment env = testing::programEnv(x.env(), home_.path());
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        return env;
    }
    QString folder() const { return home_.filePath(QStringLiteral("state/tamayura")); }
    static QString caption(const testing::PrivateDisplay& x, const QString& window) {
        return testing::runTool(x.env(), QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), window});
    }
    // The program started, its window given the keys; empty when no window came.
    QString startFocused(testing::PrivateDisplay& x, QProcess& program) const {
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const QString window = testing::startProgram(x, program, programEnv(x), QStringLiteral(TAMAYURA_EXE), {});
        if (!window.isEmpty())
            testing::runTool(x.env(), QStringLiteral("xdotool"),
                             {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
        return window;
    }
    static void type(const testing::PrivateDisplay& x, const QString& text) {
        testing::runTool(x.env(), QStringLiteral("xdotool"),
                         {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
    }

private slots:
    void initTestCase() {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            QSKIP("needs Xvfb and xdotool");
        QVERIFY(home_.isValid());
    }

    void theTextSurvivesAndComesBack_data() {
        QTest::addColumn<QString>("end");
        QTest::newRow("SIGTERM") << "TERM";
        QTest::newRow("SIGHUP") << "HUP";
        QTest::newRow("SIGINT") << "INT";
        QTest::newRow("SIGKILL, a few seconds after typing") << "KILL";
        QTest::newRow("the X server dies") << "X";
    }
    void theTextSurvivesAndComesBack() {
        QFETCH(QString, end);
        QDir(folder()).removeRecursively();
        testing::PrivateDisplay x;
        QVERIFY2(x.start(QString()), "no X server");
        QProcess program;
        const QString window = startFocused(x, program);
        QVERIFY2(!window.isEmpty(), "no window");
        type(x, QStringLiteral("kept words"));
        QVERIFY(poll([&] { return caption(x, window).startsWith(QLatin1Char('*')); }, 5000, 20));

        QString expected = QStringLiteral("kept words");
        if (end == QLatin1String("KILL")) {
            // One copy every five seconds: the first, then more typing after it.
            QVERIFY(poll(
                [&] {
                    const QStringList written = copiesIn(folder());
                    return written.size() == 1 && copiedText(written[0]) == expected;
                },
                10000, 100));
            type(x, QStringLiteral(" lost"));  // typed after the last copy: at most this goes
        }
        const qint64 pid = program.processId();
        if (end == QLatin1String("X")) {
            x.killServer();
        } else {
            const int signal = end == QLatin1String("TERM")  ? SIGTERM
                               : end == QLatin1String("HUP") ? SIGHUP
                               : end == QLatin1String("INT") ? SIGINT
                                                             : SIGKILL;
            QCOMPARE(::kill(pid_t(pid), signal), 0);
        }
        QVERIFY2(program.waitForFinished(5000), "the program did not end");

        QStringList copies = copiesIn(folder());
        QCOMPARE(copies.size(), 1);
        QCOMPARE(copiedText(copies[0]), expected);

        // The next start offers it; taken, it is the shown, modified document.
        testing::PrivateDisplay again;
        QVERIFY2(again.start(QString()), "no X server");
        QProcess next;
        next.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Before the window, the offer: it is the first window that shows.
        QString box = testing::startProgram(again, next, programEnv(again), QStringLiteral(TAMAYURA_EXE), {});
        QVERIFY2(!box.isEmpty(), "no offer");
        QCOMPARE(testing::runTool(again.env(), QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), box}),
                 QStringLiteral("Tamayura"));
        box = box.split(QLatin1Char('\n')).first();
        testing::runTool(again.env(), QStringLiteral("xdotool"),
                         {QStringLiteral("windowfocus"), QStringLiteral("--sync"), box});
        testing::runTool(again.env(), QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
        QString main;
        QVERIFY2(poll(
                     [&] {
                         main = testing::runTool(
                             again.env(), QStringLiteral("xdotool"),
                             {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                              QString::number(next.processId()), QStringLiteral("--name"), QStringLiteral("^\\*")});
                         return !main.isEmpty();
                     },
                     10000, 50),
                 "the taken text does not show as a modified document");
        QCOMPARE(caption(again, main.split(QLatin1Char('\n')).first()), QStringLiteral("*名称未定  Tamayura"));
        // The left copy went; the new editor's own holds the text.
        copies = copiesIn(folder());
        QCOMPARE(copies.size(), 1);
        QVERIFY(!copies[0].contains(QStringLiteral("/%1-").arg(pid)));
        QCOMPARE(copiedText(copies[0]), expected);
        next.kill();
        next.waitForFinished(3000);
    }

    // No copy can be kept (a file in the folder's place): the user is told in a box that
    // leaves the keys to the text, also where a window manager focuses new windows. Once
    // the folder is put right the copy comes, and it holds every key typed, those after
    // the box too.
    void theNoticeLeavesTheKeysToTheText() {
        if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty()) QSKIP("needs openbox");
        QDir(home_.filePath(QStringLiteral("state"))).removeRecursively();
        QVERIFY(QDir(home_.path()).mkpath(QStringLiteral("state")));
        QFile blocker(folder());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        testing::PrivateDisplay x;
        QVERIFY2(x.start(QStringLiteral("openbox")), "no X server with openbox");
        QProcess program;
        const QString window = startFocused(x, program);
        QVERIFY2(!window.isEmpty(), "no window");
        type(x, QStringLiteral("ab"));
        QVERIFY2(poll([&] { return testing::visibleWindows(x.env(), program.processId()).size() == 2; }, 5000, 20),
                 "no notice");
        type(x, QStringLiteral("cd"));
        QVERIFY(QFile::remove(folder()));
        QVERIFY(QDir().mkdir(folder()));
        type(x, QStringLiteral("e"));
        QVERIFY2(poll([&] { return copiesIn(folder()).size() == 1; }, 10000, 50), "no copy once the folder is there");
        QCOMPARE(copiedText(copiesIn(folder()).constFirst()), QStringLiteral("abcde"));
        program.kill();
        program.waitForFinished(3000);
    }
};

// The test itself runs without a GUI application, so it needs no display of its own; only the
// started programs use the private servers.
QTEST_GUILESS_MAIN(TestEmergencyCopy)
#include "test_emergency_copy.moc"
