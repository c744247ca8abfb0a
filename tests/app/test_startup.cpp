/*
 * Starts the editor's main window over a scripted set of services and checks what it takes from
 * the command line and the settings store, and what it writes back at start and close. A test puts
 * stored values, screen, frame, arguments or answers into an Editor, starts it, and reads the
 * result from the window and from the recorded writes and messages. Order matters: what the start
 * is to see must be stored before it, and the place reaches the store only once the event loop
 * runs. Sizes and places are in twips, 15 to the pixel here.
 */
#include "support/editor_fixture.h"

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

using platform::Answer;
using platform::MessageButtons;
using testing::Editor;

namespace {
// The two sections differ only in their last letter. The remembered window size lives under S and
// the other settings under T, so a mixed-up constant would store a value where the start does not
// look for it.
const QString T = QStringLiteral("Tamayura");
const QString S = QStringLiteral("Tamayure");
}  // namespace

// Qt Test runs the private slots as tests, and a slot with the suffix _data supplies the rows of
// the one it is named after. A failed QCOMPARE or QVERIFY returns from the slot at once, so lines
// behind it cannot be relied on for cleaning up.
class TestStartup : public QObject {
    Q_OBJECT
private slots:
    // Pins down the defaults: with nothing stored, what is checked after the start comes from the
    // created window and the built-in settings.
    void firstStartOnAnEmptyStore() {
        Editor e;
        app::MainWindow& w = e.create();
        const QRect created = w.outerGeometryTwips();
        QCOMPARE(created.topLeft(), QPoint(1665, 1950));
        QCOMPARE(w.clientSizeTwips(), QSize(5520, 4560));
        e.start();

        // Placed 20 pixels lower and further right, and written as the event loop starts, first of all.
        QCOMPARE(w.outerGeometryTwips().topLeft(), QPoint(1665 + 300, 1950 + 300));
        QCOMPARE(e.services.settingWrites.mid(0, 2), QStringList({"Tamayura/Top=2250", "Tamayura/Left=1965"}));
        // Exactly these two: falling back to a default must not write that default into the user's
        // file.
        QCOMPARE(e.services.settingWrites.size(), 2);
        QCOMPARE(w.clientSizeTwips(), QSize(5520, 4560));

        QVERIFY(!w.editor()->wordWrap());
        // View 0 is the unwrapped view and view 1 the wrapped one; one is shown at a time. Both
        // must carry the font, or switching the wrap would change the look of the text.
        QVERIFY(!w.editor()->view(0)->isHidden());
        QVERIFY(w.editor()->view(1)->isHidden());
        QVERIFY(!w.menu().wordWrapAction->isChecked());
        for (auto* view : {w.editor()->view(0), w.editor()->view(1)}) {
            QCOMPARE(view->font().family(), QStringLiteral("ＭＳ ゴシック"));
            QCOMPARE(view->font().pointSizeF(), 9.0);
        }
        QCOMPARE(w.effects().soundSwitch(), 1);
        QVERIFY(w.menu().soundAction->isChecked());
        QCOMPARE(w.effects().useDefaults(), 1);

        QCOMPARE(w.effects().mode(), qint16(effects::Card));
        QVERIFY(w.cardPanel()->inCardMode());
        // One sound name per key class, the index being the class digit; class 2 alone has a
        // different one.
        const QStringList names{"kasha", "kasha", "chara", "kasha", "kasha"};
        for (int i = 0; i < 5; ++i)
            QCOMPARE(w.effects().tables().soundFiles[i], QStringLiteral("/opt/tamayura/%1.wav").arg(names[i]));
        QCOMPARE(w.effects().tables().soundFlags[2], 1);
        QCOMPARE(w.effects().tables().shootFlags[4], 0);

        QCOMPARE(w.windowTitle(), QStringLiteral("名称未定  Tamayura"));
        QCOMPARE(w.statusStrip()->text(), QStringLiteral("名称未定"));
        QCOMPARE(w.document().title(), QStringLiteral("名称未定"));
        QVERIFY(!w.document().isModified());
        QCOMPARE(e.saveTarget(), QStringLiteral("<none>"));
        QCOMPARE(w.document().saveAsProposal(), QStringLiteral("名称未定"));
        QVERIFY(!w.menu().saveAction->isEnabled());
    }

