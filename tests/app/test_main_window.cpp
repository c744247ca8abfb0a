/*
 * Checks the main window's change marking, input-method handling, layout, status strip font, menus
 * and freshly built controls. A test calls create() to see the window before the settings are
 * applied, and start() or startInMode() to see it afterwards. Layout is compared in twips, 15 to a
 * pixel. Slots ending in _data supply the rows that the slot of the same name fetches.
 */
#include "effects/figure.h"
#include "support/editor_fixture.h"
#include "support/input_method.h"
#include "support/temp_files.h"

#include <QAction>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QtTest>

using testing::Editor;

class TestMainWindow : public QObject {
    Q_OBJECT
private:
    // Positions are relative to the control's parent: the card panel stands at 3945 in the window,
    // yet its first half is at 0.
    static QRect twipsOf(const app::MainWindow& w, const QWidget* control) { return w.twips().geometryOf(control); }

private slots:
    // clang-format off
    void changeRuleAndCaptions_data() {
        QTest::addColumn<QString>("title");  // the document's: a file's name, untitled, or none
        QTest::addColumn<QString>("caption");
        // Whether the two save items become enabled with the first change; only the row with a
        // loaded file expects it.
        QTest::addColumn<bool>("saveItems");
        // The caption is a star for the change, the title, two spaces and the program's name.
        QTest::newRow("titled") << "a.txt" << "*a.txt  Tamayura" << true;
        QTest::newRow("untitled") << "名称未定" << "*名称未定  Tamayura" << false;
        // A command line naming a folder: nothing is read and the document has no name.
        QTest::newRow("empty title") << "" << "*  Tamayura" << false;
    }
    // clang-format on
    void changeRuleAndCaptions() {
        QFETCH(QString, title);
        QFETCH(QString, caption);
        QFETCH(bool, saveItems);
        testing::TempFiles files;
        Editor e;
        // The trailing slash makes the argument name a folder, which leaves the document without a
        // title.
        if (title.isEmpty()) e.services.arguments = files.dir.path() + QLatin1Char('/');
        app::MainWindow& w = e.start();
        if (title == QLatin1String("a.txt")) e.openFromMenu(files.write(title, "text"));
        QCOMPARE(w.document().title(), title);
        // Loading a file also fills the view, but must not count as a change.
        QVERIFY(!w.document().isModified());

        QTest::keyClicks(w.currentView(), QStringLiteral("a"));
        QVERIFY(w.document().isModified());
        QCOMPARE(w.windowTitle(), caption);
        QCOMPARE(w.menu().saveAction->isEnabled(), saveItems);
        QCOMPARE(w.menu().saveAndExitAction->isEnabled(), saveItems);

        // Only the first change after a clean state does anything.
        w.menu().saveAction->setEnabled(false);
        // Marker values: had a later change run the first-change step again, it would overwrite
        // this caption and enable the save item.
        w.setWindowTitle(QStringLiteral("untouched"));
        // Tries the other view as well, since a text set there counts as a change just like
        // typing.
        w.editor()->view(1)->setText(QStringLiteral("other view"));
        QTest::keyClicks(w.currentView(), QStringLiteral("b"));
        QCOMPARE(w.windowTitle(), QStringLiteral("untouched"));
        QVERIFY(!w.menu().saveAction->isEnabled());
    }

    void settingTheHiddenViewsTextAlsoCounts() {
        Editor e;
        app::MainWindow& w = e.start();
        // Word wrap is off after a start on an empty store, so view 1 is the hidden one.
        w.editor()->view(1)->setText(QStringLiteral("x"));
        QVERIFY(w.document().isModified());
    }

    void aPreeditIsNoChangeOfTheText() {
        Editor e;
        app::MainWindow& w = e.start();
        editor::EditView* view = w.currentView();
        testing::preedit(view, QStringLiteral("にほん"));
        // An empty pre-edit ends the composition with nothing committed.
        testing::preedit(view, QString());  // cancelled
        QVERIFY(!w.document().isModified());
        QCOMPARE(w.windowTitle(), QStringLiteral("名称未定  Tamayura"));
        // A real commit through the same view does mark the document, so the checks above did not
        // pass merely because input was ignored.
        testing::typeThroughInputMethod(view, QStringLiteral("日本"));
        QVERIFY(w.document().isModified());
        QCOMPARE(view->text(), QStringLiteral("日本"));
    }

