/*
 * Drives the search and replace dialog, and the find commands behind it, through real widgets and
 * key or mouse events, and checks what the user would see. Each test builds its own Fixture: a
 * main window with an edit view, scripted services that record message boxes, and SearchCommands
 * tying them together. Typing in the dialog writes to the search state held by the commands;
 * buttons and F3 keys run commands that read that state, change the view's text and selection, and
 * may raise a message. Activation, focus and destruction arrive through the event loop, so tests
 * wait for them, whereas text, selection and messages are compared straight after the input.
 */
#include "editor/edit_view.h"
#include "editor/editor_pane.h"
#include "platform/twips.h"
#include "search/search_commands.h"
#include "search/search_dialog.h"
#include "support/scripted_services.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QtTest>
using platform::MessageButtons;

namespace {

// Activation arrives later, as an event. QTest::qWaitForWindowActive does not
// tell an owned dialog from its owner: both count as active while either is.
bool becomesActive(QWidget* window) {
    // Compares with the exact window, so an owner being active does not count for its dialog.
    // qWaitFor keeps processing events until this holds or its timeout passes, and then returns
    // false.
    return QTest::qWaitFor([window] { return QApplication::activeWindow() == window; });
}

// A main window with one edit view, the search fields of the editor state, and
// the search commands on them. The main window's F3 and Ctrl+F3 menu items are
// there too, with their shortcuts, so a key that reached both would run twice.
struct Fixture {
    // The order of the members matters: each initializer uses the ones above it, and commands
    // takes references to the pane and the services. Destruction runs backwards, so commands goes
    // first, then main with the children it owns, and services last.
    testing::ScriptedServices services;
    QWidget main;
    editor::EditorPane* pane = new editor::EditorPane(&main);
    editor::EditView* view = pane->current();
    QAction* menuF3 = new QAction(&main);
    QAction* menuCtrlF3 = new QAction(&main);
    int f3Runs = 0, ctrlF3Runs = 0;
    search::SearchCommands commands{search::SearchContext{*pane, services, services.twips(), &main}};
    // The state the dialog writes to and the commands search with. It belongs to commands, not to
    // the dialog, so it can be read after the dialog is gone or filled in before one is ever
    // opened.
    search::SearchState& last() { return commands.state(); }

    // Reached from the main window's menu item. A command the dialog runs, or a test calls on
    // commands directly, does not pass through here, which is what makes the counter tell the two
    // routes apart.
    void findNext() {
        ++f3Runs;
        commands.findNext();
    }
    void replaceAndFindNext() {
        ++ctrlF3Runs;
        commands.replaceAndFindNext();
    }

    Fixture() {
        // A real icon is needed: a null icon has the cache key 0, so with none set the icon
        // comparison in opensFresh would hold for a dialog that never took over its owner's icon.
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::red);
        main.setWindowIcon(QIcon(pixmap));
        main.resize(400, 300);
        pane->place(QRect(0, 0, 400, 300));
        menuF3->setShortcut(Qt::Key_F3);
        menuCtrlF3->setShortcut(Qt::CTRL | Qt::Key_F3);
        // A QAction's shortcut works only once the action has been added to a widget; being a
        // child of main is not enough.
        main.addAction(menuF3);
        main.addAction(menuCtrlF3);
        QObject::connect(menuF3, &QAction::triggered, [this] { findNext(); });
        QObject::connect(menuCtrlF3, &QAction::triggered, [this] { replaceAndFindNext(); });
    }