    void cascadeWrapsAtTheScreenEdge_data() {
        // Room is counted after the cascade step: 0 lets the window end exactly on the screen's
        // edge, which still fits, and -15 pushes it one pixel over. The 150 on the other axis
        // leaves ten pixels free, so that only one axis can wrap in a row.
        QTest::addColumn<int>("roomBelow");  // twips between the placed window's bottom and the screen's
        QTest::addColumn<int>("roomRight");
        QTest::addColumn<bool>("topWraps");
        QTest::addColumn<bool>("leftWraps");
        QTest::newRow("fits exactly") << 0 << 0 << false << false;
        QTest::newRow("one pixel past the bottom") << -15 << 150 << true << false;
        QTest::newRow("one pixel past the right") << 150 << -15 << false << true;
    }
    void cascadeWrapsAtTheScreenEdge() {
        QFETCH(int, roomBelow);
        QFETCH(int, roomRight);
        QFETCH(bool, topWraps);
        QFETCH(bool, leftWraps);
        Editor e;
        // The window is created first because the stored place is worked out from its outer size;
        // the start, which reads the store, comes after.
        const QSize outer = e.create().outerGeometryTwips().size();
        const QSize screen = e.services.screenTwips;
        // Stored places that land 20 pixels further on at the wanted distance from the edge.
        const int top = screen.height() - outer.height() - roomBelow - 300;
        // The start adds 300, so the right edge lands at the screen's width less roomRight. With
        // roomRight -15 it lies 15 twips outside and the left goes to 0.
        const int left = screen.width() - outer.width() - roomRight - 300;
        e.store(T, "Top", QString::number(top));
        e.store(T, "Left", QString::number(left));
        e.start();
        const QPoint placed = e.window->outerGeometryTwips().topLeft();
        // An axis that wraps starts at 0 while the other keeps its step of 300, and the place
        // written is the one after wrapping.
        QCOMPARE(placed.y(), topWraps ? 0 : top + 300);
        QCOMPARE(placed.x(), leftWraps ? 0 : left + 300);
        QCOMPARE(e.services.stored(T, "Top"), QString::number(placed.y()));
        QCOMPARE(e.services.stored(T, "Left"), QString::number(placed.x()));
    }

    // The start's place is written as the event loop starts. A close that comes first
    // writes where the window closes, and the start's place does not come after it.
    void aCloseBeforeTheEventLoopKeepsItsPlace() {
        Editor e;
        app::MainWindow& w = e.create();
        // The window's own start() leaves the place write pending, unlike the fixture's start(),
        // after which the write is already recorded.
        w.start();
        // Moves the window by 600 twips, so that the place at the close cannot be mistaken for the
        // start's.
        w.move(w.pos() + QPoint(40, 0));
        const int left = w.outerGeometryTwips().left();
        QVERIFY(w.close());
        // Gives a write still pending from the start its chance to run; without this a late
        // overwrite would go unnoticed.
        QCoreApplication::processEvents();
        QCOMPARE(e.services.stored(T, "Left"), QString::number(left));
    }

