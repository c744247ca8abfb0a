// The window's place and size by its outer frame, on a bare top-level widget.

#include "app/window_placement.h"
#include "support/scripted_services.h"

#include <QWidget>
#include <QtTest>

using app::WindowPlacement;
using testing::ScriptedServices;

namespace {

const QMargins kOpenbox(1, 20, 1, 5);  // left, top, right, bottom in pixels

// A bare window, 400 x 300 pixels. Frameless: Qt knows no frame of its own, so the
// frame is only what the window manager (the scripted screen) tells.
struct Window {
    ScriptedServices services;
    QWidget widget{nullptr, Qt::FramelessWindowHint};
    WindowPlacement placement{widget, services, services, services.twips()};
    Window() { widget.resize(400, 300); }
};

}  // namespace

class TestWindowPlacement : public QObject {
    Q_OBJECT
private slots:
    // A start opens 20 pixels on from the stored place, the frame included in the edge test.
    void startPlaces_data() {
        QTest::addColumn<QPoint>("stored");  // twips
        QTest::addColumn<QPoint>("placed");  // the frame's corner, pixels
        const QSize screen(1024, 768);
        const QSize outer(400 + 2, 300 + 25);
        QTest::newRow("20 pixels on") << QPoint(3000, 1500) << QPoint(220, 120);
        QTest::newRow("the frame's bottom at the screen's")
            << QPoint(3000, (screen.height() - outer.height() - 20) * 15) << QPoint(220, 768 - 325);
        QTest::newRow("a pixel past the bottom")
            << QPoint(3000, (screen.height() - outer.height() - 20 + 1) * 15) << QPoint(220, 0);
        QTest::newRow("a pixel past the right")
            << QPoint((screen.width() - outer.width() - 20 + 1) * 15, 1500) << QPoint(0, 120);
        QTest::newRow("above and left of the screen") << QPoint(-5000, -5000) << QPoint(0, 0);
    }
    void startPlaces() {
        QFETCH(QPoint, stored);
        QFETCH(QPoint, placed);
        Window w;
        w.services.frame = kOpenbox;
        QVERIFY(w.placement.refreshFrame());
        QCOMPARE(w.placement.outerGeometry().size(), QSize(402, 325));
        const QPoint start = w.placement.startPlace(stored);
        QCOMPARE(start, placed);
        w.placement.moveOuterTo(start);
        QCOMPARE(w.placement.outerGeometry().topLeft(), placed);
        QCOMPARE(w.widget.pos(), placed + QPoint(1, 20));
    }

    // A frame told only after the show is taken out of the restored size when it comes.
    void aLateFrameKeepsTheRestoredSize() {
        Window w;
        w.services.frame = std::nullopt;
        QVERIFY(!w.placement.refreshFrame());
        w.placement.restoreOuterSize(QSize(9000, 7500));
        QCOMPARE(w.widget.size(), QSize(600, 500));  // no frame known: all of it client
        w.widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.widget));
        QCOMPARE(w.widget.size(), QSize(600, 500));
        w.services.clock.advance(500);  // asked again meanwhile: nothing yet
        QCOMPARE(w.widget.size(), QSize(600, 500));
        w.services.frame = kOpenbox;
        w.services.clock.advance(50);
        QCOMPARE(w.widget.size(), QSize(598, 475));
        QCOMPARE(w.placement.outerGeometryTwips().size(), QSize(9000, 7500));
    }

    // The wait for a late frame ends, and a frame that comes after it changes nothing.
    void theWaitForAFrameEnds_data() {
        QTest::addColumn<QString>("meanwhile");
        QTest::newRow("after five seconds") << "wait";
        QTest::newRow("maximized and back") << "maximize";
        QTest::newRow("its size remembered") << "remember";
    }
    void theWaitForAFrameEnds() {
        QFETCH(QString, meanwhile);
        Window w;
        w.services.frame = std::nullopt;
        w.placement.refreshFrame();
        w.placement.restoreOuterSize(QSize(9000, 7500));
        w.widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.widget));
        if (meanwhile == QLatin1String("wait")) {
            w.services.clock.advance(5000);
        } else if (meanwhile == QLatin1String("maximize")) {
            w.widget.showMaximized();
            QTRY_VERIFY(w.widget.isMaximized());
            w.widget.showNormal();
            QTRY_VERIFY(!w.widget.isMaximized());
        } else {
            QCOMPARE(w.placement.outerSizeToRemember(), QSize(9000, 7500));
        }
        QCoreApplication::processEvents();
        const QSize before = w.widget.size();
        w.services.frame = kOpenbox;
        w.services.clock.advance(50);
        w.widget.move(w.widget.pos() + QPoint(5, 5));  // a move would take a frame known by now
        QCoreApplication::processEvents();
        QCOMPARE(w.widget.size(), before);
    }
};

QTEST_MAIN(TestWindowPlacement)
#include "test_window_placement.moc"
