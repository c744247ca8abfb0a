/*
 * Checks that an edit widget reports its text and selection in the document's own line break, with
 * CR LF counted as two characters, although its Qt cursor counts a break as one. The data rows
 * give a line break, an input and the text expected back; the other tests set text and a
 * selection, then read the positions again.
 */
#include "platform/edit_view.h"

#include <QtTest>

using platform::EditView;

class TestEditView : public QObject {
    Q_OBJECT
private slots:
    void textKeepsTheDocumentsLineBreak_data() {
        QTest::addColumn<QString>("lineBreak");
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("held");
        QTest::newRow("CR LF") << "\r\n" << "ab\r\ncd\r\n" << "ab\r\ncd\r\n";
        QTest::newRow("LF") << "\n" << "ab\ncd" << "ab\ncd";
        QTest::newRow("LF given to a CR LF document") << "\r\n" << "ab\ncd" << "ab\r\ncd";
        // A CR without an LF still ends a line, so it comes back as the document's CR LF.
        QTest::newRow("lone CR is not held") << "\r\n" << "ab\rcd" << "ab\r\ncd";
        // QTextDocument::toPlainText turns U+00A0 into an ordinary space, so text read that way
        // would fail this row.
        QTest::newRow("no-break space survives") << "\r\n" << "a\u00A0b" << "a\u00A0b";
    }
    void textKeepsTheDocumentsLineBreak() {
        QFETCH(QString, lineBreak);
        QFETCH(QString, given);
        QFETCH(QString, held);
        EditView view;
        view.setLineBreak(lineBreak);
        view.setText(given);
        QCOMPARE(view.Text(), held);
        QCOMPARE(view.textLength(), held.size());
    }

    void selectionCountsCrLfAsTwo() {
        EditView view;
        view.setText(QStringLiteral("ab\r\ncd\r\nef"));
        view.setSelStart(4);  // before c
        view.setSelLength(6);  // "cd\r\nef"
        QCOMPARE(view.SelStart(), qsizetype(4));
        QCOMPARE(view.SelLength(), qsizetype(6));
        QCOMPARE(view.SelText(), QStringLiteral("cd\r\nef"));
        // Qt's cursor counts the break once: a, b and the break put c at 3, where SelStart gives
        // 4.
        QCOMPARE(view.textCursor().selectionStart(), 3);

        // A position between CR and LF falls to the end of its line.
        view.setSelStart(3);
        QCOMPARE(view.SelStart(), qsizetype(2));

        view.setSelStart(4);
        view.setSelLength(2);
        view.setSelText(QStringLiteral("X\r\nY"));
        QCOMPARE(view.Text(), QStringLiteral("ab\r\nX\r\nY\r\nef"));
        // The caret ends up behind the inserted text: start 4 plus the four characters X, CR, LF
        // and Y.
        QCOMPARE(view.SelStart(), qsizetype(8));
        QCOMPARE(view.SelLength(), qsizetype(0));
    }

    void positionsPastTheEndClamp() {
        EditView view;
        view.setText(QStringLiteral("ab\r\ncd"));
        view.setSelStart(100);
        QCOMPARE(view.SelStart(), qsizetype(6));
        view.setSelStart(0);
        view.setSelLength(100);
        QCOMPARE(view.SelLength(), qsizetype(6));
    }

    void settingTextPutsTheCaretAtTheStart() {
        EditView view;
        view.setText(QStringLiteral("abc"));
        view.setSelStart(2);
        view.setText(QStringLiteral("xyz"));
        QCOMPARE(view.SelStart(), qsizetype(0));
        QCOMPARE(view.SelLength(), qsizetype(0));
    }
};

QTEST_MAIN(TestEditView)
#include "test_edit_view.moc"
