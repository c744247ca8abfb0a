// Japanese typed through the real input methods into the built program on the test
// display, each check once under ibus with mozc and once under fcitx5 with mozc:
// romaji, conversion and commit, then what reaches the document and the title card;
// how the clauses of a conversion are drawn; where the candidate window stands; a
// click while composing; reconversion of a selection.
// mozc refuses to run as root, so as root each input method's session (its bus, the
// daemon and the program) runs as the ordinary user imetest (made if missing);
// otherwise as the caller. The two sessions have folders of their own: fcitx5 also
// serves the ibus protocol and would answer for an ibus of the same folders.

#include "support/ordinary_user.h"
#include "support/processes.h"
#include "support/screenshot_area.h"
#include "support/x_session.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QLibraryInfo>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <functional>
#include <memory>
#include <string>

#include <iconv.h>
#include <signal.h>
#include <unistd.h>

using testing::poll;

namespace {

const QString kUser = QStringLiteral("imetest");

enum class InputMethod { IBus, Fcitx5 };

QString g_display;
QTemporaryDir* g_dir = nullptr;  // the sessions' folders and the program the user can reach
testing::DisplayLock* g_displayLock = nullptr;
testing::SessionUser g_user;
QString g_program;
QStringList g_sanitizerOptions;  // as the user can read their files

QString xdo(const QStringList& args) {
    return testing::runTool(testing::displayEnv(g_display), QStringLiteral("xdotool"), args);
}

QByteArray convert(const QByteArray& in, const char* to, const char* from) {
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1)) return QByteArray();
    QByteArray src = in;
    std::string out(size_t(in.size()) * 2 + 16, '\0');
    char* s = src.data();
    char* d = out.data();
    size_t sLeft = size_t(src.size()), dLeft = out.size();
    iconv(cd, &s, &sLeft, &d, &dLeft);
    iconv_close(cd);
    return QByteArray(out.data(), qsizetype(out.size() - dLeft));
}
// The program's files are Windows-31J.
QByteArray cp932(const QString& text) { return convert(text.toUtf8(), "CP932", "UTF-8"); }
QString fromCp932(const QByteArray& bytes) { return QString::fromUtf8(convert(bytes, "UTF-8", "CP932")); }

// One input method's session as the user: home, runtime, config and cache folders of
// its own, a session bus and the daemon; started on first use, kept for the run.
class ImeSession : public testing::UserSession {
public:
    explicit ImeSession(InputMethod kind) : kind_(kind) { user_ = g_user; }
    ~ImeSession() { stop(); }

    // What the machine lacks for this input method, for a skip message; empty when nothing.
    QString missing() const {
        if (kind_ == InputMethod::IBus) {
            for (const char* tool : {"ibus-daemon", "ibus"})
                if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                    return QStringLiteral("needs %1 (packages ibus ibus-mozc dbus-x11)").arg(tool);
            if (!QFile::exists(QStringLiteral("/usr/share/ibus/component/mozc.xml")))
                return QStringLiteral("needs ibus-mozc");
            return QString();
        }
        for (const char* tool : {"fcitx5", "fcitx5-remote"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                return QStringLiteral("needs %1 (packages fcitx5 fcitx5-mozc fcitx5-frontend-qt6)").arg(tool);
        if (!QFile::exists(QStringLiteral("/usr/share/fcitx5/inputmethod/mozc.conf")))
            return QStringLiteral("needs fcitx5-mozc");
        if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                           QStringLiteral("/platforminputcontexts/libfcitx5platforminputcontextplugin.so")))
            return QStringLiteral("needs fcitx5-frontend-qt6 (fcitx5's input context for Qt 6)");
        return QString();
    }

    // Brings the session up once; a failure is remembered, not tried again for every check.
    bool start(QString* why) {
        if (up_) return true;
        if (!failure_.isEmpty()) {
            *why = failure_;
            return false;
        }
        up_ = startOnce(&failure_);
        if (!up_) *why = failure_;
        return up_;
    }

    void stop() {
        if (dir_.isEmpty()) return;
        if (kind_ == InputMethod::IBus && up_) run({QStringLiteral("ibus"), QStringLiteral("exit")}, {}, 3000);
        if (daemon_.state() != QProcess::NotRunning) {
            daemon_.terminate();
            if (!daemon_.waitForFinished(3000)) daemon_.kill();
            daemon_.waitForFinished(1000);
        }
        if (busPid_ > 0) kill(pid_t(busPid_), SIGTERM);
        busPid_ = 0;
        // mozc's server and renderer, ibus's helpers: whatever carries the runtime folder.
        const QByteArray mark = "XDG_RUNTIME_DIR=" + QFile::encodeName(path(QStringLiteral("run")));
        QList<pid_t> left;
        poll([&] { return (left = testing::processesCarrying(mark)).isEmpty(); }, 500, 50);
        for (pid_t p : left) kill(p, SIGTERM);
        if (!poll([&] { return (left = testing::processesCarrying(mark)).isEmpty(); }, 2000, 50))
            for (pid_t p : left) kill(p, SIGKILL);
        up_ = false;
        dir_.clear();
    }

