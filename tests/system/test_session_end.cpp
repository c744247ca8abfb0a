// The end of an X session (a logout) with the real program under a real session
// manager speaking XSMP (tests/system/xsmp_manager.cpp): with unsaved text the
// editor asks while the session lets it, a Cancel cancels the logout, an OK lets
// the session end it without a second question, and a logout called off leaves
// the question to the next close; with no leave to ask, the text
// goes to the emergency copy.

#include "platform/recovery_files.h"
#include "support/x_session.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using testing::poll;

namespace {

// The session manager, and what it has said so far.
class SessionManager {
public:
    bool start() {
        process_.start(QStringLiteral(TAMAYURA_XSMP_MANAGER), QStringList());
        return process_.waitForStarted(5000) && waitFor(QStringLiteral("SESSION_MANAGER="));
    }
    ~SessionManager() {
        tell("quit");
        if (!process_.waitForFinished(2000)) process_.kill();
        process_.waitForFinished(2000);
    }
    QString address() const {
        for (const QString& line : lines_)
            if (line.startsWith(QLatin1String("SESSION_MANAGER="))) return line.mid(16);
        return QString();
    }
    void tell(const char* line) {
        process_.write(QByteArray(line) + '\n');
        process_.waitForBytesWritten(1000);
    }
    // Whether a line starting so came, within a few seconds.
    bool waitFor(const QString& start, int timeoutMs = 8000) {
        return poll(
            [&] {
                process_.waitForReadyRead(20);
                while (process_.canReadLine()) lines_ << QString::fromUtf8(process_.readLine()).trimmed();
                for (const QString& line : lines_)
                    if (line.startsWith(start)) return true;
                return false;
            },
            timeoutMs, 10);
    }
    QStringList said() const { return lines_; }

private:
    QProcess process_;
    QStringList lines_;
};

}  // namespace

class TestSessionEnd : public QObject {
    Q_OBJECT

    QTemporaryDir home_;

    QString tool(const testing::PrivateDisplay& x, const QStringList& args) {
        return testing::runTool(x.env(), QStringLiteral("xdotool"), args);
    }
    // The program's message box: a window of its own beside the main one (whose title
    // xdotool may also read as "Tamayura").
    QString box(const testing::PrivateDisplay& x, qint64 pid, const QString& mainWindow) {
        const QStringList found = testing::visibleWindows(x.env(), pid);
        for (const QString& w : found)
            if (w != mainWindow && tool(x, {QStringLiteral("getwindowname"), w}) == QLatin1String("Tamayura")) return w;
        return QString();
    }
    // The program in the manager's session; its first window.
    QString startInSession(testing::PrivateDisplay& x, const SessionManager& manager, QProcess& program) {
        QProcessEnvironment env = testing::programEnv(x.env(), home_.path());
        env.insert(QStringLiteral("SESSION_MANAGER"), manager.address());
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        return testing::startProgram(x, program, env, QStringLiteral(TAMAYURA_EXE), {});
    }
    QStringList copies() const {
        return QDir(home_.filePath(QStringLiteral("state/tamayura"))).entryList({QStringLiteral("*.txt")}, QDir::Files);
    }

private slots:
    void initTestCase() {
        if (QString(QStringLiteral(TAMAYURA_XSMP_MANAGER)).isEmpty())
            QSKIP("built without libSM and libICE (the test packages bring them)");
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            QSKIP("needs Xvfb and xdotool");
        QVERIFY(home_.isValid());
    }

