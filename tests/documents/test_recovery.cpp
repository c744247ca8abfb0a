// The emergency copy of unsaved changes: kept while the document is modified,
// written at once when the editor must end unasked, gone when nothing is at stake,
// and offered back at the next start.

#include "documents/recovery_keeper.h"
#include "platform/recovery_files.h"
#include "support/editor_fixture.h"
#include "support/temp_files.h"

#include <QAction>
#include <QtTest>

#include <csignal>
#include <exception>
#include <new>

#include <sys/wait.h>
#include <unistd.h>

using platform::Answer;
using platform::MessageButtons;
using testing::Editor;
using testing::TempFiles;

namespace {

std::optional<platform::RecoveredDocument> readCopy(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    return platform::decodeRecovery(f.readAll());
}

// A copy left by an editor that ended: written, its lock let go.
void leaveCopy(const QString& folder, const platform::RecoveredDocument& document) {
    platform::RecoveryFiles files(folder);
    QVERIFY(files.write(platform::encodeRecovery(document)));
}

// The session manager's last step, as Qt delivers it: the application's quit, which
// closes the windows. The quit also marks the event loops to end; running one to its
// own end clears that for the tests that follow.
void endSession() {
    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
}

const QString kOfferEnd = QStringLiteral("開きますか？\r\n（キャンセルすると、この文章は削除されます。）");

}  // namespace

class TestRecovery : public QObject {
    Q_OBJECT
private slots:
    void aCopyIsKeptEveryFewSecondsWhileModified() {
        TempFiles state;
        Editor e;
        e.services.stateDir = state.dir.path();
        app::MainWindow& w = e.start();
        const QString copy = w.recovery().copyFile();
        QTest::keyClicks(w.currentView(), QStringLiteral("abc"));
        e.services.clock.advance(documents::RecoveryKeeper::kCopyIntervalMs - 1);
        QTest::qWait(50);
        QVERIFY(!QFile::exists(copy));  // not before its time
        e.services.clock.advance(1);
        QTRY_VERIFY(readCopy(copy) && readCopy(copy)->text == QStringLiteral("abc"));
        QCOMPARE(readCopy(copy)->title, QStringLiteral("名称未定"));
        QVERIFY(readCopy(copy)->path.isEmpty());

        w.currentView()->replaceSelection(QStringLiteral("\U0001F600"));  // kept whole, not as "?"
        e.services.clock.advance(documents::RecoveryKeeper::kCopyIntervalMs);
        QTRY_COMPARE(readCopy(copy)->text, QStringLiteral("abc\U0001F600"));
        QCOMPARE(QFileInfo(copy).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFileDevice::Permissions());
    }

