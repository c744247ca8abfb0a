/*
 * Drives the search functions against real EditView widgets and checks what the user would see
 * afterwards: text, selection, undo state and scroll position. A single table of cases feeds one
 * interpreter, which plays a string of step letters on a fresh view and compares the outcome, so
 * the effect of one step on the next is covered too. Separate tests deal with what the table can't
 * express: the number of change signals, large positions and counts, and scrolling on a shown
 * window.
 */
#include "editor/edit_view.h"
#include "search/search_engine.h"

#include <QSignalSpy>
#include <QtTest>

// Runs find next (F), replace selection (R) and replace all (A) on a real edit
// view, whose line break is CR LF as in a new document.
class TestSearchEngine : public QObject {
    Q_OBJECT
private slots:
    // clang-format off
    void operations_data() {
        // Qt Test runs operations() once for each row below. The column names and types must match
        // the QFETCH lines there, and the values of a row must follow this order. Positions and
        // lengths count UTF-16 units, with a line break taking two.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("selStart");
        QTest::addColumn<int>("selLength");
        QTest::addColumn<QString>("find");
        QTest::addColumn<QString>("replace");
        QTest::addColumn<int>("ignoreCase");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QList<int>>("results");  // one per F (1 found, 0 not) and per A (the count)
        QTest::addColumn<QString>("endText");
        QTest::addColumn<int>("endStart");
        QTest::addColumn<int>("endLength");

        using L = QList<int>;
        // Find next.
        QTest::newRow("each a in turn, then none") << "aaa" << 0 << 0 << "a" << "" << 0 << "FFFF" << L{1, 1, 1, 0}
                                                   << "aaa" << 2 << 1;
        // The second search starts at 2, the end of the first match, where only one "a" is left,
        // so the occurrence at 1 is never reported. The failed search leaves the selection 0 to 2
        // in place.
        QTest::newRow("overlapping occurrence skipped") << "aaa" << 0 << 0 << "aa" << "" << 0 << "FF" << L{1, 0}
                                                        << "aaa" << 0 << 2;
        QTest::newRow("only behind the caret") << "abab" << 2 << 0 << "b" << "" << 0 << "F" << L{1} << "abab" << 3
                                               << 1;
        // There is no wrap-around: "ab" at 0 lies before the selection, so it isn't found.
        QTest::newRow("only in front of the selection") << "abcxx" << 3 << 1 << "ab" << "" << 0 << "F" << L{0}
                                                        << "abcxx" << 3 << 1;
        // Searching starts at the end of the selection, here 4, not at its start. The "ab" at 1 is
        // therefore passed over.
        QTest::newRow("inside the selection is not behind it") << "xabx" << 0 << 4 << "ab" << "" << 0 << "F" << L{0}
                                                               << "xabx" << 0 << 4;
        QTest::newRow("exact misses other case") << "ABC" << 0 << 0 << "abc" << "" << 0 << "F" << L{0} << "ABC" << 0
                                                 << 0;
        QTest::newRow("ignoring case finds it") << "ABC" << 0 << 0 << "abc" << "" << 1 << "F" << L{1} << "ABC" << 0
                                                << 3;
        QTest::newRow("full-width letters ignoring case") << "ｘＡＢＣ" << 0 << 0 << "ａｂｃ" << "" << 1 << "F" << L{1}
                                                          << "ｘＡＢＣ" << 1 << 3;
        QTest::newRow("empty search text changes nothing") << "abc" << 1 << 1 << "" << "z" << 0 << "FA" << L{0, 0}
                                                           << "abc" << 1 << 1;
        QTest::newRow("empty text") << "" << 0 << 0 << "a" << "" << 0 << "F" << L{0} << "" << 0 << 0;
        // Offsets are a=0, CR=1, LF=2, b=3, CR=4, LF=5, b=6. A line break counted as one character
        // would put the last match at 4.
        QTest::newRow("CR LF counts as two") << "a\r\nb\r\nb" << 0 << 0 << "b" << "" << 0 << "FF" << L{1, 1}
                                             << "a\r\nb\r\nb" << 6 << 1;
        // Offset 4 is the first character of the second line, and a match starting right at the
        // caret counts. The second search then begins at 5 and finds nothing.
        QTest::newRow("caret at the start of a line") << "ab\r\nab" << 4 << 0 << "a" << "" << 0 << "FF" << L{1, 0}
                                                      << "ab\r\nab" << 4 << 1;
        // A line break can't be split by a selection, so a match that starts or ends between CR
        // and LF is refused. This row covers the start, the next one the end.
        QTest::newRow("a lone LF lies inside a CR LF") << "a\r\nb" << 0 << 0 << "\n" << "" << 0 << "FF" << L{0, 0}
                                                   << "a\r\nb" << 0 << 0;
        QTest::newRow("an occurrence ending between CR and LF") << "ab\r\nab" << 0 << 0 << "b\r" << "" << 0 << "F"
                                                                << L{0} << "ab\r\nab" << 0 << 0;
        // Each emoji takes two UTF-16 units, which puts the letters at 2 and 5.
        QTest::newRow("surrogate pair counts as two") << "😀a😀a" << 0 << 0 << "a" << "" << 0 << "FF" << L{1, 1}
                                                      << "😀a😀a" << 5 << 1;

        // Replace all: the caret stands at the start of the assigned text.
        QTest::newRow("replacement holding the search text") << "aaa" << 1 << 0 << "a" << "aa" << 0 << "A" << L{3}
                                                             << "aaaaaa" << 0 << 0;
        QTest::newRow("no overlaps") << "aaaa" << 0 << 0 << "aa" << "b" << 0 << "A" << L{2} << "bb" << 0 << 0;
        QTest::newRow("by nothing") << "aabb" << 0 << 0 << "ab" << "" << 0 << "A" << L{1} << "ab" << 0 << 0;
        // With a count of 0 nothing is assigned, so the selection stays at 2 instead of moving to
        // the start as in the rows with a replacement.
        QTest::newRow("no occurrence leaves the view alone") << "abc" << 2 << 1 << "x" << "y" << 0 << "A" << L{0}
                                                             << "abc" << 2 << 1;
        // Matches are taken from the old text only. "xaab" has one "ab" at 2; putting "b" there
        // gives "xab", whose new "ab" must not be replaced again.
        QTest::newRow("join in front of a replacement") << "xaab" << 0 << 0 << "ab" << "b" << 0 << "A" << L{1}
                                                        << "xab" << 0 << 0;
        QTest::newRow("all cases when ignoring case") << "aAa" << 0 << 0 << "a" << "b" << 1 << "A" << L{3} << "bbb"
                                                      << 0 << 0;
        QTest::newRow("exact case only") << "aAa" << 0 << 0 << "a" << "b" << 0 << "A" << L{2} << "bAb" << 0 << 0;
        QTest::newRow("over CR LF") << "ab\r\nab" << 0 << 0 << "b" << "あ" << 0 << "A" << L{2} << "aあ\r\naあ" << 0
                                    << 0;

        // Replace the selection, then find next.
        QTest::newRow("search goes on behind the inserted text") << "xbzab" << 0 << 1 << "ab" << "a" << 0 << "RF"
                                                                 << L{1} << "abzab" << 3 << 2;
        QTest::newRow("nothing selected inserts at the caret") << "ab" << 1 << 0 << "b" << "X" << 0 << "RF" << L{1}
                                                               << "aXb" << 2 << 1;
        QTest::newRow("empty replacement deletes") << "abc" << 1 << 1 << "c" << "" << 0 << "RF" << L{1} << "ac" << 1
                                                   << 1;
        // The selection doesn't have to equal the search text. After the replacement the caret
        // stands behind the inserted "z" with nothing selected, and the failed search leaves it
        // there.
        QTest::newRow("selection replaced whatever it is") << "ab" << 0 << 1 << "a" << "z" << 0 << "RF" << L{0}
                                                           << "zb" << 1 << 0;
    }
    // clang-format on
    void operations() {
        QFETCH(QString, text);
        QFETCH(int, selStart);
        QFETCH(int, selLength);
        QFETCH(QString, find);
        QFETCH(QString, replace);
        QFETCH(int, ignoreCase);
        QFETCH(QString, steps);
        QFETCH(QList<int>, results);
        QFETCH(QString, endText);
        QFETCH(int, endStart);
        QFETCH(int, endLength);

        editor::EditView view;
        view.setText(text);
        view.setSelectionStart(selStart);
        view.setSelectionLength(selLength);
        // Confirms that the view took the selection as asked, so a wrong setup isn't mistaken for
        // a search error.
        QCOMPARE(view.selectionLength(), selLength);

        // Gathers one entry for each F and A. R adds none, and a letter other than F or R runs
        // replace all.
        QList<int> got;
        for (QChar step : steps) {
            if (step == 'F')
                got << (search::findNextIn(view, find, ignoreCase) ? 1 : 0);
            else if (step == 'R')
                search::replaceSelectionIn(view, replace);
            else
                got << int(search::replaceAllIn(view, find, replace, ignoreCase));
        }
        // Compared first because QCOMPARE leaves the function on a mismatch. Past this line, steps
        // ending in F guarantee that results has a last entry to read below.
        QCOMPARE(got, results);
        QCOMPARE(view.text(), endText);
        QCOMPARE(view.selectionStart(), qsizetype(endStart));
        QCOMPARE(view.selectionLength(), qsizetype(endLength));
        // A find that succeeded selects the occurrence itself.
        if (steps.endsWith(QLatin1Char('F')) && results.last() == 1)
            QCOMPARE(view.selectedText().compare(find, search::compareMode(ignoreCase)), 0);
    }