    QString path(const QString& sub) const { return dir_ + QLatin1Char('/') + sub; }

    // What makes a Qt program of the session use this input method.
    QStringList programEnv() const {
        const QString name = kind_ == InputMethod::IBus ? QStringLiteral("ibus") : QStringLiteral("fcitx");
        return QStringList{QStringLiteral("QT_QPA_PLATFORM=xcb"), QStringLiteral("QT_IM_MODULE=") + name,
                           QStringLiteral("XMODIFIERS=@im=") + name, QStringLiteral("GTK_IM_MODULE=") + name} +
               g_sanitizerOptions;
    }

    // The X class of the candidate window: under ibus, mozc draws its own (with or
    // without ibus's panel); under fcitx5, fcitx5 draws it.
    QString candidateClass() const {
        return kind_ == InputMethod::IBus ? QStringLiteral("mozc_renderer") : QStringLiteral("fcitx");
    }

    // Turns the input method on for the window's text: fcitx5 starts in direct input
    // and is turned on, after a click into the text, with `fcitx5-remote -o` (then it
    // reports 2); ibus's mozc is on from the start.
    bool turnOn(const QString& window) const {
        if (kind_ == InputMethod::IBus) return true;
        xdo({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QStringLiteral("60"),
             QStringLiteral("100"), QStringLiteral("click"), QStringLiteral("1")});
        return poll(
            [&] {
                run({QStringLiteral("fcitx5-remote"), QStringLiteral("-o")});
                return tool({QStringLiteral("fcitx5-remote")}) == QLatin1String("2");
            },
            5000, 100);
    }

private:
    QStringList environment() const override {
        return {QStringLiteral("PATH=/usr/local/bin:/usr/bin:/bin"),
                QStringLiteral("LANG=C.UTF-8"),
                QStringLiteral("HOME=") + path(QStringLiteral("home")),
                QStringLiteral("XDG_RUNTIME_DIR=") + path(QStringLiteral("run")),
                QStringLiteral("XDG_CONFIG_HOME=") + path(QStringLiteral("config")),
                QStringLiteral("XDG_CACHE_HOME=") + path(QStringLiteral("cache")),
                QStringLiteral("XDG_STATE_HOME=") + path(QStringLiteral("state")),
                QStringLiteral("DISPLAY=") + g_display,
                QStringLiteral("DBUS_SESSION_BUS_ADDRESS=unix:path=") + path(QStringLiteral("run/bus")),
                QStringLiteral("NO_AT_BRIDGE=1"),
                QStringLiteral("GTK_A11Y=none")};
    }
    QString workDir() const override { return path(QStringLiteral("home")); }

    bool startOnce(QString* why) {
        const QString name = kind_ == InputMethod::IBus ? QStringLiteral("ibus") : QStringLiteral("fcitx5");
        dir_ = g_dir->filePath(name);
        for (const QString& sub : {QString(), QStringLiteral("home"), QStringLiteral("run"), QStringLiteral("config"),
                                   QStringLiteral("cache"), QStringLiteral("state")})
            if (!g_user.makeDir(sub.isEmpty() ? dir_ : path(sub))) {
                *why = QStringLiteral("cannot make the session's folders in ") + dir_;
                return false;
            }
        const testing::ToolRun bus =
            run({QStringLiteral("dbus-daemon"), QStringLiteral("--session"), QStringLiteral("--fork"),
                 QStringLiteral("--address=unix:path=") + path(QStringLiteral("run/bus")),
                 QStringLiteral("--print-pid=1")});
        busPid_ = bus.ok ? bus.out.trimmed().toLongLong() : 0;
        if (busPid_ <= 0) {
            *why = QStringLiteral("the session bus did not start");
            return false;
        }
        return kind_ == InputMethod::IBus ? startIBus(why) : startFcitx5(why);
    }

