/*
 * Checks the figure's pictures, states and timer while a scripted clock and scripted random draws
 * stand in for real time and chance. A hit shows a pose for 220 ms, then two fall frames of 500 ms
 * each lead back to rest, where the timer stops. One test drives a Figure directly; the others
 * send key presses to the main window's view. Draws are queued before the hit that uses them, and
 * nothing moves until the clock is advanced.
 */
#include "effects/figure.h"
#include "support/editor_fixture.h"

#include <QLabel>
#include <QtTest>

using testing::Editor;
using testing::ScriptedTimer;

namespace {

// Guilty mode, its default tables, and the first tick that sets the rest picture done.
app::MainWindow& startGuilty(Editor& e) {
    // The mode has to be stored before start(), so that the window comes up in it.
    e.store(QStringLiteral("Tamayura"), QStringLiteral("Mode"), QStringLiteral("0"));
    app::MainWindow& w = e.start();
    e.services.clock.advance(100);
    return w;
}

using Picture = effects::Figure::Picture;
using State = effects::Figure::State;

// The figure shows this picture, as its picture file draws it.
bool shows(const app::MainWindow& w, Picture p) {
    // Indexed by the value of Picture, so the order here must follow the order of that enum.
    static const QString files[] = {":/pictures/rest.xpm",       ":/pictures/fall1.xpm", ":/pictures/fall2.xpm",
                                    ":/pictures/hit0.xpm",       ":/pictures/hit1.xpm",  ":/pictures/hit2.xpm",
                                    ":/pictures/hit_falling.xpm"};
    // Compares the pixels as well as the reported picture, so a wrong image under the right name
    // fails too.
    return w.figure()->picture() == p && w.figure()->pixmap().toImage() == QPixmap(files[int(p)]).toImage();
}

// The hit picture shown, checked against its file; Rest when none is.
Picture hitShown(const app::MainWindow& w) {
    for (Picture p : {Picture::Hit0, Picture::Hit1, Picture::Hit2, Picture::HitFalling})
        if (shows(w, p)) return p;
    // Rest doubles as "no hit picture", which also covers a hit picture whose pixels do not match
    // its file.
    return Picture::Rest;
}

// Goes through the view like real typing, so the mode's rules decide whether the key shoots.
void hit(app::MainWindow& w) { QTest::keyClick(w.currentView(), Qt::Key_A); }

qint64 figureTimerDue(const app::MainWindow& w) {
    // The cast holds because the window gets its timers from the scripted services.
    return static_cast<const ScriptedTimer&>(w.figure()->timer()).dueAt();
}

}  // namespace

class TestFigure : public QObject {
    Q_OBJECT
private slots:
    // The figure on its own: a hit shows a pose at once, then it falls back to rest.
    void aFigureOfItsOwn() {
        testing::ScriptedServices services;
        QWidget parent;
        // Locals are destroyed in reverse order, so the figure goes before the parent and the
        // services it was built with.
        effects::Figure figure(&parent, services);
        services.clock.advance(100);  // the first tick: rest, and the timer stops
        QCOMPARE(figure.picture(), Picture::Rest);
        QVERIFY(!figure.timer().isEnabled());
        services.randomValues << 0.5;  // the middle pose of three
        figure.hit();
        QCOMPARE(figure.picture(), Picture::Hit1);
        QCOMPARE(figure.state(), State::Hit);
        services.clock.advance(220);
        QCOMPARE(figure.picture(), Picture::Fall1);
        services.clock.advance(500);
        QCOMPARE(figure.picture(), Picture::Fall2);
        services.clock.advance(500);
        QCOMPARE(figure.picture(), Picture::Rest);
        QVERIFY(!figure.timer().isEnabled());
    }

    void firstTickShowsRestAndStops() {
        Editor e;
        app::MainWindow& w = e.start();
        QVERIFY(shows(w, Picture::Rest));
        // One step short of the 100 ms tick and then exactly on it, which pins the interval from
        // both sides.
        e.services.clock.advance(99);
        QVERIFY(w.figure()->timer().isEnabled());
        e.services.clock.advance(1);
        QVERIFY(!w.figure()->timer().isEnabled());
        QVERIFY(shows(w, Picture::Rest));
    }

    void oneHitFallsBackToRest() {
        Editor e;
        app::MainWindow& w = startGuilty(e);
        auto& clock = e.services.clock;
        e.services.randomValues << 0.7;  // pose 2
        hit(w);
        QCOMPARE(hitShown(w), Picture::Hit2);
        QCOMPARE(w.figure()->state(), State::Hit);
        // At 219 ms the pose must still stand; the next millisecond starts the fall.
        clock.advance(219);
        QCOMPARE(hitShown(w), Picture::Hit2);
        clock.advance(1);  // 220 ms
        QVERIFY(shows(w, Picture::Fall1));
        QCOMPARE(w.figure()->state(), State::Falling);
        clock.advance(500);  // 720 ms
        QVERIFY(shows(w, Picture::Fall2));
        // The state is back to Resting while the second fall frame still shows, so state and
        // picture have to be checked separately. The timer must keep running to bring the rest
        // picture.
        QCOMPARE(w.figure()->state(), State::Resting);
        QVERIFY(w.figure()->timer().isEnabled());
        clock.advance(500);  // 1220 ms
        QVERIFY(shows(w, Picture::Rest));
        QVERIFY(!w.figure()->timer().isEnabled());
    }