    // Shows the main window with the focus in its view.
    bool showMain() {
        // The view can hold the keyboard focus only while its window is active, so both are waited
        // for. False means one of them never came, and callers check it before sending any input.
        main.show();
        QApplication::setActiveWindow(&main);
        view->setFocus();
        return becomesActive(&main) && QTest::qWaitFor([this] { return view->hasFocus(); });
    }
    // Returns null both when no dialog was made and when it never became active, so one QVERIFY on
    // the result covers both. It works without showMain too, for tests that need only the dialog.
    search::SearchDialog* open() {
        commands.openDialog();
        search::SearchDialog* d = commands.dialog();
        return d && becomesActive(d) ? d : nullptr;
    }
    // The start and length count within the new text, so the text is set first. A length of 0
    // leaves a plain caret at selStart.
    void setText(const QString& text, int selStart, int selLength) {
        view->setText(text);
        view->setSelectionStart(selStart);
        view->setSelectionLength(selLength);
    }
    // The prompts in the order they were raised, so a comparison with a one-entry list also proves
    // that no second message followed.
    QStringList prompts() const {
        QStringList out;
        for (const testing::MessageRecord& m : services.messages) out << m.prompt;
        return out;
    }
};

// Counts the F3 presses that got past the focused control to the dialog.
struct KeyWatcher : QObject {
    int f3 = 0;
    // Returning false lets the event carry on to the dialog, so watching does not change what is
    // tested.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_F3) ++f3;
        return false;
    }
};

// Replaces the content as a user would, by key events; QLineEdit does not emit textEdited for
// setText. With an empty text no key follows the Delete, and the field is simply left empty.
void retype(QLineEdit* field, const QString& text) {
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
}

}  // namespace

