/*
 * Checks the title card that shows typed characters, against a virtual clock and scripted random
 * values, so each tick falls on a known millisecond. Text is committed to the view or queued
 * directly, the clock is moved, and the panel, its captions, the sounds and the timers are then
 * compared. A run has three phases: its characters come out one by one, a tick finds the queue
 * empty, and in Card mode the whole run is then displayed. Random values must be queued before the
 * tick that draws them.
 */
#include "effects/effect_settings.h"
#include "effects/figure.h"
#include "support/editor_fixture.h"
#include "support/input_method.h"

#include <QAction>
#include <QLabel>
#include <QtTest>

using testing::Editor;
using testing::ScriptedTimer;

namespace {

const QString T = QStringLiteral("Tamayura");
const QString kasha = QStringLiteral("/opt/tamayura/kasha.wav");
const QString chara = QStringLiteral("/opt/tamayura/chara.wav");

// The random value that makes a Card-mode interval of `ms`.
double cardDraw(int ms) { return (ms - 150) / 70.0; }

// A label draws its text as it stands, not as markup: it needs at least the room
// of the whole text (markup would draw "<b>x</b>" as a bold x).
bool drawnWhole(const QLabel* label) {
    return label->sizeHint().width() >= QFontMetrics(label->font()).horizontalAdvance(label->text());
}

// The cast is unchecked, so it holds only for timers made by the scripted services, which is what
// the tests here pass in.
qint64 due(const platform::Timer& t) { return static_cast<const ScriptedTimer&>(t).dueAt(); }
qint64 due(const std::unique_ptr<platform::Timer>& t) { return due(*t); }

// Runs the clock to an absolute time measured from `start`.
struct Timeline {
    testing::VirtualClock& clock;
    qint64 start;
    // Moves by the difference to the current time, so rows can state absolute times: at(300) after
    // at(299) advances 1 ms. The times must not go backwards.
    void at(qint64 t) { clock.advance(start + t - clock.now()); }
};

}  // namespace

class TestTitleCard : public QObject {
    Q_OBJECT
private slots:
    // The card on its own, in Card mode with its defaults: a queued character comes out
    // at the first tick with its sound and a flash, then the run is shown whole.
    void aCardOfItsOwn() {
        testing::ScriptedServices services;
        effects::EffectSettings settings(services.programDir);
        settings.setSoundSwitch(1);
        settings.setUseDefaults(1);
        settings.setMode(effects::Card);
        QWidget parent;
        effects::TitleCardPanel card(&parent, services, services, services.twips(), settings);
        card.setMode(effects::Card);
        // While composing, the end of a flash hides the caption but leaves the panel up. In direct
        // input the panel goes earlier, as the last test shows.
        card.setInputMode(editor::InputMode::Composing);
        int shots = 0;
        connect(&card, &effects::TitleCardPanel::shot, [&] { ++shots; });

        card.queue(QStringLiteral("日"));
        QVERIFY(!card.isHidden());
        // The draw is queued before the first tick, which uses it for the time to the next one.
        // cardDraw turns 180 ms into 30 / 70, the inverse of 150 + 70 * r.
        services.randomValues << cardDraw(180);
        services.clock.advance(300);
        QCOMPARE(card.label()->text(), QStringLiteral("日"));
        QVERIFY(!card.label()->isHidden());
        QCOMPARE(services.soundsPlayed, QStringList{kasha});
        services.clock.advance(50);  // the flash ends; composing, the panel stays
        QVERIFY(card.label()->isHidden());
        QVERIFY(!card.isHidden());
        // The clock stands at 350. 130 ms more reach the tick at 480, which finds the queue empty,
        // and 180 ms more reach the final display at 660.
        services.clock.advance(130 + 180);  // the queue found dry, then the final display
        QCOMPARE(card.label()->text(), QStringLiteral("日"));
        QVERIFY(!card.label()->isHidden());
        QCOMPARE(services.soundsPlayed, (QStringList{kasha, chara}));
        // The final display is the second tick after the run. 17 ticks of 200 ms later comes the
        // nineteenth, which hides the panel and stops the timer.
        services.clock.advance(17 * 200);
        QVERIFY(card.isHidden());
        QVERIFY(!card.isRunning());
        QCOMPARE(shots, 0);  // Card's defaults shoot nothing
    }

