/*
 * Checks how the editor's effects follow its mode: which sound files and flags the tables hold,
 * and how the status strip, the picture and the card panel look. The first test calls modeDefaults
 * directly, while the others start a whole editor and trigger the change-mode action. Settings are
 * stored before start(), because the expectations describe the window as it stands right after
 * starting. Small helpers turn tables and widgets into plain values that a failed comparison can
 * print.
 */
#include "effects/modes.h"
#include "support/editor_fixture.h"

#include <QAction>
#include <QLabel>
#include <QtTest>

using testing::Editor;

namespace {

QString names(const QString (&files)[5]) {
    QStringList out;
    for (const QString& f : files) out << f;
    return out.join(QLatin1Char(' '));
}
// Writes the five flags side by side, so 0, 0, 1, 1, 1 becomes "00111" and the position of a digit
// is its index in the table.
QString flags(const qint32 (&values)[5]) {
    QString out;
    for (qint32 v : values) out += QString::number(v);
    return out;
}

// The strip as it looks: height in twips, colours, whether the picture shows.
struct StripLook {
    int height;
    QColor text, background;
    bool picture;
};
StripLook lookOf(const app::MainWindow& w) {
    // isHidden() tells whether the widget itself was hidden. Unlike isVisible(), it does not
    // depend on the parent window being on screen.
    return {w.twips().geometryOf(w.statusStrip()).height(), w.statusStrip()->palette().color(QPalette::WindowText),
            w.statusStrip()->palette().color(QPalette::Window), !w.figure()->isHidden()};
}

}  // namespace