    // clang-format off
    void logout_data() {
        QTest::addColumn<bool>("typed");
        QTest::addColumn<QString>("interaction");  // what the manager allows
        QTest::addColumn<QString>("answer");       // to the close question: OK, Cancel, or none asked
        QTest::addColumn<QString>("ending");       // the manager's last word: die, or cancel (the logout is off)
        QTest::newRow("Cancel keeps the session") << true << "any" << "Cancel" << "cancel";
        QTest::newRow("OK: the session ends it, no second question") << true << "any" << "OK" << "die";
        QTest::newRow("OK, then called off: Ctrl+Q asks again") << true << "any" << "OK" << "cancel";
        QTest::newRow("nobody to ask: the emergency copy") << true << "none" << "" << "die";
        QTest::newRow("nobody to ask, then called off: Ctrl+Q asks") << true << "none" << "" << "cancel";
        QTest::newRow("nothing unsaved: nothing asked") << false << "any" << "" << "die";
    }
    // clang-format on
    void logout() {
        QFETCH(bool, typed);
        QFETCH(QString, interaction);
        QFETCH(QString, answer);
        QFETCH(QString, ending);
        QDir(home_.filePath(QStringLiteral("state"))).removeRecursively();
        testing::PrivateDisplay x;
        QVERIFY2(x.start(QString()), "no X server");
        SessionManager manager;
        QVERIFY2(manager.start(), "the session manager does not start");

        QProcess program;
        const QString window = startInSession(x, manager, program);
        QVERIFY2(!window.isEmpty(), "no window");
        QVERIFY2(manager.waitFor(QStringLiteral("registered")), qPrintable(manager.said().join('\n')));
        if (typed) {
            tool(x, {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
            // One key: once the caption shows it, nothing typed is still on its way. Keys
            // that came after the save request would count as typed after it (a busy
            // machine delivers them late), and the editor would rightly ask again.
            tool(x, {QStringLiteral("type"), QStringLiteral("u")});
            QVERIFY(poll([&] { return tool(x, {QStringLiteral("getwindowname"), window}).startsWith('*'); }, 5000, 20));
        }

        manager.tell(interaction == QLatin1String("any") ? "save any" : "save none");
        if (!answer.isEmpty()) {
            QVERIFY2(manager.waitFor(QStringLiteral("interact-request")), qPrintable(manager.said().join('\n')));
            QString question;
            QVERIFY2(poll([&] { return !(question = box(x, program.processId(), window)).isEmpty(); }, 8000, 20),
                     "no question at the logout");
            // The keys reach the box once X has given it the focus (Qt activates it itself
            // as it shows, and takes keys in their order).
            tool(x, {QStringLiteral("windowfocus"), QStringLiteral("--sync"), question});
            if (answer == QLatin1String("OK")) {  // キャンセル is the default: OK is one step back
                tool(x, {QStringLiteral("key"), QStringLiteral("shift+Tab")});
                tool(x, {QStringLiteral("key"), QStringLiteral("space")});
            } else {
                tool(x, {QStringLiteral("key"), QStringLiteral("Escape")});
            }
            const QString done = answer == QLatin1String("OK") ? QStringLiteral("interact-done cancel=0")
                                                               : QStringLiteral("interact-done cancel=1");
            QVERIFY2(manager.waitFor(done), qPrintable(manager.said().join('\n')));
        }
        QVERIFY2(manager.waitFor(QStringLiteral("save-done")), qPrintable(manager.said().join('\n')));
        QVERIFY2(manager.said().filter(QStringLiteral("interact-request")).size() == (answer.isEmpty() ? 0 : 1),
                 qPrintable(manager.said().join('\n')));
        QCOMPARE(manager.said().contains(QStringLiteral("save-done success=1")), answer != QLatin1String("Cancel"));
        // Nobody asked, the unsaved text is on disk already.
        QCOMPARE(copies().size(), typed && answer.isEmpty() ? 1 : 0);

        if (ending == QLatin1String("cancel")) {
            // The logout is off: the text is as much at stake as before it.
            manager.tell("cancel");
            // The cancel has no answer to wait for: the editor is given a moment to take it.
            QTest::qWait(300);
            QCOMPARE(program.state(), QProcess::Running);
            QVERIFY(tool(x, {QStringLiteral("getwindowname"), window}).startsWith('*'));
            tool(x, {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
            tool(x, {QStringLiteral("key"), QStringLiteral("ctrl+q")});
            QVERIFY2(poll([&] { return !box(x, program.processId(), window).isEmpty(); }, 8000, 20),
                     "Ctrl+Q after the called-off logout asked nothing");
            QCOMPARE(program.state(), QProcess::Running);
            QCOMPARE(copies().size(), answer.isEmpty() ? 1 : 0);
            program.kill();
            program.waitForFinished(3000);
            return;
        }
        // The session's last step: the editor goes without another question.
        manager.tell("die");
        QVERIFY2(program.waitForFinished(5000), "the editor did not end with the session (a second question?)");
        QCOMPARE(copies().size(), typed && answer.isEmpty() ? 1 : 0);
    }

    // The session ends while the start-up offer of a copy left behind is up: the editor
    // ends with it, and the copy stays for the next start.
    void theSessionEndsDuringTheOffer_data() {
        QTest::addColumn<QString>("first");  // what the manager asks before it ends the session
        QTest::newRow("die alone") << "";
        QTest::newRow("save any, then die") << "save any";
        QTest::newRow("save none, then die") << "save none";
    }
    void theSessionEndsDuringTheOffer() {
        QFETCH(QString, first);
        const QString folder = home_.filePath(QStringLiteral("state/tamayura"));
        QDir(home_.filePath(QStringLiteral("state"))).removeRecursively();
        {
            platform::RecoveryFiles left(folder);
            QVERIFY(left.write(platform::encodeRecovery({QString(), QStringLiteral("名称未定"), QStringLiteral("\r\n"),
                                                         QStringLiteral("left"), QDateTime::currentDateTimeUtc()}))
                        .isEmpty());
        }
        testing::PrivateDisplay x;
        QVERIFY2(x.start(QString()), "no X server");
        SessionManager manager;
        QVERIFY2(manager.start(), "the session manager does not start");
        QProcess program;
        const QString offer = startInSession(x, manager, program);
        QVERIFY2(!offer.isEmpty(), "no offer");
        QCOMPARE(tool(x, {QStringLiteral("getwindowname"), offer}), QStringLiteral("Tamayura"));
        QVERIFY2(manager.waitFor(QStringLiteral("registered")), qPrintable(manager.said().join('\n')));
        if (!first.isEmpty()) {
            manager.tell(first.toLatin1().constData());
            QVERIFY2(manager.waitFor(QStringLiteral("save-done")), qPrintable(manager.said().join('\n')));
        }
        manager.tell("die");
        QVERIFY2(program.waitForFinished(5000), "the editor went on after the session ended");
        QCOMPARE(copies().size(), 1);
        QFile copy(QDir(folder).filePath(copies().constFirst()));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(platform::decodeRecovery(copy.readAll())->text, QStringLiteral("left"));
    }
};

QTEST_GUILESS_MAIN(TestSessionEnd)
#include "test_session_end.moc"