    void cardModeWorkedTimeline() {
        Editor e;
        app::MainWindow& w = e.startInMode(QStringLiteral("1"));
        auto& sounds = e.services.soundsPlayed;
        // One draw for each character: the first comes out at 300, the next at 300 + 180 = 480 and
        // the last at 480 + 200 = 680. The 160 ms then hold for the empty tick at 840 and the
        // final display at 1000.
        e.services.randomValues << cardDraw(180) << cardDraw(200) << cardDraw(160);
        Timeline tl{e.services.clock, e.services.clock.now()};

        testing::preedit(w.currentView(), QStringLiteral("XYZ"));
        testing::commit(w.currentView(), QStringLiteral("ＸＹＺ"));
        QCOMPARE(w.cardPanel()->queued(), QStringLiteral("ＸＹＺ"));
        QVERIFY(!w.cardPanel()->isHidden());
        QVERIFY(w.cardPanel()->label()->isHidden());
        QVERIFY(sounds.isEmpty());
        QCOMPARE(w.currentView()->text(), QStringLiteral("ＸＹＺ"));

        struct Row {
            int t;
            QString caption;
            bool captionShown;
            int sounds;
            QString queue;
        };
        // Each caption stays for 50 ms: 300 to 350, 480 to 530 and 680 to 730. The row at 299 pins
        // the first tick to exactly 300.
        const Row rows[] = {
            {299, "", false, 0, "ＸＹＺ"}, {300, "Ｘ", true, 1, "ＹＺ"}, {350, "Ｘ", false, 1, "ＹＺ"},
            {480, "Ｙ", true, 2, "Ｚ"},    {530, "Ｙ", false, 2, "Ｚ"},  {680, "Ｚ", true, 3, ""},
            {730, "Ｚ", false, 3, ""},
        };
        for (const Row& r : rows) {
            tl.at(r.t);
            QCOMPARE(w.cardPanel()->label()->isHidden(), !r.captionShown);
            // The text is compared only while the caption shows, since a hidden label may keep its
            // old text.
            if (r.captionShown) QCOMPARE(w.cardPanel()->label()->text(), r.caption);
            QCOMPARE(sounds.size(), r.sounds);
            QCOMPARE(w.cardPanel()->queued(), r.queue);
            QVERIFY(!w.cardPanel()->isHidden());  // the strip stays black between the characters
        }
        QCOMPARE(sounds, QStringList({kasha, kasha, kasha}));
        QVERIFY(!w.cardPanel()->flashTimer().isEnabled());  // composing: the flash leaves the panel to the card timer
        QCOMPARE(w.cardPanel()->run(), QStringLiteral("ＸＹＺ"));

        tl.at(840);
        QCOMPARE(w.cardPanel()->ticksAfterRun(), 1);
        QCOMPARE(sounds.size(), 3);
        // One millisecond before the final display the caption must still be hidden, so the next
        // check proves that the tick at 1000 brings it up.
        tl.at(999);
        QVERIFY(w.cardPanel()->label()->isHidden());
        tl.at(1000);
        QCOMPARE(w.cardPanel()->ticksAfterRun(), 2);
        QCOMPARE(sounds.last(), chara);
        QCOMPARE(w.cardPanel()->cardTimer().interval(), 200);
        QCOMPARE(w.cardPanel()->label()->text(), QStringLiteral("ＸＹＺ"));
        QVERIFY(!w.cardPanel()->label()->isHidden());
        QVERIFY(w.cardPanel()->run().isEmpty());
        // 16 ticks of 200 ms after the second one at 1000 make the count 18 at 4200. The
        // nineteenth, at 4400, ends the card.
        tl.at(4200);
        QCOMPARE(w.cardPanel()->ticksAfterRun(), 18);
        QVERIFY(!w.cardPanel()->isHidden());
        QVERIFY(!w.cardPanel()->label()->isHidden());
        tl.at(4400);
        QCOMPARE(w.cardPanel()->ticksAfterRun(), 19);
        QVERIFY(w.cardPanel()->isHidden());
        QVERIFY(w.cardPanel()->label()->isHidden());
        QVERIFY(!w.cardPanel()->cardTimer().isEnabled());
        QCOMPARE(sounds.size(), 4);
        QCOMPARE(w.figure()->state(), effects::Figure::State::Resting);  // Card's tables shoot nothing
    }

