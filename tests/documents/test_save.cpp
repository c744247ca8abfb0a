/*
 * Checks what the editor's save commands, its new-document command and its choice of helper do to
 * the files on disk, the questions asked and the window. A test usually opens a file in a
 * temporary folder, types into the view, triggers a menu action, then compares the file's bytes
 * with the messages and file dialogs the services recorded. Answers and hooks have to be set on
 * the services before the action is triggered, because the question is asked and answered inside
 * that call. Several tests act as another program and change the file behind the editor's back,
 * some between two saves and some in the middle of one.
 */
#include "documents/document_commands.h"
#include "support/editor_fixture.h"
#include "support/temp_files.h"

#include <QAction>
#include <QDateTime>
#include <QLabel>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::Answer;
using platform::MessageButtons;
using testing::Editor;
using testing::TempFiles;

namespace {

// The three save commands, each answered OK and キャンセル.
void saveCommandRows() {
    // The column names and types have to match the QFETCH lines of the tests that call this, since
    // QtTest looks them up by name at run time. The loops give 3 x 2 = 6 rows, such as "save as,
    // Cancel".
    QTest::addColumn<QString>("command");
    QTest::addColumn<Answer>("answer");
    for (const char* command : {"overwrite", "save as", "save and exit"})
        for (Answer answer : {Answer::Ok, Answer::Cancel})
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(command, answer == Answer::Ok ? "OK" : "Cancel")))
                << command << answer;
}

// Runs one of them on the shown document; save as writes `target`.
void runSave(Editor& e, const QString& command, const QString& target) {
    // The strings are the ones saveCommandRows() puts in its rows. `target` plays no part in the
    // other two commands, which write the document's own file.
    if (command == QLatin1String("overwrite")) e.window->menu().saveAction->trigger();
    if (command == QLatin1String("save as")) e.saveAs(target);
    if (command == QLatin1String("save and exit")) e.window->menu().saveAndExitAction->trigger();
}

// A save that did not happen: the file and any save-as target as they were, and the
// window still showing the modified document under its own name.
void expectNothingSaved(Editor& e, TempFiles& files, const QByteArray& oldBytes) {
    // The caller must have opened a.txt, modified it, and used b.txt as the name of any save-as
    // target. A check that fails here returns from this helper only: the test is marked as failed,
    // but its remaining lines still run.
    const app::MainWindow& w = *e.window;
    const QString path = files.path(QStringLiteral("a.txt"));
    QCOMPARE(files.read(QStringLiteral("a.txt")), oldBytes);
    QVERIFY(!QFile::exists(files.path(QStringLiteral("b.txt"))));
    QVERIFY(w.document().isModified());
    QCOMPARE(w.windowTitle(), QStringLiteral("*a.txt  Tamayura"));
    QCOMPARE(w.document().title(), QStringLiteral("a.txt"));
    // A failed save as must not have moved the document to its target, or the next overwrite save
    // would write there.
    QCOMPARE(e.saveTarget(), path);
    QCOMPARE(w.statusStrip()->text(), path);
    QVERIFY(w.menu().saveAction->isEnabled());
    QVERIFY(w.menu().saveAndExitAction->isEnabled());
    QVERIFY(w.isVisible());  // save and exit does not close over unsaved changes
}

// Callers use constData() of the returned array inside one system call; the temporary array, and
// with it the pointer, ends with that expression.
QByteArray native(const QString& path) { return QFile::encodeName(path); }

// Follows a symbolic link to its file, as stat does. The struct starts zeroed and stays so when
// the call fails.
struct stat statOf(const QString& path) {
    struct stat st {};
    ::stat(native(path).constData(), &st);
    return st;
}

// Another program's rewrite that keeps the size and puts the old times back, as `touch -d` does.
bool rewriteKeepingTimes(const QString& path, const QByteArray& bytes) {
    // Read before the file is opened, because truncating and writing it both move the modification
    // time.
    const struct stat before = statOf(path);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return false;
    // QFile buffers its writes. Closing first gets the bytes to the file before the times are set;
    // a later flush would move the modification time again.
    f.close();
    // The timespec values carry nanoseconds, so the old times come back exactly. The inode's
    // change time can't be set this way and still moves.
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    return ::utimensat(AT_FDCWD, native(path).constData(), times, 0) == 0;
}

// Another program's file put in the file's place at once, with the old one's times.
bool replaceKeepingTimes(const QString& path, const QByteArray& bytes) {
    const struct stat before = statOf(path);
    // A neighbour in the same folder, because rename works only within one file system; there it
    // swaps the name over in one step, and the path is never missing.
    const QString other = path + QStringLiteral(".theirs");
    QFile f(other);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return false;
    f.close();
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    // The times go on before the rename, so the new file already has the old times when it appears
    // under the path. What differs then is which file the name stands for, not its date.
    return ::utimensat(AT_FDCWD, native(other).constData(), times, 0) == 0 &&
           ::rename(native(other).constData(), native(path).constData()) == 0;
}

