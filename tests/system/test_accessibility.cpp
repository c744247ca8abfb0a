// What a screen reader finds in the built program: its accessibility tree read
// over AT-SPI (tests/system/a11y_tree.py with pyatspi), on a private session bus
// with its own accessibility bus, while real keys and clicks drive the program on
// the X display that scripts/test starts.

#include "support/a11y_bus.h"
#include "support/x_session.h"
#include "version.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <functional>

using testing::poll;

namespace {

const QString kPython = QStringLiteral("/usr/bin/python3");  // the system Python, which has pyatspi
const QString kCaption = QStringLiteral("名称未定  Tamayura");
const QString kViewName = QStringLiteral("本文");
const QStringList kClassCaptions = {QStringLiteral("BSキー"), QStringLiteral("Spaceキー"), QStringLiteral("Returnキー"),
                                    QStringLiteral("全角文字"), QStringLiteral("その他")};

// One object of the tree as the helper prints it.
struct Node {
    int depth = 0;
    QString role, name, description;
    QStringList states;
    QRect box;
    bool showing() const { return states.contains(QLatin1String("showing")); }
    QString text() const { return role + QLatin1Char('|') + name; }
};

using Tree = QList<Node>;

// The subtree under the node at `index`, the node included.
Tree subtree(const Tree& tree, int index) {
    Tree out{tree.at(index)};
    for (int i = index + 1; i < tree.size() && tree.at(i).depth > tree.at(index).depth; ++i) out.append(tree.at(i));
    return out;
}

int find(const Tree& tree, const QString& role, const QString& name) {
    for (int i = 0; i < tree.size(); ++i)
        if (tree.at(i).role == role && tree.at(i).name == name) return i;
    return -1;
}

QString describe(const Tree& tree) {
    QStringList lines;
    for (const Node& n : tree)
        lines << QString(n.depth * 2, QLatin1Char(' ')) + n.text() + QLatin1Char('|') + n.description +
                     QLatin1Char('|') + n.states.join(QLatin1Char(','));
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

class AccessibilityTest : public QObject {
    Q_OBJECT

    QString display_;
    QTemporaryDir home_;
    testing::DisplayLock* displayLock_ = nullptr;
    testing::AccessibilityBus bus_;
    QProcessEnvironment busEnv_;  // the private session bus, no display: what the reader sees
    testing::OwnProcess program_;
    QString window_;

    QString run(const QString& program, const QStringList& args, const QProcessEnvironment& env, bool* ok = nullptr,
                QString* errors = nullptr) {
        return testing::runTool(env, program, args, 20000, ok, errors);
    }

    QString xdo(const QStringList& args) { return run(QStringLiteral("xdotool"), args, testing::displayEnv(display_)); }

    Tree readTree() {
        bool ok = false;
        QString errors;
        const QString out = run(kPython,
                                {QStringLiteral(TAMAYURA_SOURCE_DIR "/tests/system/a11y_tree.py"),
                                 QString::number(program_.process.processId())},
                                busEnv_, &ok, &errors);
        if (!ok) qWarning("a11y_tree.py: %s", qPrintable(errors));
        Tree tree;
        for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QString body = line.trimmed();
            const QStringList f = body.split(QLatin1Char('|'));
            if (f.size() != 5) continue;
            Node n;
            n.depth = int(line.size() - body.size()) / 2;
            n.role = f[0];
            n.name = f[1];
            n.description = f[2];
            n.states = f[3].split(QLatin1Char(','), Qt::SkipEmptyParts);
            const QStringList b = f[4].split(QLatin1Char(','));
            if (b.size() == 4) n.box = QRect(b[0].toInt(), b[1].toInt(), b[2].toInt(), b[3].toInt());
            tree.append(n);
        }
        return tree;
    }

    // The tree once `done` holds for it (the program answers key events a little later).
    Tree waitForTree(const std::function<bool(const Tree&)>& done) {
        Tree tree;
        poll(
            [&] {
                tree = readTree();
                return done(tree);
            },
            5000, 100);
        return tree;
    }

    void click(const Node& n) {
        const QPoint c = n.box.center();
        xdo({QStringLiteral("mousemove"), QString::number(c.x()), QString::number(c.y()), QStringLiteral("click"),
             QStringLiteral("1")});
    }

    // Opens a dialog from the 表示 menu: clicks the menu title, then the item, where the reader says they are.
    void openFromViewMenu(const QString& item) {
        Tree tree = readTree();
        const int title = find(tree, QStringLiteral("menu item"), QStringLiteral("表示"));
        QVERIFY2(title >= 0, qPrintable(describe(tree)));
        click(tree.at(title));
        tree = waitForTree([&](const Tree& t) {
            const int i = find(t, QStringLiteral("menu item"), item);
            return i >= 0 && t.at(i).showing();
        });
        const int i = find(tree, QStringLiteral("menu item"), item);
        QVERIFY2(i >= 0 && tree.at(i).showing(), qPrintable(describe(tree)));
        click(tree.at(i));
    }

    // Gives the keyboard focus to the program's window of that title (not the main one),
    // and waits until the program has taken it: keys that come before go to the window before.
    void focusWindowNamed(const QString& title) {
        for (const QString& w : testing::visibleWindows(testing::displayEnv(display_), program_.process.processId())) {
            if (w != window_ && xdo({QStringLiteral("getwindowname"), w}) == title) {
                xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), w});
                waitForTree([&](const Tree& t) {
                    for (const Node& n : t)
                        if (n.depth == 1 && n.name == title && n.states.contains(QLatin1String("active"))) return true;
                    return false;
                });
                return;
            }
        }
    }

    // The program's window: the first frame under the application.
    static int frameIndex(const Tree& tree) {
        for (int i = 0; i < tree.size(); ++i)
            if (tree.at(i).depth == 1 && tree.at(i).role == QLatin1String("frame")) return i;
        return -1;
    }
    static QString frameName(const Tree& tree) {
        const int i = frameIndex(tree);
        return i < 0 ? QString() : tree.at(i).name;
    }
    static Tree mainFrame(const Tree& tree) {
        const int i = frameIndex(tree);
        return i < 0 ? Tree() : subtree(tree, i);
    }