    void guiltyModeShowsNothingAndShootsFourTimes() {
        Editor e;
        app::MainWindow& w = e.startInMode(QStringLiteral("0"));
        // Here a draw r gives 50 + 70 * r ms, so 0.5 gives 85. Interval and pose draws alternate,
        // so the order of the values matters.
        e.services.randomValues << 0.0 << 0.1 << 0.5 << 0.9 << 0.5;  // 50 ms, pose 0, 85 ms, pose 1, 85 ms ...
        testing::commit(w.currentView(), QStringLiteral("ＸＹＺ"));
        QVERIFY(w.cardPanel()->isHidden());
        qint64 lastShot = -1;
        int shots = 0;
        QStringList played;
        // Step through every tick of the card timer and count the shots it starts.
        while (w.cardPanel()->cardTimer().isEnabled()) {
            // Jumps exactly to the moment the card timer is due, so each pass of the loop handles
            // one tick, whatever its interval.
            e.services.clock.advance(due(w.cardPanel()->cardTimer()) - e.services.clock.now());
            QVERIFY(w.cardPanel()->isHidden());
            // A shot restarts the figure's timer with 220 ms. A due time of exactly now + 220 that
            // was not counted before therefore marks a new shot.
            if (due(w.figure()->timer()) != lastShot && due(w.figure()->timer()) == e.services.clock.now() + 220) {
                ++shots;
                lastShot = due(w.figure()->timer());
            }
        }
        QCOMPARE(e.services.soundsPlayed, QStringList(3, QStringLiteral("/opt/tamayura/baang.wav")));
        // Three characters give three sounds and three shots; the fourth shot belongs to the tick
        // that finds the queue empty. That tick also ends the run, as there is no final display
        // here.
        QCOMPARE(shots, 4);
        QCOMPARE(w.cardPanel()->ticksAfterRun(), 1);
        QVERIFY(w.cardPanel()->run().isEmpty());
    }