// A symbolic link to `target` put in the file's place at once.
bool replaceWithLink(const QString& path, const QString& target) {
    // symlink fails when the name already exists, so the link is made beside the path and renamed
    // over it. If the path is itself a link, rename replaces that link and leaves the file it led
    // to alone. The target need not exist.
    const QString link = path + QStringLiteral(".link");
    return ::symlink(native(target).constData(), native(link).constData()) == 0 &&
           ::rename(native(link).constData(), native(path).constData()) == 0;
}

// Starts with a line break because the question puts the file's path in front of it; tests compare
// with the path plus this text.
const QString kChangedOnDisk = QStringLiteral(
    "\r\nは、読み込んだ後か前回の保存の後に、ほかのプログラムによって変更されています。\r\n上書きしますか？");

}  // namespace

// QtTest runs each private slot as a test, once for each row of the slot with the same name and
// "_data" added. The class has no fields, so nothing passes from one test to the next. Where a
// test has both, TempFiles is declared before Editor, so the editor is destroyed first and its
// folder last.
class TestSave : public QObject {
    Q_OBJECT
private slots:
    void newDocument_data() {
        QTest::addColumn<bool>("modified");
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<bool>("cleared");
        QTest::newRow("clean: no question") << false << Answer::Ok << true;
        QTest::newRow("modified, OK") << true << Answer::Ok << true;
        QTest::newRow("modified, Cancel keeps it all") << true << Answer::Cancel << false;
    }
    void newDocument() {
        QFETCH(bool, modified);
        QFETCH(Answer, answer);
        QFETCH(bool, cleared);
        TempFiles files;
        const QString path = files.write(QStringLiteral("a.txt"), "text");
        Editor e;
        app::MainWindow& w = e.start();
        // Set after start(), so the proposal checked at the end can only come from a directory
        // looked up later than the start.
        e.services.currentDir = QStringLiteral("/work/docs");
        e.openFromMenu(path);
        // The caret is at the start of a freshly opened file, so typing "!" makes "!text". The
        // expected bytes in the later tests rest on the same thing.
        if (modified) QTest::keyClicks(w.currentView(), QStringLiteral("!"));
        // Queued for the clean row too; there the message count of 0 shows that nothing asked for
        // it.
        e.services.messageAnswers << answer;
        // Taken after the typing, so for a modified document it includes the "*" that Cancel has
        // to leave in place.
        const QString caption = w.windowTitle();
        w.menu().newAction->trigger();

        QCOMPARE(e.services.messages.size(), modified ? 1 : 0);
        if (modified) {
            QCOMPARE(e.services.messages[0].prompt,
                     QStringLiteral("文章が変更されています。\r\n保存せずに新しい文書を作成しますか？"));
            QCOMPARE(e.services.messages[0].buttons, MessageButtons::OkCancelDefaultCancel);
        }
        if (!cleared) {
            QCOMPARE(w.currentView()->text(), QStringLiteral("!text"));
            QCOMPARE(w.windowTitle(), caption);
            QVERIFY(w.document().isModified());
            QCOMPARE(e.saveTarget(), path);
            return;
        }
        QCOMPARE(w.currentView()->text(), QString());
        QCOMPARE(w.windowTitle(), QStringLiteral("名称未定  Tamayura"));
        QCOMPARE(w.statusStrip()->text(), QStringLiteral("名称未定"));
        QCOMPARE(w.document().title(), QStringLiteral("名称未定"));
        QVERIFY(!w.document().isModified());
        // The document has no file, yet save as still has a full path to propose: the current
        // directory joined with the untitled name.
        QCOMPARE(w.document().saveAsProposal(), QStringLiteral("/work/docs/名称未定.txt"));
        QCOMPARE(e.saveTarget(), QStringLiteral("<none>"));
        QVERIFY(!w.menu().saveAction->isEnabled());
    }

    // The separator is added even when the directory already ends in one, as the root does: "/" +
    // "/" + name gives two slashes.
    void untitledPathJoinsTheDirectoryAsItStands() {
        Editor e;
        app::MainWindow& w = e.start();
        e.services.currentDir = QStringLiteral("/");
        w.menu().newAction->trigger();
        QCOMPARE(w.document().saveAsProposal(), QStringLiteral("//名称未定.txt"));
    }

