// The built program under the window managers users have, each on an X server of
// this test's own, and without one: outer sizes and places are the frame's as the
// user sees it, the remembered size comes back the same, the dialogs are placed by
// their frames, the font dialog's OK alone changes nothing, and the client area is
// drawn the same whatever frame is around it.

#include "support/x_session.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using testing::poll;
using testing::PrivateDisplay;
using testing::runTool;
using testing::WindowPlace;

namespace {

constexpr int kTwipsPerPixel = 15;
const QSize kScreen(1280, 1024);
// Items of the 表示 menu, counted with Down from its top.
constexpr int kFontItem = 2, kSettingsItem = 5, kRememberSizeItem = 6, kAboutItem = 8;

// The program on a private display, with a private home (which later starts may share)
// and a folder of its own for emergency copies; killed on every way out.
struct Program {
    PrivateDisplay& display;
    const QString home;
    QTemporaryDir state;
    QProcess process;
    QString window;

    Program(PrivateDisplay& d, const QString& h) : display(d), home(h) {}
    QString xdo(const QStringList& args) { return runTool(display.env(), QStringLiteral("xdotool"), args); }
    QStringList windows() { return testing::visibleWindows(display.env(), process.processId()); }
    bool start(const QStringList& args = {}) {
        QProcessEnvironment env = display.env();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_STATE_HOME"), state.path());
        for (const char* im : {"QT_IM_MODULE", "XMODIFIERS", "GTK_IM_MODULE"}) env.remove(QString::fromLatin1(im));
        process.setWorkingDirectory(home);
        window = testing::startProgram(display, process, env, QStringLiteral(TAMAYURA_EXE), args);
        // Under a window manager, once it has framed the window.
        return !window.isEmpty() && poll([&] { return settled(window); }, 10000, 20);
    }
    bool settled(const QString& w) {
        const bool managed = testing::windowManagerRunning(display.env());
        const WindowPlace place = testing::windowPlace(display.env(), w);
        return !managed || !place.frame.isNull();
    }
    WindowPlace place(const QString& w) { return testing::windowPlace(display.env(), w); }
    WindowPlace place() { return place(window); }
    void focus() { xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window}); }
    void key(const QStringList& keys) { xdo(QStringList{QStringLiteral("key")} + keys); }
    // Opens the 表示 menu by its title (the menus have no mnemonics) and runs the item,
    // once the menu shows (a window of the program's beside the ones before).
    void viewMenu(int item) {
        focus();
        const qsizetype before = windows().size();
        xdo({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QStringLiteral("122"),
             QStringLiteral("8"), QStringLiteral("click"), QStringLiteral("1")});
        poll([&] { return windows().size() > before; }, 5000, 20);
        QStringList keys(item, QStringLiteral("Down"));
        key(keys << QStringLiteral("Return"));
    }
    // A visible window of the program with this caption (a dialog), once framed.
    QString named(const QString& caption) {
        for (const QString& w : windows())
            if (xdo({QStringLiteral("getwindowname"), w}) == caption) return w;
        return QString();
    }
    QString windowNamed(const QString& caption, int timeoutMs = 5000) {
        QString found;
        poll(
            [&] {
                found = named(caption);
                return !found.isEmpty() && settled(found);
            },
            timeoutMs, 20);
        return found;
    }
    bool goneNamed(const QString& caption) {
        return poll([&] { return named(caption).isEmpty(); }, 3000, 20);
    }
    QImage shot() { return testing::windowShot(display.env(), window); }
    bool quit() {
        focus();
        key({QStringLiteral("ctrl+q")});
        return process.waitForFinished(5000);
    }
    ~Program() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(3000);
        }
    }
};

// The screen less the window manager's panels, as it says on the root window.
QSize workAreaSize(const PrivateDisplay& d) {
    const QString area =
        runTool(d.env(), QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_WORKAREA")});
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("= -?\\d+, -?\\d+, (\\d+), (\\d+)")).match(area);
    return m.hasMatch() ? QSize(m.captured(1).toInt(), m.captured(2).toInt()) : kScreen;
}

