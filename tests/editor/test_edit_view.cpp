/*
 * Checks how an edit widget holds, counts and changes text whose line break may be CR LF or LF.
 * Test tables name each case, and the matching test builds a fresh EditView, brings it to a known
 * text and caret, acts on it by key, clipboard, drop, input method, accessibility or direct call,
 * then compares the text it reports. Signals are recorded through lambdas to check what the view
 * announces along the way. The views are not shared between tests, but the clipboard is, so a test
 * that pastes fills it first.
 */
#include "editor/edit_view.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QtTest>

using editor::EditView;

// Qt Test runs each private slot as a test. A slot ending in _data only fills the table for the
// slot of the same name, which then runs once per row; QFETCH finds a column by name and type, so
// both must match addColumn.
class TestEditView : public QObject {
    Q_OBJECT
private slots:
    // clang-format off
    void textKeepsTheDocumentsLineBreak_data() {
        QTest::addColumn<QString>("lineBreak");
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("held");
        QTest::newRow("CR LF") << "\r\n" << "ab\r\ncd\r\n" << "ab\r\ncd\r\n";
        QTest::newRow("LF") << "\n" << "ab\ncd" << "ab\ncd";
        QTest::newRow("LF given to a CR LF document") << "\r\n" << "ab\ncd" << "ab\r\ncd";
        // The break grows from one character to two, so five characters given become six held.
        QTest::newRow("lone CR is not held") << "\r\n" << "ab\rcd" << "ab\r\ncd";
        // QTextDocument::toPlainText() turns U+00A0 into an ordinary space, so text read back that
        // way would fail this row.
        QTest::newRow("no-break space survives") << "\r\n" << "a\u00A0b" << "a\u00A0b";
    }
    // clang-format on
    void textKeepsTheDocumentsLineBreak() {
        QFETCH(QString, lineBreak);
        QFETCH(QString, given);
        QFETCH(QString, held);
        EditView view;
        view.setLineBreak(lineBreak);
        view.setText(given);
        QCOMPARE(view.text(), held);
        // The length counts CR and LF separately: "ab\r\ncd\r\n" is 8.
        QCOMPARE(view.textLength(), held.size());
    }

    void selectionCountsCrLfAsTwo() {
        EditView view;
        view.setText(QStringLiteral("ab\r\ncd\r\nef"));
        view.setSelectionStart(4);   // before c
        view.setSelectionLength(6);  // "cd\r\nef"
        QCOMPARE(view.selectionStart(), qsizetype(4));
        QCOMPARE(view.selectionLength(), qsizetype(6));
        QCOMPARE(view.selectedText(), QStringLiteral("cd\r\nef"));
        // The text cursor counts a break as one position: a 0, b 1, break 2, c 3. The view's own
        // offset for c is 4, because CR and LF take 2 and 3.
        QCOMPARE(view.textCursor().selectionStart(), 3);

        // A position between CR and LF falls to the end of its line.
        view.setSelectionStart(3);
        QCOMPARE(view.selectionStart(), qsizetype(2));

        // The check above left the start at 2, so it is set again before "cd" is selected.
        view.setSelectionStart(4);
        view.setSelectionLength(2);
        view.replaceSelection(QStringLiteral("X\r\nY"));
        QCOMPARE(view.text(), QStringLiteral("ab\r\nX\r\nY\r\nef"));
        // The caret ends up behind the inserted text: start 4 plus the four characters of "X\r\nY"
        // is 8.
        QCOMPARE(view.selectionStart(), qsizetype(8));
        QCOMPARE(view.selectionLength(), qsizetype(0));
    }

    void positionsPastTheEndClamp() {
        EditView view;
        view.setText(QStringLiteral("ab\r\ncd"));
        view.setSelectionStart(100);
        QCOMPARE(view.selectionStart(), qsizetype(6));
        view.setSelectionStart(0);
        // Counted from 0, the excess length is cut to the whole text, 6 with CR and LF as two.
        view.setSelectionLength(100);
        QCOMPARE(view.selectionLength(), qsizetype(6));
    }