    void oddStoredPlaces_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("placed");
        // Text without a leading number counts as 0, and the cascade step then makes it 300.
        QTest::newRow("text reads as 0") << "abc" << 300;
        // -5000 + 300 is -4700, still above the screen, so the window is put at 0.
        QTest::newRow("above the screen starts at its edge") << "-5000" << 0;
        // A number that does not fit 32 bits falls back to the created top, 1950, which then takes
        // the usual step to 2250.
        QTest::newRow("past 32 bits keeps the created place") << "99999999999" << 1950 + 300;
    }
    void oddStoredPlaces() {
        QFETCH(QString, stored);
        QFETCH(int, placed);
        Editor e;
        e.store(T, "Top", stored);
        QCOMPARE(e.start().outerGeometryTwips().top(), placed);
    }

    // clang-format off
    void rememberedSize_data() {
        QTest::addColumn<QString>("width");
        QTest::addColumn<QString>("height");
        QTest::addColumn<QSize>("available");  // the screen without its panels, pixels; empty: 1024 x 768
        QTest::addColumn<QSize>("outer");      // empty: the created size
        QTest::newRow("no size stored") << QString() << QString() << QSize() << QSize();
        // One unusable dimension drops the pair: the valid 6000 is not applied on its own.
        QTest::newRow("width -1 keeps the created size") << "-1" << "6000" << QSize() << QSize();
        QTest::newRow("height -1 keeps the created size") << "6000" << "-1" << QSize() << QSize();
        QTest::newRow("zero keeps the created size") << "0" << "6000" << QSize() << QSize();
        QTest::newRow("applied") << "9000" << "7500" << QSize() << QSize(9000, 7500);
        // 40005 x 33000 twips are 2667 x 2200 pixels. Both numbers exceed 32767, and the screen of
        // 57600 x 36000 twips has room for them.
        QTest::newRow("past the 16-bit range, on a screen that holds it") << "40005" << "33000" << QSize(3840, 2400) << QSize(40005, 33000);
        QTest::newRow("from a larger screen: fitted") << "28800" << "23040" << QSize() << QSize(15360, 11520);
        // The dimensions are fitted separately: 740 pixels are 11100 twips, which cuts the height,
        // while the width of 12000 fits and stays.
        QTest::newRow("past the panels: fitted") << "12000" << "12000" << QSize(1024, 740) << QSize(12000, 11100);
        QTest::newRow("far too large: fitted") << "1500000" << "1500000" << QSize() << QSize(15360, 11520);
        QTest::newRow("too narrow to use: widened") << "15" << "6000" << QSize() << QSize(3000, 6000);
        // The least height of 1600 twips is no whole number of pixels: 1600 / 15 is 106.7, which
        // becomes 107 pixels or 1605 twips.
        QTest::newRow("too low to use: heightened") << "6000" << "15" << QSize() << QSize(6000, 1605);  // 1600, to the pixel
    }
    // clang-format on
    void rememberedSize() {
        QFETCH(QString, width);
        QFETCH(QString, height);
        QFETCH(QSize, available);
        QFETCH(QSize, outer);
        Editor e;
        if (!available.isEmpty()) e.services.screenTwips = e.services.availableTwips = available * 15;
        const QSize created = e.create().outerGeometryTwips().size();
        // A null string in the row means that the key is absent from the store, which is a
        // different case from a stored text that is unusable.
        if (!width.isNull()) e.store(S, "Width", width);
        if (!height.isNull()) e.store(S, "Height", height);
        e.start();
        QCOMPARE(e.window->outerGeometryTwips().size(), outer.isEmpty() ? created : outer);
        // What was remembered stays until the user remembers a size again.
        QCOMPARE(e.services.stored(S, "Width"), width);
        QCOMPARE(e.services.stored(S, "Height"), height);
    }

    // A frame the platform tells only once the window is shown (a window manager
    // that announces none before the map, Qt's own title bar on Wayland) is taken
    // out of the restored size when it comes: remembered and restored three times,
    // the window stays the size it was.
    void aFrameLearntAfterTheShowKeepsTheSize() {
        // Stands for the user's file between runs: each round starts a fresh Editor on it and
        // takes the settings back at the end.
        QMap<QString, QString> store;
        store.insert(QStringLiteral("KazahanaSoft/Tamayure/Width"), QStringLiteral("9000"));
        store.insert(QStringLiteral("KazahanaSoft/Tamayure/Height"), QStringLiteral("7500"));
        for (int start = 0; start < 3; ++start) {
            Editor e;
            // No frame is known before the show, so the restored size is at first applied without
            // one.
            e.services.frame = std::nullopt;
            e.services.settings = store;
            app::MainWindow& w = e.start();
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            // Without a real frame the sizes below would agree for no reason, so the test fails
            // here rather than pass without testing anything.
            QVERIFY2(w.frameGeometry() != w.geometry(),
                     "the platform put no frame around the window: nothing to learn");
            // The frame arrives through the event loop, hence the retry. If it were not taken out
            // of the size, a title bar of 20 pixels would add 300 twips in each round.
            QTRY_COMPARE(w.outerGeometryTwips().size(), QSize(9000, 7500));
            w.menu().rememberSizeAction->trigger();
            QCOMPARE(e.services.stored(S, "Width"), QStringLiteral("9000"));
            QCOMPARE(e.services.stored(S, "Height"), QStringLiteral("7500"));
            store = e.services.settings;
        }
    }

    // Where the compositor places the windows (Wayland), the stored place is neither
    // applied nor overwritten, at the start or at the close.
    void aPlaceTheEditorCannotSetIsKept() {
        Editor e;
        e.services.windowsPlaceable = false;
        e.store(T, "Top", "2000");
        e.store(T, "Left", "3000");
        app::MainWindow& w = e.start();
        // Still 2000, not 2300: the cascade step is left out too. Only the values are compared, so
        // writing the stored place back unchanged is allowed.
        QCOMPARE(e.services.stored(T, "Top"), QStringLiteral("2000"));
        QCOMPARE(e.services.stored(T, "Left"), QStringLiteral("3000"));
        w.close();
        QCOMPARE(e.services.stored(T, "Top"), QStringLiteral("2000"));
        QCOMPARE(e.services.stored(T, "Left"), QStringLiteral("3000"));
        QVERIFY(e.services.settings.contains(QStringLiteral("KazahanaSoft/Tamayura/Mode")));  // the close did write
    }

    // Under a window manager the outer size and place are the frame's, known before
    // the first show: the frame is neither left out of the edge test nor added
    // again on every start after the size was remembered.
    void theWindowManagersFrameCounts_data() {
        QTest::addColumn<QMargins>("frame");  // left, top, right, bottom in pixels
        QTest::newRow("no window manager") << QMargins();
        QTest::newRow("openbox") << QMargins(1, 20, 1, 5);
        QTest::newRow("a thick frame") << QMargins(4, 24, 4, 4);
    }
    void theWindowManagersFrameCounts() {
        QFETCH(QMargins, frame);
        const QSize client(5520, 4560);
        QMap<QString, QString> store;
        // One run on the shared store: frame and settings must be in place before the start. The
        // store is copied back right after it, so what a test writes later has to be copied again.
        auto startWith = [&](Editor& e) -> app::MainWindow& {
            e.services.frame = frame;
            e.services.settings = store;
            app::MainWindow& w = e.start();
            store = e.services.settings;
            return w;
        };
        // For the openbox row this is 30 x 375 twips. Its outer corner then stands at 1665 - 15 +
        // 300 = 1950 across and 1950 - 300 + 300 = 1950 down.
        const QSize frameTwips(15 * (frame.left() + frame.right()), 15 * (frame.top() + frame.bottom()));
        {
            Editor e;
            app::MainWindow& w = startWith(e);
            const QRect outer = w.outerGeometryTwips();
            QCOMPARE(w.clientSizeTwips(), client);
            QCOMPARE(outer.size(), w.geometry().size() * 15 + frameTwips);
            // The created client area stands at 1665, 1950; its frame is 20 pixels further on.
            QCOMPARE(outer.topLeft(), QPoint(1665 - 15 * frame.left() + 300, 1950 - 15 * frame.top() + 300));
            QCOMPARE(e.services.stored(T, "Top"), QString::number(outer.top()));
            QCOMPARE(e.services.stored(T, "Left"), QString::number(outer.left()));
            w.menu().rememberSizeAction->trigger();
            // The copy made in startWith is older than the remembered size, so without this one
            // the restarts would find no size.
            store = e.services.settings;
            QCOMPARE(e.services.stored(S, "Width"), QString::number(outer.width()));
            QCOMPARE(e.services.stored(S, "Height"), QString::number(outer.height()));
        }
        // The stored size is the outer one. A start that took it for the client size would add the
        // frame again, and the client would grow with each restart.
        for (int restart = 0; restart < 2; ++restart) {  // the same size every time
            Editor e;
            app::MainWindow& w = startWith(e);
            QCOMPARE(w.clientSizeTwips(), client);
            QCOMPARE(w.outerGeometryTwips().size().width(), store.value("KazahanaSoft/Tamayure/Width").toInt());
            QCOMPARE(w.outerGeometryTwips().size().height(), store.value("KazahanaSoft/Tamayure/Height").toInt());
        }
        // A place whose frame would pass the screen's bottom by a pixel starts at the top.
        Editor e;
        e.services.frame = frame;
        // The frame is added by hand so that the limit is the frame's bottom edge. An edge test on
        // the client area alone would see 375 twips more room in the openbox row and not wrap.
        const int createdOuterHeight = 15 * (e.create().height() + frame.top() + frame.bottom());
        e.store(T, "Top", QString::number(e.services.screenTwips.height() - createdOuterHeight - 300 + 15));
        e.start();
        QCOMPARE(e.window->outerGeometryTwips().top(), 0);
    }

    void editedStoreValuesStartCleanly() {
        Editor e;
        // Past the 16-bit range, so the default mode stays, whereas "abc" for the sound switch
        // below reads as 0 and turns the sound off.
        e.store(T, "Mode", "99999");
        e.store(T, "Orikaesi", "maybe");
        e.store(T, "FontSize", "");
        e.store(T, "Font", "");
        e.store(T, "Narasu", "abc");
        // Off, so that the class values stored below count rather than the mode's default tables.
        e.store(T, "UseDefoult", "0");
        e.store(T, "Narasu0", "99999999999");
        e.store(T, "Dance1", "2.5");
        app::MainWindow& w = e.start();
        QCOMPARE(w.effects().mode(), qint16(effects::Card));
        QVERIFY(!w.editor()->wordWrap());
        QCOMPARE(w.editor()->view(0)->font().pointSizeF(), 9.0);
        QCOMPARE(w.editor()->view(0)->font().family(), QStringLiteral("ＭＳ ゴシック"));
        QCOMPARE(w.effects().soundSwitch(), 0);
        QVERIFY(!w.menu().soundAction->isChecked());
        QCOMPARE(w.effects().tables().soundFlags[0], 1);
        QCOMPARE(w.effects().tables().shootFlags[1], 2);  // 2.5 rounds to even
        // No sound is stored for class 3, so it gets the window's default sound, not the one the
        // mode's table gave it on the first start.
        QCOMPARE(w.effects().tables().soundFiles[3], QStringLiteral("/opt/tamayura/baang.wav"));
    }

    // clang-format off
    void storedWindowSettingsApply_data() {
        QTest::addColumn<QString>("orikaesi");
        QTest::addColumn<QString>("fontSize");
        // An int rather than a bool because it also serves as the index of the view that must be
        // showing.
        QTest::addColumn<int>("wrapped");
        QTest::addColumn<double>("size");
        QTest::newRow("wrap on, fractional size") << "True" << "10.5" << 1 << 10.5;
        // The font size must be a number as a whole. Taking the leading number, as the place does,
        // would give 12 here.
        QTest::newRow("size with a unit is no size") << "False" << "12pt" << 0 << 9.0;
        // A proper number, but outside the sizes a view can take, so the default of 9 points
        // stays.
        QTest::newRow("absurd size") << "False" << "100000" << 0 << 9.0;
    }
    // clang-format on
    void storedWindowSettingsApply() {
        QFETCH(QString, orikaesi);
        QFETCH(QString, fontSize);
        QFETCH(int, wrapped);
        QFETCH(double, size);
        Editor e;
        e.store(T, "Orikaesi", orikaesi);
        e.store(T, "FontSize", fontSize);
        e.store(T, "Font", "ＭＳ Ｐ明朝");
        app::MainWindow& w = e.start();
        QCOMPARE(int(w.editor()->wordWrap()), wrapped);
        QCOMPARE(w.menu().wordWrapAction->isChecked(), wrapped == 1);
        QVERIFY(!w.editor()->view(wrapped)->isHidden());
        QVERIFY(w.editor()->view(1 - wrapped)->isHidden());
        for (auto* view : {w.editor()->view(0), w.editor()->view(1)}) {
            QCOMPARE(view->font().family(), QStringLiteral("ＭＳ Ｐ明朝"));
            QCOMPARE(view->font().pointSizeF(), size);
        }
    }

    void commandLine_data() {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<bool>("afterDashes");
        QTest::addColumn<bool>("untitled");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("empty") << "" << false << true << "名称未定";
        QTest::newRow("-n") << "-n" << false << true << "名称未定";
        QTest::newRow("-n after -- is a file") << "-n" << true << false << "-n";
        QTest::newRow("-N is a path") << "-N" << false << false << "-N";
        QTest::newRow("quoted path loses its quotes") << "\"/tmp/a b.txt\"" << false << false << "/tmp/a b.txt";
        QTest::newRow("a quote at one end is part of the name") << "\"q\".txt" << false << false << "\"q\".txt";
        // Only a pair of quotes is removed. Cutting off the first and last character unchecked
        // would turn this into /tmp/ab.txt.
        QTest::newRow("an opening quote alone is kept") << "\"/tmp/ab.txtX" << false << false << "\"/tmp/ab.txtX";
        QTest::newRow("unquoted path with spaces is taken whole") << "/tmp/a b.txt" << false << false << "/tmp/a b.txt";
        QTest::newRow("quotes with nothing between name no file") << "\"\"" << false << true << "名称未定";
        // The system would end the name at the NUL: another file.
        QTest::newRow("a URL with %00 names no file") << "file:///tmp/a%00.txt" << false << true << "名称未定";
    }
    void commandLine() {
        QFETCH(QString, arguments);
        QFETCH(bool, afterDashes);
        QFETCH(bool, untitled);
        QFETCH(QString, fileName);
        Editor e;
        e.services.arguments = arguments;
        e.services.argumentsAfterDashes = afterDashes;
        app::MainWindow& w = e.start();
        // A file that could not be loaded still lends its name to the Save As proposal, though the
        // document has no save target and no title.
        QCOMPARE(w.document().saveAsProposal(), fileName);
        QCOMPARE(e.saveTarget(), QStringLiteral("<none>"));  // none of these files exists
        QCOMPARE(w.document().title(), untitled ? QStringLiteral("名称未定") : QString());
        // A file that is not loaded leaves the created caption and an empty strip.
        QCOMPARE(w.windowTitle(), untitled ? QStringLiteral("名称未定  Tamayura") : QStringLiteral("Tamayura"));
        QCOMPARE(w.statusStrip()->text(), untitled ? QStringLiteral("名称未定") : QString());
        // A name that opens nothing is told.
        QCOMPARE(e.services.messages.size(), untitled && !arguments.contains(QLatin1String("%00")) ? 0 : 1);
    }

    // Quoted, a name loses its quotes, unless a file is called so, quotes and all.
    void commandLineFileThatExistsGivesItsTitle_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("argument");
        QTest::newRow("quoted") << "メモ 1.txt"
                                << "\"メモ 1.txt\"";
        // The file exists under its quoted name, so the argument as given has to be tried before
        // its quotes are taken off.
        QTest::newRow("a file whose name has the quotes") << "\"メモ\""
                                                          << "\"メモ\"";
    }
    void commandLineFileThatExistsGivesItsTitle() {
        QFETCH(QString, name);
        QFETCH(QString, argument);
        QTemporaryDir dir;
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        const QString before = QDir::currentPath();
        // With an absolute path the quotes would stand inside the argument, not at its ends, and
        // the second row would test nothing.
        QVERIFY(QDir::setCurrent(dir.path()));  // names relative to where the editor starts
        Editor e;
        e.services.arguments = argument;
        const QString title = e.start().document().title();
        // The current directory belongs to the whole process, so it is put back before the
        // comparison, which returns from the slot when it fails.
        QDir::setCurrent(before);
        QCOMPARE(title, name);
    }

    void closeQuery_data() {
        QTest::addColumn<bool>("modified");
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<bool>("closes");
        QTest::newRow("clean closes without asking") << false << Answer::Ok << true;
        QTest::newRow("modified, OK") << true << Answer::Ok << true;
        QTest::newRow("modified, Cancel keeps the window") << true << Answer::Cancel << false;
    }
    void closeQuery() {
        QFETCH(bool, modified);
        QFETCH(Answer, answer);
        QFETCH(bool, closes);
        Editor e;
        app::MainWindow& w = e.start();
        w.show();
        if (modified) QTest::keyClicks(w.currentView(), QStringLiteral("x"));
        // Queued in the clean row as well, where it must stay unused: the message count below
        // shows that nothing was asked.
        e.services.messageAnswers << answer;
        // Leaves the start's own writes out of what is compared after the close.
        const int writesBefore = e.services.settingWrites.size();

        QCOMPARE(w.close(), closes);
        QCOMPARE(w.isVisible(), !closes);
        QCOMPARE(e.services.messages.size(), modified ? 1 : 0);
        if (modified) {
            QCOMPARE(e.services.messages[0].prompt,
                     QStringLiteral("文章が変更されています。\r\n保存せずに終了しますか？"));
            QCOMPARE(e.services.messages[0].buttons, MessageButtons::OkCancelDefaultCancel);
        }
        const QStringList written = e.services.settingWrites.mid(writesBefore);
        if (!closes) {
            // A cancelled close must leave the file as it was: the settings are written only once
            // the close goes ahead.
            QVERIFY(written.isEmpty());
            return;
        }
        QStringList keys;
        for (const QString& entry : written) keys << entry.section(QLatin1Char('='), 0, 0);
        // The order is checked along with the keys, place first.
        QCOMPARE(keys, QStringList({"Tamayura/Top", "Tamayura/Left", "Tamayura/Orikaesi", "Tamayura/Font",
                                    "Tamayura/FontSize", "Tamayura/Mode", "Tamayura/UseDefoult"}));
        QCOMPARE(written.mid(2), QStringList({"Tamayura/Orikaesi=False", "Tamayura/Font=ＭＳ ゴシック",
                                              "Tamayura/FontSize=9", "Tamayura/Mode=1", "Tamayura/UseDefoult=1"}));
    }

    void exitCommandRunsTheCloseQuery() {
        Editor e;
        app::MainWindow& w = e.start();
        w.show();
        QTest::keyClicks(w.currentView(), QStringLiteral("x"));
        // Serves the first exit only. The second finds the queue empty and gets the fixture's
        // standard answer, OK.
        e.services.messageAnswers << Answer::Cancel;
        w.menu().exitAction->trigger();
        QVERIFY(w.isVisible());
        QCOMPARE(e.services.messages.size(), 1);
        w.menu().exitAction->trigger();  // unscripted: OK
        QVERIFY(!w.isVisible());
    }

    // The search dialog open beside the window changes nothing: one question.
    void quittingWithTheSearchDialogOpenAsksOnce_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("終了") << "exit";
        QTest::newRow("the window's close") << "close";
    }
    void quittingWithTheSearchDialogOpenAsksOnce() {
        QFETCH(QString, how);
        Editor e;
        app::MainWindow& w = e.start();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTest::keyClicks(w.currentView(), QStringLiteral("x"));
        w.menu().searchAction->trigger();
        // The dialog is modeless, so the trigger returns while it is open and the test can go on
        // to quit the main window.
        QTRY_VERIFY(w.findChild<QDialog*>() && w.findChild<QDialog*>()->isVisible());
        if (how == QLatin1String("exit"))
            w.menu().exitAction->trigger();
        else
            QVERIFY(w.close());
        // Lets close events still in the queue run, so that a second question would show up in the
        // count.
        QCoreApplication::processEvents();
        QCOMPARE(e.services.messages.size(), 1);
        QVERIFY(!w.isVisible());
    }

    // As the program starts: shown before the event loop. The place waits for the first
    // frame, then is written without a close.
    void aShownWindowWritesItsPlaceOnceDrawn() {
        Editor e;
        app::MainWindow& w = e.create();
        w.start();
        w.show();
        // Starting and showing alone write nothing; this check must come before anything that runs
        // the event loop.
        QCOMPARE(e.services.settingWrites.size(), 0);
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTRY_COMPARE(e.services.settingWrites.mid(0, 2), QStringList({"Tamayura/Top=2250", "Tamayura/Left=1965"}));
    }

    void closingWhileMaximizedKeepsThePlaceWrittenAtStart() {
        Editor e;
        app::MainWindow& w = e.start();
        w.showMaximized();
        QTRY_VERIFY(w.isMaximized());
        const int writesBefore = e.services.settingWrites.size();
        QVERIFY(w.close());
        const QStringList written = e.services.settingWrites.mid(writesBefore);
        // The seven keys of an ordinary close less Top and Left, since the place of a maximized
        // window is not one to come back to.
        QCOMPARE(written.size(), 5);
        QVERIFY(written.filter(QRegularExpression("^Tamayura/(Top|Left)=")).isEmpty());
        // 2250 is the place from the start, 1950 + 300, still there after the close.
        QCOMPARE(e.services.stored(T, "Top"), QStringLiteral("2250"));
    }
};

// Supplies main() with an application object and runs the slots. The moc file has to be included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestStartup)
#include "test_startup.moc"