    bool startIBus(QString* why) {
        if (!run({QStringLiteral("ibus-daemon"), QStringLiteral("-d"), QStringLiteral("-r"), QStringLiteral("-x"),
                  QStringLiteral("--panel=disable"), QStringLiteral("-E"), QStringLiteral("disable")})
                 .ok) {
            *why = QStringLiteral("ibus-daemon did not start");
            return false;
        }
        // `ibus engine NAME` reports failure even when it sets the engine: ask back.
        if (!poll(
                [&] {
                    run({QStringLiteral("ibus"), QStringLiteral("engine"), QStringLiteral("mozc-jp")});
                    return tool({QStringLiteral("ibus"), QStringLiteral("engine")}) == QLatin1String("mozc-jp");
                },
                20000, 100)) {
            *why = QStringLiteral("ibus did not take the engine mozc-jp");
            return false;
        }
        return true;
    }

    bool startFcitx5(QString* why) {
        const QString config = path(QStringLiteral("config/fcitx5"));
        QFile profile(config + QStringLiteral("/profile"));
        if (!g_user.makeDir(config) || !profile.open(QIODevice::WriteOnly) ||
            profile.write("[Groups/0]\nName=Default\nDefault Layout=us\nDefaultIM=mozc\n\n"
                          "[Groups/0/Items/0]\nName=keyboard-us\nLayout=\n\n"
                          "[Groups/0/Items/1]\nName=mozc\nLayout=\n\n"
                          "[GroupOrder]\n0=Default\n") < 0) {
            *why = QStringLiteral("cannot write fcitx5's profile in ") + config;
            return false;
        }
        profile.close();
        g_user.give(profile.fileName());
        // Its own, never --replace: that would end the fcitx5 of another session.
        setUp(daemon_, {QStringLiteral("fcitx5"), QStringLiteral("-D")});
        daemon_.setStandardOutputFile(path(QStringLiteral("fcitx5.log")));
        daemon_.setStandardErrorFile(path(QStringLiteral("fcitx5.log")));
        daemon_.start();
        if (!daemon_.waitForStarted(5000)) {
            *why = QStringLiteral("fcitx5 did not start");
            return false;
        }
        bool answers = false;
        poll(
            [&] {
                answers = run({QStringLiteral("fcitx5-remote")}, {}, 2000).ok;
                return answers || daemon_.state() == QProcess::NotRunning;
            },
            20000, 100);
        if (!answers) {
            *why = QStringLiteral("fcitx5 does not answer on its bus: ") + log();
            return false;
        }
        return true;
    }

    QString log() const {
        QFile f(path(QStringLiteral("fcitx5.log")));
        return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll().right(1500)) : QString();
    }

    const InputMethod kind_;
    QString dir_;
    QString failure_;
    bool up_ = false;
    qint64 busPid_ = 0;
    QProcess daemon_;  // fcitx5, which stays in the foreground
};

std::unique_ptr<ImeSession> g_sessions[2];

void stopSessions() {
    for (auto& s : g_sessions) s.reset();
    delete g_dir;
    g_dir = nullptr;
}

// Where a changed pixel is, between two pictures of the same size.
QRect changedBox(const QImage& a, const QImage& b) {
    QRect box;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const QRgb* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            if (p[x] != q[x]) box |= QRect(x, y, 1, 1);
    }
    return box;
}

// How a line of text is drawn, column by column, in the rows of `band`: a column is
// filled when nearly all its pixels differ from the background, inked when some do.
struct LineColumns {
    int widestFillStart = -1, widestFillWidth = 0;  // the widest run of filled columns
    int inkBefore = 0, inkAfter = 0;                // inked, unfilled columns left and right of it
};

LineColumns readLine(const QImage& img, const QRect& band) {
    const QRect r = band.intersected(img.rect());
    QHash<QRgb, int> counts;  // the background: the commonest colour
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) ++counts[img.pixel(x, y) | 0xff000000];
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) most = it.value(), background = it.key();
    QVector<int> marked(r.width());
    for (int x = r.left(); x <= r.right(); ++x)
        for (int y = r.top(); y <= r.bottom(); ++y)
            if ((img.pixel(x, y) | 0xff000000) != background) ++marked[x - r.left()];
    auto filled = [&](int i) { return marked[i] >= r.height() - 1; };
    LineColumns c;
    for (int i = 0; i < r.width();) {
        if (!filled(i)) {
            ++i;
            continue;
        }
        int j = i;
        while (j < r.width() && filled(j)) ++j;
        if (j - i > c.widestFillWidth) c.widestFillStart = i, c.widestFillWidth = j - i;
        i = j;
    }
    for (int i = 0; i < r.width(); ++i) {
        if (marked[i] == 0 || filled(i)) continue;
        if (c.widestFillWidth == 0 || i < c.widestFillStart)
            ++c.inkBefore;
        else if (i >= c.widestFillStart + c.widestFillWidth)
            ++c.inkAfter;
    }
    if (c.widestFillStart >= 0) c.widestFillStart += r.left();
    return c;
}