QString stored(const QString& home, const QString& key) {
    QSettings s(home + QStringLiteral("/config/KazahanaSoft/KazahanaSoft.ini"), QSettings::IniFormat);
    return s.value(key).toString();
}
QPoint storedPlace(const QString& home) {
    return QPoint(stored(home, QStringLiteral("Tamayura/Left")).toInt(),
                  stored(home, QStringLiteral("Tamayura/Top")).toInt()) /
           kTwipsPerPixel;
}
// Whether the stored place comes to be `expected` within 3 s: the editor writes it once its
// window is drawn.
bool placeStored(const QString& home, const QPoint& expected) {
    return poll([&] { return storedPlace(home) == expected; }, 3000);
}
QSize storedSize(const QString& home) {
    return QSize(stored(home, QStringLiteral("Tamayure/Width")).toInt(),
                 stored(home, QStringLiteral("Tamayure/Height")).toInt()) /
           kTwipsPerPixel;
}

QString describe(const WindowPlace& p) {
    return QStringLiteral("client %1,%2 %3x%4, frame %5 %6 %7 %8")
        .arg(p.client.x())
        .arg(p.client.y())
        .arg(p.client.width())
        .arg(p.client.height())
        .arg(p.frame.left())
        .arg(p.frame.top())
        .arg(p.frame.right())
        .arg(p.frame.bottom());
}

void windowManagers() {
    QTest::addColumn<QString>("wm");
    QTest::newRow("no window manager") << QString();
    QTest::newRow("openbox") << QStringLiteral("openbox");
    QTest::newRow("icewm") << QStringLiteral("icewm");
}

}  // namespace

class TestWindowManager : public QObject {
    Q_OBJECT

    bool startDisplay(PrivateDisplay& d, const QString& wm) {
        if (!wm.isEmpty() && QStandardPaths::findExecutable(wm).isEmpty()) return false;
        return d.start(wm);
    }

private slots:
    void initTestCase() {
        for (const char* tool : {"Xvfb", "xdotool", "xwininfo", "xprop", "import", "wmctrl"})
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                QFAIL(
                    qPrintable(QStringLiteral("needs %1 (scripts/packages.sh installs it)").arg(QLatin1String(tool))));
    }

    // The first start, the cascade of the next, the remembered size twice, a maximized close.
    void outerPlacesAndSizes_data() { windowManagers(); }
    void outerPlacesAndSizes() {
        QFETCH(QString, wm);
        PrivateDisplay d;
        QVERIFY2(startDisplay(d, wm), "no X server with this window manager");
        QTemporaryDir home;

        Program first(d, home.path());
        QVERIFY2(first.start(), "no window of the program");
        const WindowPlace start = first.place();
        QCOMPARE(start.frame.isNull(), wm.isEmpty());
        QCOMPARE(start.client.width(), 5520 / kTwipsPerPixel);  // the created client area
        QVERIFY2(placeStored(home.path(), start.outer().topLeft()), qPrintable(describe(start)));
        first.viewMenu(kRememberSizeItem);
        // Width and Height are two writes: wait for both.
        poll([&] { return !stored(home.path(), QStringLiteral("Tamayure/Height")).isEmpty(); }, 3000);
        QCOMPARE(storedSize(home.path()), start.outer().size());
        QVERIFY(first.quit());

        // A stored place from which the frame would pass the screen's bottom by a pixel starts at the top.
        {
            QTemporaryDir edgeHome;
            QDir(edgeHome.path()).mkpath(QStringLiteral("config/KazahanaSoft"));
            QSettings s(edgeHome.path() + QStringLiteral("/config/KazahanaSoft/KazahanaSoft.ini"),
                        QSettings::IniFormat);
            s.setValue(QStringLiteral("Tamayura/Top"),
                       (kScreen.height() - start.outer().height() - 20 + 1) * kTwipsPerPixel);
            s.sync();
            Program edge(d, edgeHome.path());
            QVERIFY(edge.start());
            QVERIFY2(edge.place().outer().top() == 0, qPrintable(describe(edge.place())));
        }

        for (int restart = 1; restart <= 2; ++restart) {
            Program next(d, home.path());
            QVERIFY(next.start());
            const WindowPlace now = next.place();
            QVERIFY2(now.outer().size() == start.outer().size(),
                     qPrintable(describe(now) + " after " + describe(start)));
            QCOMPARE(now.client.size(), start.client.size());
            QCOMPARE(now.outer().topLeft(), start.outer().topLeft() + QPoint(20, 20) * restart);
            QVERIFY2(placeStored(home.path(), now.outer().topLeft()), qPrintable(describe(now)));
            next.viewMenu(kRememberSizeItem);
            QVERIFY(poll([&] { return storedSize(home.path()) == now.outer().size(); }, 3000));
            QVERIFY(next.quit());
        }
        if (wm.isEmpty()) return;  // nothing maximizes without a window manager

        // Maximized: the size remembered is the maximized frame's; the place is the start's.
        Program maximized(d, home.path());
        QVERIFY(maximized.start());
        const QPoint placed = maximized.place().outer().topLeft();
        QVERIFY(placeStored(home.path(), placed));
        runTool(d.env(), QStringLiteral("wmctrl"),
                {QStringLiteral("-i"), QStringLiteral("-r"), maximized.window, QStringLiteral("-b"),
                 QStringLiteral("add,maximized_vert,maximized_horz")});
        // Maximized once the frame has settled: the same over two looks 100 ms apart.
        QSize full;
        QVERIFY(poll(
            [&] {
                const QSize now = maximized.place().outer().size();
                const bool settled = now == full && now.width() > kScreen.width() / 2;
                full = now;
                return settled;
            },
            3000, 100));
        maximized.viewMenu(kRememberSizeItem);
        QVERIFY(poll([&] { return storedSize(home.path()) == full; }, 3000));
        QVERIFY(maximized.quit());
        QCOMPARE(storedPlace(home.path()), placed);
        // Restored into the part of the screen the window manager leaves to windows: some
        // push a maximized window's borders off the screen, some keep a task bar.
        Program after(d, home.path());
        QVERIFY(after.start());
        const QSize outer = after.place().outer().size();
        const QSize workArea = workAreaSize(d);
        QVERIFY2(outer == full.boundedTo(workArea),
                 qPrintable(describe(after.place()) + QStringLiteral(", maximized %1x%2, work area %3x%4")
                                                          .arg(full.width())
                                                          .arg(full.height())
                                                          .arg(workArea.width())
                                                          .arg(workArea.height())));
    }

