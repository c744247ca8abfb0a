/*
 * Checks what a typed character does to the sound, the figure and the card panel: first on a
 * feedback object wired by hand, then through a whole editor window. The editor tests start a
 * window in a mode, send key clicks, pre-edits or commits to its current view, and read back the
 * recorded sounds, the figure's state, the panel's queue, label and timers, and the view's text.
 * Settings are stored before the window starts, and time passes by advancing the scripted clock. A
 * character is either answered at once or joins the card's queue, and many checks serve to tell
 * these two apart.
 */
#include "effects/effect_settings.h"
#include "effects/figure.h"
#include "effects/keystroke_feedback.h"
#include "effects/title_card_panel.h"
#include "support/editor_fixture.h"
#include "support/input_method.h"

#include <QLabel>
#include <QtTest>

using testing::Editor;
using testing::ScriptedTimer;

namespace {

const QString T = QStringLiteral("Tamayura");

// Reads the state as it is at that moment, so the tests ask before moving the clock past the key
// they sent.
bool shot(const app::MainWindow& w) { return w.figure()->state() == effects::Figure::State::Hit; }

}  // namespace

// Slots that need an editor build a new one each time, so no sound, queued character or clock time
// carries over between tests or data rows.
class TestKeystrokeFeedback : public QObject {
    Q_OBJECT
private slots:
    // The keystroke feedback on its own, with a figure and a card of their own, in Guilty mode
    // with its defaults: a letter in direct input plays, shoots and flashes; the same
    // letter while the input method composes only joins the card's queue.
    void aFeedbackOfItsOwn() {
        // Declared first and therefore destroyed last: the settings, figure, card and feedback are
        // all built from it.
        testing::ScriptedServices services;
        effects::EffectSettings settings(services.programDir);
        settings.setSoundSwitch(1);
        settings.setUseDefaults(1);
        settings.setMode(effects::Guilty);
        // Has to come before the figure and the card. They are stack objects given this parent, so
        // they must be destroyed first; a parent that went before them would try to delete them
        // itself.
        QWidget parent;
        effects::Figure figure(&parent, services);
        effects::TitleCardPanel card(&parent, services, services, services.twips(), settings);
        effects::KeystrokeFeedback feedback(services, settings, card, figure);

        // No input mode has been set yet, so this also pins down that a new feedback starts in
        // direct input.
        feedback.onCharacter(QStringLiteral("a"));
        QCOMPARE(services.soundsPlayed, QStringList{QStringLiteral("/opt/tamayura/baang.wav")});
        QCOMPARE(figure.state(), effects::Figure::State::Hit);
        QCOMPARE(card.label()->text(), QStringLiteral("a"));
        QVERIFY(card.flashTimer().isEnabled());
        QVERIFY(card.queued().isEmpty());

        feedback.setInputMode(editor::InputMode::Composing);
        feedback.onCharacter(QStringLiteral("b"));
        QCOMPARE(card.queued(), QStringLiteral("b"));
        // Still 1, because the list keeps the sound of "a"; the queued "b" has added none.
        QCOMPARE(services.soundsPlayed.size(), 1);
    }