class TestModes : public QObject {
    Q_OBJECT
private slots:
    // clang-format off
    void defaults_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("files");
        QTest::addColumn<QString>("sound");
        QTest::addColumn<QString>("shoot");
        QTest::newRow("Guilty") << 0 << "d/baang.wav d/baang.wav d/baang.wav d/baang.wav d/baang.wav" << "00111" << "00111";
        QTest::newRow("Card") << 1 << "d/kasha.wav d/kasha.wav d/chara.wav d/kasha.wav d/kasha.wav" << "00111" << "00000";
        QTest::newRow("Normal") << 2 << "d/kasha.wav d/kasha.wav d/kasha.wav d/kasha.wav d/kasha.wav" << "00000" << "00000";
        // Outside the tables a name is empty, which leaves only the folder and the extension: "d"
        // gives "d/.wav". All flags are 0 there.
        QTest::newRow("past the tables") << 4 << "d/.wav d/.wav d/.wav d/.wav d/.wav" << "00000" << "00000";
        QTest::newRow("before the tables") << -1 << "d/.wav d/.wav d/.wav d/.wav d/.wav" << "00000" << "00000";
    }
    // clang-format on
    void defaults() {
        QFETCH(int, mode);
        QFETCH(QString, files);
        QFETCH(QString, sound);
        QFETCH(QString, shoot);
        const effects::EffectTables tables = effects::modeDefaults(qint16(mode), QStringLiteral("d"));
        QCOMPARE(names(tables.soundFiles), files);
        QCOMPARE(flags(tables.soundFlags), sound);
        QCOMPARE(flags(tables.shootFlags), shoot);
    }

    void f2CyclesTheModesAndTheirStrips() {
        Editor e;
        e.store(QStringLiteral("Tamayura"), QStringLiteral("Mode"), QStringLiteral("0"));
        app::MainWindow& w = e.start();
        // The window's own colours serve as the expected strip colours in Guilty and Normal, so
        // the test does not depend on the desktop's palette.
        const QColor text = w.palette().color(QPalette::WindowText);
        const QColor face = w.palette().color(QPalette::Window);
        auto check = [&](int mode, int height, QColor t, QColor b, bool picture, int cardOn) {
            const StripLook look = lookOf(w);
            QCOMPARE(int(w.effects().mode()), mode);
            QCOMPARE(look.height, height);
            QCOMPARE(look.text, t);
            QCOMPARE(look.background, b);
            QCOMPARE(look.picture, picture);
            // cardOn is given as 0 or -1; any value other than 0 stands for card mode.
            QCOMPARE(w.cardPanel()->inCardMode(), cardOn != 0);
        };
        check(0, 615, text, face, true, 0);
        QCOMPARE(w.effects().tables().soundFiles[0], QStringLiteral("/opt/tamayura/baang.wav"));
        QCOMPARE(w.menu().changeModeAction->shortcut(), QKeySequence(Qt::Key_F2));
        w.menu().changeModeAction->trigger();
        check(1, 615, Qt::white, Qt::black, false, -1);
        QCOMPARE(w.effects().tables().soundFiles[2], QStringLiteral("/opt/tamayura/chara.wav"));
        w.menu().changeModeAction->trigger();
        check(2, 240, text, face, false, 0);
        // The two five-digit strings are joined, so ten zeros mean that Normal neither plays nor
        // shoots by its flags.
        QCOMPARE(flags(w.effects().tables().soundFlags) + flags(w.effects().tables().shootFlags),
                 QStringLiteral("0000000000"));
        w.menu().changeModeAction->trigger();
        check(0, 615, text, face, true, 0);
        // The third change wraps from 2 to 0, and the flags must come back with the mode, not only
        // the look.
        QCOMPARE(flags(w.effects().tables().shootFlags), QStringLiteral("00111"));
    }

    void withoutDefaultsOnlyTheLookChanges() {
        Editor e;
        e.store(QStringLiteral("Tamayura"), QStringLiteral("UseDefoult"), QStringLiteral("0"));
        e.store(QStringLiteral("Tamayura"), QStringLiteral("NarasuName2"), QStringLiteral("/my/ding.wav"));
        e.store(QStringLiteral("Tamayura"), QStringLiteral("Dance3"), QStringLiteral("0"));
        app::MainWindow& w = e.start();
        // Three changes go once round the cycle. The stored sound name and flags must survive each
        // of them, as the mode's defaults are switched off.
        for (int i = 0; i < 3; ++i) {
            w.menu().changeModeAction->trigger();
            QCOMPARE(w.effects().tables().soundFiles[2], QStringLiteral("/my/ding.wav"));
            // The stored Dance3 of 0 shows as the digit at index 3; the other four were not stored
            // and read as 1.
            QCOMPARE(flags(w.effects().tables().shootFlags), QStringLiteral("11101"));
            QCOMPARE(flags(w.effects().tables().soundFlags), QStringLiteral("11111"));
        }
        // No mode was stored here, so the editor began in Card, and three steps lead back to it.
        QCOMPARE(w.effects().mode(), qint16(effects::Card));
    }

    void storedModes_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("afterF2");
        QTest::addColumn<bool>("designStrip");  // the strip and picture keep their look as created
        // Among the stored values tried here only 3 is wrapped at the start. 4 and -2 are kept as
        // they are, and F2 then adds one to them.
        QTest::newRow("3 wraps to Guilty") << "3" << 0 << 1 << false;
        QTest::newRow("4 stays odd") << "4" << 4 << 5 << true;
        QTest::newRow("negative") << "-2" << -2 << -1 << true;
        QTest::newRow("0 is Guilty") << "0" << 0 << 1 << false;
        // 32767 is the largest qint16, so one more would not fit; the mode after it is 0.
        QTest::newRow("top of the range") << "32767" << 32767 << 0 << true;
    }
    void storedModes() {
        QFETCH(QString, stored);
        QFETCH(int, mode);
        QFETCH(int, afterF2);
        QFETCH(bool, designStrip);
        Editor e;
        e.store(QStringLiteral("Tamayura"), QStringLiteral("Mode"), stored);
        app::MainWindow& w = e.start();
        QCOMPARE(int(w.effects().mode()), mode);
        if (designStrip) {
            const StripLook look = lookOf(w);
            QCOMPARE(look.height, 615);
            QCOMPARE(look.background, QColor(Qt::black));
            QVERIFY(look.picture);
            QVERIFY(!w.cardPanel()->inCardMode());
            QCOMPARE(w.effects().tables().soundFiles[0], QStringLiteral("/opt/tamayura/.wav"));
            QCOMPARE(flags(w.effects().tables().soundFlags) + flags(w.effects().tables().shootFlags),
                     QStringLiteral("0000000000"));
        }
        w.menu().changeModeAction->trigger();
        QCOMPARE(int(w.effects().mode()), afterF2);
    }

    void aRunningCardFollowsTheNewModeAtOnce() {
        Editor e;
        app::MainWindow& w = e.start();              // Card
        w.cardPanel()->queue(QStringLiteral("あ"));  // a run starts and brings the panel up
        // The clock is not moved in this test. The panel therefore shows because of the queued
        // character alone, before the first tick of the card timer.
        QVERIFY(!w.cardPanel()->isHidden());
        w.menu().changeModeAction->trigger();  // Normal
        QVERIFY(w.cardPanel()->isHidden());
        QVERIFY(w.cardPanel()->isRunning());  // the card timer goes on
        // Normal leads to Guilty and then to Card, so two changes are needed before the panel may
        // show again.
        w.menu().changeModeAction->trigger();
        w.menu().changeModeAction->trigger();  // Card again
        QVERIFY(!w.cardPanel()->isHidden());

        Editor idle;
        app::MainWindow& v = idle.start();
        QVERIFY(!v.cardPanel()->isRunning());
        for (int i = 0; i < 3; ++i) v.menu().changeModeAction->trigger();  // round to Card again
        QVERIFY(v.cardPanel()->isHidden());                                // no card running: the panel is left alone
    }
};

QTEST_MAIN(TestModes)
#include "test_modes.moc"