    void aCancelledCompositionIsNotCommittedLater_data() {
        QTest::addColumn<QStringList>("events");  // "p:..." pre-edit, "c:..." commit
        QTest::addColumn<QString>("text");
        // The commit follows a cancelled composition with no new pre-edit between them, so its
        // text must not arrive.
        QTest::newRow("re-commit after Escape is dropped") << QStringList{"p:にほん", "p:", "c:にほん"} << "";
        // A new non-empty pre-edit after the cancel makes the next commit count again.
        QTest::newRow("a new composition commits") << QStringList{"p:にほん", "p:", "p:に", "c:に"} << "に";
        QTest::newRow("an ordinary commit") << QStringList{"p:にほん", "c:日本"} << "日本";
    }
    void aCancelledCompositionIsNotCommittedLater() {
        QFETCH(QStringList, events);
        QFETCH(QString, text);
        Editor e;
        app::MainWindow& w = e.start();
        editor::EditView* view = w.currentView();
        for (const QString& ev : events) {
            // The text after the two-character prefix is passed on, so "p:" alone sends the empty
            // pre-edit that cancels.
            if (ev.startsWith("p:"))
                testing::preedit(view, ev.mid(2));
            else
                testing::commit(view, ev.mid(2));
        }
        QCOMPARE(view->text(), text);
        // A dropped commit must leave no trace in the text, the change mark or the card queue.
        QCOMPARE(w.document().isModified(), !text.isEmpty());
        QCOMPARE(w.cardPanel()->queued(), text);
    }

    void resizeLayoutWorkedExample() {
        Editor e;
        // The mode has to be in the store before start(), which reads it.
        e.store(QStringLiteral("Tamayura"), QStringLiteral("Mode"), QStringLiteral("0"));
        app::MainWindow& w = e.start();
        QCOMPARE(w.effects().mode(), qint16(effects::Guilty));
        // A larger size comes first, so that the exact figures below are reached by shrinking the
        // window and not from its created size.
        w.setClientSizeTwips(QSize(9000, 6990));
        QCOMPARE(twipsOf(w, w.editor()->view(0)), QRect(0, 0, 9000, 6990 - 615));
        w.setClientSizeTwips(QSize(5520, 4560));
        // The view gets the client height less the strip: 4560 - 615 = 3945.
        QCOMPARE(twipsOf(w, w.editor()->view(0)), QRect(0, 0, 5520, 3945));
        QCOMPARE(twipsOf(w, w.editor()->view(1)), QRect(0, 0, 5520, 3945));
        QCOMPARE(twipsOf(w, w.statusStrip()), QRect(0, 3945, 5520, 615));
        // The figure keeps 60 twips from the right edge and from the strip's top: 5520 - 480 - 60
        // = 4980 and 3945 + 60 = 4005.
        QCOMPARE(twipsOf(w, w.figure()), QRect(4980, 4005, 480, 480));
        QCOMPARE(twipsOf(w, w.cardPanel()), QRect(0, 3945, 5520, 615));
        // The panel's frame takes 60 twips, four pixels, off its width of 5520.
        QCOMPARE(twipsOf(w, w.cardPanel()->label()).width(), 5460);
        QCOMPARE(twipsOf(w, w.cardPanel()->half(0)), QRect(0, 0, 4860, 315));
        // Each half is 5460 - 600 = 4860 wide. The second is moved 600 to the right, so it ends
        // exactly at the panel's inner edge, and 240 down, so the two overlap by 75.
        QCOMPARE(twipsOf(w, w.cardPanel()->half(1)), QRect(600, 240, 4860, 315));
        QCOMPARE(w.cardPanel()->contentsRect().width() * 15, 5460);

        // The Normal strip is 375 twips lower, the views 375 taller.
        w.menu().changeModeAction->trigger();
        w.menu().changeModeAction->trigger();
        // Two steps of the mode command lead from Guilty to Normal.
        QCOMPARE(w.effects().mode(), qint16(effects::Normal));
        QCOMPARE(twipsOf(w, w.editor()->view(0)).height(), 3945 + 375);
        QCOMPARE(twipsOf(w, w.statusStrip()), QRect(0, 3945 + 375, 5520, 240));
    }