    // A clipboard without text (on X: one nobody owns) crashed Qt's own paste.
    void nothingToPasteInsertsNothing_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("files");  // the clipboard holds dropped files, not text
        for (bool files : {false, true}) {
            const char* what = files ? "files" : "no text";
            for (const char* how : {"Ctrl+V", "Shift+Insert", "context menu"})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(how, what))) << how << files;
        }
    }
    void nothingToPasteInsertsNothing() {
        QFETCH(QString, how);
        QFETCH(bool, files);
        EditView view;
        view.setText(QStringLiteral("abc"));
        // The clipboard takes ownership in setMimeData, so this is neither deleted here nor put on
        // the stack. Without files it stays empty and offers no format at all.
        auto* data = new QMimeData;
        if (files) {
            data->setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt"))});
            // With the path present as text too, the view has to refuse because of the files, not
            // for want of text.
            data->setText(QStringLiteral("/tmp/a.txt"));
        }
        QGuiApplication::clipboard()->setMimeData(data);
        if (how == QLatin1String("Ctrl+V")) QTest::keyClick(&view, Qt::Key_V, Qt::ControlModifier);
        if (how == QLatin1String("Shift+Insert")) QTest::keyClick(&view, Qt::Key_Insert, Qt::ShiftModifier);
        if (how == QLatin1String("context menu")) view.paste();  // what its 貼り付け runs
        QCOMPARE(view.text(), QStringLiteral("abc"));
    }

    // Dropped text is typed; dropped files (their paths come along as text) are not.
    void dropsInsertOnlyText_data() {
        QTest::addColumn<bool>("files");
        QTest::addColumn<QString>("held");
        QTest::newRow("text") << false << "/tmp/a.txtabc";
        QTest::newRow("files") << true << "abc";
    }
    void dropsInsertOnlyText() {
        QFETCH(bool, files);
        QFETCH(QString, held);
        EditView view;
        view.resize(200, 100);
        view.setText(QStringLiteral("abc"));
        // The drag events only point to this data, so it is declared before them and outlives
        // them.
        QMimeData data;
        data.setText(QStringLiteral("/tmp/a.txt"));
        if (files) data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt"))});
        // Close to the top left corner, so the dropped text lands before "abc".
        const QPoint at(2, 2);
        // Enter, move and drop follow the order of a real drag, and go to the viewport, where a
        // scroll area receives them.
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view.viewport(), &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view.viewport(), &move);
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view.viewport(), &drop);
        QCOMPARE(view.text(), held);
    }

    // A line separator looks like a line break but is no character of the code page.
    void everyLineBreakIsTheDocumentsOwn_data() {
        // The row name is also the switch: the test picks its branch, key and separator from how
        // the name begins and ends, so a renamed row may take another branch.
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("lineBreak");
        for (const char* how : {"Shift+Return", "Ctrl+Return", "Shift+Enter", "paste U+2028", "paste U+2029",
                                "input method U+2028", "replace selection U+2028", "replace all U+2028"})
            for (const char* lineBreak : {"\r\n", "\n"})
                QTest::newRow(
                    qPrintable(QStringLiteral("%1, %2").arg(how, lineBreak == QLatin1String("\n") ? "LF" : "CR LF")))
                    << how << lineBreak;
    }
    void everyLineBreakIsTheDocumentsOwn() {
        QFETCH(QString, how);
        QFETCH(QString, lineBreak);
        EditView view;
        view.setLineBreak(lineBreak);
        QStringList previewed;
        QObject::connect(&view, &EditView::characterTyped, [&](const QString& c) { previewed << c; });
        view.setText(QStringLiteral("ab"));
        // Between a and b, so that each way of inserting must give a, break, b.
        view.setSelectionStart(1);
        const QString separator =
            how.endsWith(QLatin1String("2029")) ? QStringLiteral("\u2029") : QStringLiteral("\u2028");
        if (how.endsWith(QLatin1String("Return")) || how.endsWith(QLatin1String("Enter"))) {
            const Qt::Key key = how.endsWith(QLatin1String("Enter")) ? Qt::Key_Enter : Qt::Key_Return;
            QTest::keyClick(&view, key,
                            how.startsWith(QLatin1String("Ctrl")) ? Qt::ControlModifier : Qt::ShiftModifier);
            // The announced character is CR even when the document's break is LF.
            QCOMPARE(previewed, QStringList{QStringLiteral("\r")});  // still the Return key for the effects
        } else if (how.startsWith(QLatin1String("paste"))) {
            QGuiApplication::clipboard()->setText(separator);
            view.paste();
        } else if (how.startsWith(QLatin1String("input method"))) {
            QInputMethodEvent commit;
            commit.setCommitString(separator);
            QCoreApplication::sendEvent(&view, &commit);
            QCOMPARE(previewed, QStringList{QStringLiteral("\r")});
        } else if (how.startsWith(QLatin1String("replace selection"))) {
            view.replaceSelection(separator);
        } else {
            // This call replaces the whole text, so a and b are passed along with the separator.
            view.replaceText(QStringLiteral("a") + separator + QStringLiteral("b"));
        }
        QCOMPARE(view.text(), QStringLiteral("a") + lineBreak + QStringLiteral("b"));
    }

    // A key that changes no character is no edit: the document stays unmodified.
    void keysThatChangeNothingAreNoEdit_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("caret");
        // Key and modifiers share one int, as in Key_X | CTRL; the test separates them again with
        // KeyboardModifierMask.
        QTest::addColumn<int>("key");
        QTest::newRow("Backspace, empty") << "" << 0 << int(Qt::Key_Backspace);
        QTest::newRow("Backspace at the start") << "ab" << 0 << int(Qt::Key_Backspace);
        QTest::newRow("Delete at the end") << "ab" << 2 << int(Qt::Key_Delete);
        QTest::newRow("Ctrl+Backspace at the start") << "ab" << 0 << int(Qt::Key_Backspace | Qt::CTRL);
        QTest::newRow("Ctrl+Delete at the end") << "ab" << 2 << int(Qt::Key_Delete | Qt::CTRL);
        QTest::newRow("Ctrl+X, nothing selected") << "ab" << 1 << int(Qt::Key_X | Qt::CTRL);
        QTest::newRow("Left") << "ab" << 1 << int(Qt::Key_Left);
    }
    void keysThatChangeNothingAreNoEdit() {
        QFETCH(QString, text);
        QFETCH(int, caret);
        QFETCH(int, key);
        EditView view;
        view.setText(text);
        view.setSelectionStart(caret);
        int edits = 0;
        // Connected after the text and caret are set, so only the key press can count.
        QObject::connect(&view, &EditView::textEdited, [&] { ++edits; });
        QTest::keyClick(&view, Qt::Key(key & ~Qt::KeyboardModifierMask),
                        Qt::KeyboardModifiers(key & Qt::KeyboardModifierMask));
        QCOMPARE(view.text(), text);
        QCOMPARE(edits, 0);
    }

    void settingTextPutsTheCaretAtTheStart() {
        EditView view;
        view.setText(QStringLiteral("abc"));
        // Moves the caret off 0 first. Since "xyz" is as long as "abc", a caret merely kept or
        // clamped would stay at 2 and fail.
        view.setSelectionStart(2);
        view.setText(QStringLiteral("xyz"));
        QCOMPARE(view.selectionStart(), qsizetype(0));
        QCOMPARE(view.selectionLength(), qsizetype(0));
    }

    // A screen reader's edits go the way typing goes: each character is announced before
    // the view takes it, a foreign break becomes the document's own, and undo takes them back.
    void aScreenReaderEditsAsTypingDoes() {
        EditView view;
        view.setText(QStringLiteral("ab"));
        QStringList typed;
        QObject::connect(&view, &EditView::characterTyped, [&](const QString& c) { typed << c; });
        QAccessibleEditableTextInterface* editable =
            QAccessible::queryAccessibleInterface(&view)->editableTextInterface();
        QVERIFY(editable);
        editable->insertText(1, QStringLiteral("X\u2028Y"));
        QCOMPARE(view.text(), QStringLiteral("aX\r\nYb"));
        // One signal per character, with U+2028 announced as CR, as for a typed Return.
        QCOMPARE(typed, (QStringList{QStringLiteral("X"), QStringLiteral("\r"), QStringLiteral("Y")}));
        editable->replaceText(0, 1, QStringLiteral("Z"));
        QCOMPARE(view.text(), QStringLiteral("ZX\r\nYb"));
        editable->deleteText(0, 2);
        QCOMPARE(view.text(), QStringLiteral("\r\nYb"));
        // One undo for each of the three edits. If the replacement were recorded as a removal plus
        // an insertion, three steps would stop short of "ab".
        for (int i = 0; i < 3; ++i) view.undo();
        QCOMPARE(view.text(), QStringLiteral("ab"));
    }
};

// Supplies main() with the application object that widgets and the clipboard need. The moc file is
// included below because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(TestEditView)
#include "test_edit_view.moc"