    // The view redraws and reports one change however many occurrences there are,
    // and none (nothing to undo, the document not modified) when there is none.
    void replaceAllAssignsOnce_data() {
        QTest::addColumn<QString>("find");
        QTest::addColumn<int>("changes");
        QTest::newRow("many occurrences") << "a" << 1;
        QTest::newRow("none") << "x" << 0;
        QTest::newRow("no search text") << "" << 0;
    }
    void replaceAllAssignsOnce() {
        QFETCH(QString, find);
        QFETCH(int, changes);
        editor::EditView view;
        const QString original = QStringLiteral("a\r\n").repeated(500);
        view.setText(original);
        // Attached after setText, so that loading the text isn't counted as an edit.
        QSignalSpy spy(&view, &editor::EditView::textEdited);
        search::replaceAllIn(view, find, QStringLiteral("b"), 0);
        QCOMPARE(spy.count(), changes);
        // The rows expecting 0 also rely on setText leaving no undo step behind.
        QCOMPARE(view.document()->isUndoAvailable(), changes > 0);
        // One edit: a single undo brings the whole text back.
        view.undo();
        QCOMPARE(view.text(), original);
    }

    void findsPastSixteenBitPositions() {
        editor::EditView view;
        // 11 characters a line times 4000 puts the first "needle" at 44000, beyond 32767, the
        // largest signed 16-bit value. The second follows 6 letters and a line break later, at
        // 44008.
        const QString lines = QStringLiteral("xxxxxxxxx\r\n").repeated(4000);  // 44,000 characters
        view.setText(lines + QStringLiteral("needle\r\nneedle"));
        QVERIFY(search::findNextIn(view, QStringLiteral("needle"), 0));
        QCOMPARE(view.selectionStart(), qsizetype(44000));
        QCOMPARE(view.selectedText(), QStringLiteral("needle"));
        QVERIFY(search::findNextIn(view, QStringLiteral("NEEDLE"), 1));
        QCOMPARE(view.selectionStart(), qsizetype(44008));
        QVERIFY(!search::findNextIn(view, QStringLiteral("needle"), 0));
        QCOMPARE(view.selectionStart(), qsizetype(44008));
    }

