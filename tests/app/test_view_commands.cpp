/*
 * Triggers the main window's menu actions and checks what they leave behind in the two text views,
 * the stored settings and the calls recorded by the scripted services. Each test builds its own
 * Editor, and start() hands back the window, so no state passes from one test to the next.
 * Scripted answers and failures are set in e.services before the action that meets them, and its
 * records are read afterwards. The two views take turns as currentView(), so tests that switch
 * wrapping ask for it again instead of keeping a pointer.
 */
#include "support/editor_fixture.h"
#include "support/temp_files.h"

#include <QAction>
#include <QFontInfo>
#include <QScrollBar>
#include <QtTest>

using testing::Editor;
using testing::TempFiles;

class TestViewCommands : public QObject {
    Q_OBJECT
private slots:
    // The second text counts six characters, CR and LF one each, so the selection must be 6 long.
    // The empty one must give start 0 and length 0.
    void selectAll_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("with CR LF") << "ab\r\ncd";
    }
    void selectAll() {
        QFETCH(QString, text);
        Editor e;
        app::MainWindow& w = e.start();
        w.currentView()->setText(text);
        // Moves the start off 0 first, so that the check below can't pass on a selection that was
        // never touched.
        w.currentView()->setSelectionStart(1);
        w.menu().selectAllAction->trigger();
        QCOMPARE(w.currentView()->selectionStart(), qsizetype(0));
        QCOMPARE(w.currentView()->selectionLength(), text.size());
    }

    // The view without wrap scrolls both ways through a long text; the one with wrap
    // only up and down.
    void eachViewHasItsScrollBars() {
        Editor e;
        app::MainWindow& w = e.start();
        w.show();
        // isVisible() on a scroll bar is true only when its window is shown too, so the window has
        // to be up first.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // One line of 3000 characters is too wide for the view, and the 100 lines after it make
        // the text too tall, so both bars are needed.
        QString text = QString(3000, QLatin1Char('x'));
        for (int i = 0; i < 100; ++i) text += QStringLiteral("\r\nline");
        w.currentView()->setText(text);
        // (Qt shows and hides them once the event loop runs.)
        QTRY_VERIFY(w.currentView()->horizontalScrollBar()->isVisible());
        QTRY_VERIFY(w.currentView()->verticalScrollBar()->isVisible());
        w.menu().wordWrapAction->trigger();
        // currentView() is now the wrapping view. Waiting for its vertical bar lets the layout
        // settle before the horizontal bar is checked without a wait.
        QTRY_VERIFY(w.currentView()->verticalScrollBar()->isVisible());
        QVERIFY(!w.currentView()->horizontalScrollBar()->isVisible());
        // A hidden bar can still have a range. Maximum 0 shows that the long line really is broken
        // to the width and nothing is left to scroll to.
        QCOMPARE(w.currentView()->horizontalScrollBar()->maximum(), 0);
    }

    void wordWrapTwiceReturnsToTheFirstView() {
        TempFiles files;
        Editor e;
        app::MainWindow& w = e.start();
        e.openFromMenu(files.write(QStringLiteral("abc.txt"), "abc"));  // a clean document with text in it
        w.show();
        w.currentView()->setFocus();
        w.menu().wordWrapAction->trigger();
        QVERIFY(w.editor()->wordWrap());
        QVERIFY(w.menu().wordWrapAction->isChecked());
        // isHidden() tells the view's own state, whether or not the window around it is on the
        // screen yet.
        QVERIFY(w.editor()->view(0)->isHidden());
        QVERIFY(!w.editor()->view(1)->isHidden());
        QCOMPARE(w.editor()->view(1)->text(), QStringLiteral("abc"));
        QCOMPARE(w.editor()->view(1)->selectionStart(), qsizetype(0));
        // Both views must fill the same place, or the text area would jump at each switch.
        QCOMPARE(w.twips().geometryOf(w.editor()->view(1)), w.twips().geometryOf(w.editor()->view(0)));
        // The same text in the other view is no change of the document.
        QVERIFY(!w.document().isModified());
        QCOMPARE(w.windowTitle(), QStringLiteral("abc.txt  Tamayura"));
        // The focus was given to the first view, which is now hidden, so the switch has to pass it
        // on or typing would go nowhere. It may arrive only once the event loop has run.
        QTRY_VERIFY(w.editor()->view(1)->hasFocus());

        w.menu().wordWrapAction->trigger();
        QVERIFY(!w.editor()->wordWrap());
        QVERIFY(!w.menu().wordWrapAction->isChecked());
        QCOMPARE(w.editor()->view(0)->text(), QStringLiteral("abc"));
        QVERIFY(w.editor()->view(1)->isHidden());
        QVERIFY(!w.document().isModified());
        // Typing after the switch is a change as usual.
        QTest::keyClicks(w.currentView(), QStringLiteral("d"));
        // Guards against a switch that keeps the document unmodified by ignoring text changes and
        // then goes on ignoring them.
        QVERIFY(w.document().isModified());
    }

    void fontCommand() {
        Editor e;
        app::MainWindow& w = e.start();
        w.menu().wordWrapAction->trigger();  // the wrapping view is current
        QFont f = w.editor()->viewFont();
        f.setPointSizeF(12);
        w.editor()->setViewFont(f);

        // No answer is queued, which counts as Cancel, but the request is still recorded with the
        // font it opened on.
        w.menu().fontAction->trigger();  // cancelled
        QCOMPARE(e.services.fontDialogs.size(), 1);
        // The dialog lists real faces: it opens on the one that draws "ＭＳ ゴシック" here.
        const QString drawn = QFontInfo(w.editor()->view(1)->font()).family();
        // The test needs a machine without this face. If it were installed, the drawn and the
        // stored name would be equal and the checks below couldn't tell them apart.
        QVERIFY2(drawn != QStringLiteral("ＭＳ ゴシック"), qPrintable(drawn));
        QCOMPARE(e.services.fontDialogs[0].fontName, drawn);
        QCOMPARE(e.services.fontDialogs[0].fontSize, 12.0);
        for (auto* view : {w.editor()->view(0), w.editor()->view(1)}) QCOMPARE(view->font().pointSizeF(), 12.0);

        // OK on the face it opened with keeps the stored name; only the size is new.
        e.services.fontDialogAnswers << platform::FontChoice{drawn, 11};
        w.menu().fontAction->trigger();
        // QFont::family() gives the name asked for and QFontInfo the face found for it, so this
        // sees the stored name even though another face draws the text.
        for (auto* view : {w.editor()->view(0), w.editor()->view(1)}) {
            QCOMPARE(view->font().family(), QStringLiteral("ＭＳ ゴシック"));
            QCOMPARE(view->font().pointSizeF(), 11.0);
        }

        // A face other than the one the dialog opened with does replace the stored name. The size
        // 10.5 also shows that half points aren't rounded away.
        e.services.fontDialogAnswers << platform::FontChoice{QStringLiteral("ＭＳ Ｐ明朝"), 10.5};
        w.menu().fontAction->trigger();
        for (auto* view : {w.editor()->view(0), w.editor()->view(1)}) {
            QCOMPARE(view->font().family(), QStringLiteral("ＭＳ Ｐ明朝"));
            QCOMPARE(view->font().pointSizeF(), 10.5);
        }
        QVERIFY(!w.document().isModified());
    }

    void rememberSizeStoresTheOuterSize() {
        Editor e;
        app::MainWindow& w = e.start();
        w.setClientSizeTwips(QSize(6000, 5000));
        // Taken before the command, so that the last check can show that remembering the size
        // doesn't change it.
        const QRect outer = w.outerGeometryTwips();
        w.menu().rememberSizeAction->trigger();
        QCOMPARE(e.services.stored(QStringLiteral("Tamayure"), QStringLiteral("Width")),
                 QString::number(outer.width()));
        QCOMPARE(e.services.stored(QStringLiteral("Tamayure"), QStringLiteral("Height")),
                 QString::number(outer.height()));
        QCOMPARE(w.outerGeometryTwips(), outer);
    }

    void soundSwitchTwiceWritesEachTime() {
        Editor e;
        app::MainWindow& w = e.start();
        // Drops whatever the start wrote, so the list below holds the two switches alone.
        e.services.settingWrites.clear();
        w.menu().soundAction->trigger();
        QCOMPARE(w.effects().soundSwitch(), 0);
        QVERIFY(!w.menu().soundAction->isChecked());
        w.menu().soundAction->trigger();
        QCOMPARE(w.effects().soundSwitch(), 1);
        QVERIFY(w.menu().soundAction->isChecked());
        // Compares the whole log in order, so a write put off until closing, or one left out
        // because the value is back where it began, would fail.
        QCOMPARE(e.services.settingWrites, QStringList({"Tamayura/Narasu=0", "Tamayura/Narasu=1"}));
        // With the switch off, keys are silent.
        w.menu().soundAction->trigger();
        QTest::keyClick(w.currentView(), Qt::Key_A);
        QVERIFY(e.services.soundsPlayed.isEmpty());
    }

    void readmeOpensThroughTheDesktop_data() {
        QTest::addColumn<bool>("inCurrentDirectory");
        QTest::addColumn<bool>("opens");  // whether the desktop has a browser for it
        QTest::newRow("the current directory's") << true << true;
        QTest::newRow("else the one beside the program") << false << true;
        QTest::newRow("no browser: the user is told") << false << false;
    }
    void readmeOpensThroughTheDesktop() {
        QFETCH(bool, inCurrentDirectory);
        QFETCH(bool, opens);
        testing::TempFiles here, program;
        if (inCurrentDirectory) here.write(QStringLiteral("tamayura.html"), "<html></html>");
        Editor e;
        e.services.openUrlFails = !opens;
        app::MainWindow& w = e.start();
        // Both directories are set after the start, so the command has to look them up when it is
        // triggered.
        e.services.currentDir = here.dir.path();
        e.services.programDir = program.dir.path();
        w.menu().readmeAction->trigger();
        QCOMPARE(w.menu().readmeAction->shortcut(), QKeySequence(Qt::Key_F1));
        // The attempt is recorded even when it fails, so one URL is expected in each row, and no
        // second place is tried after a failure.
        QCOMPARE(e.services.urlsOpened.size(), 1);
        // Nothing is ever written to the program's directory, so the fallback is chosen without
        // the guide having to exist there.
        const QString expected = (inCurrentDirectory ? here : program).path(QStringLiteral("tamayura.html"));
        QCOMPARE(e.services.urlsOpened[0], QUrl::fromLocalFile(expected));
        QVERIFY(e.services.launches.isEmpty());  // no shell, no command line
        QCOMPARE(e.services.messages.size(), opens ? 0 : 1);
        if (!opens)
            QCOMPARE(e.services.messages[0].prompt, QStringLiteral("ガイドを開けませんでした。\r\n") + expected);
    }
};

QTEST_MAIN(TestViewCommands)
#include "test_view_commands.moc"