    // clang-format off
    void aRunTooWideIsSplitInHalves_data() {
        QTest::addColumn<QString>("run");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        // The first half takes the odd character: five are split three and two.
        QTest::newRow("five") << "あいうえお" << "あいう" << "えお";
        QTest::newRow("four") << "あいうえ" << "あい" << "うえ";
        // The run has six UTF-16 units, and its middle, 3, lies inside the surrogate pair. The
        // split moves on to 4, so the pair stays in the first half.
        QTest::newRow("a pair at the split stays whole") << "あい\U00020BB7えお" << "あい\U00020BB7" << "えお";
        QTest::newRow("markup is shown as typed") << "<b>x</b>" << "<b>x" << "</b>";
    }
    // clang-format on
    void aRunTooWideIsSplitInHalves() {
        QFETCH(QString, run);
        QFETCH(QString, first);
        QFETCH(QString, second);
        Editor e;
        app::MainWindow& w = e.startInMode(QStringLiteral("1"));
        // A narrower window makes the card too small for each run of the table.
        w.setClientSizeTwips(QSize(1800, 4560));
        const int cardWidth = w.twips().geometryOf(w.cardPanel()->label()).width();
        const QFontMetricsF card(w.cardPanel()->label()->font());
        // The advance is in pixels and the card's width in twips, 15 to a pixel. Both conditions
        // are needed: the run must not fit, and a half of three wide characters must.
        QVERIFY(card.horizontalAdvance(run) * 15 > cardWidth);
        QVERIFY(card.horizontalAdvance(QStringLiteral("あいう")) * 15 <= cardWidth);

        testing::commit(w.currentView(), run);
        // Stepping by 1 ms stops right on the tick of the final display, without knowing the
        // intervals drawn. The limit of 10000 keeps a failing test from looping for ever.
        for (int ms = 0; ms < 10000 && w.cardPanel()->ticksAfterRun() != 2; ++ms)
            e.services.clock.advance(1);  // to the final display
        QCOMPARE(w.cardPanel()->half(0)->text(), first);
        QCOMPARE(w.cardPanel()->half(1)->text(), second);
        QVERIFY(!w.cardPanel()->half(0)->isHidden());
        QVERIFY(!w.cardPanel()->half(1)->isHidden());
        for (int i : {0, 1}) QVERIFY(drawnWhole(w.cardPanel()->half(i)));
        QCOMPARE(w.cardPanel()->label()->text(), run.right(1));  // the card keeps its last character

        // The next card's first character hides both halves.
        testing::commit(w.currentView(), QStringLiteral("か"));
        e.services.clock.advance(200);
        QVERIFY(w.cardPanel()->half(0)->isHidden());
        QVERIFY(w.cardPanel()->half(1)->isHidden());
        QCOMPARE(w.cardPanel()->label()->text(), QStringLiteral("か"));
    }

    void aRunThatFitsIsShownAsTyped() {
        Editor e;
        app::MainWindow& w = e.startInMode(QStringLiteral("1"));
        // The text holds both an entity and a tag, so a label that read it as markup would change
        // it visibly.
        testing::commit(w.currentView(), QStringLiteral("&lt;<i>"));
        for (int ms = 0; ms < 10000 && w.cardPanel()->ticksAfterRun() != 2; ++ms) e.services.clock.advance(1);
        QVERIFY(w.cardPanel()->half(0)->isHidden());
        QCOMPARE(w.cardPanel()->label()->text(), QStringLiteral("&lt;<i>"));
        QVERIFY(drawnWhole(w.cardPanel()->label()));
    }

    void runsJoinAndSplit_data() {
        QTest::addColumn<int>("typedAt");  // ms after the only character was taken
        QTest::addColumn<QString>("finalShows");
        QTest::newRow("during run-out: joins the run") << 300 << "あい";
        QTest::newRow("during the final display: a new run") << 700 << "い";
    }
    void runsJoinAndSplit() {
        QFETCH(int, typedAt);
        QFETCH(QString, finalShows);
        Editor e;
        app::MainWindow& w = e.startInMode(QStringLiteral("1"));
        // With 220 ms for each interval, the empty tick comes 220 ms after the character was taken
        // and the final display 440 ms after it. Typing at 300 falls between the two, typing at
        // 700 after both.
        e.services.randomValues << cardDraw(220) << cardDraw(220);
        testing::commit(w.currentView(), QStringLiteral("あ"));
        e.services.clock.advance(300);  // あ taken
        e.services.clock.advance(typedAt);
        QCOMPARE(w.cardPanel()->ticksAfterRun() >= 2, typedAt > 440);
        testing::commit(w.currentView(), QStringLiteral("い"));
        // New text resets the count in both cases; only the final caption tells whether it joined
        // the old run.
        QCOMPARE(w.cardPanel()->ticksAfterRun(), 0);
        // Run until the next final display.
        for (int ms = 0; ms < 10000 && w.cardPanel()->ticksAfterRun() != 2; ++ms) e.services.clock.advance(1);
        QCOMPARE(w.cardPanel()->label()->text(), finalShows);
    }

