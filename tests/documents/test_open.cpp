/*
 * Opens files through the menu and the command line of a whole editor and checks the loaded text,
 * the messages, the window title and where a later save would go. Each test queues its scripted
 * answers in the order the editor will ask for them, starts the editor, and then reads back the
 * recorded messages, file dialogs and program launches. Files up to 32,000 bytes are loaded, with
 * a warning if their bytes cannot be read exactly; longer ones are offered to a helper program.
 * Where the helper takes over, or is declined at startup, the program ends, which the tests see as
 * a ProgramEnded exception. An open that loads nothing must leave no way to save over the file it
 * named.
 */
#include "documents/document_commands.h"
#include "support/editor_fixture.h"
#include "support/fault_places.h"
#include "support/temp_files.h"

#include <QAction>
#include <QLabel>
#include <QtTest>

#include <optional>

using platform::Answer;
using platform::MessageButtons;
using testing::Editor;
using testing::TempFiles;

namespace {

// Compared character for character, including the half-width full stop at the end.
const QString kBadFile = QStringLiteral("不正なファイルです｡");
const QString kInexact =
    QStringLiteral("正常な読み込みができませんでした。\r\nこのまま保存するとデータを破損する強い恐れがあります。");
// Shown when a file is over the limit and no helper is stored under NextAps; with a helper stored,
// a question naming it appears instead.
const QString kNoHelper =
    QStringLiteral("ファイルが大きすぎます。\r\n違うアプリケーションを設定しておくと自動で依頼する事ができます。");

}  // namespace

