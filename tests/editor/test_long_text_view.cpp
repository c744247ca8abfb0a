#include "editor/long_text_view.h"
#include "support/failure_pictures.h"

#include <QAccessible>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QScreen>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QTranslator>
#include <QtTest>

using editor::LongTextView;

namespace {

// Every paragraph's layout holds its block's text.
bool layoutsFollowTheDocument(const LongTextView& view, QString* where) {
    for (QTextBlock b = view.document()->begin(); b.isValid(); b = b.next())
        if (view.layoutOf(b).text() != b.text()) {
            *where = QStringLiteral("block %1: %2 against %3")
                         .arg(b.blockNumber())
                         .arg(view.layoutOf(b).text().left(40), b.text().left(40));
            return false;
        }
    return true;
}

// The desktop's caret flash time as it is now, given back when the guard goes: a test
// that changes it and fails half-way leaves the next tests their blinking caret.
[[nodiscard]] auto keepCursorFlashTime() {
    return qScopeGuard([saved = QGuiApplication::styleHints()->cursorFlashTime()] {
        QGuiApplication::styleHints()->setCursorFlashTime(saved);
    });
}

// Keys with text the test's keyboard has no key for, as an input method's plain keys come.
void type(QWidget* view, const QString& text) {
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(view, &press);
    }
}

// One step of a random walk over a view: a kana or a word typed, one of the keys, or Ctrl+Z.
void randomStep(QWidget* view, QRandomGenerator& random, const QList<int>& keys) {
    const int choice = int(random.bounded(12));
    if (choice < 5)
        type(view, choice % 2 ? QStringLiteral("あ") : QStringLiteral("word "));
    else if (choice < 11)
        QTest::keyClick(view, Qt::Key(keys[int(random.bounded(int(keys.size())))]));
    else
        QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
}

// The caret's top as the laid-out paragraphs before it and its line's predecessors
// place it, summed afresh (the view keeps these sums).
int caretTopFromTheLayouts(const LongTextView& view) {
    const QTextBlock block = view.textCursor().block();
    qreal y = 4 - view.verticalScrollBar()->value();  // the document's margin
    for (QTextBlock b = view.document()->begin(); b != block; b = b.next()) y += view.layoutOf(b).height();
    const editor::ParagraphLayout& layout = view.layoutOf(block);
    const int line = layout.lineForPosition(view.textCursor().positionInBlock());
    for (int i = 0; i < line; ++i) y += layout.line(i).height();
    return int(y);
}

QString prose(int length) {
    const QString sample =
        QStringLiteral("吾輩は猫である。名前はまだ無い。The quick brown fox jumps over the lazy dog. ");
    QString text;
    while (text.size() < length) text += sample;
    return text.left(length);
}

}  // namespace

class TestLongTextView : public QObject {
    Q_OBJECT
private slots:
    // Typing, Return, Backspace, Delete, undo and redo, in any order: the paragraphs as
    // laid out are the document's.
    void theLayoutsFollowEveryEdit() {
        LongTextView view;
        view.resize(368, 300);
        view.setWordWrap(true);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.setPlainText(prose(3000) + QStringLiteral("\n") + prose(200));
        QRandomGenerator random(11);
        const QList<int> keys{Qt::Key_Return, Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Left,
                              Qt::Key_Up,     Qt::Key_Down,      Qt::Key_End,    Qt::Key_Home};
        for (int step = 0; step < 300; ++step) {
            randomStep(&view, random, keys);
            QString where;
            QVERIFY2(layoutsFollowTheDocument(view, &where), qPrintable(QStringLiteral("step %1, ").arg(step) + where));
            const int top = caretTopFromTheLayouts(view);  // every paragraph above laid out, as it is shown
            QCOMPARE(view.cursorRect().top(), top);
        }
    }