QString describe(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

}  // namespace

Q_DECLARE_METATYPE(InputMethod)

class TestInputMethod : public QObject {
    Q_OBJECT

    ImeSession* session_ = nullptr;  // the current row's
    QString window_;
    QString document_;        // the file the program was started with
    QRect caretAtStart_;      // the caret at the start of the text, in the window's pixels
    QImage firstLineBefore_;  // the first line before the first keys were composed

    // Ends the program on every way out of a test.
    struct Killer {
        QProcess& p;
        ~Killer() {
            if (p.state() != QProcess::NotRunning) {
                p.kill();
                p.waitForFinished(3000);
            }
        }
    };

    // Where the first line of the text is drawn; the composed keys show there.
    const QRect kFirstLine{2, 20, 120, 24};
    // The same line right of the caret at its start: keys composed there change it.
    const QRect kAfterLineStart{8, 18, 200, 28};

    QImage grab() { return QGuiApplication::primaryScreen()->grabWindow(window_.toULongLong()).toImage(); }
    QString caption() { return xdo({QStringLiteral("getwindowname"), window_}); }
    bool modified() { return caption().startsWith(QLatin1Char('*')); }
    QPoint windowOrigin() { return testing::windowPlace(testing::displayEnv(g_display), window_).client.topLeft(); }
    void keys(const QStringList& names) {
        xdo(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("20")} + names);
    }
    void type(const QString& romaji) {
        xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), romaji});
    }
    void click(const QPoint& at) {
        xdo({QStringLiteral("mousemove"), QStringLiteral("--window"), window_, QString::number(at.x()),
             QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
    }

    // Something is drawn on the first line of the view.
    bool preeditDrawn() {
        const QImage img = grab();
        return !img.isNull() && testing::look(img, kFirstLine).dark > 20;
    }

    // The program started under the row's input method, on a file of the session's
    // home holding `bytes` (an empty document when there are none), its window in
    // window_, the input method on, composing "ni" at the start of the text.
    bool launch(QProcess& program, const QByteArray& bytes = QByteArray()) {
        const QString home = session_->path(QStringLiteral("home"));
        QStringList command{g_program};
        document_.clear();
        if (!bytes.isNull()) {
            document_ = home + QStringLiteral("/document.txt");
            command << document_;
        }
        session_->setUp(program, command, session_->programEnv());
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.setWorkingDirectory(home);
        // Keys that come before the program's input context is connected go straight
        // into the text. On a loaded machine that connection can be late: a start whose
        // first keys were typed directly is tried again.
        for (int attempt = 1; attempt <= 3; ++attempt) {
            if (program.state() != QProcess::NotRunning) {
                program.kill();
                program.waitForFinished(3000);
            }
            // No copy of a document killed unsaved is offered at the start.
            QDir(session_->path(QStringLiteral("state"))).removeRecursively();
            g_user.makeDir(session_->path(QStringLiteral("state")));
            if (!document_.isEmpty()) {
                QFile f(document_);
                if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return false;
                f.close();
                g_user.give(document_);
            }
            // An earlier program's candidate window goes when its input method sees it gone.
            poll([&] { return candidateWindow().isEmpty(); }, 2000, 50);
            program.start();
            if (!program.waitForStarted(5000)) return false;  // setpriv and env exec: the PID is the program's
            window_ = testing::firstWindow(testing::displayEnv(g_display), program);
            if (window_.isEmpty() || modified()) return false;
            xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window_});
            if (!session_->turnOn(window_)) {
                qInfo("start %d: the input method did not turn on; starting again", attempt);
                continue;
            }
            // mozc keeps its input mode between runs; the Hiragana key always means
            // hiragana (Hiragana_Katakana toggles it with the alphabet).
            keys({QStringLiteral("Hiragana"), QStringLiteral("ctrl+Home")});
            caretAtStart_ = blinkingCaret();
            if (caretAtStart_.isNull() || caretAtStart_.right() >= kAfterLineStart.left()) {
                qInfo("start %d: no caret at the start of the text (%s); starting again", attempt,
                      qPrintable(describe(caretAtStart_)));
                continue;
            }
            // "ni" composes a kana at the start of the first line; typed directly, it
            // would change the document.
            firstLineBefore_ = grab().copy(kAfterLineStart);
            type(QStringLiteral("ni"));
            bool drawn = false;
            poll(
                [&] {
                    drawn = grab().copy(kAfterLineStart) != firstLineBefore_;
                    return drawn || modified();
                },
                5000, 20);
            if (drawn && !modified()) return true;
            qInfo("start %d: the first keys were not composed (%s); starting again", attempt, qPrintable(caption()));
        }
        return false;
    }

    // Takes the first keys' composition back: the text as it was, nothing composed.
    bool uncompose() {
        keys({QStringLiteral("BackSpace")});
        return poll([&] { return grab().copy(kAfterLineStart) == firstLineBefore_; }, 3000, 20) && !modified();
    }

    // The caret as drawn, in the window's pixels: the thin upright bar that blinks.
    // Null when none blinked in time (hidden, or under another window).
    QRect blinkingCaret(int timeoutMs = 2500) {
        QImage before = grab();
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs) {
            QThread::msleep(25);
            const QImage now = grab();
            if (now.size() != before.size()) {
                before = now;
                continue;
            }
            const QRect changed = changedBox(before, now);
            if (changed.isEmpty()) continue;
            if (changed.width() <= 3 && changed.height() >= 8 && changed.height() <= 40) return changed;
            before = now;  // something else is being drawn: look again once it is done
        }
        return QRect();
    }

    // The caret, once it stands at least `by` pixels right of `from` on its line; null
    // when it did not get there.
    QRect caretMovedRight(const QRect& from, int by) {
        QRect caret;
        auto there = [&] { return caret.left() >= from.left() + by && qAbs(caret.top() - from.top()) <= 1; };
        poll(
            [&] {
                caret = blinkingCaret(1000);
                return there();
            },
            5000, 0);
        return there() ? caret : QRect();
    }

    // The input method's candidate window on the screen; empty when none shows.
    QRect candidateWindow() {
        QRect largest;
        const QProcessEnvironment env = testing::displayEnv(g_display);
        const QStringList ids =
            xdo({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--classname"),
                 QStringLiteral("^%1$").arg(session_->candidateClass())})
                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString& id : ids) {
            const QRect r = testing::windowPlace(env, id).client;
            if (r.width() > 20 && r.height() > 20 && r.width() * r.height() > largest.width() * largest.height())
                largest = r;
        }
        return largest;
    }

    // Empty when the candidate window stands just below the caret (both on the
    // screen), its left edge between where the composition began and the caret (mozc's
    // list lines its candidates up under the composition); else what is wrong.
    QString candidateAtCaret(const QString& when, int compositionLeft, const QRect& caret) {
        QRect candidate;
        auto standsThere = [&] {
            candidate = candidateWindow();
            return !candidate.isEmpty() && candidate.top() >= caret.bottom() - 1 &&
                   candidate.top() <= caret.bottom() + 6 && candidate.left() >= compositionLeft - 40 &&
                   candidate.left() <= caret.left() + 4;
        };
        if (poll(standsThere, 3000, 50)) return QString();
        return QStringLiteral("%1: the candidate window is at %2, the caret at %3 (the composition from x %4)")
            .arg(when, candidate.isEmpty() ? QStringLiteral("nowhere") : describe(candidate), describe(caret))
            .arg(compositionLeft);
    }

    // Composes "nihongo" at the caret; empty when the candidate window then stands at
    // the caret, else what is wrong. `from`: the caret before.
    QString composeAndLookForCandidates(const QString& when, const QRect& from, QRect* caret) {
        type(QStringLiteral("nihongo"));
        *caret = caretMovedRight(from, 24);
        if (caret->isNull())
            return QStringLiteral("%1: no composition drawn at the caret (the candidate window at %2)")
                .arg(when, describe(candidateWindow()));
        const QPoint origin = windowOrigin();
        return candidateAtCaret(when, from.left() + origin.x(), caret->translated(origin));
    }

    // Saves with Ctrl+S; the file once written, or a null array when it was not.
    QByteArray save(const QByteArray& before) {
        keys({QStringLiteral("ctrl+s")});
        QByteArray saved;
        poll(
            [&] {
                QFile f(document_);
                saved = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
                return saved != before && !modified();
            },
            5000, 50);
        return saved != before ? saved : QByteArray();
    }