    void dialogsArePlacedByTheirFrames_data() { windowManagers(); }
    void dialogsArePlacedByTheirFrames() {
        QFETCH(QString, wm);
        PrivateDisplay d;
        QVERIFY2(startDisplay(d, wm), "no X server with this window manager");
        QTemporaryDir home;
        Program p(d, home.path());
        QVERIFY(p.start());

        p.viewMenu(kAboutItem);
        const QString about = p.windowNamed(QStringLiteral("バージョン情報"));
        QVERIFY2(!about.isEmpty(), "the About box did not appear");
        const QRect box = p.place(about).outer();
        QVERIFY2(
            qAbs(box.center().x() - kScreen.width() / 2) <= 1 && qAbs(box.center().y() - kScreen.height() / 2) <= 1,
            qPrintable("the About box's frame is centred: " + describe(p.place(about))));
        // Its OK button (1815 x 375 twips at 360, 2820) closes it on a left click.
        p.xdo({QStringLiteral("mousemove"), QStringLiteral("--window"), about, QStringLiteral("84"),
               QStringLiteral("200"), QStringLiteral("click"), QStringLiteral("1")});
        QVERIFY2(p.goneNamed(QStringLiteral("バージョン情報")), "OK closes the About box");
        // The main window's controls are drawn in its own X window, not in windows of their
        // own (Qt's user-time window is a child of every window it maps).
        const QString children = runTool(d.env(), QStringLiteral("xwininfo"),
                                         {QStringLiteral("-id"), p.window, QStringLiteral("-children")});
        QVERIFY2(!children.contains(QLatin1String("(\"tamayura\" \"Tamayura\")")), qPrintable(children));

        p.viewMenu(kSettingsItem);
        const QString settings = p.windowNamed(QStringLiteral("設定"));
        QVERIFY2(!settings.isEmpty(), "the settings dialog did not appear");
        QCOMPARE(p.place(settings).outer().topLeft(), QPoint(2310, 2235) / kTwipsPerPixel);
    }