    void classes_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("keyClass");
        QTest::newRow("backspace") << 8 << int(effects::Backspace);
        QTest::newRow("space") << 32 << int(effects::Space);
        QTest::newRow("return") << 13 << int(effects::Return);
        QTest::newRow("tab") << 9 << int(effects::Other);
        QTest::newRow("half-width katakana") << 0xB1 << int(effects::Other);
        // The code is a signed 16-bit value, so a double-byte one turns negative: 0x82A0 is 33440,
        // which becomes 33440 - 65536 = -32096. Half-width 0xB1 stays positive at 177.
        QTest::newRow("double-byte") << int(qint16(0x82A0)) << int(effects::FullWidth);
    }
    void classes() {
        QFETCH(int, code);
        QFETCH(int, keyClass);
        QCOMPARE(int(effects::classify(qint16(code))), keyClass);
    }

    // A letter in direct input, by mode with its defaults: sound, shot, flash.
    // clang-format off
    void directLetter_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("sound");
        QTest::addColumn<bool>("shoots");
        QTest::addColumn<bool>("panel");
        QTest::newRow("Guilty") << "0" << "/opt/tamayura/baang.wav" << true << false;
        QTest::newRow("Card") << "1" << "/opt/tamayura/kasha.wav" << false << true;
        QTest::newRow("Normal") << "2" << "" << false << false;
    }
    // clang-format on
    void directLetter() {
        QFETCH(QString, mode);
        QFETCH(QString, sound);
        QFETCH(bool, shoots);
        QFETCH(bool, panel);
        Editor e;
        app::MainWindow& w = e.startInMode(mode);
        QTest::keyClick(w.currentView(), Qt::Key_A);
        // An empty sound in the row stands for no sound at all: the list must be empty, not hold
        // one empty path.
        QCOMPARE(e.services.soundsPlayed, sound.isEmpty() ? QStringList() : QStringList{sound});
        QCOMPARE(shot(w), shoots);
        QCOMPARE(w.currentView()->text(), QStringLiteral("a"));
        // The flash runs, seen only in Card mode: 50 ms of the letter, 400 ms of black.
        QCOMPARE(w.cardPanel()->label()->text(), QStringLiteral("a"));
        // isHidden() tells the label's own flag whatever its parent does, so the flash can be
        // followed even in the modes where the panel stays hidden.
        QVERIFY(!w.cardPanel()->label()->isHidden());
        QCOMPARE(!w.cardPanel()->isHidden(), panel);
        QVERIFY(w.cardPanel()->flashTimer().isEnabled());
        QVERIFY(w.cardPanel()->queued().isEmpty());
        e.services.clock.advance(50);
        QVERIFY(w.cardPanel()->label()->isHidden());
        QCOMPARE(!w.cardPanel()->isHidden(), panel);
        QVERIFY(w.cardPanel()->flashTimer().isEnabled());
        // 50 + 400 = 450 ms after the key the black part ends too. Outside Card mode the panel was
        // hidden all along, so there only the stopped timer shows the end.
        e.services.clock.advance(400);
        QVERIFY(w.cardPanel()->isHidden());
        QVERIFY(!w.cardPanel()->flashTimer().isEnabled());
    }

    void returnKey_data() {
        QTest::addColumn<bool>("composing");
        QTest::addColumn<QStringList>("sounds");
        QTest::newRow("while the input method is on: nothing") << true << QStringList();
        QTest::newRow("direct input: its sound and shot") << false << QStringList{"/opt/tamayura/baang.wav"};
    }
    void returnKey() {
        QFETCH(bool, composing);
        QFETCH(QStringList, sounds);
        Editor e;
        app::MainWindow& w = e.startInMode(QStringLiteral("0"));
        if (composing) testing::preedit(w.currentView(), QStringLiteral("に"));
        // An empty commit ends the pre-edit and types nothing. After a pre-edit the view still
        // counts as composing, so the Return below is silent; without one, the empty commit must
        // leave direct input as it was.
        testing::commit(w.currentView(), QString());
        QTest::keyClick(w.currentView(), Qt::Key_Return);
        QCOMPARE(e.services.soundsPlayed, sounds);
        QCOMPARE(shot(w), !composing);
        QVERIFY(w.cardPanel()->label()->isHidden());  // Return never flashes
        QVERIFY(!w.cardPanel()->flashTimer().isEnabled());
        QCOMPARE(w.currentView()->text(), QStringLiteral("\r\n"));  // the view still takes the key
    }

    void backspaceAndSpaceDoNothingWithTheDefaults_data() {
        QTest::addColumn<QString>("mode");
        QTest::newRow("Guilty") << "0";
        QTest::newRow("Card") << "1";
        QTest::newRow("Normal") << "2";
    }
    void backspaceAndSpaceDoNothingWithTheDefaults() {
        QFETCH(QString, mode);
        Editor e;
        app::MainWindow& w = e.startInMode(mode);
        // Space goes first so that Backspace has a character to delete.
        QTest::keyClick(w.currentView(), Qt::Key_Space);
        QTest::keyClick(w.currentView(), Qt::Key_Backspace);
        QVERIFY(e.services.soundsPlayed.isEmpty());
        QVERIFY(!shot(w));
        QVERIFY(w.cardPanel()->label()->isHidden());
        QVERIFY(w.cardPanel()->queued().isEmpty());
        // Queueing a character starts this timer, so a stopped one confirms that neither key went
        // to the card.
        QVERIFY(!w.cardPanel()->cardTimer().isEnabled());
    }

    void fullWidthCharactersAreOnlyQueued_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("hiragana") << "あ";
        // U+3000 is a double-byte character, so it is queued like the hiragana and not dropped as
        // the Space class would be.
        QTest::newRow("full-width space") << "\u3000";
    }
    void fullWidthCharactersAreOnlyQueued() {
        QFETCH(QString, text);
        Editor e;
        app::MainWindow& w = e.startInMode(QStringLiteral("0"));
        testing::commit(w.currentView(), text);
        QCOMPARE(w.cardPanel()->queued(), text);
        QVERIFY(e.services.soundsPlayed.isEmpty());
        QVERIFY(!shot(w));
        QVERIFY(w.cardPanel()->label()->isHidden());
        QVERIFY(w.cardPanel()->cardTimer().isEnabled());
        QCOMPARE(w.cardPanel()->ticksAfterRun(), 0);
        QCOMPARE(w.currentView()->text(), text);
    }

    // The order of typing is kept: a letter answered at once would overtake the あ still waiting.
    // The queue alone decides this, since the mode is already direct.
    void aLetterJoinsAQueueThatIsNotEmpty() {
        Editor e;
        app::MainWindow& w = e.startInMode(QStringLiteral("1"));
        testing::commit(w.currentView(), QStringLiteral("あ"));
        QTest::keyClick(w.currentView(), Qt::Key_B);  // direct input, but behind the queue
        QCOMPARE(w.cardPanel()->queued(), QStringLiteral("あb"));
        QVERIFY(e.services.soundsPlayed.isEmpty());
        QCOMPARE(w.currentView()->text(), QStringLiteral("あb"));
    }

    // The case between an idle card and a waiting queue: with the queue empty the letter is
    // answered at once, but the card timer still runs, and that holds back the flash.
    void aLetterWhileACardShowsSoundsButDoesNotFlash() {
        Editor e;
        app::MainWindow& w = e.startInMode(QStringLiteral("0"));
        testing::commit(w.currentView(), QStringLiteral("あ"));
        e.services.clock.advance(300);  // あ taken; the queue is empty, the card timer still runs
        QVERIFY(w.cardPanel()->cardTimer().isEnabled());
        QVERIFY(w.cardPanel()->queued().isEmpty());
        // At 300 + 50 = 350 ms the label is hidden again, so a flash caused by the next key would
        // be seen as a visible label.
        e.services.clock.advance(50);  // its flash is over
        QVERIFY(w.cardPanel()->label()->isHidden());
        // Drops whatever あ played when the card took it, leaving only the sound of the next key to
        // compare.
        e.services.soundsPlayed.clear();
        QTest::keyClick(w.currentView(), Qt::Key_C);
        QCOMPARE(e.services.soundsPlayed, QStringList{"/opt/tamayura/baang.wav"});
        QVERIFY(shot(w));
        QVERIFY(w.cardPanel()->label()->isHidden());
        QVERIFY(w.cardPanel()->queued().isEmpty());
    }

    // clang-format off
    void soundNeedsTheSwitchAndTheFlagTogether_data() {
        QTest::addColumn<QString>("narasu");
        QTest::addColumn<QString>("classFlag");
        QTest::addColumn<bool>("plays");
        QTest::newRow("both on") << "1" << "1" << true;
        QTest::newRow("master switch off: silent, still shoots") << "0" << "1" << false;
        QTest::newRow("flag 2 with switch 1: bitwise AND is 0") << "1" << "2" << false;
        // 3 & 1 is 1, so a flag other than 1 can still play as long as it shares a bit with the
        // switch.
        QTest::newRow("flag 3 with switch 1") << "1" << "3" << true;
    }
    // clang-format on
    void soundNeedsTheSwitchAndTheFlagTogether() {
        QFETCH(QString, narasu);
        QFETCH(QString, classFlag);
        QFETCH(bool, plays);
        Editor e;
        // Turns the mode's defaults off so that the stored class flag counts. All three values
        // must be stored before startInMode, and the key keeps this spelling.
        e.store(T, QStringLiteral("UseDefoult"), QStringLiteral("0"));
        e.store(T, QStringLiteral("Narasu"), narasu);
        e.store(T, QStringLiteral("Narasu4"), classFlag);
        app::MainWindow& w = e.startInMode(QStringLiteral("0"));
        QTest::keyClick(w.currentView(), Qt::Key_A);
        QCOMPARE(e.services.soundsPlayed.size(), plays ? 1 : 0);
        // The shot depends on neither value: the figure fires in all four rows, silent or not.
        QVERIFY(shot(w));
    }

    void composedCharactersReachTheCardOneByOne() {
        Editor e;
        app::MainWindow& w = e.startInMode(QStringLiteral("1"));
        editor::EditView* view = w.currentView();
        testing::preedit(view, QStringLiteral("にほんご"));
        QCOMPARE(view->inputMode(), editor::InputMode::Composing);
        QVERIFY(w.cardPanel()->queued().isEmpty());  // a pre-edit is no character yet
        // The commit replaces the pre-edit: the four kana leave no trace, and only the three
        // committed characters are typed and queued.
        testing::commit(view, QStringLiteral("日本語"));
        QCOMPARE(view->text(), QStringLiteral("日本語"));
        QCOMPARE(w.cardPanel()->queued(), QStringLiteral("日本語"));
        QVERIFY(!w.cardPanel()->isHidden());

        // Fixes the gaps that are otherwise random. The first character comes at 300 ms, the
        // second at 300 + 185 = 485 ms and the third at 485 + 185 = 670 ms, and the steps below
        // stop on each of them.
        e.services.randomValues << 0.5 << 0.5 << 0.5;  // 185 ms apart
        QStringList shown;
        for (int t : {300, 185, 185}) {
            e.services.clock.advance(t);
            shown << w.cardPanel()->label()->text();
        }
        QCOMPARE(shown, QStringList({"日", "本", "語"}));
        // One sound for each character as the card shows it.
        QCOMPARE(e.services.soundsPlayed.size(), 3);
    }

    // The view works out the input mode from what reaches it: a commit means Composing, a
    // printable key means Direct, and Backspace leaves the mode alone.
    void aPrintableKeyBringsBackDirectInput() {
        Editor e;
        app::MainWindow& w = e.startInMode(QStringLiteral("1"));
        editor::EditView* view = w.currentView();
        testing::commit(view, QStringLiteral("日"));
        QCOMPARE(view->inputMode(), editor::InputMode::Composing);
        QTest::keyClick(view, Qt::Key_Backspace);
        QCOMPARE(view->inputMode(), editor::InputMode::Composing);  // says nothing about the mode
        QTest::keyClick(view, Qt::Key_Space);
        QCOMPARE(view->inputMode(), editor::InputMode::Direct);
    }

    void aLetterComposedAfterAFinishedCardIsShown() {
        // The card takes the next character only once its run has been shown: a single-byte
        // character queued while composing starts a new run like every other queued character.
        Editor e;
        app::MainWindow& w = e.startInMode(QStringLiteral("1"));
        testing::commit(w.currentView(), QStringLiteral("あ"));
        // Ten seconds are far more than one character's run needs, so the timer has stopped and
        // the tick count rests at its end value.
        e.services.clock.advance(10000);
        QVERIFY(!w.cardPanel()->cardTimer().isEnabled());
        QCOMPARE(w.cardPanel()->ticksAfterRun(), 19);
        // A commit leaves the view composing, so even this single-byte letter goes through the
        // queue instead of being answered at once.
        testing::commit(w.currentView(), QStringLiteral("a"));
        QCOMPARE(w.cardPanel()->ticksAfterRun(), 0);
        e.services.clock.advance(200);
        QCOMPARE(w.cardPanel()->label()->text(), QStringLiteral("a"));
        QVERIFY(w.cardPanel()->queued().isEmpty());
    }

    // A key that gives a control code (Escape, Ctrl with a letter no menu item takes) or a
    // character the code page holds only as "?" (é, an emoji) is a character of the class
    // Other, answered at once; the control codes type nothing. Delete gives no character.
    void controlCodesAndUnencodableCharactersAreOther_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("typed");
        QTest::newRow("Escape") << int(Qt::Key_Escape) << int(Qt::NoModifier) << "\x1b" << "";
        QTest::newRow("Ctrl+B") << int(Qt::Key_B) << int(Qt::ControlModifier) << "\x02" << "";
        QTest::newRow("é") << 0 << int(Qt::NoModifier) << "\u00E9" << "\u00E9";
        // Two UTF-16 units but one key press: the exact comparison of the sound list below allows
        // one sound, not one for each unit.
        QTest::newRow("an emoji") << 0 << int(Qt::NoModifier) << "\U0001F600" << "\U0001F600";
        // A format character, which QChar::isPrint() does not count as printable, yet it is typed,
        // unlike the control codes above.
        QTest::newRow("a zero-width joiner") << 0 << int(Qt::NoModifier) << "\u200D" << "\u200D";
    }
    void controlCodesAndUnencodableCharactersAreOther() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        QFETCH(QString, typed);
        Editor e;
        app::MainWindow& w = e.startInMode(QStringLiteral("0"));
        // Built by hand so that the text is the row's own; keyClick derives it from the key, and
        // the last three rows have no key.
        QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text);
        QCoreApplication::sendEvent(w.currentView(), &press);
        QCOMPARE(e.services.soundsPlayed, QStringList{QStringLiteral("/opt/tamayura/baang.wav")});
        QVERIFY(shot(w));
        QVERIFY(w.cardPanel()->queued().isEmpty());
        QCOMPARE(w.currentView()->text(), typed);
    }

    void deleteIsNoCharacter() {
        Editor e;
        // Guilty mode makes the check sharp: there a character of the class Other both sounds and
        // shoots, so a Delete taken for one would show.
        app::MainWindow& w = e.startInMode(QStringLiteral("0"));
        QTest::keyClick(w.currentView(), Qt::Key_Delete);
        QVERIFY(e.services.soundsPlayed.isEmpty());
        QVERIFY(!shot(w));
    }
};

// Supplies the application object that the widgets need. The .moc include has to follow because
// the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestKeystrokeFeedback)
#include "test_keystroke_feedback.moc"