    // The view draws again only what an edit or a move changed: what the screen shows
    // after each key is what a whole paint draws.
    void theScreenShowsWhatAWholePaintDraws_data() {
        QTest::addColumn<bool>("wrap");
        QTest::addColumn<QString>("text");
        const QString few = prose(1500) + QStringLiteral("\n") + prose(300) + QStringLiteral("\n\tx\n") + prose(200);
        QString many;  // more lines than the view shows, some of them long
        for (int i = 0; i < 120; ++i) many += prose(i % 7 == 0 ? 400 : i % 5) + QStringLiteral("\n");
        QTest::newRow("word wrap") << true << few;
        QTest::newRow("no wrap") << false << few;
        QTest::newRow("word wrap, many lines") << true << many;
        QTest::newRow("no wrap, many lines") << false << many;
    }
    void theScreenShowsWhatAWholePaintDraws() {
        QFETCH(bool, wrap);
        QFETCH(QString, text);
        const auto restore = keepCursorFlashTime();
        // A caret that stays, on the screen and in the whole paint.
        QGuiApplication::styleHints()->setCursorFlashTime(0);
        LongTextView view;
        view.resize(368, 300);
        view.setWordWrap(wrap);
        view.setPlainText(text);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.activateWindow();
        view.setFocus();
        QTRY_VERIFY(view.hasFocus());
        QTest::keyClick(&view, Qt::Key_Down);
        QRandomGenerator random(5);
        const QList<int> keys{Qt::Key_Return, Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Left,
                              Qt::Key_Right,  Qt::Key_Up,        Qt::Key_Down,   Qt::Key_End,
                              Qt::Key_Home,   Qt::Key_PageDown,  Qt::Key_PageUp, Qt::Key_PageDown};
        const QRect area = view.viewport()->geometry();
        for (int step = 0; step < 150; ++step) {
            randomStep(&view, random, keys);
            QCoreApplication::processEvents();  // painted, in parts
            const QImage shown = view.screen()->grabWindow(view.winId()).toImage().copy(area);
            const QImage whole = view.grab(area).toImage();
            if (shown.convertToFormat(QImage::Format_RGB32) != whole.convertToFormat(QImage::Format_RGB32)) {
                const QString pictures =
                    testing::keepPictures({{QStringLiteral("shown.png"), shown}, {QStringLiteral("whole.png"), whole}});
                QFAIL(qPrintable(
                    QStringLiteral("step %1: the screen differs from a whole paint (%2)").arg(step).arg(pictures)));
            }
        }
    }