    // A match out of sight is shown in the middle of the view, not at its edge, where the
    // search dialog may stand over it; one in sight stays where it is. With word wrap and
    // without.
    void aMatchOutOfSightIsShownInTheMiddle_data() {
        QTest::addColumn<bool>("wrap");
        QTest::newRow("word wrap") << true;
        QTest::newRow("no wrap") << false;
    }
    void aMatchOutOfSightIsShownInTheMiddle() {
        QFETCH(bool, wrap);
        editor::EditView view;
        view.resize(368, 300);
        view.setWordWrap(wrap);
        // The 80 lines on either side give the view room to scroll, so the match can really reach
        // the middle.
        view.setText(QStringLiteral("some words of a line that the view wraps at its edge\r\n").repeated(80) +
                     QStringLiteral("needle\r\nneedle\r\n") + QStringLiteral("more words\r\n").repeated(80));
        view.show();
        // The scroll position depends on the laid-out viewport, so the window has to be on screen
        // before the search.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(search::findNextIn(view, QStringLiteral("needle"), 0));
        const int middle = view.viewport()->height() / 2;
        // One row of tolerance allows for the view not being able to centre a row exactly.
        QVERIFY2(qAbs(view.cursorRect().center().y() - middle) <= view.cursorRect().height(),
                 qPrintable(QStringLiteral("the match at %1 of %2").arg(view.cursorRect().top()).arg(middle * 2)));
        const int shown = view.cursorRect().top();
        QVERIFY(search::findNextIn(view, QStringLiteral("needle"), 0));  // the next one, in sight below it
        // The second match is on the next row, so the cursor moves down by exactly one row height.
        // Had the view scrolled to centre it again, the top would differ from this sum.
        QCOMPARE(view.cursorRect().top(), shown + view.cursorRect().height());
    }

    void countsPastSixteenBits() {
        editor::EditView view;
        // 40000 occurrences exceed a signed 16-bit count, and the 120,000 characters also exceed
        // an unsigned 16-bit position.
        view.setText(QStringLiteral("a\r\n").repeated(40000));
        QCOMPARE(search::replaceAllIn(view, QStringLiteral("a"), QStringLiteral("bc"), 0), qsizetype(40000));
        QCOMPARE(view.text(), QStringLiteral("bc\r\n").repeated(40000));
    }
};

// Supplies main() with the application object that must exist before a widget is created. The moc
// output is included below because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestSearchEngine)
#include "test_search_engine.moc"