    void aClassThatDoesNotShootChangesNothing() {
        Editor e;
        app::MainWindow& w = startGuilty(e);
        hit(w);
        // 300 ms lies between the start of the fall at 220 and its second frame at 720.
        e.services.clock.advance(300);  // first fall frame showing
        const qint64 due = figureTimerDue(w);
        QTest::keyClick(w.currentView(), Qt::Key_Space);  // Space does not shoot in Guilty
        QCOMPARE(w.figure()->state(), State::Falling);
        // An unchanged due time shows that the key did not restart the timer, which the picture
        // alone would not tell.
        QCOMPARE(figureTimerDue(w), due);
        QVERIFY(shows(w, Picture::Fall1));
    }

    void fastHitsNeverRepeatAPoseAndNeverFall() {
        Editor e;
        app::MainWindow& w = startGuilty(e);
        // Draws: 0; then 0 again (redrawn) and 1; then 1, 1 (redrawn) and 2.
        e.services.randomValues << 0.1 << 0.1 << 0.5 << 0.5 << 0.5 << 0.9;
        QList<Picture> poses;
        // The hits come 200 ms apart, less than the 220 ms a pose lasts, so each one arrives
        // before the fall can begin.
        for (int i = 0; i < 3; ++i) {
            hit(w);
            poses << hitShown(w);
            e.services.clock.advance(200);
        }
        QCOMPARE(poses, QList<Picture>({Picture::Hit0, Picture::Hit1, Picture::Hit2}));
        // Three hits used up six draws, so the repeated poses were really drawn again and not
        // merely avoided by luck.
        QVERIFY(e.services.randomValues.isEmpty());
        // 600 ms have passed since the first hit, but only 200 since the last: each hit starts the
        // 220 ms anew.
        QCOMPARE(w.figure()->state(), State::Hit);
    }

    void hitsDuringTheFall_data() {
        QTest::addColumn<int>("after");  // ms after the first hit
        QTest::addColumn<Picture>("picture");
        QTest::addColumn<double>("draw");
        // At 300 ms the first fall frame shows and the state is Falling, so the hit gets its own
        // picture whatever the draw is.
        QTest::newRow("first fall frame: hit while falling") << 300 << Picture::HitFalling << 0.1;
        // At 800 ms the second fall frame shows, but the state is already Resting. Pose 0 may
        // therefore follow pose 0 without a new draw.
        QTest::newRow("second fall frame: any pose, the same one too") << 800 << Picture::Hit0 << 0.1;
    }
    void hitsDuringTheFall() {
        QFETCH(int, after);
        QFETCH(Picture, picture);
        QFETCH(double, draw);
        Editor e;
        app::MainWindow& w = startGuilty(e);
        e.services.randomValues << 0.1;  // pose 0
        hit(w);
        e.services.clock.advance(after);
        e.services.randomValues << draw;
        hit(w);
        QCOMPARE(hitShown(w), picture);
        QCOMPARE(w.figure()->state(), State::Hit);
        e.services.clock.advance(220);
        QVERIFY(shows(w, Picture::Fall1));  // and the fall goes on as usual
    }

    void afterHitWhileFallingTheFirstDrawIsTaken() {
        Editor e;
        app::MainWindow& w = startGuilty(e);
        hit(w);
        e.services.clock.advance(300);
        hit(w);  // hit while falling
        QCOMPARE(hitShown(w), Picture::HitFalling);
        // Queued only now, so the empty queue below shows that this third hit took the value.
        e.services.randomValues << 0.1;
        hit(w);
        QCOMPARE(hitShown(w), Picture::Hit0);
        QVERIFY(e.services.randomValues.isEmpty());
    }

    void unseenOutsideGuiltyButTheSame() {
        Editor e;
        e.store(QStringLiteral("Tamayura"), QStringLiteral("UseDefoult"), QStringLiteral("0"));
        app::MainWindow& w = e.start();  // Card mode with every flag on
        e.services.clock.advance(100);
        // Hidden, yet the state goes on changing below exactly as it would in view.
        QVERIFY(w.figure()->isHidden());
        e.services.randomValues << 0.5;
        hit(w);
        QCOMPARE(w.figure()->state(), State::Hit);
        e.services.clock.advance(220);
        QCOMPARE(w.figure()->state(), State::Falling);
        // Two changes lead from Card to Guilty. The clock stands still meanwhile, so the fall is
        // still at its first frame.
        w.menu().changeModeAction->trigger();
        w.menu().changeModeAction->trigger();  // Guilty: the frame the fall has reached shows
        QVERIFY(!w.figure()->isHidden());
        QVERIFY(shows(w, Picture::Fall1));
    }
};

QTEST_MAIN(TestFigure)
#include "test_figure.moc"
