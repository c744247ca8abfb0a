#include "effects/modes.h"
#include "effects/status_strip.h"

#include <QtTest>

// The strip on its own: its look for each mode, in the colours of the window it sits in.
class TestStatusStrip : public QObject {
    Q_OBJECT
private slots:
    void looksByMode_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("height");  // twips
        QTest::addColumn<bool>("card");   // white on black, else the window's colours
        QTest::newRow("Guilty") << 0 << 615 << false;
        QTest::newRow("Card") << 1 << 615 << true;
        QTest::newRow("Normal") << 2 << 240 << false;
    }
    void looksByMode() {
        QFETCH(int, mode);
        QFETCH(int, height);
        QFETCH(bool, card);
        QWidget window;
        QPalette p = window.palette();
        p.setColor(QPalette::WindowText, QColor(10, 20, 30));
        p.setColor(QPalette::Window, QColor(200, 190, 180));
        window.setPalette(p);
        effects::StatusStrip strip(&window);
        strip.setMode(effects::Card == mode ? effects::Normal : effects::Card);  // from another look
        strip.setMode(qint16(mode));
        QCOMPARE(strip.heightTwips(), height);
        QCOMPARE(strip.palette().color(QPalette::WindowText), card ? QColor(Qt::white) : QColor(10, 20, 30));
        QCOMPARE(strip.palette().color(QPalette::Window), card ? QColor(Qt::black) : QColor(200, 190, 180));

        // A mode outside the cycle (an edited settings file) changes nothing.
        strip.setMode(7);
        QCOMPARE(strip.heightTwips(), height);
        QCOMPARE(strip.palette().color(QPalette::Window), card ? QColor(Qt::black) : QColor(200, 190, 180));
    }
};

QTEST_MAIN(TestStatusStrip)
#include "test_status_strip.moc"