    // A file of many lines is laid out only as far as it is shown; after a jump to its
    // end the caret is in sight and a click lands on the line drawn there.
    void manyLinesAreLaidOutAsShown_data() {
        QTest::addColumn<bool>("wrap");
        QTest::addColumn<int>("length");  // of each line
        QTest::newRow("no wrap") << false << 30;
        QTest::newRow("word wrap, lines of two or three rows") << true << 100;
    }
    void manyLinesAreLaidOutAsShown() {
        QFETCH(bool, wrap);
        QFETCH(int, length);
        LongTextView view;
        view.resize(368, 300);
        view.setWordWrap(wrap);
        QStringList lines;
        for (int i = 0; i < 400; ++i) lines << QString::number(i) + prose(length);
        view.setPlainText(lines.join(QLatin1Char('\n')));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCoreApplication::processEvents();
        QVERIFY2(view.paragraphsLaidOut() < 40, qPrintable(QString::number(view.paragraphsLaidOut())));
        QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
        QCoreApplication::processEvents();
        QVERIFY2(view.paragraphsLaidOut() < 80, qPrintable(QString::number(view.paragraphsLaidOut())));
        const QRect caret = view.cursorRect();
        QVERIFY(view.viewport()->rect().contains(caret));
        const int rowsAbove = view.layoutOf(view.document()->lastBlock()).lineCount();  // the caret is on the last
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(20, caret.center().y() - rowsAbove * caret.height()));
        QCOMPARE(view.textCursor().blockNumber(), 398);
    }

    // The caret goes where the keys say: along a wrapped paragraph's lines, keeping its x.
    void theCaretMovesOverTheLinesAsDrawn() {
        LongTextView view;
        view.resize(368, 300);
        view.setWordWrap(true);
        view.setPlainText(prose(600));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QTextBlock block = view.document()->begin();
        const editor::ParagraphLayout& layout = view.layoutOf(block);
        QVERIFY(layout.lineCount() > 3);
        QTest::keyClick(&view, Qt::Key_End);
        QCOMPARE(view.textCursor().position(), int(layout.positionAt(0, 1e9)));
        QTest::keyClick(&view, Qt::Key_Down);
        QCOMPARE(layout.lineForPosition(view.textCursor().position()), 1);
        QTest::keyClick(&view, Qt::Key_Home);
        QCOMPARE(view.textCursor().position(), int(layout.line(1).start));
        QTest::keyClick(&view, Qt::Key_Up);
        QCOMPARE(view.textCursor().position(), 0);
        QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(view.textCursor().position(), 600);
        QVERIFY(view.cursorRect().y() > 0);
    }

    // A click puts the caret before the character under it; Shift+click selects to there.
    void aClickPutsTheCaretThere() {
        LongTextView view;
        view.resize(368, 300);
        view.setPlainText(QStringLiteral("abcdefghij\nklmnopqrst"));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTest::keyClick(&view, Qt::Key_Down);
        QTest::keyClick(&view, Qt::Key_Right);
        QTest::keyClick(&view, Qt::Key_Right);
        const QRect at = view.cursorRect();  // before "m"
        QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, at.center() + QPoint(1, 0));
        QCOMPARE(view.textCursor().position(), 13);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ShiftModifier, QPoint(1, at.center().y() - at.height()));
        QCOMPARE(view.textCursor().selectedText(), QStringLiteral("abcdefghij\u2029kl"));
    }

    // A selecting drag held below the view goes on selecting and scrolling there until
    // the button is let go; the selection reaches to the pointer, beyond what is shown.
    void aSelectionHeldBelowTheViewScrollsOn() {
        LongTextView view;
        view.resize(368, 200);
        QStringList lines;
        for (int i = 0; i < 100; ++i) lines << QStringLiteral("line %1").arg(i);
        view.setPlainText(lines.join(QLatin1Char('\n')));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        const int pressed = view.textCursor().position();
        const QPoint below(10, view.viewport()->height() + 30);
        QMouseEvent move(QEvent::MouseMove, below, view.viewport()->mapToGlobal(below), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(view.viewport(), &move);
        QScrollBar* bar = view.verticalScrollBar();
        const int first = bar->value();
        QTRY_VERIFY(bar->value() > first + 5 * bar->singleStep());
        QCOMPARE(view.textCursor().anchor(), pressed);
        QVERIFY(view.cursorRect().bottom() > view.viewport()->rect().bottom());
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier, below);
        const int released = bar->value();
        QTest::qWait(300);
        QCOMPARE(bar->value(), released);
    }

    // Copied text comes back with its line break; a clipboard with nothing in it pastes
    // nothing; a double click takes the word, a third click its paragraph with its break.
    void theClipboardAndTheWord() {
        LongTextView view;
        view.resize(368, 300);
        view.setPlainText(QStringLiteral("one two\nthree"));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier | Qt::ControlModifier);
        QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier | Qt::ControlModifier);
        QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("one two\n"));
        QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(&view, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(view.toPlainText(), QStringLiteral("one two\nthreeone two\n"));
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(&view, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(view.toPlainText(), QStringLiteral("one two\nthreeone two\n"));

        QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(&view, Qt::Key_Right);
        QTest::keyClick(&view, Qt::Key_Right);
        QTest::keyClick(&view, Qt::Key_Right);
        QTest::keyClick(&view, Qt::Key_Right);
        QTest::keyClick(&view, Qt::Key_Right);
        const QPoint inTwo = view.cursorRect().center();
        QTest::mouseDClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, inTwo);
        QCOMPARE(view.textCursor().selectedText(), QStringLiteral("two"));
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, inTwo);
        QCOMPARE(view.textCursor().selectedText(), QStringLiteral("one two\u2029"));
    }

    // The context menu holds Qt's own items, in Qt's own (Japanese) words.
    void theContextMenuIsQtsOwn() {
        QTranslator japanese;
        const bool translated =
            japanese.load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
        if (translated) QCoreApplication::installTranslator(&japanese);
        QPlainTextEdit reference;
        reference.setPlainText(QStringLiteral("text"));
        reference.selectAll();
        std::unique_ptr<QMenu> qts(reference.createStandardContextMenu());
        QStringList expected;
        for (QAction* a : qts->actions())
            if (!a->isSeparator()) expected << a->text();

        LongTextView view;
        view.setPlainText(QStringLiteral("text"));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QStringList shown;
        QTimer::singleShot(0, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* a : menu->actions())
                    if (!a->isSeparator()) shown << a->text();
                menu->close();
            }
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), view.mapToGlobal(QPoint(10, 10)));
        QCoreApplication::sendEvent(view.viewport(), &event);
        if (translated) QCoreApplication::removeTranslator(&japanese);
        QCOMPARE(shown, expected);
        if (translated) QVERIFY(!shown.contains(QStringLiteral("&Undo")));
    }

    // What an input method composes is drawn at the caret, in the paragraph as laid out,
    // without being in the document; its commit is.
    void anInputMethodComposesInPlace() {
        LongTextView view;
        view.resize(368, 300);
        view.setWordWrap(true);
        view.setPlainText(prose(900));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTextCursor c = view.textCursor();
        c.setPosition(400);
        view.setTextCursor(c);
        const QString before = view.toPlainText();
        const QRect caretBefore = view.cursorRect();

        QInputMethodEvent composing(QStringLiteral("にほんご"), {{QInputMethodEvent::Cursor, 4, 1}});
        QCoreApplication::sendEvent(&view, &composing);
        const QTextBlock block = view.document()->begin();
        QCOMPARE(view.toPlainText(), before);
        QCOMPARE(view.layoutOf(block).text(), QString(before).insert(400, QStringLiteral("にほんご")));
        QVERIFY(view.cursorRect() != caretBefore);
        QCOMPARE(view.inputMethodQuery(Qt::ImCursorRectangle).toRectF(), QRectF(view.cursorRect()));
        QCOMPARE(view.inputMethodQuery(Qt::ImCursorPosition).toInt(), 400);

        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("日本語"));
        QCoreApplication::sendEvent(&view, &commit);
        QCOMPARE(view.toPlainText(), QString(before).insert(400, QStringLiteral("日本語")));
        QCOMPARE(view.layoutOf(block).text(), view.toPlainText());
        QCOMPARE(view.textCursor().position(), 403);
    }

    // Undo takes back what Qt's own plain-text view takes back: a run of typing, a run
    // of deleting, each broken by a move of the caret or a Return.
    // clang-format off
    void undoGoesByRunsAsQtDoes_data() {
        // letters typed; < Left, # Return, ~ Backspace, ^ Ctrl+Z, % Ctrl+V of "xy", $ an
        // edit of the document's own at its end, not through the view
        QTest::addColumn<QString>("keys");
        QTest::newRow("a run of typing") << "abc def^";
        QTest::newRow("a move breaks the run") << "abc<X^^";
        QTest::newRow("Return breaks the run") << "abc#de^^";
        QTest::newRow("a run of deleting") << "abc~~^";
        QTest::newRow("typing after deleting") << "abcd~~xy^^";
        QTest::newRow("typing after a paste joins it") << "ab%cd^";
        QTest::newRow("an edit of the document's own ends the run") << "cd<<ab$e^^";
    }
    // clang-format on
    void undoGoesByRunsAsQtDoes() {
        QFETCH(QString, keys);
        LongTextView view;
        QPlainTextEdit qts;
        QList<QWidget*> both{&view, &qts};
        for (QWidget* w : both) w->show();
        for (const QChar k : keys) {
            QStringList texts;
            for (QWidget* w : both) {
                if (k == QLatin1Char('<'))
                    QTest::keyClick(w, Qt::Key_Left);
                else if (k == QLatin1Char('#'))
                    QTest::keyClick(w, Qt::Key_Return);
                else if (k == QLatin1Char('~'))
                    QTest::keyClick(w, Qt::Key_Backspace);
                else if (k == QLatin1Char('^'))
                    QTest::keyClick(w, Qt::Key_Z, Qt::ControlModifier);
                else if (k == QLatin1Char('%')) {
                    QGuiApplication::clipboard()->setText(QStringLiteral("xy"));
                    QTest::keyClick(w, Qt::Key_V, Qt::ControlModifier);
                } else if (k == QLatin1Char('$')) {
                    QTextCursor end(w == &view ? view.document() : qts.document());
                    end.movePosition(QTextCursor::End);
                    end.beginEditBlock();
                    end.insertText(QStringLiteral("X"));
                    end.endEditBlock();
                } else {
                    QTest::keyClicks(w, QString(k));
                }
            }
            QCOMPARE(view.toPlainText(), qts.toPlainText());
        }
    }

    // Nothing of one text's editing goes on in the next, nor in another font: Up and Down
    // keep to the caret's own place, not to the far right where the last moves began.
    void aNewTextOrFontKeepsNoPlaceOfTheLast() {
        LongTextView view;
        view.resize(368, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        for (const bool newFont : {false, true}) {
            view.setPlainText(QStringLiteral("a first line of some length\nx"));
            QTest::keyClick(&view, Qt::Key_End);
            QTest::keyClick(&view, Qt::Key_Down);  // after the x, keeping to the first line's end
            if (newFont) {
                QFont bigger = view.font();
                bigger.setPointSize(bigger.pointSize() * 2);
                view.setFont(bigger);
                QTest::keyClick(&view, Qt::Key_Up);
                QCOMPARE(view.textCursor().positionInBlock(), 1);
            } else {
                view.setPlainText(QString(40, QLatin1Char('w')) + QStringLiteral("\n") + QString(40, QLatin1Char('w')));
                QTest::keyClick(&view, Qt::Key_Down);
                QCOMPARE(view.textCursor().positionInBlock(), 0);
            }
        }
    }

    // Tab is typed: the focus stays in the view though another widget could take it.
    void tabIsTyped() {
        QWidget window;
        auto* view = new LongTextView(&window);
        auto* next = new QLineEdit(&window);
        next->move(0, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        view->setFocus();
        QTest::keyClick(view, Qt::Key_Tab);
        QVERIFY(view->hasFocus());
        QCOMPARE(view->toPlainText(), QStringLiteral("\t"));
    }

    // What a key types, as Qt's text widgets take it: a character beyond the basic plane
    // whole, format and private-use characters, AltGr's; not Ctrl's letters or Escape.
    void whatAKeyTypes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("typed");
        QTest::newRow("emoji") << QStringLiteral("\U0001F600") << int(Qt::NoModifier) << true;
        QTest::newRow("zero-width joiner") << QStringLiteral("\u200D") << int(Qt::NoModifier) << true;
        QTest::newRow("private use") << QStringLiteral("\uE000") << int(Qt::NoModifier) << true;
        QTest::newRow("AltGr") << QStringLiteral("@") << int(Qt::ControlModifier | Qt::AltModifier) << true;
        QTest::newRow("Ctrl with a letter") << QStringLiteral("k") << int(Qt::ControlModifier) << false;
        QTest::newRow("Ctrl+Shift with a letter")
            << QStringLiteral("K") << int(Qt::ControlModifier | Qt::ShiftModifier) << false;
        QTest::newRow("Escape") << QStringLiteral("\x1b") << int(Qt::NoModifier) << false;
    }
    void whatAKeyTypes() {
        QFETCH(QString, text);
        QFETCH(int, modifiers);
        QFETCH(bool, typed);
        LongTextView view;
        view.setPlainText(QStringLiteral("ab"));
        QKeyEvent press(QEvent::KeyPress, 0, Qt::KeyboardModifiers(modifiers), text);
        QCoreApplication::sendEvent(&view, &press);
        QCOMPARE(view.toPlainText(), typed ? text + QStringLiteral("ab") : QStringLiteral("ab"));
        QCOMPARE(view.layoutOf(view.document()->begin()).text(), view.toPlainText());
    }

    // A screen reader reads the text, the caret and the selection, sets them, and finds
    // where each character is drawn (what it hears of edits: the accessibility test).
    void aScreenReaderReadsAndMovesTheText() {
        LongTextView view;
        view.setAccessibleName(QStringLiteral("本文"));
        view.resize(368, 200);
        view.setPlainText(QStringLiteral("ab\ncdef"));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(&view);
        QVERIFY(reader);
        QCOMPARE(reader->role(), QAccessible::EditableText);
        QCOMPARE(reader->text(QAccessible::Name), QStringLiteral("本文"));
        QVERIFY(reader->state().editable && reader->state().multiLine);
        QAccessibleTextInterface* text = reader->textInterface();
        QVERIFY(text);
        QCOMPARE(text->characterCount(), 7);
        QCOMPARE(text->text(1, 5), QStringLiteral("b\ncd"));

        text->setCursorPosition(4);
        QCOMPARE(view.textCursor().position(), 4);
        QCOMPARE(text->cursorPosition(), 4);
        text->setSelection(0, 1, 5);
        QCOMPARE(view.textCursor().selectedText(), QStringLiteral("b\u2029cd"));
        int start = -1, end = -1;
        text->selection(0, &start, &end);
        QCOMPARE(QPair(start, end), QPair(1, 5));
        QCOMPARE(text->selectionCount(), 1);
        text->removeSelection(0);
        QCOMPARE(text->selectionCount(), 0);

        // "d" is drawn where the caret before it stands, and found there.
        text->setCursorPosition(4);
        const QRect caret = view.cursorRect();
        const QRect d = text->characterRect(4);
        QCOMPARE(d.topLeft(), view.viewport()->mapToGlobal(caret.topLeft()));
        QVERIFY(d.width() > 1);
        QCOMPARE(text->offsetAtPoint(d.center() - QPoint(d.width() / 4, 0)), 4);
    }

    // A new font lays every paragraph out again in it: the lines, the caret and the
    // scroll range follow.
    void aNewFontLaysOutAgain() {
        LongTextView view;
        view.resize(368, 200);
        view.setWordWrap(true);
        view.setPlainText(prose(2000) + QStringLiteral("\n") + prose(100));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QTextBlock last = view.document()->lastBlock();
        const int lines = view.layoutOf(last).lineCount() + view.layoutOf(view.document()->begin()).lineCount();
        const int caret = view.cursorRect().height();
        const int range = view.verticalScrollBar()->maximum();
        QFont big = view.font();
        big.setPointSizeF(big.pointSizeF() * 2);
        view.setFont(big);
        QCOMPARE(view.layoutOf(last).font().pointSizeF(), big.pointSizeF());
        QVERIFY(view.layoutOf(last).lineCount() + view.layoutOf(view.document()->begin()).lineCount() > lines);
        QVERIFY(view.cursorRect().height() > caret);
        QVERIFY(view.verticalScrollBar()->maximum() > range);
    }

    // The caret blinks at the desktop's pace, as in Qt's text widgets; with no flash
    // time it stays.
    void theCaretBlinks() {
        const auto restore = keepCursorFlashTime();
        QStyleHints* hints = QGuiApplication::styleHints();
        LongTextView view;
        view.resize(368, 200);
        view.setPlainText(QStringLiteral("abc"));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.activateWindow();
        view.setFocus();
        QTRY_VERIFY(view.hasFocus());
        const auto caretDrawn = [&] {
            const QImage shown = view.viewport()->grab().toImage();
            return shown.pixelColor(view.cursorRect().center()) == view.palette().color(QPalette::Text);
        };
        hints->setCursorFlashTime(200);
        QTest::keyClick(&view, Qt::Key_End);
        QVERIFY(caretDrawn());
        QTRY_VERIFY_WITH_TIMEOUT(!caretDrawn(), 1000);
        QTRY_VERIFY_WITH_TIMEOUT(caretDrawn(), 1000);
        hints->setCursorFlashTime(0);
        QTest::keyClick(&view, Qt::Key_Left);
        QTest::qWait(300);
        QVERIFY(caretDrawn());
    }

    // Without wrap, a long line scrolls sideways to keep the caret in sight.
    void aLongLineScrollsToTheCaret() {
        LongTextView view;
        view.resize(368, 200);
        view.setPlainText(prose(16000));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTest::keyClick(&view, Qt::Key_End);
        QVERIFY(view.horizontalScrollBar()->value() > 0);
        QVERIFY(view.viewport()->rect().contains(view.cursorRect()));
        QTest::keyClick(&view, Qt::Key_Home);
        QCOMPARE(view.horizontalScrollBar()->value(), 0);
    }
};

QTEST_MAIN(TestLongTextView)
#include "test_long_text_view.moc"