    // An exception nobody catches (a failed allocation) ends the editor without its exit
    // hook: the copy is kept all the same, with what was typed since the last one.
    void anUncaughtExceptionKeepsTheCopy() {
        TempFiles state;
        Editor e;
        e.services.stateDir = state.dir.path();
        app::MainWindow& w = e.start();
        const QString copy = w.recovery().copyFile();
        QTest::keyClicks(w.currentView(), QStringLiteral("typed just now"));
        const pid_t child = fork();
        if (child == 0) {
            try {
                throw std::bad_alloc();
            } catch (...) {
                std::terminate();  // as for an exception that reaches no handler
            }
        }
        QVERIFY(child > 0);
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT);
        QVERIFY(readCopy(copy));
        QCOMPARE(readCopy(copy)->text, QStringLiteral("typed just now"));
    }

    // Saved, discarded or closed: nothing is at stake, and the copy goes.
    void theCopyGoesWhenNothingIsAtStake_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("saved") << "save as";
        QTest::newRow("a new document") << "new";
        QTest::newRow("another file opened") << "open";
        QTest::newRow("closed, changes discarded") << "close";
    }
    void theCopyGoesWhenNothingIsAtStake() {
        QFETCH(QString, how);
        TempFiles state, files;
        Editor e;
        e.services.stateDir = state.dir.path();
        app::MainWindow& w = e.start();
        w.show();
        const QString copy = w.recovery().copyFile();
        QTest::keyClicks(w.currentView(), QStringLiteral("text"));
        e.services.clock.advance(documents::RecoveryKeeper::kCopyIntervalMs);
        QTRY_VERIFY(QFile::exists(copy));
        if (how == QLatin1String("save as")) e.saveAs(files.path(QStringLiteral("a.txt")));
        if (how == QLatin1String("new")) w.menu().newAction->trigger();  // the question: OK
        if (how == QLatin1String("open")) e.openFromMenu(files.write(QStringLiteral("b.txt"), "b"));
        if (how == QLatin1String("close")) QVERIFY(w.close());
        QTRY_VERIFY(!QFile::exists(copy));
        QCOMPARE(QDir(state.dir.path()).entryList(QDir::Files).filter(QStringLiteral(".txt")), QStringList());
    }

    // A signal ends the editor: the copy is on disk before it goes, timer or not.
    void aSignalKeepsTheChangesAtOnce() {
        TempFiles state;
        Editor e;
        e.services.stateDir = state.dir.path();
        app::MainWindow& w = e.start();
        e.openFromMenu(state.write(QStringLiteral("doc.txt"), "line\n"));
        QTest::keyClicks(w.currentView(), QStringLiteral("new "));
        bool ended = false;
        try {
            w.endOnSignal();
        } catch (const testing::ProgramEnded&) {
            ended = true;
        }
        QVERIFY(ended);
        const auto copy = readCopy(w.recovery().copyFile());
        QVERIFY(copy);
        QCOMPARE(copy->text, QStringLiteral("new line\n"));
        QCOMPARE(copy->path, state.path(QStringLiteral("doc.txt")));
        QCOMPARE(copy->lineBreak, QStringLiteral("\n"));
        QVERIFY(e.services.messages.isEmpty());  // nobody was asked
    }

    void aLeftCopyIsOffered_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<Answer>("answer");
        QTest::newRow("untitled, taken") << "" << Answer::Ok;
        QTest::newRow("a file's, taken") << "/home/user/memo.txt" << Answer::Ok;
        QTest::newRow("declined: deleted") << "/home/user/memo.txt" << Answer::Cancel;
    }
    void aLeftCopyIsOffered() {
        QFETCH(QString, path);
        QFETCH(Answer, answer);
        TempFiles state;
        leaveCopy(state.dir.path(),
                  {path, path.isEmpty() ? QStringLiteral("名称未定") : QStringLiteral("memo.txt"), QStringLiteral("\n"),
                   QStringLiteral("kept\n日本"), QDateTime(QDate(2026, 12, 20), QTime(9, 30))});
        Editor e;
        e.services.stateDir = state.dir.path();
        e.services.currentDir = QStringLiteral("/work");
        e.services.messageAnswers << answer;
        app::MainWindow& w = e.start();

        QCOMPARE(e.services.messages.size(), 1);
        QCOMPARE(e.services.messages[0].prompt,
                 QStringLiteral("前回、保存されないまま終わった文章があります（%1、2026/12/20 09:30）。\r\n")
                         .arg(path.isEmpty() ? QStringLiteral("名称未定") : path) +
                     kOfferEnd);
        QCOMPARE(e.services.messages[0].buttons, MessageButtons::OkCancel);  // OK and キャンセル, OK the default
        const QStringList left = QDir(state.dir.path()).entryList({QStringLiteral("*.txt")}, QDir::Files);
        if (answer == Answer::Cancel) {
            QVERIFY(left.isEmpty());
            QCOMPARE(w.currentView()->text(), QString());
            QVERIFY(!w.document().isModified());
            return;
        }
        // Taken: modified and untitled, so only save as writes it; its file is proposed.
        QCOMPARE(w.currentView()->text(), QStringLiteral("kept\n日本"));
        QCOMPARE(w.document().lineBreak(), QStringLiteral("\n"));
        QVERIFY(w.document().isModified());
        QCOMPARE(w.windowTitle(), QStringLiteral("*名称未定  Tamayura"));
        QCOMPARE(e.saveTarget(), QStringLiteral("<none>"));
        QCOMPARE(w.document().saveAsProposal(), path.isEmpty() ? QStringLiteral("/work/名称未定.txt") : path);
        // The left copy is gone; this editor's own holds the text now.
        QCOMPARE(left, QStringList{QFileInfo(w.recovery().copyFile()).fileName()});
        QCOMPARE(readCopy(w.recovery().copyFile())->text, QStringLiteral("kept\n日本"));
    }

    // Another editor still running keeps its copy for itself.
    void aRunningEditorsCopyIsNotOffered() {
        TempFiles state;
        platform::RecoveryFiles running(state.dir.path());
        QVERIFY(running.write(platform::encodeRecovery({QString(), QStringLiteral("名称未定"), QStringLiteral("\r\n"),
                                                        QStringLiteral("theirs"), QDateTime::currentDateTime()})));
        Editor e;
        e.services.stateDir = state.dir.path();
        e.start();
        QVERIFY(e.services.messages.isEmpty());
        QVERIFY(QFile::exists(running.file()));
    }

    // At logout with leave to ask: the close question then, and Cancel keeps the
    // session; the quit that ends the session asks no more. Without leave: the copy.
    // A logout called off elsewhere voids the answer: the user's own close asks again.
    void theSessionsEnd_data() {
        QTest::addColumn<bool>("mayAsk");
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<bool>("ends");
        QTest::newRow("asked, OK, ends") << true << Answer::Ok << true;
        QTest::newRow("asked, OK, called off") << true << Answer::Ok << false;
        QTest::newRow("asked, Cancel keeps the session") << true << Answer::Cancel << false;
        QTest::newRow("nobody to ask, ends") << false << Answer::Ok << true;
        QTest::newRow("nobody to ask, called off") << false << Answer::Ok << false;
    }
    void theSessionsEnd() {
        QFETCH(bool, mayAsk);
        QFETCH(Answer, answer);
        QFETCH(bool, ends);
        TempFiles state;
        Editor e;
        e.services.stateDir = state.dir.path();
        app::MainWindow& w = e.start();
        w.show();
        QTest::keyClicks(w.currentView(), QStringLiteral("typed"));
        if (mayAsk) e.services.messageAnswers << answer;
        QCOMPARE(w.sessionMayEnd(mayAsk), answer != Answer::Cancel);
        QCOMPARE(e.services.messages.size(), mayAsk ? 1 : 0);
        const QString question = QStringLiteral("文章が変更されています。\r\n保存せずに終了しますか？");
        if (mayAsk) QCOMPARE(e.services.messages[0].prompt, question);
        const QString copy = w.recovery().copyFile();
        QCOMPARE(QFile::exists(copy), !mayAsk);  // written at once when nobody is asked
        if (answer == Answer::Cancel) {
            QVERIFY(w.isVisible());
            return;
        }
        if (ends) {
            endSession();
            QVERIFY(!w.isVisible());
            QCOMPARE(e.services.messages.size(), mayAsk ? 1 : 0);
            QTRY_COMPARE(QFile::exists(copy), !mayAsk);
            if (!mayAsk) QCOMPARE(readCopy(copy)->text, QStringLiteral("typed"));
            return;
        }
        // Called off: the window still shows unsaved text, and Ctrl+Q asks.
        QVERIFY(w.windowTitle().startsWith(QLatin1Char('*')));
        e.services.messageAnswers << Answer::Cancel;
        w.menu().exitAction->trigger();
        QVERIFY(w.isVisible());
        QCOMPARE(e.services.messages.size(), mayAsk ? 2 : 1);
        QCOMPARE(e.services.messages.last().prompt, question);
        QCOMPARE(QFile::exists(copy), !mayAsk);
    }

    // An answer given at the session's end is for the text as it stood: typing after
    // it (the logout cancelled elsewhere) brings the question back.
    void typingAfterTheSessionsQuestionAsksAgain() {
        Editor e;
        app::MainWindow& w = e.start();
        w.show();
        QTest::keyClicks(w.currentView(), QStringLiteral("a"));
        QVERIFY(w.sessionMayEnd(true));
        QTest::keyClicks(w.currentView(), QStringLiteral("b"));
        e.services.messageAnswers << Answer::Cancel;
        QVERIFY(!w.close());
        QCOMPARE(e.services.messages.size(), 2);
    }
};

QTEST_MAIN(TestRecovery)
#include "test_recovery.moc"