// QTest runs each private slot as a test; a slot ending in _data supplies rows for the slot named
// without that ending, which then runs once per row.
class TestSearchDialog : public QObject {
    Q_OBJECT
private slots:
    void opensFresh() {
        Fixture f;
        QVERIFY(f.showMain());
        search::SearchDialog* d = f.open();
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), QStringLiteral("検索、置換"));
        QVERIFY(!d->isModal());
        QCOMPARE(d->windowType(), Qt::Dialog);
        QVERIFY(!(d->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QCOMPARE(d->parentWidget(), &f.main);
        QCOMPARE(d->windowIcon().cacheKey(), f.main.windowIcon().cacheKey());
        // 4890 x 1710 twips at left 2400, top 2355, 15 twips to the pixel; not sizable.
        QCOMPARE(d->size(), QSize(326, 114));
        // Equal minimum and maximum sizes are what makes the window fixed in size. The figures
        // come from dividing by 15: 4890 / 15 = 326 wide, 1710 / 15 = 114 high.
        QCOMPARE(d->minimumSize(), d->maximumSize());
        QCOMPARE(d->pos(), QPoint(160, 157));

        QVERIFY(d->findField->text().isEmpty());
        QVERIFY(d->replaceField->text().isEmpty());
        QVERIFY(!d->ignoreCaseBox->isChecked());
        QVERIFY(!d->findButton->isEnabled());
        QVERIFY(!d->replaceButton->isEnabled());
        QVERIFY(!d->replaceAllButton->isEnabled());
        QVERIFY(d->okButton->isEnabled());
        QVERIFY(d->findButton->isDefault());
        // Focus may arrive after activation, so this check retries where the ones above compare at
        // once.
        QTRY_VERIFY(d->findField->hasFocus());
        QCOMPARE(f.last().findText, QString());
        QVERIFY(!f.last().ignoreCase);
    }

    // Pasted whole: a line edit's own limit would cut both at 32,767 characters.
    void longTextsStayWhole() {
        Fixture f;
        QVERIFY(f.showMain());
        search::SearchDialog* d = f.open();
        QVERIFY(d);
        // Both lengths lie above 32,767 and differ from each other, so neither a cut nor a mix-up
        // of the two fields could pass unnoticed. Pasting takes one key press per field where
        // typing would take 90,000.
        const QString find(40000, QLatin1Char('f')), replacement = QString(50000, QLatin1Char('r'));
        for (auto [field, text] : {std::pair{d->findField, find}, std::pair{d->replaceField, replacement}}) {
            QApplication::clipboard()->setText(text);
            field->setFocus();
            QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        }
        QCOMPARE(f.last().findText.size(), find.size());
        QCOMPARE(f.last().replaceText, replacement);
    }

    // clang-format off
    void controlsAtTheirPlaces_data() {
        // Rectangles are left, top, width and height in twips. All of them are multiples of 15, so
        // at 15 twips to the pixel nothing is rounded: findButton's 2460, 60, 2415, 375 becomes
        // 164, 4, 161, 25.
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QRect>("twips");
        QTest::newRow("fieldLabels(0)") << "fieldLabels(0)" << "検索文字列" << QRect(0, 60, 1755, 195);
        QTest::newRow("findField") << "findField" << "" << QRect(0, 300, 2415, 270);
        QTest::newRow("fieldLabels(1)") << "fieldLabels(1)" << "置換する文字列" << QRect(0, 720, 1755, 195);
        QTest::newRow("replaceField") << "replaceField" << "" << QRect(0, 960, 2415, 270);
        QTest::newRow("ignoreCaseBox") << "ignoreCaseBox" << "大文字小文字を区別しない" << QRect(0, 1380, 2415, 255);
        QTest::newRow("findButton") << "findButton" << "ここから検索 (F3)" << QRect(2460, 60, 2415, 375);
        QTest::newRow("replaceButton") << "replaceButton" << "置換して次を検索 (Ctrl+F3)" << QRect(2460, 480, 2415, 375);
        QTest::newRow("replaceAllButton") << "replaceAllButton" << "すべて置換" << QRect(2460, 900, 2415, 375);
        QTest::newRow("okButton") << "okButton" << "OK" << QRect(2460, 1320, 2415, 375);
    }
    // clang-format on
    void controlsAtTheirPlaces() {
        QFETCH(QString, control);
        QFETCH(QString, caption);
        QFETCH(QRect, twips);
        Fixture f;
        search::SearchDialog* d = f.open();
        QVERIFY(d);
        // Rows name their control because the dialog does not exist yet when the rows are made. A
        // name missing from this map yields null, which the QVERIFY below catches.
        const QMap<QString, QWidget*> controls{{"fieldLabels(0)", d->fieldLabels[0]},
                                               {"findField", d->findField},
                                               {"fieldLabels(1)", d->fieldLabels[1]},
                                               {"replaceField", d->replaceField},
                                               {"ignoreCaseBox", d->ignoreCaseBox},
                                               {"findButton", d->findButton},
                                               {"replaceButton", d->replaceButton},
                                               {"replaceAllButton", d->replaceAllButton},
                                               {"okButton", d->okButton}};
        QWidget* w = controls.value(control);
        QVERIFY(w);
        QCOMPARE(w->geometry(), platform::Twips{}.toPixels(twips));
        QString text;
        // Check boxes and push buttons both come under QAbstractButton. The last branch uses its
        // cast unchecked, so a control of a further kind added to the rows needs a branch of its
        // own.
        if (auto* label = qobject_cast<QLabel*>(w))
            text = label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            text = button->text();
        else
            text = qobject_cast<QLineEdit*>(w)->text();
        QCOMPARE(text, caption);
    }

    // What the user types lands in the editor state; reopening shows it again.
    void fieldsWriteTheStateAndReopenFromIt() {
        Fixture f;
        QVERIFY(f.showMain());
        search::SearchDialog* d = f.open();
        QVERIFY(d);
        QTest::keyClicks(d->findField, QStringLiteral("abc"));
        QCOMPARE(f.last().findText, QStringLiteral("abc"));
        QVERIFY(d->findButton->isEnabled() && d->replaceButton->isEnabled() && d->replaceAllButton->isEnabled());
        QTest::keyClicks(d->replaceField, QStringLiteral("xy"));
        QCOMPARE(f.last().replaceText, QStringLiteral("xy"));
        QTest::mouseClick(d->ignoreCaseBox, Qt::LeftButton);
        QVERIFY(f.last().ignoreCase);

        // Emptying the search field disables the buttons but keeps the last search text;
        // an emptied replacement field is an empty replacement.
        retype(d->findField, QString());
        // The field and the state part ways here on purpose: an empty search text is never stored,
        // so "abc" stays, while the empty replacement below is stored as it is.
        QVERIFY(!d->findButton->isEnabled() && !d->replaceButton->isEnabled() && !d->replaceAllButton->isEnabled());
        QCOMPARE(f.last().findText, QStringLiteral("abc"));
        retype(d->replaceField, QString());
        QCOMPARE(f.last().replaceText, QString());
        retype(d->replaceField, QStringLiteral("r"));

        QTest::mouseClick(d->okButton, Qt::LeftButton);
        // The dialog goes away through the event loop, so it has to be waited for; opening at once
        // could bring the old dialog forward instead of building one from the state.
        QTRY_VERIFY(!f.commands.dialog());

        d = f.open();
        QVERIFY(d);
        QCOMPARE(d->findField->text(), QStringLiteral("abc"));
        QCOMPARE(d->replaceField->text(), QStringLiteral("r"));
        QVERIFY(d->ignoreCaseBox->isChecked());
        QVERIFY(d->findButton->isEnabled() && d->replaceButton->isEnabled() && d->replaceAllButton->isEnabled());
        QTRY_VERIFY(d->findField->hasFocus());
        QCOMPARE(f.last().findText, QStringLiteral("abc"));
        QCOMPARE(f.last().replaceText, QStringLiteral("r"));
        QVERIFY(f.last().ignoreCase);
        // The box was switched on through the first dialog; switching it off through the second
        // shows that the reopened one writes to the state as well as reading it.
        QTest::mouseClick(d->ignoreCaseBox, Qt::LeftButton);
        QVERIFY(!f.last().ignoreCase);
    }

    void openingAnOpenDialogBringsItToTheFront() {
        Fixture f;
        QVERIFY(f.showMain());
        search::SearchDialog* d = f.open();
        QVERIFY(d);
        QTest::keyClicks(d->findField, QStringLiteral("abc"));
        retype(d->findField, QString());  // what a fresh load would put back: "abc"
        QTest::keyClicks(d->replaceField, QStringLiteral("typed"));

        // The main window must be in front first; otherwise the dialog would still be active from
        // before, and the check after openDialog would hold even if that call did nothing.
        f.main.activateWindow();
        QVERIFY(becomesActive(&f.main));
        f.commands.openDialog();
        QCOMPARE(f.commands.dialog(), d);
        QVERIFY(becomesActive(d));
        QCOMPARE(d->findField->text(), QString());
        QCOMPARE(d->replaceField->text(), QStringLiteral("typed"));
        QVERIFY(!d->findButton->isEnabled());
    }

    void clickIntoAFieldSelectsItsText_data() {
        QTest::addColumn<bool>("searchField");
        QTest::newRow("search field") << true;
        QTest::newRow("replacement field") << false;
    }
    void clickIntoAFieldSelectsItsText() {
        QFETCH(bool, searchField);
        Fixture f;
        search::SearchDialog* d = f.open();
        QVERIFY(d);
        QLineEdit* field = searchField ? static_cast<QLineEdit*>(d->findField) : d->replaceField;
        field->setText(QStringLiteral("abcdef"));
        // Moving the cursor drops any selection, so the selection found after the click can only
        // come from the click.
        field->setCursorPosition(0);
        const QPoint inside(field->width() / 4, field->height() / 2);
        QTest::mouseClick(field, Qt::LeftButton, {}, inside);
        QCOMPARE(field->selectedText(), QStringLiteral("abcdef"));
        QCOMPARE(field->selectionStart(), 0);
        // A second click lands inside the selection, which the field would drop.
        QTest::mouseClick(field, Qt::LeftButton, {}, inside);
        QCOMPARE(field->selectedText(), QStringLiteral("abcdef"));
    }

    // clang-format off
    void buttons_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("selStart");
        QTest::addColumn<int>("selLength");
        QTest::addColumn<QString>("find");
        QTest::addColumn<QString>("replace");
        QTest::addColumn<QString>("endText");
        QTest::addColumn<int>("endStart");
        QTest::addColumn<int>("endLength");
        QTest::addColumn<QString>("message");  // empty: none, and the focus goes to the view
        // Searches start at the caret or the end of the selection. "bc" stands at 1 and 4 in
        // "abcabc", so from caret 2 the match is 4, length 2. Replacing puts the new text over the
        // selection without comparing it with the search text: at a bare caret "X" is inserted,
        // "ab" becomes "Xab", and the search from 1 finds "b" at 2. When nothing follows, the
        // replacement stays: "zb" with the caret at 1.
        const QString none;
        const QString notFound = QStringLiteral("見つかりませんでした。");
        QTest::newRow("find, found") << "findButton" << "abcabc" << 2 << 0 << "bc" << "" << "abcabc" << 4 << 2
                                     << none;
        QTest::newRow("find, not found") << "findButton" << "abc" << 0 << 0 << "x" << "" << "abc" << 0 << 0
                                         << notFound;
        QTest::newRow("replace at the caret, found") << "replaceButton" << "ab" << 0 << 0 << "b" << "X" << "Xab" << 2
                                                     << 1 << none;
        QTest::newRow("replace, not found") << "replaceButton" << "ab" << 0 << 1 << "a" << "z" << "zb" << 1 << 0
                                            << notFound;
        QTest::newRow("replace all") << "replaceAllButton" << "aXa" << 0 << 0 << "a" << "b" << "bXb" << 0 << 0
                                     << "2個を置換しました。";
        QTest::newRow("replace all, none") << "replaceAllButton" << "abc" << 1 << 0 << "x" << "y" << "abc" << 1 << 0
                                           << "0個を置換しました。";
        QTest::newRow("Enter runs find") << "Enter" << "abcabc" << 0 << 0 << "c" << "" << "abcabc" << 2 << 1
                                         << none;
    }
    // clang-format on
    void buttons() {
        QFETCH(QString, button);
        QFETCH(QString, text);
        QFETCH(int, selStart);
        QFETCH(int, selLength);
        QFETCH(QString, find);
        QFETCH(QString, replace);
        QFETCH(QString, endText);
        QFETCH(int, endStart);
        QFETCH(int, endLength);
        QFETCH(QString, message);
        Fixture f;
        QVERIFY(f.showMain());
        f.setText(text, selStart, selLength);
        search::SearchDialog* d = f.open();
        QVERIFY(d);
        QTest::keyClicks(d->findField, find);
        QTest::keyClicks(d->replaceField, replace);
        // Key events sent to a widget do not move the focus, so a click puts it in the search
        // field. The checks at the end then start from a known place in the dialog.
        QTest::mouseClick(d->findField, Qt::LeftButton);

        const QMap<QString, QPushButton*> buttons{{"findButton", d->findButton},
                                                  {"replaceButton", d->replaceButton},
                                                  {"replaceAllButton", d->replaceAllButton}};
        // "Enter" is not in the map, whose lookup would give null, so it is handled apart. The
        // line edit passes Return on to the dialog, and QDialog clicks its default button,
        // findButton.
        if (button == "Enter")
            QTest::keyClick(d->findField, Qt::Key_Return);
        else
            QTest::mouseClick(buttons.value(button), Qt::LeftButton);

        QCOMPARE(f.view->text(), endText);
        QCOMPARE(f.view->selectionStart(), qsizetype(endStart));
        QCOMPARE(f.view->selectionLength(), qsizetype(endLength));
        QCOMPARE(f.prompts(), message.isEmpty() ? QStringList() : QStringList{message});
        for (const testing::MessageRecord& m : f.services.messages) {
            QCOMPARE(m.buttons, MessageButtons::Ok);
            QCOMPARE(m.title, QString());
        }
        // A focus change that should happen is waited for. One that should not happen cannot be,
        // so pending events are processed first to give a wrong change its chance to show.
        if (message.isEmpty()) {
            QTRY_VERIFY(f.view->hasFocus());
            QCOMPARE(QApplication::activeWindow(), &f.main);
        } else {
            QCoreApplication::processEvents();
            QCOMPARE(QApplication::activeWindow(), d);
            QVERIFY(!f.view->hasFocus());
        }
        // Neither outcome closes the dialog; after a find it merely loses the focus to the view.
        QVERIFY(f.commands.dialog());
    }

    // F3 and Ctrl+F3 in the dialog run the main window's commands, then the
    // main window gets the focus; other modifiers do nothing. The key goes on
    // to the focused control either way.
    void f3InTheDialog_data() {
        // The text is "abab" with the caret at 0 and the replacement "Z". Plain F3 finds "b" at 1;
        // Ctrl+F3 first inserts, giving "Zabab", and finds "b" at 2. With no search text the
        // command counts as run although text, caret and messages stay as they were: what shows it
        // is the focus moving to the view.
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("find");
        QTest::addColumn<bool>("runs");  // a find command runs, once: the view shows it
        QTest::addColumn<QString>("endText");
        QTest::addColumn<int>("endStart");
        QTest::addColumn<QString>("message");
        const int none = Qt::NoModifier;
        const QString found;
        const QString notFound = QStringLiteral("見つかりませんでした。");
        QTest::newRow("F3") << none << "b" << true << "abab" << 1 << found;
        QTest::newRow("F3, not found") << none << "x" << true << "abab" << 0 << notFound;
        QTest::newRow("F3, no search text") << none << "" << true << "abab" << 0 << found;
        QTest::newRow("Ctrl+F3") << int(Qt::ControlModifier) << "b" << true << "Zabab" << 2 << found;
        QTest::newRow("Shift+F3") << int(Qt::ShiftModifier) << "b" << false << "abab" << 0 << found;
        QTest::newRow("Alt+F3") << int(Qt::AltModifier) << "b" << false << "abab" << 0 << found;
        QTest::newRow("Meta+F3") << int(Qt::MetaModifier) << "b" << false << "abab" << 0 << found;
        QTest::newRow("Ctrl+Shift+F3") << int(Qt::ControlModifier | Qt::ShiftModifier) << "b" << false << "abab" << 0
                                       << found;
        QTest::newRow("Ctrl+Alt+F3") << int(Qt::ControlModifier | Qt::AltModifier) << "b" << false << "abab" << 0
                                     << found;
    }
    void f3InTheDialog() {
        QFETCH(int, modifiers);
        QFETCH(QString, find);
        QFETCH(bool, runs);
        QFETCH(QString, endText);
        QFETCH(int, endStart);
        QFETCH(QString, message);
        Fixture f;
        QVERIFY(f.showMain());
        f.setText(QStringLiteral("abab"), 0, 0);
        search::SearchDialog* d = f.open();
        QVERIFY(d);
        QTest::keyClicks(d->findField, find);
        QTest::keyClicks(d->replaceField, QStringLiteral("Z"));
        QTest::mouseClick(d->findField, Qt::LeftButton);
        QTRY_VERIFY(d->findField->hasFocus());
        KeyWatcher watcher;
        // On the dialog, not on the field: a key press gets here only after the focused field has
        // left it unhandled. The watcher is declared after the fixture and so is destroyed before
        // the dialog it watches.
        d->installEventFilter(&watcher);

        // Through the dialog's window, as the window system delivers a key.
        QTest::keyClick(d->windowHandle(), Qt::Key_F3, Qt::KeyboardModifiers(modifiers));

        // The dialog runs the command itself; the main window's items, with the same
        // shortcuts, never see the key (else the command would run twice).
        QCOMPARE(f.f3Runs + f.ctrlF3Runs, 0);
        QCOMPARE(f.view->text(), endText);
        QCOMPARE(f.view->selectionStart(), qsizetype(endStart));
        QCOMPARE(f.prompts(), message.isEmpty() ? QStringList() : QStringList{message});
        // Zero would mean the key was swallowed before the focused field could pass it on, two
        // that it was delivered a second time.
        QCOMPARE(watcher.f3, 1);
        if (runs) {
            QTRY_COMPARE(QApplication::activeWindow(), &f.main);
            QTRY_VERIFY(f.view->hasFocus());
        } else {
            QCoreApplication::processEvents();
            QCOMPARE(QApplication::activeWindow(), d);
            QVERIFY(d->findField->hasFocus());
        }
    }

    // The buttons go dark with an empty field, yet both find commands go on with the last text.
    void emptiedFieldStillSearchesTheLastText() {
        // "ab" stands at 0, 3 and 6. F3 selects the first; each later search starts from the end
        // of the selection before it, 2 and then 5, and so reaches 3 and then 6. The last one runs
        // with the dialog destroyed, so the text must come from the state.
        Fixture f;
        QVERIFY(f.showMain());
        f.setText(QStringLiteral("ab ab ab"), 0, 0);
        search::SearchDialog* d = f.open();
        QVERIFY(d);
        QTest::keyClicks(d->findField, QStringLiteral("ab"));
        retype(d->findField, QString());
        QTest::keyClick(d->windowHandle(), Qt::Key_F3);
        QCOMPARE(f.view->selectionStart(), qsizetype(0));
        QCOMPARE(f.view->selectionLength(), qsizetype(2));
        f.commands.findNext();
        QCOMPARE(f.view->selectionStart(), qsizetype(3));
        f.commands.closeDialog();
        QTRY_VERIFY(!f.commands.dialog());
        f.commands.findNext();
        QCOMPARE(f.view->selectionStart(), qsizetype(6));
        QVERIFY(f.services.messages.isEmpty());
    }

    void closing_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("OK button") << "OK";
        QTest::newRow("Esc") << "Esc";
        QTest::newRow("close box") << "close box";
        QTest::newRow("the main window closes") << "main window closes";
    }
    void closing() {
        QFETCH(QString, how);
        Fixture f;
        QVERIFY(f.showMain());
        search::SearchDialog* d = f.open();
        QVERIFY(d);
        QTest::keyClicks(d->findField, QStringLiteral("abc"));
        QTest::keyClicks(d->replaceField, QStringLiteral("x"));
        // Becomes null when the dialog is destroyed, which the plain pointer d cannot show; d must
        // not be used after the close.
        QPointer<search::SearchDialog> watch(d);
        if (how == "OK") {
            QTest::mouseClick(d->okButton, Qt::LeftButton);
        } else if (how == "Esc") {
            QTest::keyClick(d->windowHandle(), Qt::Key_Escape);
        } else if (how == "close box") {
            QCloseEvent close;  // what the window system sends for the title bar's close box
            QCoreApplication::sendEvent(d->windowHandle(), &close);
        } else {
            // The main window's own closing is represented by this call on the commands; the
            // window itself stays open.
            f.commands.closeDialog();
        }
        QTRY_VERIFY(!watch);  // destroyed, not just hidden
        QVERIFY(!f.commands.dialog());
        QCOMPARE(f.last().findText, QStringLiteral("abc"));
        QCOMPARE(f.last().replaceText, QStringLiteral("x"));
        QVERIFY(f.services.messages.isEmpty());
    }

    // A screen reader (or the session's end) can close the dialog while one of its
    // message boxes is up: the box lives on until it is answered, and the dialog
    // closes then.
    void closingWhileItsMessageIsUp_data() {
        QTest::addColumn<QString>("command");
        QTest::newRow("find, not found") << "find";
        QTest::newRow("replace and find next, not found") << "replace";
        QTest::newRow("replace all") << "replace all";
        QTest::newRow("F3 in the dialog, not found") << "F3";
    }
    // "zzz" does not occur in "abc", so each command ends in exactly one message box, replace all
    // with its count of 0. The callback closes the dialog from inside that box, while the command
    // that raised it is still on the call stack.
    void closingWhileItsMessageIsUp() {
        QFETCH(QString, command);
        Fixture f;
        QVERIFY(f.showMain());
        f.setText(QStringLiteral("abc"), 0, 0);
        search::SearchDialog* d = f.open();
        QVERIFY(d);
        QTest::keyClicks(d->findField, QStringLiteral("zzz"));
        QPointer<search::SearchDialog> watch(d);
        bool aliveUnderTheBox = false;
        f.services.whileMessageShown = [&] {
            watch->okButton->click();  // the dialog's own OK, as AT-SPI presses it
            // Carries out a deletion the click may have scheduled with deleteLater. Without this
            // the dialog could look alive under the box merely because its deletion was still
            // waiting in the queue.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            aliveUnderTheBox = !watch.isNull();
        };
        // The comparisons are with whole strings, so "replace all" does not also match "replace"
        // and one command runs per row. That matters because the dialog may be gone once its
        // command returns.
        if (command == "find") d->findButton->click();
        if (command == "replace") d->replaceButton->click();
        if (command == "replace all") d->replaceAllButton->click();
        if (command == "F3") QTest::keyClick(d->windowHandle(), Qt::Key_F3);
        QCOMPARE(f.services.messages.size(), 1);
        QVERIFY(aliveUnderTheBox);
        QTRY_VERIFY(!watch);  // then closed, and destroyed
        QVERIFY(!f.commands.dialog());
    }

    // clang-format off
    void mainWindowCommands_data() {
        // The text is "abab" with the caret at 1. A match at the caret itself counts, so F3
        // selects the "b" at 1. Ctrl+F3 inserts "R" there, giving "aRbab", and searches from 2;
        // when nothing is found the "R" stays and the caret is left behind it. Without a search
        // text Ctrl+F3 does nothing at all: no insertion and no message.
        QTest::addColumn<bool>("replace");
        QTest::addColumn<QString>("find");
        QTest::addColumn<QString>("endText");
        QTest::addColumn<int>("endStart");
        QTest::addColumn<int>("endLength");
        QTest::addColumn<QString>("message");
        const QString notFound = QStringLiteral("見つかりませんでした。");
        QTest::newRow("F3, no search text") << false << "" << "abab" << 1 << 0 << "";
        QTest::newRow("Ctrl+F3, no search text") << true << "" << "abab" << 1 << 0 << "";
        QTest::newRow("F3") << false << "b" << "abab" << 1 << 1 << "";
        QTest::newRow("F3, not found") << false << "x" << "abab" << 1 << 0 << notFound;
        QTest::newRow("Ctrl+F3 inserts at the caret") << true << "b" << "aRbab" << 2 << 1 << "";
        QTest::newRow("Ctrl+F3, not found") << true << "x" << "aRbab" << 2 << 0 << notFound;
    }
    // clang-format on
    void mainWindowCommands() {
        QFETCH(bool, replace);
        QFETCH(QString, find);
        QFETCH(QString, endText);
        QFETCH(int, endStart);
        QFETCH(int, endLength);
        QFETCH(QString, message);
        Fixture f;
        QVERIFY(f.showMain());
        f.setText(QStringLiteral("abab"), 1, 0);
        // The state is filled in directly and no dialog is opened, so the commands are shown to
        // work without one.
        f.last().findText = find;
        f.last().replaceText = QStringLiteral("R");
        QTest::keyClick(f.view, Qt::Key_F3, replace ? Qt::ControlModifier : Qt::NoModifier);
        // One run in total: the key reached a menu item, and only one of the two. Which one it was
        // shows in the text, since only replacing inserts the "R".
        QCOMPARE(f.f3Runs + f.ctrlF3Runs, 1);
        QCOMPARE(f.view->text(), endText);
        QCOMPARE(f.view->selectionStart(), qsizetype(endStart));
        QCOMPARE(f.view->selectionLength(), qsizetype(endLength));
        QCOMPARE(f.prompts(), message.isEmpty() ? QStringList() : QStringList{message});
        QVERIFY(f.view->hasFocus());
    }
};

// Widgets need a QApplication, which this macro creates before running the tests.
QTEST_MAIN(TestSearchDialog)
#include "test_search_dialog.moc"