    // The strip keeps its height in every mode and shows its whole line, descenders
    // and all: where the toolkit's font needs more room (the low Normal strip) a
    // smaller size of the same face is used.
    void theStripShowsItsWholeLine_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("pixels");  // the desktop's font size
        // Two font sizes in three modes make six rows.
        for (int pixels : {12, 16})
            for (const char* mode : {"0", "1", "2"})
                QTest::newRow(qPrintable(QStringLiteral("mode %1, %2 px").arg(mode).arg(pixels))) << mode << pixels;
    }
    void theStripShowsItsWholeLine() {
        QFETCH(QString, mode);
        QFETCH(int, pixels);
        const QFont before = QApplication::font();
        QFont desktop(QStringLiteral("DejaVu Sans"));
        desktop.setPixelSize(pixels);
        // Set before the window is built, so that the strip starts from this font.
        QApplication::setFont(desktop);
        // Restores the font even when a failed check returns early; it belongs to the whole
        // application and would reach the later tests.
        const auto restore = qScopeGuard([&] { QApplication::setFont(before); });
        Editor e;
        app::MainWindow& w = e.startInMode(mode);
        w.statusStrip()->setText(QStringLiteral("/home/pqgy/名称未定.txt"));
        QCOMPARE(w.twips().geometryOf(w.statusStrip()).height(), mode == QLatin1String("2") ? 240 : 615);

        // The rows the line inks, drawn in the strip and drawn where nothing can cut it.
        auto inkedRows = [](QLabel& label, int top, int bottom) {
            QImage image(label.size(), QImage::Format_RGB32);
            // Black on white makes the threshold of 128 below hold whatever colours the label had.
            QPalette p = label.palette();
            p.setColor(QPalette::Window, Qt::white);
            p.setColor(QPalette::WindowText, Qt::black);
            label.setPalette(p);
            label.render(&image);
            int rows = 0;
            for (int y = top; y < bottom; ++y) {
                bool ink = false;
                // Skips a twentieth of the width on the left and two pixels on the right, to keep
                // a frame's upright lines from counting as ink. The scan of a row ends at its
                // first dark pixel.
                for (int x = label.width() / 20; x < label.width() - 2 && !ink; ++x)
                    ink = qGray(image.pixel(x, y)) < 128;
                rows += ink;
            }
            return rows;
        };
        // The frame's own rows are left out, or its lines would be counted as text.
        const int frame = w.statusStrip()->frameWidth();
        QLabel whole(w.statusStrip()->text());
        whole.setFont(w.statusStrip()->font());
        // Same text, font and width, but 200 pixels high and without a frame, so the line has room
        // for its full height.
        whole.resize(w.statusStrip()->width(), 200);
        // Equal counts mean the strip cuts no row off. In the low strip this holds only if the
        // font was made smaller.
        QCOMPARE(inkedRows(*w.statusStrip(), frame, w.statusStrip()->height() - frame), inkedRows(whole, 0, 200));
        QCOMPARE(QFontInfo(w.statusStrip()->font()).family(), QFontInfo(desktop).family());
        // Mode 2 may shrink the font; the higher strips must keep the desktop's size.
        if (mode != QLatin1String("2")) QCOMPARE(QFontInfo(w.statusStrip()->font()).pixelSize(), pixels);
    }

    void layoutSurvivesTinyWindows() {
        Editor e;
        app::MainWindow& w = e.start();
        w.show();
        // In pixels: 75 x 150 twips, far less than the strip alone needs.
        w.resize(5, 10);
        // The outer height snaps back to 1600 twips; nothing goes negative.
        QVERIFY(w.outerGeometryTwips().height() >= 1600);
        // The strip keeps its height at the bottom; the view gets what is left above it.
        const QRect strip = twipsOf(w, w.statusStrip());
        QCOMPARE(strip.height(), 615);
        QCOMPARE(strip.top() + strip.height(), w.clientSizeTwips().height());
        QCOMPARE(twipsOf(w, w.editor()->view(0)).height(), strip.top());
        // Subtracting the margins from so narrow a panel would go below zero; the width has to
        // stop at 0.
        QCOMPARE(twipsOf(w, w.cardPanel()->half(0)).width(), 0);
    }

    // clang-format off
    void menuBar_data() {
        QTest::addColumn<int>("menu");
        QTest::addColumn<QStringList>("items");  // caption|shortcut|flags (d disabled, c checkable, x checked)
        // The row's name is also the expected title of the menu, compared through the data tag
        // below.
        QTest::newRow("ファイル") << 0 << QStringList{
            "新規作成|Ctrl+N|", "-", "ファイルを開く|Ctrl+O|", "上書き保存|Ctrl+S|d", "名前を付けて保存|Ctrl+G|", "-",
            "開けないとき．．．||", "-", "上書き保存して終了|Ctrl+E|d", "-", "終了|Ctrl+Q|"};
        QTest::newRow("編集") << 1 << QStringList{
            "全てを選択|Ctrl+A|", "検索、置換|Ctrl+F|", "-", "次を検索|F3|", "置換して次を検索|Ctrl+F3|"};
        QTest::newRow("表示") << 2 << QStringList{
            "端で折り返す||c", "-", "フォントを変える||", "-", "音を鳴らす|F8|cx", "モード変更|F2|", "詳細設定||",
            "今のサイズを記憶||", "-", "ReadMEファイルを読む|F1|", "バージョン情報||"};
    }
    // clang-format on
    void menuBar() {
        QFETCH(int, menu);
        QFETCH(QStringList, items);
        Editor e;
        app::MainWindow& w = e.create();  // as created, before the settings set the check marks
        const QList<QAction*> menus = w.menu().menuBar->actions();
        QCOMPARE(menus.size(), 3);
        QCOMPARE(menus[menu]->text(), QString::fromUtf8(QTest::currentDataTag()));
        QStringList actual;
        for (QAction* a : menus[menu]->menu()->actions()) {
            // A separator is listed as "-" alone, so its place in the menu is checked too.
            if (a->isSeparator()) {
                actual << QStringLiteral("-");
                continue;
            }
            QString flags;
            // The flags are appended in the fixed order d, c, x, which the expected strings must
            // follow.
            if (!a->isEnabled()) flags += QLatin1Char('d');
            if (a->isCheckable()) flags += QLatin1Char('c');
            if (a->isChecked()) flags += QLatin1Char('x');
            actual << a->text() + QLatin1Char('|') + a->shortcut().toString() + QLatin1Char('|') + flags;
        }
        QCOMPARE(actual, items);
    }

    void controlsAsCreated() {
        Editor e;
        app::MainWindow& w = e.create();
        // Before start() the caption is the program's name alone, with no document title.
        QCOMPARE(w.windowTitle(), QStringLiteral("Tamayura"));
        QVERIFY(w.cardPanel()->isHidden());
        QVERIFY(w.cardPanel()->label()->isHidden());
        QVERIFY(!w.figure()->isHidden());
        // 32 pixels are the 480 twips the layout test expects.
        QCOMPARE(w.figure()->pixmap().size(), QSize(32, 32));
        // The figure's timer already runs here, while both card timers are idle.
        QVERIFY(w.figure()->timer().isEnabled());
        QCOMPARE(w.figure()->timer().interval(), 100);
        QVERIFY(!w.cardPanel()->flashTimer().isEnabled());
        QVERIFY(!w.cardPanel()->cardTimer().isEnabled());
        QCOMPARE(w.cardPanel()->cardTimer().interval(), 300);
        // QFont::family() gives the name asked for and not the substitute in use, so this holds on
        // machines without the font.
        QCOMPARE(w.cardPanel()->label()->font().family(), QStringLiteral("ＭＳ Ｐ明朝"));
        QCOMPARE(w.cardPanel()->label()->font().pointSizeF(), 27.75);
        QVERIFY(w.cardPanel()->label()->font().bold());
        QCOMPARE(w.cardPanel()->half(1)->font().pointSizeF(), 14.25);
        // The halves overlap, and a second filled background could cover part of the other half's
        // text. Only the first one fills.
        QVERIFY(w.cardPanel()->half(0)->autoFillBackground());
        QVERIFY(!w.cardPanel()->half(1)->autoFillBackground());
        QVERIFY(!w.windowIcon().isNull());
    }
};

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