    // A message box at start (here: the named file cannot be read) leaves the window
    // where the cascade puts it, and the close keeps that place for the next start.
    void aBoxAtStartKeepsTheCascade_data() { windowManagers(); }
    void aBoxAtStartKeepsTheCascade() {
        QFETCH(QString, wm);
        PrivateDisplay d;
        QVERIFY2(startDisplay(d, wm), "no X server with this window manager");
        QTemporaryDir home;
        QDir(home.path()).mkpath(QStringLiteral("config/KazahanaSoft"));
        {
            QSettings s(home.path() + QStringLiteral("/config/KazahanaSoft/KazahanaSoft.ini"), QSettings::IniFormat);
            s.setValue(QStringLiteral("Tamayura/Top"), 1650);
            s.setValue(QStringLiteral("Tamayura/Left"), 1650);
        }
        Program p(d, home.path());
        QVERIFY2(p.start({home.path()}), "no window of the program");  // a folder: no file to read
        const QString box = p.window;
        p.focus();  // the box takes the keys once X has given it the focus
        p.key({QStringLiteral("Return")});
        QString main;
        QVERIFY2(poll(
                     [&] {
                         const QStringList shown = p.windows();
                         main = shown.size() == 1 && shown[0] != box ? shown[0] : QString();
                         return !main.isEmpty() && p.settled(main);
                     },
                     5000, 20),
                 "the main window did not come after the box");
        p.window = main;
        const QPoint expected = QPoint(1650, 1650) / kTwipsPerPixel + QPoint(20, 20);
        QVERIFY2(p.place().outer().topLeft() == expected, qPrintable(describe(p.place())));
        QVERIFY(placeStored(home.path(), expected));
        QVERIFY(p.quit());
        QCOMPARE(storedPlace(home.path()), expected);
    }

    // OK in the font dialog without touching it leaves the font, and the stored name, as they were.
    void fontDialogOkAloneChangesNothing_data() { windowManagers(); }
    void fontDialogOkAloneChangesNothing() {
        QFETCH(QString, wm);
        PrivateDisplay d;
        QVERIFY2(startDisplay(d, wm), "no X server with this window manager");
        QTemporaryDir home;
        Program p(d, home.path());
        QVERIFY(p.start());
        p.viewMenu(kFontItem);
        const QString caption = QStringLiteral("フォントの選択");  // Qt's font dialog, in Japanese
        const QString dialog = p.windowNamed(caption);
        QVERIFY2(!dialog.isEmpty(), "the font dialog did not appear");
        p.xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), dialog});
        p.key({QStringLiteral("Return")});
        QVERIFY2(p.goneNamed(caption), "OK closes the font dialog");
        QVERIFY(p.quit());
        QCOMPARE(stored(home.path(), QStringLiteral("Tamayura/Font")), QStringLiteral("ＭＳ ゴシック"));
        QCOMPARE(stored(home.path(), QStringLiteral("Tamayura/FontSize")), QStringLiteral("9"));
    }

    // The client area in each mode, with each frame around it, against the one without.
    void theClientAreaIsDrawnTheSame() {
        QList<QImage> bare;  // Card, Normal, Guilty, without a window manager
        for (const QString& wm : {QString(), QStringLiteral("openbox"), QStringLiteral("icewm")}) {
            PrivateDisplay d;
            QVERIFY2(startDisplay(d, wm), qPrintable("no X server with " + wm));
            QTemporaryDir home;
            Program p(d, home.path());
            QVERIFY(p.start());
            for (int mode = 0; mode < 3; ++mode) {
                if (mode > 0) {
                    p.focus();
                    p.key({QStringLiteral("F2")});
                }
                QThread::msleep(400);  // the mode's strip drawn, the figure at rest
                const QImage shot = p.shot().convertToFormat(QImage::Format_RGB32);
                QVERIFY(!shot.isNull());
                if (wm.isEmpty()) {
                    bare << shot;
                    continue;
                }
                QCOMPARE(shot.size(), bare[mode].size());
                // The caret blinks where the window has the focus: a line of its height may differ.
                int differing = 0;
                for (int y = 0; y < shot.height(); ++y)
                    for (int x = 0; x < shot.width(); ++x) differing += shot.pixel(x, y) != bare[mode].pixel(x, y);
                QVERIFY2(
                    differing <= 20,
                    qPrintable(QStringLiteral("%1, mode step %2: %3 pixels differ").arg(wm).arg(mode).arg(differing)));
            }
        }
    }
};

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);  // QImage only; the program runs on the private displays
    TestWindowManager test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_window_manager.moc"