private slots:
    void initTestCase_data() {
        QTest::addColumn<InputMethod>("inputMethod");
        QTest::newRow("ibus") << InputMethod::IBus;
        QTest::newRow("fcitx5") << InputMethod::Fcitx5;
    }

    void initTestCase() {
        g_display = qEnvironmentVariable("TAMAYURA_TEST_DISPLAY");
        if (g_display.isEmpty()) QSKIP("needs the X display that scripts/test starts (TAMAYURA_TEST_DISPLAY)");
        if (QGuiApplication::platformName() != QLatin1String("xcb")) QSKIP("cannot open the test display");
        for (const char* tool : {"xdotool", "dbus-daemon", "xwininfo"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QSKIP(qPrintable(QStringLiteral("needs %1 (packages xdotool dbus-x11 x11-utils)").arg(tool)));
        if (geteuid() == 0 && QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
            QSKIP("needs setpriv");
        QString why;
        if (!g_user.find(kUser, &why)) QSKIP("mozc refuses to run as root, and no ordinary user imetest could be made");

        g_displayLock = new testing::DisplayLock(g_display);
        QVERIFY2(g_displayLock->take(), "another test has held the display for 90 s");

        g_dir = new QTemporaryDir;
        QVERIFY(g_dir->isValid());
        QVERIFY(g_user.makeDir(g_dir->path()));
        QVERIFY(g_user.makeDir(g_dir->filePath(QStringLiteral("bin"))));
        g_program = QStringLiteral(TAMAYURA_EXE);
        if (g_user.switchUser) {
            g_program = testing::programForUser(g_user.uid, g_user.gid, g_program,
                                                g_dir->filePath(QStringLiteral("bin")), &why);
            if (g_program.isEmpty()) QSKIP(qPrintable(why));
        }
        QVERIFY2(testing::sanitizerOptionsForUser(g_user.uid, g_user.gid, g_dir->filePath(QStringLiteral("bin")),
                                                  &g_sanitizerOptions, &why),
                 qPrintable(why));
        g_sessions[0] = std::make_unique<ImeSession>(InputMethod::IBus);
        g_sessions[1] = std::make_unique<ImeSession>(InputMethod::Fcitx5);
    }

    void init() {
        QFETCH_GLOBAL(InputMethod, inputMethod);
        session_ = g_sessions[int(inputMethod)].get();
        const QString missing = session_->missing();
        if (!missing.isEmpty()) QSKIP(qPrintable(missing));
        QString why;
        QVERIFY2(session_->start(&why), qPrintable(why));
    }

    void cleanupTestCase() {
        stopSessions();
        delete g_displayLock;  // unlocks
        g_displayLock = nullptr;
    }

    // Romaji, Space, Return: the commit marks the document modified, and the card
    // shows its characters one at a time on the black strip, then all together.
    void aCommitShowsOnTheCardOneCharacterAtATime() {
        QProcess program;
        const Killer killer{program};
        QVERIFY2(launch(program), "the input method never composed the first keys");
        type(QStringLiteral("hongo"));
        QVERIFY2(poll([&] { return preeditDrawn(); }, 3000, 20), "no pre-edit drawn in the view");
        QVERIFY(!modified());

        // Space converts: the first line changes to the candidate.
        const QImage preedit = grab().copy(kFirstLine);
        keys({QStringLiteral("space")});
        QVERIFY2(poll([&] { return grab().copy(kFirstLine) != preedit; }, 3000, 20), "Space did not convert");

        // Return commits; from here on the strip is watched every few ms.
        keys({QStringLiteral("Return")});
        QList<QImage> singles;  // each character shown alone, in order of appearance
        int blanksBetween = 0, widest = 0;
        bool inSingle = false;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 3000 && widest == 0) {
            const QImage img = grab();
            const QRect strip(img.width() / 5, img.height() - 40, img.width() * 3 / 5, 38);
            const testing::Area w = testing::look(img, strip);
            if (w.light == 0) {
                if (inSingle && w.dark > w.pixels * 9 / 10) ++blanksBetween;
                inSingle = false;
            } else if (w.lightBox.width() < 60) {
                if (!inSingle) singles << img.copy(w.lightBox);
                inSingle = true;
            } else if (!singles.isEmpty()) {
                widest = w.lightBox.width();  // the whole run, after the single characters
            }
            QThread::msleep(3);
        }
        qInfo("characters shown alone: %d, then the run %d px wide", int(singles.size()), widest);
        QVERIFY2(singles.size() == 3, qPrintable(QStringLiteral("characters shown alone: %1").arg(singles.size())));
        QVERIFY2(singles[0] != singles[1] && singles[1] != singles[2] && singles[0] != singles[2],
                 "three different characters");
        QVERIFY2(blanksBetween >= 2, "each flash leaves the strip black and empty");
        const int single = qMax(singles[0].width(), qMax(singles[1].width(), singles[2].width()));
        QVERIFY2(widest > 2 * single,
                 qPrintable(QStringLiteral("the whole run: %1 px wide, one character %2 px").arg(widest).arg(single)));
        QVERIFY(poll([&] { return modified(); }, 3000, 20));
    }

    // A click in the view ends a composition with its text taken: the document has it,
    // still drawn where it was composed.
    void aClickCommitsTheComposition() {
        QProcess program;
        const Killer killer{program};
        QVERIFY2(launch(program), "the input method never composed the first keys");
        type(QStringLiteral("hon"));
        QVERIFY2(poll([&] { return preeditDrawn(); }, 3000, 20), "no pre-edit drawn in the view");
        QVERIFY(!modified());
        click({280, 200});  // clear of the candidate window below the composition
        QVERIFY2(poll([&] { return modified(); }, 3000, 20), "the click left the composition as it was");
        QVERIFY(preeditDrawn());
    }

    // A conversion in clauses, the second one being converted (made shorter): that
    // clause is drawn on a filled background, the clauses on either side of it not,
    // as Qt's own text widgets draw the formats the input method sends.
    void theClauseBeingConvertedIsDrawnApart() {
        QProcess program;
        const Killer killer{program};
        QVERIFY2(launch(program), "the input method never composed the first keys");
        QVERIFY2(uncompose(), "BackSpace did not take the first keys' composition back");
        type(QStringLiteral("watashihanakanodesu"));
        QVERIFY2(!caretMovedRight(caretAtStart_, 60).isNull(), "no composition drawn");
        keys({QStringLiteral("space"), QStringLiteral("Right"), QStringLiteral("shift+Left")});

        // The rows of the line within its top and bottom pixel (an underline may run there).
        const QRect band(caretAtStart_.left(), caretAtStart_.top() + 2, 320, caretAtStart_.height() - 4);
        LineColumns line;
        const bool apart = poll(
            [&] {
                line = readLine(grab(), band);
                return line.widestFillWidth >= 8 && line.inkBefore >= 8 && line.inkAfter >= 4;
            },
            3000, 50);
        QVERIFY2(apart, qPrintable(QStringLiteral("the composition's line (%1): the widest filled run %2 px at x %3, "
                                                  "%4 inked columns before it and %5 after it; the clause being "
                                                  "converted should be filled, the others beside it not")
                                       .arg(describe(band))
                                       .arg(line.widestFillWidth)
                                       .arg(line.widestFillStart)
                                       .arg(line.inkBefore)
                                       .arg(line.inkAfter)));
    }

    // mozc's suggestions stand just below the caret: at the end of a long file after
    // Ctrl+End, and after the view was scrolled with the wheel in the middle of a composition.
    void theCandidateWindowFollowsTheCaret() {
        QString lines;
        for (int i = 1; i <= 100; ++i)
            lines += QStringLiteral("行%1 の文章").arg(i) + (i < 100 ? QStringLiteral("\r\n") : QString());
        QProcess program;
        const Killer killer{program};
        QVERIFY2(launch(program, cp932(lines)), "the input method never composed the first keys");
        QVERIFY2(uncompose(), "BackSpace did not take the first keys' composition back");

        keys({QStringLiteral("ctrl+End")});
        QRect from;
        QVERIFY2(poll([&] { return (from = blinkingCaret(1000)).top() > caretAtStart_.top() + 100; }, 5000, 0),
                 qPrintable(QStringLiteral("Ctrl+End did not take the caret down: %1").arg(describe(from))));
        QRect caret;
        QString wrong = composeAndLookForCandidates(QStringLiteral("after Ctrl+End"), from, &caret);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));

        // The eleventh line's end, the view at the top: room to scroll down.
        keys({QStringLiteral("Return"), QStringLiteral("ctrl+Home")});
        keys(QStringList(10, QStringLiteral("Down")) << QStringLiteral("End"));
        QVERIFY2(poll([&] { return (from = blinkingCaret(1000)).top() > caretAtStart_.top() + 100; }, 5000, 0),
                 qPrintable(QStringLiteral("the caret is not at the eleventh line: %1").arg(describe(from))));
        wrong = composeAndLookForCandidates(QStringLiteral("before the wheel"), from, &caret);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));

        // One notch down, at the view's top right, away from the candidate window (which
        // would take the wheel): the text and its composition move up by some lines.
        xdo({QStringLiteral("mousemove"), QStringLiteral("--window"), window_, QString::number(grab().width() - 70),
             QStringLiteral("40"), QStringLiteral("click"), QStringLiteral("5")});
        QRect scrolled;
        QVERIFY2(poll(
                     [&] {
                         scrolled = blinkingCaret(1000);
                         return !scrolled.isNull() && scrolled.top() < caret.top() - 2 * caret.height();
                     },
                     5000, 0),
                 qPrintable(QStringLiteral("the wheel did not scroll the composition up: the caret at %1, before %2")
                                .arg(describe(scrolled), describe(caret))));
        const QPoint origin = windowOrigin();
        wrong = candidateAtCaret(QStringLiteral("after a wheel scroll"), from.left() + origin.x(),
                                 scrolled.translated(origin));
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }

    // A click on another line while composing commits the composition where it was
    // composed; what is typed next goes to the click's place. The click is on the line
    // above: mozc's suggestions cover the lines below the composition.
    void aClickWhileComposingCommitsInPlace() {
        const QByteArray original = cp932(QStringLiteral("abc\r\ndef"));
        QProcess program;
        const Killer killer{program};
        QVERIFY2(launch(program, original), "the input method never composed the first keys");
        QVERIFY2(uncompose(), "BackSpace did not take the first keys' composition back");
        keys({QStringLiteral("End")});
        const QRect afterAbc = caretMovedRight(caretAtStart_, 12);
        QVERIFY2(!afterAbc.isNull(), "End did not take the caret after abc");
        keys({QStringLiteral("Down"), QStringLiteral("End")});
        QRect afterDef;
        QVERIFY2(poll([&] { return (afterDef = blinkingCaret(1000)).top() > afterAbc.top(); }, 5000, 0),
                 qPrintable(QStringLiteral("the caret is not after def: %1").arg(describe(afterDef))));

        // Composing: mozc shows its suggestions.
        type(QStringLiteral("nihongo"));
        QVERIFY2(poll([&] { return !candidateWindow().isEmpty(); }, 3000, 50), "no suggestions for the composition");
        QVERIFY(!modified());
        click({afterAbc.left() + 3, afterAbc.center().y()});
        type(QStringLiteral("ka"));
        keys({QStringLiteral("Return")});
        const QByteArray saved = save(original);
        QVERIFY2(!saved.isNull(), "Ctrl+S did not save the document");
        QCOMPARE(fromCp932(saved), QStringLiteral("abcか\r\ndefにほんご\r\n"));  // the file ends with a line break
    }

    void reconversionGivesTheTextBack_data() {
        QTest::addColumn<QStringList>("ending");
        // mozc's first Escape takes the conversion back to its reading, the second gives
        // the text back as it was.
        QTest::newRow("cancelled") << QStringList{QStringLiteral("Escape"), QStringLiteral("Escape")};
        QTest::newRow("committed") << QStringList{QStringLiteral("Return")};
    }

    // Henkan on a selection converts it again (mozc reads it from the text around the
    // caret); cancelled, or committed with its first candidate (the same words), the
    // text is what it was.
    void reconversionGivesTheTextBack() {
        QFETCH(QStringList, ending);
        const QString text = QStringLiteral("日本語の文章");
        const QByteArray original = cp932(text);
        QProcess program;
        const Killer killer{program};
        QVERIFY2(launch(program, original), "the input method never composed the first keys");
        QVERIFY2(uncompose(), "BackSpace did not take the first keys' composition back");
        keys({QStringLiteral("shift+Right"), QStringLiteral("shift+Right"), QStringLiteral("shift+Right")});
        keys({QStringLiteral("Henkan")});
        QVERIFY2(poll([&] { return !candidateWindow().isEmpty(); }, 3000, 50),
                 "Henkan on the selection 日本語 began no reconversion: no candidate window showed");
        keys(ending);
        QVERIFY2(poll([&] { return candidateWindow().isEmpty(); }, 3000, 50), "the candidate window stays");
        // A line break at the end makes the save tell: it comes after whatever the input
        // method did to the text.
        keys({QStringLiteral("ctrl+End"), QStringLiteral("Return")});
        const QByteArray saved = save(original);
        QVERIFY2(!saved.isNull(), "Ctrl+S did not save the document");
        QCOMPARE(fromCp932(saved), text + QStringLiteral("\r\n"));
    }
};

int main(int argc, char** argv) {
    // Screenshots come from this process itself, fast enough for a 50 ms flash.
    const QByteArray display = qgetenv("TAMAYURA_TEST_DISPLAY");
    if (!display.isEmpty()) {
        qputenv("DISPLAY", display);
        qputenv("QT_QPA_PLATFORM", "xcb;offscreen");
    }
    qunsetenv("QT_IM_MODULE");
    QGuiApplication app(argc, argv);
    TestInputMethod test;
    const int result = QTest::qExec(&test, argc, argv);
    stopSessions();  // also when the set-up failed half-way
    delete g_displayLock;
    return result;
}
#include "test_input_method.moc"