class TestOpen : public QObject {
    Q_OBJECT
private slots:
    // clang-format off
    void opensFilesWithinTheLimit_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("single-byte") << QByteArray("abc\r\ndef\r\n") << "abc\r\ndef\r\n";
        // Shift_JIS pairs: 82 A0, 82 A2 and 93 FA. The literal is split before "a" because a is
        // also a hex digit and would otherwise be read as part of the escape \xA2.
        QTest::newRow("double-byte") << QByteArray("\x82\xA0\x82\xA2" "a\r\n\x93\xFA") << "あいa\r\n日";
        QTest::newRow("empty") << QByteArray() << "";
        // The line breaks stay as LF and bring no warning; only a mixture of styles or a lone CR
        // counts as inexact.
        QTest::newRow("LF file") << QByteArray("a\nb\n") << "a\nb\n";
        // 16,000 two-byte characters make exactly 32,000 bytes, so the limit is inclusive. It is
        // counted in bytes, as the tests with 32001 single-byte characters show from the other
        // side.
        QTest::newRow("exactly 32,000 bytes") << QByteArray("\x82\xA0").repeated(16000) << QString(16000, QChar(0x3042));
    }
    // clang-format on
    void opensFilesWithinTheLimit() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        TempFiles files;
        const QString path = files.write(QStringLiteral("メモ.txt"), bytes);
        Editor e;
        e.start();
        e.openFromMenu(path);
        QCOMPARE(e.services.fileDialogs.last().title, QStringLiteral("ファイルを開く"));
        QCOMPARE(e.services.fileDialogs.last().filter, QStringLiteral("全てのファイル|*.*|txtファイル|*.txt"));
        e.expectLoaded(path, QStringLiteral("メモ.txt"), text);
        QVERIFY(e.services.messages.isEmpty());
    }

    // clang-format off
    void inexactFilesWarnButOpen_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("mixed line breaks") << QByteArray("a\r\nb\nc");
        QTest::newRow("lone CR") << QByteArray("a\rb");
        // 0x82 begins a pair, and here the file ends before the second byte.
        QTest::newRow("lone lead byte at the end") << QByteArray("a\x82");
        // 0x80, 0xA0 and 0xFD neither begin a pair nor stand for a character in Shift_JIS. The
        // split literal again keeps the letter out of the hex escape.
        QTest::newRow("0x80") << QByteArray("a\x80" "b");
        QTest::newRow("0xA0") << QByteArray("\xA0");
        QTest::newRow("0xFD") << QByteArray("\xFD" "a");
        // 0x20 lies below 0x40, the lowest second byte a pair can have.
        QTest::newRow("lead byte with a bad trail") << QByteArray("\x82\x20");
    }
    // clang-format on
    void inexactFilesWarnButOpen() {
        QFETCH(QByteArray, bytes);
        TempFiles files;
        const QString path = files.write(QStringLiteral("bad.txt"), bytes);
        Editor e;
        e.start();
        e.openFromMenu(path);
        // Exactly one message: the user is warned once, and the file is loaded all the same.
        QCOMPARE(e.services.messages.size(), 1);
        QCOMPARE(e.services.messages[0].prompt, kInexact);
        QCOMPARE(e.services.messages[0].buttons, MessageButtons::Ok);
        app::MainWindow& w = *e.window;
        QVERIFY(!w.document().isModified());
        // Taken before the toggle so that the text can be compared with what the view in use shows
        // after it. The document must also still count as unmodified, since switching the wrap is
        // no edit.
        const QString shown = w.currentView()->text();
        w.menu().wordWrapAction->trigger();  // word wrap shows what was read, too
        QCOMPARE(w.currentView()->text(), shown);
        QVERIFY(!w.document().isModified());
        QCOMPARE(w.windowTitle(), QStringLiteral("bad.txt  Tamayura"));
    }

    void cancelledDialogChangesNothing() {
        Editor e;
        app::MainWindow& w = e.start();
        QTest::keyClicks(w.currentView(), QStringLiteral("kept"));
        // Agreeing to discard is not enough to lose the text: it must survive until a file has
        // really been chosen. No file answer is queued, so the file dialog that follows is
        // cancelled.
        e.services.messageAnswers << Answer::Ok;  // discard? OK
        w.menu().openAction->trigger();           // the dialog is cancelled
        QCOMPARE(w.currentView()->text(), QStringLiteral("kept"));
        QVERIFY(w.document().isModified());
        QCOMPARE(w.document().title(), QStringLiteral("名称未定"));
        QCOMPARE(w.windowTitle(), QStringLiteral("*名称未定  Tamayura"));
        QCOMPARE(e.services.messages.size(), 1);  // only the question
        QCOMPARE(e.services.messages[0].prompt,
                 QStringLiteral("文章が変更されています。\r\n保存せずに新しい文書を読み込みますか？"));
        QCOMPARE(e.services.messages[0].buttons, MessageButtons::OkCancelDefaultCancel);
    }

    void cancellingTheQuestionKeepsTheDocument() {
        TempFiles files;
        const QString path = files.write(QStringLiteral("a.txt"), "new");
        Editor e;
        app::MainWindow& w = e.start();
        QTest::keyClicks(w.currentView(), QStringLiteral("kept"));
        e.services.messageAnswers << Answer::Cancel;
        e.openFromMenu(path);
        // The question comes before the file dialog, so after Cancel no dialog may have been
        // opened at all, although a path was ready for it.
        QVERIFY(e.services.fileDialogs.isEmpty());
        QCOMPARE(w.currentView()->text(), QStringLiteral("kept"));
    }

    void aFileThatCannotBeMeasuredLoadsNothing() {
        TempFiles files;
        const QString shown = files.write(QStringLiteral("shown.txt"), "shown");
        Editor e;
        app::MainWindow& w = e.start();
        e.openFromMenu(shown);
        // The path is only composed, and no file is written there. A document is already open, so
        // the test can tell whether the failed open disturbed it.
        e.openFromMenu(files.path(QStringLiteral("missing.txt")));
        QCOMPARE(e.services.messages.size(), 1);
        QCOMPARE(e.services.messages[0].prompt, kBadFile);
        QCOMPARE(e.services.messages[0].buttons, MessageButtons::Ok);
        // The shown document keeps its name and save target.
        e.expectLoaded(shown, QStringLiteral("shown.txt"), QStringLiteral("shown"));
        Q_UNUSED(w);
    }

    // An open that loads nothing leaves no save target behind it: from the command
    // line the document has none, so only save as writes (proposing the file); from
    // the menu the shown document keeps its own.
    void anOpenThatLoadsNothingWritesNothingOver_data() {
        QTest::addColumn<bool>("commandLine");
        QTest::addColumn<QString>("why");
        // Three rows for the command line and four for the menu, seven in all.
        for (bool commandLine : {true, false}) {
            QStringList ways{"unreadable", "folder", "helper fails"};
            if (!commandLine) ways << "helper declined";  // from the command line that ends the program
            for (const QString& why : ways)
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(commandLine ? "command line" : "menu", why)))
                    << commandLine << why;
        }
    }
    void anOpenThatLoadsNothingWritesNothingOver() {
        QFETCH(bool, commandLine);
        QFETCH(QString, why);
        TempFiles files;
        const QString shown = files.write(QStringLiteral("shown.txt"), "shown");
        QString named;
        QByteArray bytes;
        Editor e;
        if (why == QLatin1String("folder")) {
            named = files.path(QStringLiteral("folder"));
            // Leaves bytes empty, which skips the content check further down: a folder has no
            // content to compare.
            QVERIFY(QDir().mkdir(named));
        } else if (why == QLatin1String("unreadable")) {
            bytes = "keep me\r\n";
            named = files.write(QStringLiteral("locked.txt"), bytes);
            // Write-only on purpose: the open fails, but a mistaken save would succeed and show up
            // in the content check.
            QVERIFY(QFile::setPermissions(named, QFile::WriteOwner));
        } else {
            // One byte over the limit, so the helper is asked for. The stored helper cannot be
            // launched, which leaves the editor running with nothing loaded whether the question
            // is accepted or declined.
            bytes = QByteArray(32001, 'x');
            named = files.write(QStringLiteral("big.txt"), bytes);
            e.store(QStringLiteral("Tamayura"), QStringLiteral("NextAps"), QStringLiteral("/no/such/helper"));
            e.services.launchFails = true;
            e.services.messageAnswers << (why == QLatin1String("helper fails") ? Answer::Ok : Answer::Cancel);
        }
        // Root reads any file: it must obey the file's mode here, as a user does.
        std::optional<testing::DacRefused> permissionsHold;
        if (why == QLatin1String("unreadable")) {
            permissionsHold.emplace();
            if (!permissionsHold->active()) QSKIP("root here cannot give up overriding file permissions");
        }
        // Has to be set before start(), which is when the command line is opened.
        if (commandLine) e.services.arguments = named;
        app::MainWindow& w = e.start();
        if (!commandLine) {
            e.openFromMenu(shown);
            e.openFromMenu(named);
        }
        QVERIFY(!e.services.messages.isEmpty());  // the user was told

        QTest::keyClicks(w.currentView(), QStringLiteral("hello"));
        w.menu().saveAction->trigger();
        e.window->documentCommands().save();  // the command itself, whatever the menu says
        // Ended before the content check; the file then needs its read permission back as well,
        // since it was made write-only above.
        permissionsHold.reset();
        if (!bytes.isEmpty()) {
            QVERIFY(QFile::setPermissions(named, QFile::ReadOwner | QFile::WriteOwner));
            QCOMPARE(files.read(QFileInfo(named).fileName()), bytes);
        }
        if (!commandLine) {
            QCOMPARE(e.saveTarget(), shown);
            // The text was typed at the start of the loaded document, so "shown" became
            // "helloshown", and saving ended the last line with CR LF. The failed open therefore
            // took neither the text nor the save target away.
            QCOMPARE(files.read(QStringLiteral("shown.txt")), QByteArray("helloshown\r\n"));
            return;
        }
        QCOMPARE(e.saveTarget(), QStringLiteral("<none>"));
        QVERIFY(w.document().isModified());
        // The typing gives the star, but there is no name between it and the two spaces: the
        // document is not given the name of the file that failed.
        QCOMPARE(w.windowTitle(), QStringLiteral("*  Tamayura"));
        QVERIFY(!w.menu().saveAction->isEnabled());
        QVERIFY(!w.menu().saveAndExitAction->isEnabled());
        w.menu().saveAsAction->trigger();  // cancelled
        // No answer is queued, so the dialog is cancelled; what counts is that it is a save dialog
        // and proposes the named file, leaving any overwriting to the user's explicit choice.
        QCOMPARE(e.services.fileDialogs.last().kind, platform::FileDialogRequest::Save);
        QCOMPARE(e.services.fileDialogs.last().fileName, named);
    }

    void commandLine_data() {
        QTest::addColumn<bool>("exists");
        QTest::newRow("existing file, quoted, with a space") << true;
        QTest::newRow("missing file") << false;
    }
    void commandLine() {
        QFETCH(bool, exists);
        TempFiles files;
        const QString path = files.path(QStringLiteral("my memo.txt"));
        if (exists) files.write(QStringLiteral("my memo.txt"), "\x93\xFA\x96\x7B");  // 日本
        Editor e;
        // The quotes belong to the argument text and must be removed, and the space inside them
        // must not split the path; the loaded path is compared without quotes.
        e.services.arguments = QLatin1Char('"') + path + QLatin1Char('"');
        app::MainWindow& w = e.start();
        if (exists) {
            e.expectLoaded(path, QStringLiteral("my memo.txt"), QStringLiteral("日本"));
            QVERIFY(e.services.fileDialogs.isEmpty());
        } else {
            QCOMPARE(e.services.messages.size(), 1);
            QCOMPARE(e.services.messages[0].prompt, kBadFile);
            // After a failed start from the command line the title is the bare program name,
            // without the 名称未定 that a new untitled document shows.
            QCOMPARE(w.windowTitle(), QStringLiteral("Tamayura"));
            QCOMPARE(w.statusStrip()->text(), QString());
        }
    }

    void largeFileWithAHelper_data() {
        QTest::addColumn<bool>("commandLine");
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<bool>("starts");  // whether the helper program can be started
        QTest::newRow("menu, OK") << false << Answer::Ok << true;
        QTest::newRow("menu, Cancel") << false << Answer::Cancel << true;
        QTest::newRow("command line, OK") << true << Answer::Ok << true;
        QTest::newRow("command line, Cancel") << true << Answer::Cancel << true;
        QTest::newRow("menu, OK, the helper does not start") << false << Answer::Ok << false;
        QTest::newRow("command line, OK, the helper does not start") << true << Answer::Ok << false;
    }
    void largeFileWithAHelper() {
        QFETCH(bool, commandLine);
        QFETCH(Answer, answer);
        QFETCH(bool, starts);
        TempFiles files;
        const QString shown = files.write(QStringLiteral("shown.txt"), "shown");
        // One byte over the limit, with a space in the name to show that it reaches the helper as
        // a single argument.
        const QString big = files.write(QStringLiteral("big file.txt"), QByteArray(32001, 'x'));
        const QString helper = QStringLiteral("/usr/bin/my viewer");
        Editor e;
        e.store(QStringLiteral("Tamayura"), QStringLiteral("NextAps"), helper);
        if (commandLine) e.services.arguments = big;
        e.services.launchFails = !starts;
        e.services.messageAnswers << answer;
        bool ended = false;
        try {
            // On the command line the whole exchange happens inside start(), so the exception can
            // come from here; from the menu it comes from the second open below.
            e.start();
            if (!commandLine) {
                e.openFromMenu(shown);
                // The open command itself: the end of the program is thrown here, and
                // must not pass through Qt's signal code, which is built without exceptions.
                e.services.fileDialogAnswers << big;
                e.window->documentCommands().openFromMenu();
            }
        } catch (const testing::ProgramEnded&) {
            ended = true;
        }
        // The question alone, or the question and then the report that the helper did not start.
        QCOMPARE(e.services.messages.size(), starts ? 1 : 2);
        QCOMPARE(
            e.services.messages[0].prompt,
            big + QStringLiteral(
                      "は\r\nサイズが大きすぎます\r\n違うアプリケーション\r\n/usr/bin/my viewer\r\nで開きますか？"));
        QCOMPARE(e.services.messages[0].buttons, MessageButtons::OkCancel);
        // Means that a launch was tried, not that it worked: the scripted services record the
        // attempt even when it fails.
        const bool launched = answer == Answer::Ok;
        QCOMPARE(e.services.launches.size(), launched ? 1 : 0);
        if (launched) {
            QCOMPARE(e.services.launches[0].first, helper);
            QCOMPARE(e.services.launches[0].second, QStringList{big});  // one argument, spaces and all
        }
        if (!starts) {  // the editor stays and says why
            QCOMPARE(e.services.messages[1].prompt, QStringLiteral("/usr/bin/my viewer\r\nを起動できませんでした。"));
            QCOMPARE(e.services.messages[1].buttons, MessageButtons::Ok);
        }
        // The program ends when the helper has started, or when it is declined on the command
        // line, where there is no document to return to. Thus Cancel from the menu keeps the
        // editor, and so does a helper that fails to start, in both ways of opening.
        QCOMPARE(ended, (launched && starts) || (commandLine && answer == Answer::Cancel));
        // Ending at once writes none of the settings a close writes.
        QVERIFY(e.services.settingWrites.filter(QStringLiteral("Tamayura/Mode=")).isEmpty());
        if (!ended && !commandLine) e.expectLoaded(shown, QStringLiteral("shown.txt"), QStringLiteral("shown"));
        // e.window is used only when start() returned normally; after the exception on the command
        // line it may not have been set.
        if (!ended && commandLine) {  // nothing was loaded: the window stands as before the file
            QCOMPARE(e.window->windowTitle(), QStringLiteral("Tamayura"));
            QCOMPARE(e.window->currentView()->text(), QString());
        }
    }

    // A file that says it is small but is not (those of /proc say 0 bytes) is read no
    // further than the largest file the editor opens, and goes to the helper.
    void aFileLongerThanItSaysGoesToTheHelper() {
        // Exists on Linux, and reading it may be refused, so the test is skipped where it cannot
        // run.
        if (!QFileInfo(QStringLiteral("/proc/self/pagemap")).isReadable()) QSKIP("needs /proc/self/pagemap");
        Editor e;
        e.store(QStringLiteral("Tamayura"), QStringLiteral("NextAps"), QStringLiteral("/usr/bin/viewer"));
        e.services.arguments = QStringLiteral("/proc/self/pagemap");
        e.services.messageAnswers << Answer::Cancel;
        bool ended = false;
        try {
            e.start();
        } catch (const testing::ProgramEnded&) {
            ended = true;  // the helper declined at the start: the editor ends
        }
        QVERIFY(ended);
        QCOMPARE(e.services.messages.size(), 1);
        // As the reported size is 0, this prompt can come only from counting the bytes actually
        // read.
        QVERIFY(e.services.messages[0].prompt.contains(QStringLiteral("サイズが大きすぎます")));
    }

    void aFileNameIsShownAsWritten() {
        TempFiles files;
        // Holds both a tag and an entity, so a label that guesses its text format could take the
        // path for rich text.
        const QString path = files.write(QStringLiteral("<b>a&amp;.txt"), "x");
        Editor e;
        app::MainWindow& w = e.start();
        e.openFromMenu(path);
        QCOMPARE(w.statusStrip()->text(), path);
        // Drawn whole, not as markup (which would draw a bold "a&.txt").
        QVERIFY(w.statusStrip()->sizeHint().width() >= QFontMetrics(w.statusStrip()->font()).horizontalAdvance(path));
    }

    void largeFileWithoutAHelper_data() {
        QTest::addColumn<bool>("modified");
        QTest::addColumn<Answer>("newAnswer");
        QTest::newRow("clean document") << false << Answer::Ok;
        QTest::newRow("modified, new document accepted") << true << Answer::Ok;
        QTest::newRow("modified, new document declined") << true << Answer::Cancel;
    }
    void largeFileWithoutAHelper() {
        QFETCH(bool, modified);
        QFETCH(Answer, newAnswer);
        TempFiles files;
        // Well over the limit, and no helper is stored, so the editor explains this and asks for
        // one.
        const QString big = files.write(QStringLiteral("big.txt"), QByteArray(40000, 'x'));
        Editor e;
        app::MainWindow& w = e.start();
        // Becomes the folder of the save-as proposal for the new document, checked at the end.
        e.services.currentDir = files.dir.path();
        if (modified) {
            QTest::keyClicks(w.currentView(), QStringLiteral("typed"));
            e.services.messageAnswers << Answer::Ok;  // discard for the open
        }
        e.services.messageAnswers << Answer::Ok;  // the too-large message
        // Used only if the document was modified; for a clean one no such question is asked and
        // the answer stays in the queue. The order of the three answers must match the order of
        // the messages.
        e.services.messageAnswers << newAnswer;
        // The first answer is the file to open, the second the helper chosen in the dialog that
        // follows.
        e.services.fileDialogAnswers << big << QStringLiteral("/opt/viewer");
        w.menu().openAction->trigger();

        QStringList prompts;
        for (const auto& m : e.services.messages) prompts << m.prompt;
        QVERIFY(prompts.contains(kNoHelper));
        // This asks about creating a new document and differs from the earlier question about
        // loading one, so finding it proves that a second confirmation was asked for, and just
        // when there was something to lose.
        QCOMPARE(prompts.contains(QStringLiteral("文章が変更されています。\r\n保存せずに新しい文書を作成しますか？")),
                 modified);
        // The helper dialog, then the helper stored.
        const auto& helperDialog = e.services.fileDialogs.last();
        QCOMPARE(helperDialog.title,
                 QStringLiteral("ファイルが大きすぎて開けないときに使うアプリケーションを指定してください。"));
        QVERIFY(helperDialog.fileName.isEmpty());
        QVERIFY(helperDialog.filter.contains(QStringLiteral("exeファイル|*.exe")));
        // Checked before the cases part: the chosen helper is stored even if the user then
        // declines the new document.
        QCOMPARE(e.services.stored(QStringLiteral("Tamayura"), QStringLiteral("NextAps")),
                 QStringLiteral("/opt/viewer"));

        // Agreeing to discard for the open must not count here: the open loaded nothing, so the
        // typed text is still there and Cancel keeps it.
        if (newAnswer == Answer::Cancel) {  // the modified document stays, under its own name
            QCOMPARE(w.currentView()->text(), QStringLiteral("typed"));
            QCOMPARE(w.document().title(), QStringLiteral("名称未定"));
            QCOMPARE(w.document().saveAsProposal(), QStringLiteral("名称未定"));
        } else {  // a new untitled document; nothing is read
            QCOMPARE(w.currentView()->text(), QString());
            QCOMPARE(w.document().title(), QStringLiteral("名称未定"));
            QCOMPARE(w.windowTitle(), QStringLiteral("名称未定  Tamayura"));
            // A new document proposes the current folder plus the title and .txt, while the
            // document kept above proposes just its bare title.
            QCOMPARE(w.document().saveAsProposal(), files.dir.path() + QStringLiteral("/名称未定.txt"));
            QVERIFY(!w.document().isModified());
        }
        // Too large is not the same as unreadable, so the bad-file message must not appear in any
        // of the three rows.
        QVERIFY(!prompts.contains(kBadFile));
    }
};

// Provides the QApplication that the editor's windows need before any test slot runs.
QTEST_MAIN(TestOpen)
#include "test_open.moc"