    // The save command needs a file of the document's own, whatever the menu says:
    // an untitled document is not written to "名称未定" in the current folder.
    void anUntitledDocumentIsNotSavedOver_data() {
        QTest::addColumn<bool>("afterNew");
        QTest::newRow("at start") << false;
        QTest::newRow("after new") << true;
    }
    // Calls the commands directly instead of through the menu: the save action is disabled for an
    // untitled document, and triggering a disabled QAction does nothing, so the commands' own
    // check would go untested.
    void anUntitledDocumentIsNotSavedOver() {
        QFETCH(bool, afterNew);
        TempFiles files;
        const QString startedIn = QDir::currentPath();
        // Moves the whole process into the empty folder. A save that wrongly wrote to a relative
        // name would leave its file there, where the listing below finds it.
        QVERIFY(QDir::setCurrent(files.dir.path()));
        Editor e;
        e.services.currentDir = files.dir.path();
        app::MainWindow& w = e.start();
        if (afterNew) w.menu().newAction->trigger();
        QTest::keyClicks(w.currentView(), QStringLiteral("text"));
        const auto result = e.window->documentCommands().save();
        e.window->documentCommands().saveAndExit();
        // Goes back before the first check on the result, because a failing QCOMPARE returns at
        // once and would leave later tests running in a folder that is about to be deleted.
        QVERIFY(QDir::setCurrent(startedIn));
        QCOMPARE(result, documents::DocumentCommands::SaveResult::NothingToSave);
        QCOMPARE(QDir(files.dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
        QVERIFY(w.document().isModified());
        // The command doesn't turn into a save as either: no dialog was opened.
        QVERIFY(e.services.fileDialogs.isEmpty());
    }

    void untitledUntilSavedAs() {
        TempFiles files;
        Editor e;
        app::MainWindow& w = e.start();
        w.menu().newAction->trigger();
        QTest::keyClicks(w.currentView(), QStringLiteral("a"));
        // The document is modified, but that alone isn't enough to enable the action; it also
        // needs a file. After the save as below, typing one more character enables it.
        QVERIFY(!w.menu().saveAction->isEnabled());
        e.saveAs(files.path(QStringLiteral("named.txt")));
        // A reference into the recorded list, so it is read before anything opens another dialog.
        const auto& dialog = e.services.fileDialogs.last();
        QCOMPARE(dialog.kind, platform::FileDialogRequest::Save);
        QCOMPARE(dialog.filter, QStringLiteral("txtファイル|*.txt|全てのファイル|*.*"));
        QVERIFY(dialog.fileName.endsWith(QStringLiteral("名称未定.txt")));
        QCOMPARE(w.windowTitle(), QStringLiteral("named.txt  Tamayura"));
        QCOMPARE(w.statusStrip()->text(), files.path(QStringLiteral("named.txt")));
        QVERIFY(!w.document().isModified());
        QTest::keyClicks(w.currentView(), QStringLiteral("b"));
        QVERIFY(w.menu().saveAction->isEnabled());
        QVERIFY(w.menu().saveAndExitAction->isEnabled());
    }

    // A file that ends with its line break is saved back byte for byte; a text
    // without a final break gets one.
    void filesSavedUnchangedStayTheSame_data() {
        // The added final break is of the kind the file already uses: "abc\r\ndef" gains CR LF and
        // "abc\ndef" gains LF. An empty file has no break to follow and gets CR LF.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("saved");
        QTest::newRow("CR LF") << QByteArray("\x82\xA0\r\nabc\r\n") << QByteArray("\x82\xA0\r\nabc\r\n");
        QTest::newRow("LF") << QByteArray("\x82\xA0\nabc\n") << QByteArray("\x82\xA0\nabc\n");
        QTest::newRow("an empty last line") << QByteArray("abc\r\n\r\n") << QByteArray("abc\r\n\r\n");
        QTest::newRow("no break at the end") << QByteArray("abc\r\ndef") << QByteArray("abc\r\ndef\r\n");
        QTest::newRow("LF, no break at the end") << QByteArray("abc\ndef") << QByteArray("abc\ndef\n");
        QTest::newRow("empty") << QByteArray() << QByteArray("\r\n");
    }
    void filesSavedUnchangedStayTheSame() {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, saved);
        TempFiles files;
        Editor e;
        app::MainWindow& w = e.start();
        const QString path = files.write(QStringLiteral("in.txt"), bytes);
        e.openFromMenu(path);
        e.saveAs(files.path(QStringLiteral("out.txt")));
        QCOMPARE(files.read(QStringLiteral("out.txt")), saved);
        // And again: open, save, open, save never grows the file.
        e.openFromMenu(files.path(QStringLiteral("out.txt")));
        // The save action needs a modified document, and the backspace brings the text back to
        // what was read, so the second save has to give the same bytes as the first. For the empty
        // file that means "\r\n" stays "\r\n" and doesn't become two breaks.
        QTest::keyClicks(w.currentView(), QStringLiteral("x"));
        QTest::keyClick(w.currentView(), Qt::Key_Backspace);
        w.menu().saveAction->trigger();
        QCOMPARE(files.read(QStringLiteral("out.txt")), saved);
        QVERIFY(e.services.messages.isEmpty());
    }

    void overwriteSaveWritesTheViewsText() {
        TempFiles files;
        const QString path = files.write(QStringLiteral("a.txt"), "old");
        Editor e;
        app::MainWindow& w = e.start();
        e.openFromMenu(path);
        // A marker in the status strip: it must still be there after the save, which shows that an
        // overwrite save leaves the strip alone.
        w.statusStrip()->setText(QStringLiteral("strip"));
        w.currentView()->replaceSelection(QStringLiteral("新?"));
        w.menu().saveAction->trigger();
        // The new text goes in front of "old": the kanji becomes two Shift_JIS bytes, the typed
        // "?" stays one byte, and the missing final break is added.
        QCOMPARE(files.read(QStringLiteral("a.txt")), QByteArray("\x90\x56?old\r\n"));
        QVERIFY(e.services.messages.isEmpty());  // a "?" of the text's own asks nothing
        QVERIFY(!w.document().isModified());
        QCOMPARE(w.windowTitle(), QStringLiteral("a.txt  Tamayura"));
        QCOMPARE(w.statusStrip()->text(), QStringLiteral("strip"));
        QVERIFY(!w.menu().saveAction->isEnabled());
    }

    // Characters Shift_JIS cannot hold would become "?": every save asks first.
    void charactersThatWouldBecomeQuestionMarks_data() { saveCommandRows(); }
    void charactersThatWouldBecomeQuestionMarks() {
        QFETCH(QString, command);
        QFETCH(Answer, answer);
        TempFiles files;
        const QString path = files.write(QStringLiteral("a.txt"), "abc\r\n?\r\n");
        Editor e;
        app::MainWindow& w = e.start();
        w.show();
        e.openFromMenu(path);
        // With its CR LF pairs the text has 3 + 2 + 1 + 2 = 8 characters, so 8 is the empty third
        // line after the last break.
        w.currentView()->setSelectionStart(8);                                    // the end
        w.currentView()->replaceSelection(QStringLiteral("d\U00020BB7e\u00E9"));  // 𠮷 and é
        const QString target = command == QLatin1String("save as") ? files.path(QStringLiteral("b.txt")) : path;
        e.services.messageAnswers << answer;
        runSave(e, command, target);

        QCOMPARE(e.services.messages.size(), 1);
        // Only the first such character is named, with its line counted from 1; the é after it is
        // covered by the "など".
        QCOMPARE(e.services.messages[0].prompt,
                 QStringLiteral("この文書には Shift_JIS で保存できない文字があります（3行目の「\U00020BB7」など）。\r\n"
                                "保存すると、その文字は「?」になります。保存しますか？"));
        QCOMPARE(e.services.messages[0].buttons,
                 MessageButtons::OkCancelDefaultCancel);  // OK and キャンセル, キャンセル the default
        QVERIFY(e.services.messages[0].title.isEmpty());  // the program's title
        if (answer == Answer::Ok) {
            QCOMPARE(files.read(QFileInfo(target).fileName()), QByteArray("abc\r\n?\r\nd?e?\r\n"));
            QVERIFY(!w.document().isModified());
            QCOMPARE(w.isVisible(), command != QLatin1String("save and exit"));
            return;
        }
        expectNothingSaved(e, files, "abc\r\n?\r\n");
    }

    // A file larger than the editor opens would come back only through the helper:
    // every save asks first.
    void savesPastTheOpenLimitAsk_data() { saveCommandRows(); }
    void savesPastTheOpenLimitAsk() {
        QFETCH(QString, command);
        QFETCH(Answer, answer);
        TempFiles files;
        // The limit is inclusive: 31,998 + 2 = 32,000 bytes opens without a question. The final
        // break is already there, so the save adds none, and one typed "y" makes exactly the
        // 32,001 the question names.
        const QByteArray full = QByteArray(31998, 'x') + "\r\n";  // exactly 32,000 bytes: it opens
        const QString path = files.write(QStringLiteral("a.txt"), full);
        Editor e;
        app::MainWindow& w = e.start();
        w.show();
        e.openFromMenu(path);
        QVERIFY(e.services.messages.isEmpty());
        QTest::keyClicks(w.currentView(), QStringLiteral("y"));
        const QString target = command == QLatin1String("save as") ? files.path(QStringLiteral("b.txt")) : path;
        e.services.messageAnswers << answer;
        runSave(e, command, target);

        QCOMPARE(e.services.messages.size(), 1);
        QCOMPARE(
            e.services.messages[0].prompt,
            QStringLiteral("保存すると 32,001 バイトになり、32,000 バイトを超えるため、\r\n"
                           "このエディタでは次から開けなくなります（開くときは別のアプリケーションに任せます）。\r\n"
                           "保存しますか？"));
        QCOMPARE(e.services.messages[0].buttons, MessageButtons::OkCancelDefaultCancel);  // キャンセル the default
        // With OK the target holds the longer text, whichever command wrote it. With Cancel the
        // save-as target was never created, which read() reports as "<missing>", and an overwrite
        // leaves the old 32,000 bytes.
        QCOMPARE(
            files.read(QFileInfo(target).fileName()),
            answer == Answer::Ok ? QByteArray("y") + full : (command == QLatin1String("save as") ? "<missing>" : full));
        QCOMPARE(w.document().isModified(), answer == Answer::Cancel);
        QCOMPARE(w.isVisible(), !(answer == Answer::Ok && command == QLatin1String("save and exit")));
    }

    // Another program changed the file since it was read or last saved: the overwrite
    // save asks first, and キャンセル writes nothing.
    void aFileChangedOnDiskIsNotOverwrittenUnasked_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<Answer>("answer");
        // Five changes with two answers make ten rows; the last row checks that an untouched file
        // is saved without a question.
        for (const char* change : {"rewritten", "rewritten, time put back", "touched", "replaced", "removed"})
            for (Answer answer : {Answer::Ok, Answer::Cancel})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(change, answer == Answer::Ok ? "OK" : "Cancel")))
                    << change << answer;
        QTest::newRow("unchanged: no question") << "" << Answer::Ok;
    }
    void aFileChangedOnDiskIsNotOverwrittenUnasked() {
        QFETCH(QString, change);
        QFETCH(Answer, answer);
        TempFiles files;
        const QString path = files.write(QStringLiteral("a.txt"), "mine");
        Editor e;
        app::MainWindow& w = e.start();
        e.openFromMenu(path);
        QTest::keyClicks(w.currentView(), QStringLiteral("y"));
        w.menu().saveAction->trigger();  // the editor's own save is no change by another
        QTest::keyClicks(w.currentView(), QStringLiteral("z"));
        QVERIFY(e.services.messages.isEmpty());

        // Exactly what the editor's own save has just written. The rows that keep these bytes
        // check that a change is noticed even when the content is the same.
        QByteArray theirs = "ymine\r\n";
        // ReadWrite opens the file without truncating it, so only its time changes. The checks
        // inside return from the lambda, not from the test.
        const auto setTime = [&](qint64 seconds) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(QDateTime::fromSecsSinceEpoch(seconds), QFileDevice::FileModificationTime));
        };
        // Read before any of the changes, as the time to move away from or to put back.
        const QDateTime mtime = QFileInfo(path).lastModified();
        if (change == QLatin1String("rewritten")) {
            theirs = "YMINE\r\n";  // the same size
            files.write(QStringLiteral("a.txt"), theirs);
            // The new bytes are as long as the old ones, and a rewrite this soon might land on the
            // same time. Moving the time by 7 seconds makes it differ whatever the clock's
            // resolution.
            setTime(mtime.toSecsSinceEpoch() + 7);
        } else if (change == QLatin1String("rewritten, time put back")) {
            // The size and the modification time both match the editor's own save here, so
            // comparing those two alone would miss this change.
            theirs = "YMINE\r\n";
            QVERIFY(rewriteKeepingTimes(path, theirs));
        } else if (change == QLatin1String("touched")) {
            setTime(mtime.toSecsSinceEpoch() + 7);
        } else if (change == QLatin1String("replaced")) {
            // Another file with the same bytes and time, put in its place.
            files.write(QStringLiteral("new.txt"), theirs);
            QFile(files.path(QStringLiteral("new.txt"))).setFileTime(mtime, QFileDevice::FileModificationTime);
            QVERIFY(::rename(QFile::encodeName(files.path(QStringLiteral("new.txt"))).constData(),
                             QFile::encodeName(path).constData()) == 0);
        } else if (change == QLatin1String("removed")) {
            QVERIFY(QFile::remove(path));
            // The text read() gives for a file that isn't there. Cancel must leave the file
            // missing, while OK creates it again.
            theirs = "<missing>";
        }
        e.services.messageAnswers << answer;
        w.menu().saveAction->trigger();

        if (change.isEmpty()) {
            QVERIFY(e.services.messages.isEmpty());
            QCOMPARE(files.read(QStringLiteral("a.txt")), QByteArray("yzmine\r\n"));
            return;
        }
        QCOMPARE(e.services.messages.size(), 1);
        QCOMPARE(e.services.messages[0].prompt,
                 path + QStringLiteral(
                            "\r\nは、読み込んだ後か前回の保存の後に、ほかのプログラムによって変更されています。\r\n"
                            "上書きしますか？"));
        QCOMPARE(e.services.messages[0].buttons, MessageButtons::OkCancelDefaultCancel);  // キャンセル the default
        QCOMPARE(files.read(QStringLiteral("a.txt")), answer == Answer::Ok ? QByteArray("yzmine\r\n") : theirs);
        QCOMPARE(w.document().isModified(), answer == Answer::Cancel);
        if (answer == Answer::Cancel) return;
        // Saved: the file is the editor's again, and the next save asks nothing.
        QTest::keyClicks(w.currentView(), QStringLiteral("!"));
        w.menu().saveAction->trigger();
        QCOMPARE(e.services.messages.size(), 1);
        // The caret still stands after the "yz" typed earlier, so "!" goes between it and "mine".
        QCOMPARE(files.read(QStringLiteral("a.txt")), QByteArray("yz!mine\r\n"));
    }

    void saveAsOverAChangedFileAsksNothingMore() {
        TempFiles files;
        const QString path = files.write(QStringLiteral("a.txt"), "mine");
        Editor e;
        app::MainWindow& w = e.start();
        e.openFromMenu(path);
        QTest::keyClicks(w.currentView(), QStringLiteral("y"));
        // The same change that makes an overwrite save ask; a save as to this path must write
        // without a second question.
        files.write(QStringLiteral("a.txt"), "theirs, longer");
        e.saveAs(path);  // the file dialog has asked whether to replace it
        QVERIFY(e.services.messages.isEmpty());
        QCOMPARE(files.read(QStringLiteral("a.txt")), QByteArray("ymine\r\n"));
    }

    // A change another program makes just after the editor's own write is not taken for the
    // editor's: the next overwrite save asks first.
    void aChangeJustAfterTheEditorsWriteIsNoneOfItsOwn_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("change");
        for (const char* command : {"overwrite", "save as"})
            for (const char* change : {"replaced", "rewritten, time put back"})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(command, change))) << command << change;
    }
    // What the editor remembers of the file has to describe what it wrote itself. If it looked at
    // the path again after the other program's change, it would take those bytes for its own, and
    // the next save would overwrite them without asking.
    void aChangeJustAfterTheEditorsWriteIsNoneOfItsOwn() {
        QFETCH(QString, command);
        QFETCH(QString, change);
        TempFiles files;
        const QString path = files.write(QStringLiteral("a.txt"), "mine");
        Editor e;
        app::MainWindow& w = e.start();
        e.openFromMenu(path);
        QTest::keyClicks(w.currentView(), QStringLiteral("y"));
        const QByteArray theirs = "YMINE\r\n";  // as long as the editor's "ymine\r\n"
        bool changed = false;
        // Runs inside the save, after the editor's write and before runSave() returns. `changed`
        // proves both that the hook was called and that the other program's change worked.
        e.services.afterWrite = [&](const QString&) {
            changed = change == QLatin1String("replaced") ? replaceKeepingTimes(path, theirs)
                                                          : rewriteKeepingTimes(path, theirs);
        };
        // Save as gets the document's own path as its target, so both commands write a.txt and the
        // hook changes the right file.
        runSave(e, command, path);
        QVERIFY(changed);
        QVERIFY(e.services.messages.isEmpty());
        QVERIFY(!w.document().isModified());

        QTest::keyClicks(w.currentView(), QStringLiteral("z"));
        e.services.messageAnswers << Answer::Cancel;
        w.menu().saveAction->trigger();
        QCOMPARE(e.services.messages.size(), 1);
        QCOMPARE(e.services.messages[0].prompt, path + kChangedOnDisk);
        // Cancel left the other program's bytes in place, although they have the length and the
        // times of the editor's own.
        QCOMPARE(files.read(QStringLiteral("a.txt")), theirs);
    }

    // Another program puts a symbolic link in the place of the document's file: the name leads
    // to another file now. The question says so and where; OK gives the name a file of the
    // document's own again, as private as the old one, and leaves the other file as it was;
    // キャンセル writes nothing. A file opened through a link is written through it, as ever.
    void aFileReplacedByALinkIsNotWrittenThrough_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<Answer>("answer");
        for (const char* change : {"a link to another file", "a link to nothing", "opened through a link, retargeted"})
            for (Answer answer : {Answer::Ok, Answer::Cancel})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(change, answer == Answer::Ok ? "OK" : "Cancel")))
                    << change << answer;
    }
    void aFileReplacedByALinkIsNotWrittenThrough() {
        QFETCH(QString, change);
        QFETCH(Answer, answer);
        TempFiles files;
        const QString path = files.path(QStringLiteral("a.txt"));
        const QString other = files.write(QStringLiteral("other.txt"), "other's\r\n");
        const bool throughALink = change.startsWith(QLatin1String("opened through"));
        if (throughALink) {
            files.write(QStringLiteral("first.txt"), "mine");
            // QFile::link takes the existing file first and the link's name second: a.txt is a
            // link before the editor opens it.
            QVERIFY(QFile::link(files.path(QStringLiteral("first.txt")), path));
        } else {
            files.write(QStringLiteral("a.txt"), "mine");
            // A mode only the owner can use, set before the file is opened so that the mode of the
            // file made in the link's place can be compared with it at the end.
            QVERIFY(::chmod(native(path).constData(), 0600) == 0);
        }
        Editor e;
        app::MainWindow& w = e.start();
        e.openFromMenu(path);
        QTest::keyClicks(w.currentView(), QStringLiteral("y"));
        const QString gone = files.path(QStringLiteral("gone.txt"));
        QVERIFY(replaceWithLink(path, change == QLatin1String("a link to nothing") ? gone : other));
        e.services.messageAnswers << answer;
        w.menu().saveAction->trigger();

        QCOMPARE(e.services.messages.size(), 1);
        // canonicalFilePath() gives an empty string for a file that doesn't exist, so the dangling
        // link's target is compared as it was written.
        const QString leadsTo =
            change == QLatin1String("a link to nothing") ? gone : QFileInfo(other).canonicalFilePath();
        // A document opened through a link gets the ordinary question about a changed file,
        // because writing through the link is expected there. Only a plain file turned into a link
        // gets the question that names where the link leads.
        QCOMPARE(
            e.services.messages[0].prompt,
            throughALink
                ? path + kChangedOnDisk
                : path +
                      QStringLiteral("\r\nは、読み込んだ後か前回の保存の後に、ほかの場所にあるファイルを指すリンクに"
                                     "置き換えられています。\r\nリンク先：") +
                      leadsTo +
                      QStringLiteral(
                          "\r\nリンク先には書き込まず、リンクをこの文書のファイルに置き換えて保存しますか？"));
        QCOMPARE(e.services.messages[0].buttons, MessageButtons::OkCancelDefaultCancel);  // キャンセル the default
        // Cancel leaves the link in place, and so does a save through a link the document was
        // opened by. In the remaining case, OK on a plain file that was replaced, the name stands
        // for a regular file again.
        QCOMPARE(QFileInfo(path).isSymLink(), answer == Answer::Cancel || throughALink);
        // Only the retargeted link with OK changes the other file: the document's text goes where
        // the link now leads.
        QCOMPARE(files.read(QStringLiteral("other.txt")),
                 answer == Answer::Ok && throughALink ? QByteArray("ymine\r\n") : QByteArray("other's\r\n"));
        // Writing through the dangling link would have created this file.
        QVERIFY(!QFile::exists(gone));
        QCOMPARE(w.document().isModified(), answer == Answer::Cancel);
        if (answer == Answer::Cancel) return;
        if (!throughALink) {
            QCOMPARE(files.read(QStringLiteral("a.txt")), QByteArray("ymine\r\n"));
            QCOMPARE(statOf(path).st_mode & 07777, mode_t(0600));
        }
        // The file is the document's again: the next save asks nothing.
        QTest::keyClicks(w.currentView(), QStringLiteral("!"));
        w.menu().saveAction->trigger();
        QCOMPARE(e.services.messages.size(), 1);
        QCOMPARE(files.read(QStringLiteral("a.txt")), QByteArray("y!mine\r\n"));
    }

    // Another program that puts a file or a link in the file's place, or writes it, while the
    // save asks something else does not get it written over: the save stops and says why.
    void aFileChangedWhileASaveAsksIsLeftAlone_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("why");
        const QString replaced =
            QStringLiteral("保存している間に、ファイルがほかのファイルに置き換えられたため、書き込みをやめました。");
        QTest::newRow("a link to another file") << "a link" << replaced;
        QTest::newRow("another file") << "another file" << replaced;
        QTest::newRow("rewritten, time put back")
            << "rewritten"
            << QStringLiteral(
                   "保存している間に、ファイルがほかのプログラムによって変更されたため、書き込みをやめました。");
    }
    void aFileChangedWhileASaveAsksIsLeftAlone() {
        QFETCH(QString, change);
        QFETCH(QString, why);
        TempFiles files;
        const QString path = files.write(QStringLiteral("a.txt"), "mine");
        const QString secret = files.write(QStringLiteral("secret.txt"), "secret\n");
        Editor e;
        app::MainWindow& w = e.start();
        e.openFromMenu(path);
        // A character Shift_JIS can't hold, so the save stops to ask about it. That question is
        // the gap in which the hook below changes the file, after the save has begun.
        w.currentView()->replaceSelection(QStringLiteral("\U0001F600"));  // asks before it becomes "?"
        const QByteArray theirs = "THEIRS";
        bool changed = false;
        e.services.whileMessageShown = [&] {
            if (change == QLatin1String("a link")) changed = replaceWithLink(path, secret);
            if (change == QLatin1String("another file")) changed = replaceKeepingTimes(path, theirs);
            if (change == QLatin1String("rewritten")) changed = rewriteKeepingTimes(path, theirs);
        };
        w.menu().saveAction->trigger();
        QVERIFY(changed);

        // The first message is the question about the character, the second the report that the
        // write was given up. The file therefore has to be compared again after the question is
        // answered, not only when the save starts.
        QCOMPARE(e.services.messages.size(), 2);
        QCOMPARE(e.services.messages[1].prompt,
                 QStringLiteral("保存できませんでした。\r\n") + path + QStringLiteral("\r\n") + why);
        QCOMPARE(files.read(QStringLiteral("secret.txt")), QByteArray("secret\n"));
        // In the link row, reading a.txt follows the link and gives the other file's bytes.
        QCOMPARE(files.read(QStringLiteral("a.txt")),
                 change == QLatin1String("a link") ? QByteArray("secret\n") : theirs);
        QCOMPARE(QFileInfo(path).isSymLink(), change == QLatin1String("a link"));
        // Hidden entries are listed too, so a temporary file left behind by the abandoned save
        // would show up here.
        QCOMPARE(QDir(files.dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 QStringList({"a.txt", "secret.txt"}));
        QVERIFY(w.document().isModified());
    }

    void saveAndExitClosesWithoutAQuestion() {
        TempFiles files;
        const QString path = files.write(QStringLiteral("a.txt"), "x");
        Editor e;
        app::MainWindow& w = e.start();
        w.show();
        e.openFromMenu(path);
        QTest::keyClicks(w.currentView(), QStringLiteral("y"));
        w.menu().saveAndExitAction->trigger();
        QCOMPARE(files.read(QStringLiteral("a.txt")), QByteArray("yx\r\n"));
        QVERIFY(e.services.messages.isEmpty());
        // The save cleared the modified state, so closing had nothing left to ask about.
        QVERIFY(!w.isVisible());
    }

    // A save that is cancelled or cannot be written keeps the file, the document and
    // the window as they were; a failure says why.
    // clang-format off
    void aSaveThatFailsKeepsEverything_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("fault");
        QTest::newRow("save as, cancelled in the dialog") << "save as" << "cancelled";
        QTest::newRow("save as into a missing folder") << "save as" << "no folder";
        QTest::newRow("save as, the write fails") << "save as" << "write fails";
        QTest::newRow("overwrite, the write fails") << "overwrite" << "write fails";
        QTest::newRow("save and exit, the write fails") << "save and exit" << "write fails";
    }
    // clang-format on
    void aSaveThatFailsKeepsEverything() {
        QFETCH(QString, command);
        QFETCH(QString, fault);
        TempFiles files;
        const QString path = files.write(QStringLiteral("a.txt"), "old bytes");
        Editor e;
        app::MainWindow& w = e.start();
        w.show();
        e.openFromMenu(path);
        QTest::keyClicks(w.currentView(), QStringLiteral("new "));
        // Used by the save-as rows only; the overwriting commands ignore it. In the "no folder"
        // row the missing directory causes the failure and the service isn't told to fail.
        QString target = files.path(fault == QLatin1String("no folder") ? QStringLiteral("no such dir/b.txt")
                                                                        : QStringLiteral("b.txt"));
        e.services.failWrites = fault == QLatin1String("write fails");
        // Triggered directly, with no file name queued for the dialog, which then counts as
        // cancelled.
        if (fault == QLatin1String("cancelled"))
            w.menu().saveAsAction->trigger();
        else
            runSave(e, command, target);

        expectNothingSaved(e, files, "old bytes");
        if (fault == QLatin1String("cancelled")) {
            QVERIFY(e.services.messages.isEmpty());
            return;
        }
        // The failure message names the file that couldn't be written, which for the overwriting
        // commands is the document's own.
        if (command != QLatin1String("save as")) target = path;
        QCOMPARE(e.services.messages.size(), 1);
        const QString prompt = e.services.messages[0].prompt;
        const QString head = QStringLiteral("保存できませんでした。\r\n") + target + QStringLiteral("\r\n");
        QVERIFY2(prompt.startsWith(head), qPrintable(prompt));
        // The reason after the path differs between the faults, so only its presence is checked
        // and not its wording.
        QVERIFY(prompt.size() > head.size());  // and why
        QCOMPARE(e.services.messages[0].buttons, MessageButtons::Ok);
    }

    void helperChoice_data() {
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("confirmed") << true;
        QTest::newRow("cancelled keeps the old helper") << false;
    }
    void helperChoice() {
        QFETCH(bool, confirmed);
        TempFiles files;
        const QString path = files.write(QStringLiteral("a.txt"), "x");
        Editor e;
        // Stored before start(), so the editor comes up with a helper already chosen and the
        // cancelled row has an old value to keep.
        e.store(QStringLiteral("Tamayura"), QStringLiteral("NextAps"), QStringLiteral("/old/helper"));
        app::MainWindow& w = e.start();
        e.openFromMenu(path);
        // Without a queued answer the dialog is cancelled, and the stored value must stay
        // "/old/helper".
        if (confirmed) e.services.fileDialogAnswers << QStringLiteral("/usr/bin/viewer");
        w.menu().helperAction->trigger();
        const auto& dialog = e.services.fileDialogs.last();
        QCOMPARE(dialog.title,
                 QStringLiteral("ファイルが大きすぎて開けないときに使うアプリケーションを指定してください。"));
        QVERIFY(dialog.fileName.isEmpty());
        QVERIFY(dialog.filter.contains(QStringLiteral("exeファイル|*.exe")));
        QCOMPARE(e.services.stored(QStringLiteral("Tamayura"), QStringLiteral("NextAps")),
                 confirmed ? QStringLiteral("/usr/bin/viewer") : QStringLiteral("/old/helper"));
        // The helper is picked in the same kind of file dialog that names documents; the chosen
        // program must not become the file the next save writes to.
        QCOMPARE(e.saveTarget(), path);
        // The overwrite save still writes the document's own file.
        QTest::keyClicks(w.currentView(), QStringLiteral("y"));
        w.menu().saveAction->trigger();
        QCOMPARE(files.read(QStringLiteral("a.txt")), QByteArray("yx\r\n"));
    }
};

// The class is declared in a .cpp file, so the code moc generates for it is included after it.
// That code holds the meta-object through which QtTest finds the slots and their _data partners by
// name.
QTEST_MAIN(TestSave)
#include "test_save.moc"