    void aSecondCardBegins200MsAfterItsKeystroke() {
        Editor e;
        app::MainWindow& w = e.startInMode(QStringLiteral("1"));
        testing::commit(w.currentView(), QStringLiteral("あ"));
        // 10000 ms are well beyond the end of the first card. The second one starts from a stopped
        // timer and waits 200 ms, not the 300 of the first.
        e.services.clock.advance(10000);
        QVERIFY(!w.cardPanel()->cardTimer().isEnabled());
        testing::commit(w.currentView(), QStringLiteral("い"));
        e.services.clock.advance(199);
        QCOMPARE(w.cardPanel()->queued(), QStringLiteral("い"));
        e.services.clock.advance(1);
        QCOMPARE(w.cardPanel()->label()->text(), QStringLiteral("い"));
    }

    void aModeChangeDuringACard_data() {
        QTest::addColumn<int>("changeAt");
        QTest::addColumn<bool>("queueLeft");
        QTest::newRow("while characters wait") << 350 << true;
        QTest::newRow("during the final display") << 1500 << false;
    }
    void aModeChangeDuringACard() {
        QFETCH(int, changeAt);
        QFETCH(bool, queueLeft);
        Editor e;
        app::MainWindow& w = e.startInMode(QStringLiteral("1"));
        // The characters come out at 300, 500 and 700, and the final display at 1100. A change at
        // 350 leaves two in the queue, and one at 1500 falls into the display.
        e.services.randomValues << cardDraw(200) << cardDraw(200) << cardDraw(200);
        testing::commit(w.currentView(), QStringLiteral("あいう"));
        e.services.clock.advance(changeAt);
        QCOMPARE(!w.cardPanel()->queued().isEmpty(), queueLeft);
        w.menu().changeModeAction->trigger();  // Normal: the panel goes at once, the card timer goes on
        QVERIFY(w.cardPanel()->isHidden());
        QVERIFY(w.cardPanel()->cardTimer().isEnabled());
        e.services.randomValues << 0.0 << 0.0;
        // In Card the display would last until 1100 + 17 * 200 = 4500. The timer must stop within
        // these 1000 ms, so the new mode also shortens a card already begun.
        e.services.clock.advance(1000);
        QVERIFY(w.cardPanel()->queued().isEmpty());
        QVERIFY(w.cardPanel()->isHidden());
        QVERIFY(!w.cardPanel()->cardTimer().isEnabled());
        QVERIFY(w.cardPanel()->run().isEmpty());
    }

    void directInputCutsTheFinalDisplayShort() {
        Editor e;
        app::MainWindow& w = e.startInMode(QStringLiteral("1"));
        e.services.randomValues << cardDraw(200);
        testing::commit(w.currentView(), QStringLiteral("あ"));
        QTest::keyClick(w.currentView(), Qt::Key_Backspace);  // still composing: Backspace says nothing
        // Key clicks do not move the virtual clock, so the switch to direct input takes place
        // before the first character comes out at 300.
        QTest::keyClick(w.currentView(), Qt::Key_Space);      // direct input again
        QCOMPARE(w.currentView()->inputMode(), editor::InputMode::Direct);
        e.services.clock.advance(300);  // あ taken and flashed; flashTimer keeps running in direct input
        e.services.clock.advance(400);  // empty-queue tick at 500, final display at 700
        QCOMPARE(w.cardPanel()->ticksAfterRun(), 2);
        QVERIFY(!w.cardPanel()->label()->isHidden());
        // The clock reaches 750. The caption goes although the final display began only 50 ms
        // before.
        e.services.clock.advance(50);  // 450 ms after the flash: the caption goes
        QVERIFY(w.cardPanel()->label()->isHidden());
        e.services.clock.advance(400);
        QVERIFY(w.cardPanel()->isHidden());
        // The panel is down at 1150, but the card timer's own count would end only at 700 + 17 *
        // 200 = 4100.
        QVERIFY(w.cardPanel()->cardTimer().isEnabled());  // the card timer still counts to its end
    }
};

QTEST_MAIN(TestTitleCard)
#include "test_title_card.moc"