private slots:
    void initTestCase() {
        display_ = qEnvironmentVariable("TAMAYURA_TEST_DISPLAY");
        if (const QString lacking = testing::AccessibilityBus::lacking(display_, kPython); !lacking.isEmpty())
            QSKIP(qPrintable(lacking));
        QVERIFY(home_.isValid());

        displayLock_ = new testing::DisplayLock(display_);
        QVERIFY2(displayLock_->take(), "another test has held the display for 90 s");

        // A session bus of our own, and the accessibility bus in it.
        QVERIFY2(bus_.start(home_.filePath(QStringLiteral("runtime"))), qPrintable(bus_.error()));
        busEnv_ = bus_.env();

        QProcessEnvironment env = busEnv_;
        env.insert(QStringLiteral("DISPLAY"), display_);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        env.insert(QStringLiteral("HOME"), home_.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), home_.filePath(QStringLiteral("state")));
        for (const char* im : {"QT_IM_MODULE", "XMODIFIERS", "GTK_IM_MODULE"}) env.remove(QString::fromLatin1(im));
        program_.process.setProcessEnvironment(env);
        program_.process.setProcessChannelMode(QProcess::ForwardedChannels);
        program_.process.setWorkingDirectory(home_.path());
        window_ = testing::startShowing(program_.process, testing::displayEnv(display_), QStringLiteral(TAMAYURA_EXE),
                                        QStringList());
        QVERIFY2(!window_.isEmpty(), "the program shows no window");
        xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window_});
    }

    void cleanupTestCase() { delete displayLock_; }

    // The window is a frame named by its caption; the shown view is named and has
    // the focus; the strip reads as a label; of the pictures and the card the
    // reader finds only what shows, named, in every mode (F2 goes Card, Normal, Guilty).
    void mainWindow() {
        const QStringList modes = {QStringLiteral("Card"), QStringLiteral("Normal"), QStringLiteral("Guilty")};
        for (int m = 0; m < modes.size(); ++m) {
            if (m > 0) xdo({QStringLiteral("key"), QStringLiteral("F2")});
            const Tree tree = waitForTree([&](const Tree& t) {
                const Tree frame = mainFrame(t);
                return (find(frame, QStringLiteral("image"), QStringLiteral("キャラクター")) >= 0) == (m == 2) &&
                       find(frame, QStringLiteral("label"), QStringLiteral("名称未定")) >= 0;
            });
            const QByteArray dump = (modes[m] + QLatin1Char('\n') + describe(tree)).toUtf8();

            QVERIFY2(!tree.isEmpty() && tree.first().role == QLatin1String("application"), dump.constData());
            QCOMPARE(frameName(tree), kCaption);
            const Tree frame = mainFrame(tree);

            int shownViews = 0;
            for (const Node& n : frame) {
                if (n.role != QLatin1String("text")) continue;
                QCOMPARE(n.name, kViewName);
                if (n.showing()) {
                    ++shownViews;
                    QVERIFY2(n.states.contains(QLatin1String("focused")), dump.constData());
                }
            }
            QVERIFY2(shownViews == 1, dump.constData());

            const int strip = find(frame, QStringLiteral("label"), QStringLiteral("名称未定"));
            QVERIFY2(strip >= 0 && frame.at(strip).showing(), dump.constData());

            // Nothing the reader finds among the pictures, the labels and panels is
            // nameless or out of sight; only the figure in Guilty is a picture.
            int pictures = 0;
            for (int i = 1; i < frame.size(); ++i) {
                const Node& n = frame.at(i);
                if (!QStringList{QStringLiteral("image"), QStringLiteral("label"), QStringLiteral("frame"),
                                 QStringLiteral("panel")}
                         .contains(n.role))
                    continue;
                QVERIFY2(!n.name.isEmpty() && n.showing(), qPrintable(n.text() + QLatin1Char('\n') + dump));
                if (n.role == QLatin1String("image")) ++pictures;
            }
            QVERIFY2(pictures == (m == 2 ? 1 : 0), dump.constData());
        }
        xdo({QStringLiteral("key"), QStringLiteral("F2")});  // back to Card
    }

    // Typing in Card mode flashes every key on the card; the names the reader
    // finds stay as they are, but for the caption, which follows the document.
    void typingDoesNotChatter() {
        xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), QStringLiteral("a")});
        const Tree before = waitForTree([](const Tree& t) { return frameName(t).startsWith(QLatin1Char('*')); });
        QCOMPARE(frameName(before), QLatin1Char('*') + kCaption);
        auto names = [](const Tree& t) {
            QStringList list;
            for (const Node& n : t) list << n.text();
            return list;
        };
        for (const QString& text : {QStringLiteral("xyz"), QStringLiteral("Q")}) {
            xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text});
            const Tree after = readTree();  // while the card still shows the keys
            QCOMPARE(names(after), names(before));
        }
    }

    // The reader reads the view's text, caret and selection, and hears each character
    // typed and each move of the caret as it happens.
    void theReaderFollowsTheText() {
        const QString script = QStringLiteral(TAMAYURA_SOURCE_DIR "/tests/system/a11y_tree.py");
        const QString pid = QString::number(program_.process.processId());
        QString state;
        const auto reads = [&](const QString& expected) {
            return poll(
                [&] {
                    state = run(kPython, {script, pid, QStringLiteral("text"), kViewName}, busEnv_).trimmed();
                    return state == expected;
                },
                5000, 100);
        };
        QVERIFY2(reads(QStringLiteral("5|none|axyzQ")), qPrintable(state));

        testing::OwnProcess listener;
        listener.process.setProcessEnvironment(busEnv_);
        listener.process.start(kPython, {script, pid, QStringLiteral("events"), QStringLiteral("4")});
        QVERIFY(listener.process.waitForReadyRead(10000));
        QCOMPARE(listener.process.readLine().trimmed(), QByteArray("listening"));
        xdo({QStringLiteral("type"), QStringLiteral("b")});
        xdo({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("100"), QStringLiteral("Left"),
             QStringLiteral("shift+Left")});
        QVERIFY(listener.process.waitForFinished(15000));
        const QStringList heard =
            QString::fromUtf8(listener.process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const QStringList expected{QStringLiteral("inserted|5|b"), QStringLiteral("caret|6"), QStringLiteral("caret|5"),
                                   QStringLiteral("caret|4")};
        for (const QString& e : expected)
            QVERIFY2(heard.contains(e), qPrintable(e + QStringLiteral(" not in: ") + heard.join(QLatin1Char(' '))));
        QVERIFY2(reads(QStringLiteral("4|4,5|axyzQb")), qPrintable(state));
    }

    // Every control of the three dialogs is named by its caption; the fields by the captions above them.
    void dialogs_data() {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("menuItem");  // empty: Ctrl+F
        QTest::addColumn<QStringList>("names");
        QTest::newRow("search") << QStringLiteral("検索、置換") << QString()
                                << QStringList{QStringLiteral("label|検索文字列"),
                                               QStringLiteral("text|検索文字列"),
                                               QStringLiteral("label|置換する文字列"),
                                               QStringLiteral("text|置換する文字列"),
                                               QStringLiteral("check box|大文字小文字を区別しない"),
                                               QStringLiteral("push button|ここから検索 (F3)"),
                                               QStringLiteral("push button|置換して次を検索 (Ctrl+F3)"),
                                               QStringLiteral("push button|すべて置換"),
                                               QStringLiteral("push button|OK")};
        QStringList settings{QStringLiteral("panel|モード切替"),
                             QStringLiteral("radio button|有罪モード"),
                             QStringLiteral("radio button|カードモード"),
                             QStringLiteral("radio button|ノーマルモード"),
                             QStringLiteral("check box|モードのデフォルト設定を使う"),
                             QStringLiteral("panel|音声の設定"),
                             QStringLiteral("panel|射撃の設定"),
                             QStringLiteral("push button|OK"),
                             QStringLiteral("push button|適用"),
                             QStringLiteral("push button|Cancel")};
        for (const QString& c : kClassCaptions) settings << QStringLiteral("check box|") + c;
        QTest::newRow("settings") << QStringLiteral("設定") << QStringLiteral("詳細設定") << settings;
        QTest::newRow("about") << QStringLiteral("バージョン情報") << QStringLiteral("バージョン情報")
                               << QStringList{QStringLiteral("label|Tamayura"),
                                              QStringLiteral("label|Version ") + QLatin1String(kVersionText),
                                              QStringLiteral("label|Kazahana Software"),
                                              QStringLiteral("label|kazahana@example.com"),
                                              QStringLiteral("label|ICQ : 000000000"),
                                              QStringLiteral("push button|OK")};
    }

    void dialogs() {
        QFETCH(QString, caption);
        QFETCH(QString, menuItem);
        QFETCH(QStringList, names);

        xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window_});
        if (menuItem.isEmpty())
            xdo({QStringLiteral("key"), QStringLiteral("ctrl+f")});
        else
            openFromViewMenu(menuItem);
        if (QTest::currentTestFailed()) return;
        const Tree tree = waitForTree([&](const Tree& t) { return find(t, QStringLiteral("dialog"), caption) >= 0; });
        const int at = find(tree, QStringLiteral("dialog"), caption);
        QVERIFY2(at >= 0, qPrintable(describe(tree)));
        const Tree dialog = subtree(tree, at);
        const QByteArray dump = describe(dialog).toUtf8();

        // Closed first, by its last button (the settings dialog takes no Esc), so
        // that a failure here leaves the next dialog a free window.
        const QString close = caption == QLatin1String("設定") ? QStringLiteral("Cancel") : QStringLiteral("OK");
        const int button = find(dialog, QStringLiteral("push button"), close);
        QVERIFY2(button >= 0, dump.constData());
        click(dialog.at(button));
        const Tree after = waitForTree([&](const Tree& t) { return find(t, QStringLiteral("dialog"), caption) < 0; });
        QVERIFY2(find(after, QStringLiteral("dialog"), caption) < 0, "the dialog does not close");

        QStringList found;
        for (int i = 1; i < dialog.size(); ++i) {
            const Node& n = dialog.at(i);
            if (n.role == QLatin1String("filler")) continue;  // a bare container
            QVERIFY2(!n.name.isEmpty() && n.showing(), qPrintable(n.text() + QLatin1Char('\n') + dump));
            found << n.text();
        }
        for (const QString& name : names) QVERIFY2(found.contains(name), qPrintable(name + QLatin1Char('\n') + dump));

        // The settings' five 参照... and five 聞く tell their row.
        if (QTest::currentDataTag() == QByteArrayLiteral("settings")) {
            for (const QString& rowButton : {QStringLiteral("参照..."), QStringLiteral("聞く")}) {
                QStringList rows;
                for (const Node& n : dialog)
                    if (n.role == QLatin1String("push button") && n.name == rowButton) rows << n.description;
                QCOMPARE(rows.size(), kClassCaptions.size());
                for (int i = 0; i < rows.size(); ++i)
                    QVERIFY2(rows[i].startsWith(kClassCaptions[i]), qPrintable(rowButton + QLatin1Char(' ') + rows[i]));
            }
        }
    }

    // A reader presses the search dialog's own OK while its "見つかりませんでした。" is up:
    // the box must live on to be answered, and the dialog close after it.
    void pressingTheDialogsOkWhileItsMessageIsUp() {
        xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window_});
        xdo({QStringLiteral("key"), QStringLiteral("ctrl+f")});
        const QString caption = QStringLiteral("検索、置換");
        Tree tree = waitForTree([&](const Tree& t) { return find(t, QStringLiteral("dialog"), caption) >= 0; });
        QVERIFY2(find(tree, QStringLiteral("dialog"), caption) >= 0, qPrintable(describe(tree)));
        focusWindowNamed(caption);  // without a window manager nobody gives it the focus
        xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), QStringLiteral("zzzz")});
        xdo({QStringLiteral("key"), QStringLiteral("Return")});  // ここから検索: nothing found
        const auto boxShown = [](const Tree& t) {
            for (const Node& n : t)
                if (n.depth == 1 && n.role != QLatin1String("frame") && n.name == QLatin1String("Tamayura"))
                    return true;
            return false;
        };
        tree = waitForTree(boxShown);
        QVERIFY2(boxShown(tree), qPrintable(describe(tree)));

        bool pressed = false;
        QString errors;
        run(kPython,
            {QStringLiteral(TAMAYURA_SOURCE_DIR "/tests/system/a11y_tree.py"),
             QString::number(program_.process.processId()), QStringLiteral("press"), caption, QStringLiteral("OK")},
            busEnv_, &pressed, &errors);
        QVERIFY2(pressed, qPrintable(errors));  // and clicked, the button up again
        QVERIFY2(program_.process.state() == QProcess::Running, "the program died");
        tree = readTree();
        QVERIFY2(boxShown(tree), qPrintable(describe(tree)));  // still there to be answered

        // Answered, the box goes and the dialog follows; the program goes on.
        focusWindowNamed(QStringLiteral("Tamayura"));
        xdo({QStringLiteral("key"), QStringLiteral("Return")});
        tree =
            waitForTree([&](const Tree& t) { return !boxShown(t) && find(t, QStringLiteral("dialog"), caption) < 0; });
        QVERIFY2(!boxShown(tree) && find(tree, QStringLiteral("dialog"), caption) < 0, qPrintable(describe(tree)));
        QVERIFY2(program_.process.state() == QProcess::Running, "the program died");
        QVERIFY(!frameName(tree).isEmpty());
    }
};

QTEST_GUILESS_MAIN(AccessibilityTest)
#include "test_accessibility.moc"
