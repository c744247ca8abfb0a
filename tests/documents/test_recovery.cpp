// The emergency copy of unsaved changes: kept while the document is modified,
// written at once when the editor must end unasked, gone when nothing is at stake,
// and offered back at the next start.

#include "documents/document_commands.h"
#include "documents/recovery_keeper.h"
#include "platform/native_path.h"
#include "platform/recovery_files.h"
#include "support/editor_fixture.h"
#include "support/fault_places.h"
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
    QVERIFY(files.write(platform::encodeRecovery(document)).isEmpty());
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
        // Typed a moment before the copy's time: a copy taken before it would lack the "d".
        QTest::keyClicks(w.currentView(), QStringLiteral("d"));
        e.services.clock.advance(1);
        QTRY_VERIFY(readCopy(copy) && readCopy(copy)->text == QStringLiteral("abcd"));
        QCOMPARE(readCopy(copy)->title, QStringLiteral("名称未定"));
        QVERIFY(readCopy(copy)->path.isEmpty());

        w.currentView()->replaceSelection(QStringLiteral("\U0001F600"));  // kept whole, not as "?"
        e.services.clock.advance(documents::RecoveryKeeper::kCopyIntervalMs);
        QTRY_COMPARE(readCopy(copy)->text, QStringLiteral("abcd\U0001F600"));
        QCOMPARE(QFileInfo(copy).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFileDevice::Permissions());
    }

    // Where no copy can be kept the user hears so once, at the first change, and why;
    // the editor goes on without one.
    void aCopyThatCannotBeKeptIsTold_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("why");
        QTest::newRow("no folder to keep it in")
            << "none"
            << "控えを置くフォルダーが決まりません（HOME も XDG_STATE_HOME も設定されていません）。";
        QTest::newRow("a link in the folder's place") << "link"
                                                      << "フォルダーではありません（リンクの先は使いません）。";
        QTest::newRow("a full disk") << "full"
                                     << "ディスクがいっぱいです。";
    }
    void aCopyThatCannotBeKeptIsTold() {
        QFETCH(QString, kind);
        QFETCH(QString, why);
        TempFiles place;
        testing::SmallFileSystem disk;
        Editor e;
        if (kind == QLatin1String("link")) {
            QVERIFY(QFile::link(place.dir.path(), place.path(QStringLiteral("tamayura"))));
            e.services.stateDir = place.path(QStringLiteral("tamayura"));
        } else if (kind == QLatin1String("full")) {
            if (!disk.mounted()) QSKIP(qPrintable(disk.why()));
            e.services.stateDir = disk.path(QStringLiteral("tamayura"));
            QVERIFY(disk.fill());
        }
        app::MainWindow& w = e.start();
        QTest::keyClicks(w.currentView(), QStringLiteral("a"));
        e.services.clock.advance(documents::RecoveryKeeper::kCopyIntervalMs);  // a full disk fails the first copy
        QTRY_COMPARE(e.services.notices.size(), 1);
        const QString prompt = e.services.notices[0];
        QVERIFY2(prompt.startsWith(QStringLiteral("保存されないまま終わったときのための控えを書けません。\r\n")),
                 qPrintable(prompt));
        QVERIFY2(prompt.contains(why), qPrintable(prompt));
        QTest::keyClicks(w.currentView(), QStringLiteral("bc"));
        e.services.clock.advance(documents::RecoveryKeeper::kCopyIntervalMs);
        QTest::qWait(100);
        QCOMPARE(e.services.notices.size(), 1);
        QVERIFY(e.services.messages.isEmpty());
        QCOMPARE(w.currentView()->text(), QStringLiteral("abc"));
    }

    // A save may write over the file in place, which a crash half-way would leave torn:
    // before its first byte the copy holds the text being saved, and it goes only once
    // the save is done.
    void theCopyHoldsTheTextASaveWrites() {
        TempFiles state;
        const QString file = state.write(QStringLiteral("memo.txt"), "old");
        QVERIFY(QDir(state.dir.path()).mkdir(QStringLiteral("state")));
        Editor e;
        e.services.stateDir = state.path(QStringLiteral("state"));
        e.services.arguments = file;
        app::MainWindow& w = e.start();
        const QString copy = w.recovery().copyFile();
        QTest::keyClicks(w.currentView(), QStringLiteral("new "));
        std::optional<platform::RecoveredDocument> whileWriting;
        e.services.whileWriting = [&](const QString&) { whileWriting = readCopy(copy); };
        QCOMPARE(w.documentCommands().save(), documents::DocumentCommands::SaveResult::Saved);
        QVERIFY2(whileWriting, "no copy as the save began");
        QCOMPARE(whileWriting->text, QStringLiteral("new old"));
        QCOMPARE(whileWriting->path, file);
        QTRY_VERIFY(!QFile::exists(copy));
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

    // Taken, declined with キャンセル, or closed without either (kept for the next start).
    // The offer shows when the text last changed, and the file by name; a name's bytes
    // that are no UTF-8 come back the same, and stay in the taken document's own copy.
    void aLeftCopyIsOffered_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<QDateTime>("changed");
        const QDateTime unknown;
        const QDateTime changed(QDate(2026, 12, 20), QTime(9, 20));
        QTest::newRow("untitled, taken") << "" << Answer::Ok << unknown;
        QTest::newRow("a file's, taken") << "/home/user/memo.txt" << Answer::Ok << changed;
        QTest::newRow("a Shift_JIS name's, taken")
            << platform::pathFromNative("/home/user/\x83\x81\x83\x82.txt") << Answer::Ok << changed;
        QTest::newRow("declined: deleted") << "/home/user/memo.txt" << Answer::Cancel << changed;
        QTest::newRow("closed: kept") << "/home/user/memo.txt" << Answer::Closed << changed;
    }
    void aLeftCopyIsOffered() {
        QFETCH(QString, path);
        QFETCH(Answer, answer);
        QFETCH(QDateTime, changed);
        TempFiles state;
        leaveCopy(state.dir.path(),
                  {path, path.isEmpty() ? QStringLiteral("名称未定") : QStringLiteral("memo.txt"), QStringLiteral("\n"),
                   QStringLiteral("kept\n日本"), QDateTime(QDate(2026, 12, 20), QTime(9, 30)), changed});
        Editor e;
        e.services.stateDir = state.dir.path();
        e.services.currentDir = QStringLiteral("/work");
        e.services.messageAnswers << answer;
        app::MainWindow& w = e.start();

        QCOMPARE(e.services.messages.size(), 1);
        QCOMPARE(e.services.messages[0].prompt,
                 QStringLiteral("前回、保存されないまま終わった文章があります（%1、2026/12/20 %2）。\r\n")
                         .arg(path.isEmpty() ? QStringLiteral("名称未定") : platform::displayPath(path),
                              changed.isValid() ? QStringLiteral("09:20") : QStringLiteral("09:30")) +
                     kOfferEnd);
        QCOMPARE(e.services.messages[0].buttons, MessageButtons::OkCancel);  // OK and キャンセル, OK the default
        const QStringList left = QDir(state.dir.path()).entryList({QStringLiteral("*.txt")}, QDir::Files);
        if (answer != Answer::Ok) {
            QCOMPARE(left.size(), answer == Answer::Closed ? 1 : 0);
            QCOMPARE(w.currentView()->text(), QString());
            QVERIFY(!w.document().isModified());
            if (answer == Answer::Closed) {  // and offered again at the next start
                Editor next;
                next.services.stateDir = state.dir.path();
                next.services.messageAnswers << Answer::Cancel;
                next.start();
                QCOMPARE(next.services.messages.size(), 1);
            }
            return;
        }
        // Taken: modified and untitled, so only save as writes it; its file is proposed.
        QCOMPARE(w.currentView()->text(), QStringLiteral("kept\n日本"));
        QCOMPARE(w.document().lineBreak(), QStringLiteral("\n"));
        QVERIFY(w.document().isModified());
        QCOMPARE(w.windowTitle(), QStringLiteral("*名称未定  Tamayura"));
        QCOMPARE(e.saveTarget(), QStringLiteral("<none>"));
        QCOMPARE(w.document().saveAsProposal(), path.isEmpty() ? QStringLiteral("/work/名称未定.txt") : path);
        // The left copy is gone; this editor's own holds the text now, and what it was of.
        QCOMPARE(left, QStringList{QFileInfo(w.recovery().copyFile()).fileName()});
        const std::optional<platform::RecoveredDocument> own = readCopy(w.recovery().copyFile());
        QCOMPARE(own->text, QStringLiteral("kept\n日本"));
        QCOMPARE(own->path, path);
        QCOMPARE(own->changed, changed.isValid() ? changed : QDateTime(QDate(2026, 12, 20), QTime(9, 30)));
    }

    // A copy waiting when the command line names a file is offered first, and the
    // question says the file will not be opened if the copy is; otherwise the file opens.
    void theOfferComesBeforeTheNamedFile_data() {
        QTest::addColumn<Answer>("answer");
        QTest::newRow("taken: the file is not opened") << Answer::Ok;
        QTest::newRow("declined: the file opens") << Answer::Cancel;
        QTest::newRow("closed: the file opens, the copy stays") << Answer::Closed;
    }
    void theOfferComesBeforeTheNamedFile() {
        QFETCH(Answer, answer);
        TempFiles state;
        const QString named = state.write(QStringLiteral("a.txt"), "file");
        QVERIFY(QDir(state.dir.path()).mkdir(QStringLiteral("state")));
        const QString folder = state.dir.filePath(QStringLiteral("state"));
        leaveCopy(folder, {QString(), QStringLiteral("名称未定"), QStringLiteral("\r\n"), QStringLiteral("copy"),
                           QDateTime::currentDateTime()});
        Editor e;
        e.services.stateDir = folder;
        e.services.arguments = named;
        e.services.messageAnswers << answer;
        app::MainWindow& w = e.start();
        QCOMPARE(e.services.messages.size(), 1);
        QVERIFY2(e.services.messages[0].prompt.endsWith(
                     kOfferEnd + QStringLiteral("\r\n（開くと、指定された %1 は開きません。）").arg(named)),
                 qPrintable(e.services.messages[0].prompt));
        QCOMPARE(w.currentView()->text(), answer == Answer::Ok ? QStringLiteral("copy") : QStringLiteral("file"));
        QCOMPARE(e.saveTarget(), answer == Answer::Ok ? QStringLiteral("<none>") : named);
        QCOMPARE(QDir(folder).entryList({QStringLiteral("*.txt")}, QDir::Files).size(),
                 answer == Answer::Cancel ? 0 : 1);
    }

    // Another editor still running keeps its copy for itself.
    void aRunningEditorsCopyIsNotOffered() {
        TempFiles state;
        platform::RecoveryFiles running(state.dir.path());
        QVERIFY(running
                    .write(platform::encodeRecovery({QString(), QStringLiteral("名称未定"), QStringLiteral("\r\n"),
                                                     QStringLiteral("theirs"), QDateTime::currentDateTime()}))
                    .isEmpty());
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
