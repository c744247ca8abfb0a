// What the real Orca says and shows while real keys drive the built program on the X
// display that scripts/test starts: one drawn line on Up and Down in a wrapped
// paragraph, a select-all told in a few words, one character at a time over Japanese
// text, the echo of a typed character; and that a word query leaves the program
// answering. Orca runs on a private session and accessibility bus with a home of its
// own. Its debug file is a terminal of the test's: Python writes a file in 8 kB blocks
// but a terminal line by line, so each key's lines are there once Orca has handled it.
// "SPEECH OUTPUT:" and "BRAILLE LINE:" there are what it says and shows; no speech
// server or braille display is needed (none is started, none is reached).

#include "support/a11y_bus.h"
#include "support/x_session.h"
#include "text/codepage.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

using testing::poll;

namespace {

const QString kPython = QStringLiteral("/usr/bin/python3");  // the system Python, which has pyatspi
const QString kViewName = QStringLiteral("本文");
const QString kCaptionEnd = QStringLiteral("  Tamayura");

// About thirty words, English and Japanese, that wrap over three lines or more in the
// window of a first start, and two short lines after them.
const QString kWrappedDocument = QStringLiteral(
    "The quick brown fox jumps over the lazy dog, and then 日本語の文章も少し混ぜて, the sentence goes on "
    "with more plain words until it wraps over several lines of the window.\n"
    "A second line.\n"
    "The third line is short.\n");
const QString kJapaneseDocument = QStringLiteral("日本語です");

// Reads the program's text view over AT-SPI and prints JSON:
//   state         {"caret": N, "text": "..."}
//   rows          {"caret": N, "rows": [[start, "text"], ...]}: the drawn lines, told
//                 apart by where each character is drawn, not by the line queries
//   at N BOUNDARY {"text": "...", "start": N, "end": N}: getTextAtOffset
// or {"error": "..."}. A call gets 2 s: a program that no longer answers gives an
// error, not a wait of 25 s.
const char* const kReader = R"PY(
import json, sys, time
import pyatspi
from gi.repository import Atspi

Atspi.set_timeout(2000, 2000)


def find_text(pid, name):
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline:
        for app in pyatspi.Registry.getDesktop(0):
            if app is None or app.get_process_id() != pid:
                continue
            found = pyatspi.findDescendant(app, lambda o: o.getRoleName() == "text" and (o.name or "") == name
                                           and o.getState().contains(pyatspi.STATE_SHOWING))
            if found is not None:
                return found.queryText()
        time.sleep(0.1)
    raise RuntimeError("no text %r shows in the program %d" % (name, pid))


def rows(text):
    whole = text.getText(0, -1)
    out, last_y = [], None
    for i, c in enumerate(whole):
        y = text.getCharacterExtents(i, pyatspi.DESKTOP_COORDS)[1]
        if y != last_y:
            out.append([i, ""])
            last_y = y
        out[-1][1] += c
    return out


try:
    text = find_text(int(sys.argv[1]), sys.argv[2])
    if sys.argv[3] == "state":
        result = {"caret": text.caretOffset, "text": text.getText(0, -1)}
    elif sys.argv[3] == "rows":
        result = {"caret": text.caretOffset, "rows": rows(text)}
    else:
        s, start, end = text.getTextAtOffset(int(sys.argv[4]), getattr(pyatspi, sys.argv[5]))
        result = {"text": s, "start": start, "end": end}
except Exception as e:
    result = {"error": str(e)}
print(json.dumps(result, ensure_ascii=False))
)PY";

// Orca's settings: no echo of the keys themselves (only their effect is heard), the
// echo of each character typed.
const char* const kOrcaSettings = R"JSON({
  "general": {"enableKeyEcho": false, "enableEchoByCharacter": true},
  "profiles": {"default": {"profile": ["Default", "default"], "enableKeyEcho": false, "enableEchoByCharacter": true}},
  "pronunciations": {}, "keybindings": {}
})JSON";

// Orca's debug output, read as it comes from the master side of a terminal whose
// other side is Orca's debug file.
class OrcaLog {
public:
    ~OrcaLog() {
        stop_ = true;
        if (reader_.joinable()) reader_.join();
        for (int fd : {slave_, master_})
            if (fd >= 0) ::close(fd);
    }

    bool open() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return false;
        const char* name = ::ptsname(master_);
        if (!name) return false;
        path_ = QString::fromLocal8Bit(name);
        // Held open while Orca runs: once its last opener has gone, the terminal refuses
        // to be opened by its name again.
        slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave_ < 0) return false;
        termios raw{};
        ::tcgetattr(slave_, &raw);
        ::cfmakeraw(&raw);  // no CR before each LF
        ::tcsetattr(slave_, TCSANOW, &raw);
        reader_ = std::thread([this] { readUntilStopped(); });
        return true;
    }
    const QString& path() const { return path_; }

    qsizetype size() const {
        QMutexLocker lock(&mutex_);
        return bytes_.size();
    }
    // What Orca wrote from the first whole line at `mark` on.
    QString since(qsizetype mark) const {
        QMutexLocker lock(&mutex_);
        qsizetype from = mark;
        if (from > 0 && bytes_.at(from - 1) != '\n') {
            from = bytes_.indexOf('\n', from);
            if (from < 0) return QString();
            ++from;
        }
        return QString::fromUtf8(bytes_.mid(from));
    }

private:
    void readUntilStopped() {
        char chunk[65536];
        while (!stop_) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const ssize_t n = ::read(master_, chunk, sizeof chunk);
            if (n > 0) {
                QMutexLocker lock(&mutex_);
                bytes_.append(chunk, n);
            } else if (errno != EINTR && errno != EAGAIN) {
                QThread::msleep(20);
            }
        }
    }

    int master_ = -1, slave_ = -1;
    QString path_;
    mutable QMutex mutex_;
    QByteArray bytes_;
    std::atomic<bool> stop_{false};
    std::thread reader_;
};

// What Orca did over a stretch of its log: the events it handled, what it said (one
// entry for each utterance) and each braille line it showed.
struct Heard {
    QStringList events, speech, braille;
    QString describe() const {
        auto quoted = [](const QStringList& list) {
            QStringList out;
            for (const QString& s : list) out << QLatin1Char('\'') + s + QLatin1Char('\'');
            return out.join(QStringLiteral(", "));
        };
        return QStringLiteral("Orca said [%1]; braille [%2]; after the events %3")
            .arg(quoted(speech), quoted(braille), events.join(QStringLiteral(", ")));
    }
};

// Orca's debug lines start with a time stamp; an entry that spans lines goes on
// indented by the width of the stamp.
Heard parseLog(const QString& log) {
    static const QRegularExpression stamped(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d{6} - (.*)$"));
    static const QRegularExpression event(QStringLiteral("^vvvvv PROCESS (.*) vvvvv$"));
    static const QRegularExpression speech(QStringLiteral("^SPEECH OUTPUT: '(.*)'(?: ?\\{.*\\})?$"),
                                           QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression braille(QStringLiteral("^BRAILLE LINE:  '(.*)'$"),
                                            QRegularExpression::DotMatchesEverythingOption);
    const QString indent(18, QLatin1Char(' '));
    Heard heard;
    QStringList entries;
    bool inEntry = false;
    for (const QString& line : log.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = stamped.match(line);
        if (m.hasMatch()) {
            entries << m.captured(1);
            inEntry = true;
        } else if (inEntry && line.startsWith(indent)) {
            entries.last() += QLatin1Char('\n') + line.mid(indent.size());
        } else {
            inEntry = false;
            const QRegularExpressionMatch e = event.match(line);
            if (e.hasMatch()) heard.events << e.captured(1);
        }
    }
    for (const QString& entry : entries) {
        QRegularExpressionMatch m = speech.match(entry);
        if (m.hasMatch()) heard.speech << m.captured(1);
        m = braille.match(entry);
        if (m.hasMatch()) heard.braille << m.captured(1);
    }
    return heard;
}

// The share of one core that the process used over `ms`, from its CPU times.
int cpuPercent(qint64 pid, int ms) {
    auto ticks = [pid] {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) return -1LL;
        const QByteArray s = stat.readAll();
        const QList<QByteArray> f = s.mid(s.lastIndexOf(')') + 2).split(' ');
        return f.size() > 12 ? f[11].toLongLong() + f[12].toLongLong() : -1LL;
    };
    const long long before = ticks();
    QThread::msleep(ms);
    const long long after = ticks();
    if (before < 0 || after < 0) return -1;
    return int((after - before) * 1000 * 100 / (::sysconf(_SC_CLK_TCK) * ms));
}

}  // namespace

class ScreenReaderTest : public QObject {
    Q_OBJECT

    QString display_;
    QTemporaryDir home_;
    std::unique_ptr<testing::DisplayLock> displayLock_;
    // Orca starts only once per user: the screen-reader tests of test runs side by side
    // (another checkout's, the CI's) take turns.
    testing::TurnLock orcaTurn_{QStringLiteral("orca-%1").arg(::getuid())};
    testing::AccessibilityBus bus_;
    OrcaLog log_;
    testing::OwnProcess orca_, program_;
    QString window_;

    QProcessEnvironment displayEnv() const { return testing::displayEnv(display_); }
    QString xdo(const QStringList& args) { return testing::runTool(displayEnv(), QStringLiteral("xdotool"), args); }

    QJsonObject readView(const QStringList& args, int timeoutMs = 20000) {
        const QString out = testing::runTool(bus_.env(), kPython,
                                             QStringList{QStringLiteral("-c"), QString::fromUtf8(kReader),
                                                         QString::number(program_.process.processId()), kViewName} +
                                                 args,
                                             timeoutMs);
        const QJsonObject o = QJsonDocument::fromJson(out.toUtf8()).object();
        return o.isEmpty() ? QJsonObject{{QStringLiteral("error"), QStringLiteral("no answer: ") + out}} : o;
    }

    // Waits until Orca's log after `mark` holds `pattern`, then until Orca has been
    // quiet for half a second: what follows a key comes in a few bursts.
    bool settle(qsizetype mark, const QRegularExpression& pattern, int timeoutMs = 15000) {
        const bool seen = poll([&] { return pattern.match(log_.since(mark)).hasMatch(); }, timeoutMs, 20);
        qsizetype size = log_.size();
        QElapsedTimer quiet;
        quiet.start();
        poll(
            [&] {
                if (log_.size() != size) {
                    size = log_.size();
                    quiet.restart();
                }
                return quiet.elapsed() >= 500;
            },
            timeoutMs, 20);
        return seen;
    }

    // Starts the program on `document` (a Shift_JIS file with CR LF breaks) with word
    // wrap on, and waits until Orca has followed the focus into its text.
    void startProgram(const QString& name, const QString& document) {
        program_.stop();
        const QString file = home_.filePath(name);
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text::toCodePage(QString(document).replace(QLatin1Char('\n'), QStringLiteral("\r\n"))));
        f.close();
        const QString config = home_.filePath(QStringLiteral("config/KazahanaSoft"));
        QVERIFY(QDir().mkpath(config));
        QFile settings(config + QStringLiteral("/KazahanaSoft.ini"));
        QVERIFY(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
        settings.write("[Tamayura]\r\nOrikaesi=1\r\n");
        settings.close();
        // The emergency copy of the document the last start left changed would be offered.
        QDir(home_.filePath(QStringLiteral("state"))).removeRecursively();

        QProcessEnvironment base = bus_.env();
        base.insert(QStringLiteral("DISPLAY"), display_);
        QProcessEnvironment env = testing::programEnv(base, home_.path());
        env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        const qsizetype mark = log_.size();
        program_.process.setProcessEnvironment(env);
        program_.process.setProcessChannelMode(QProcess::ForwardedChannels);
        program_.process.setWorkingDirectory(home_.path());
        window_ = testing::startShowing(program_.process, displayEnv(), QStringLiteral(TAMAYURA_EXE), {file});
        QVERIFY2(!window_.isEmpty(), "the program shows no window");
        xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window_});
        const QRegularExpression focused(QStringLiteral("Changing locusOfFocus from .* to \\[text \\| ") +
                                         QRegularExpression::escape(kViewName) + QStringLiteral("\\]"));
        QVERIFY2(settle(mark, focused, 30000),
                 qPrintable(QStringLiteral("Orca never followed the focus into the text: ") +
                            parseLog(log_.since(mark)).describe()));
    }

    // For a failure: a program that no longer answers spins.
    QString programLoad() const {
        return QStringLiteral("the program used %1 % of a core over the next second")
            .arg(cpuPercent(program_.process.processId(), 1000));
    }

    // Presses `key` (xdotool's name) and gives what Orca made of it, once it has
    // handled `event` and gone quiet.
    Heard press(const QString& key, const QString& event) {
        const qsizetype mark = log_.size();
        xdo({QStringLiteral("key"), key});
        settle(mark, QRegularExpression(QStringLiteral("PROCESS OBJECT EVENT ") + QRegularExpression::escape(event)));
        return parseLog(log_.since(mark));
    }

private slots:
    void initTestCase() {
        display_ = qEnvironmentVariable("TAMAYURA_TEST_DISPLAY");
        if (const QString lacking = testing::AccessibilityBus::lacking(display_, kPython); !lacking.isEmpty())
            QSKIP(qPrintable(lacking));
        const QString orca = QStandardPaths::findExecutable(QStringLiteral("orca"));
        if (orca.isEmpty()) QSKIP("needs the screen reader orca (Debian package orca)");
        QVERIFY2(orcaTurn_.take(), "the screen-reader test of another test run has held Orca for 90 s");
        // Orca starts only once per user, and --replace would end the user's own.
        const QString others = testing::runTool(
            QProcessEnvironment::systemEnvironment(), QStringLiteral("pgrep"),
            {QStringLiteral("-u"), QString::number(::getuid()), QStringLiteral("-x"), QStringLiteral("orca")});
        if (!others.isEmpty())
            QSKIP(qPrintable(QStringLiteral("an Orca of this user runs already (PID %1), and a second one refuses "
                                            "to start: run the test as another user")
                                 .arg(others.simplified())));
        QVERIFY(home_.isValid());

        displayLock_ = std::make_unique<testing::DisplayLock>(display_);
        QVERIFY2(displayLock_->take(), "another test has held the display for 90 s");
        QVERIFY2(bus_.start(home_.filePath(QStringLiteral("runtime")), display_), qPrintable(bus_.error()));

        const QString data = home_.filePath(QStringLiteral("data"));
        QVERIFY(QDir().mkpath(data + QStringLiteral("/orca")));
        QFile settings(data + QStringLiteral("/orca/user-settings.conf"));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write(kOrcaSettings);
        settings.close();
        QVERIFY2(log_.open(), "no terminal for Orca's debug file");

        QProcessEnvironment env = bus_.env();
        env.insert(QStringLiteral("DISPLAY"), display_);
        env.insert(QStringLiteral("AT_SPI_BUS_ADDRESS"), bus_.a11yAddress());
        env.insert(QStringLiteral("HOME"), home_.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), data);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home_.filePath(QStringLiteral("cache")));
        // Orca's words in English, whatever the caller's locale.
        env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        env.remove(QStringLiteral("LANGUAGE"));
        // Neither a speech server (started, or a user's found) nor a braille display.
        env.insert(QStringLiteral("SPEECHD_CMD"), QStringLiteral("/bin/false"));
        env.remove(QStringLiteral("SPEECHD_ADDRESS"));
        env.insert(QStringLiteral("BRLAPI_HOST"), QStringLiteral(":9999"));
        const qsizetype mark = log_.size();
        orca_.process.setProcessEnvironment(env);
        orca_.process.setProcessChannelMode(QProcess::MergedChannels);
        orca_.process.setStandardOutputFile(home_.filePath(QStringLiteral("orca.out")));
        orca_.process.start(orca, {QStringLiteral("--debug-file=") + log_.path()});
        QVERIFY2(orca_.process.waitForStarted(5000), "orca does not start");
        const bool on = poll(
            [&] {
                return log_.since(mark).contains(QLatin1String("SPEECH OUTPUT: 'Screen reader on.'")) ||
                       orca_.process.state() == QProcess::NotRunning;
            },
            30000, 50);
        if (!on || orca_.process.state() == QProcess::NotRunning) {
            QFile out(home_.filePath(QStringLiteral("orca.out")));
            out.open(QIODevice::ReadOnly);
            QFAIL(qPrintable(QStringLiteral("Orca did not come up: ") +
                             QString::fromLocal8Bit(out.readAll().right(2000))));
        }
    }

    void cleanupTestCase() {
        program_.stop();
        orca_.stop(1000);  // it may linger over its speech server on SIGTERM
    }

    // Caret at the start of a paragraph that wraps over three drawn lines, Down, Down
    // and Up: each time Orca says the drawn line the caret is on, and only that line,
    // and braille shows it, as with Qt's own text widget.
    void upAndDownSpeakTheDrawnLine() {
        startProgram(QStringLiteral("wrapped.txt"), kWrappedDocument);
        if (QTest::currentTestFailed()) return;
        const QJsonObject layout = readView({QStringLiteral("rows")});
        const QJsonArray rows = layout.value(QStringLiteral("rows")).toArray();
        const int paragraphEnd = int(kWrappedDocument.indexOf(QLatin1Char('\n')));
        int paragraphRows = 0;
        for (const QJsonValue& row : rows)
            if (row.toArray().at(0).toInt() < paragraphEnd) ++paragraphRows;
        QVERIFY2(paragraphRows >= 3, qPrintable(QStringLiteral("the paragraph does not wrap over three lines: ") +
                                                QString::fromUtf8(QJsonDocument(layout).toJson())));
        QCOMPARE(layout.value(QStringLiteral("caret")).toInt(-1), 0);

        const struct {
            const char* key;
            int row;
        } steps[] = {{"Down", 1}, {"Down", 2}, {"Up", 1}};
        for (const auto& step : steps) {
            const Heard heard = press(QString::fromLatin1(step.key), QStringLiteral("object:text-caret-moved"));
            const int caret = readView({QStringLiteral("state")}).value(QStringLiteral("caret")).toInt(-1);
            int row = -1;
            for (int i = 0; i < rows.size() && rows.at(i).toArray().at(0).toInt() <= caret; ++i) row = i;
            const QString line = rows.at(qMax(row, 0)).toArray().at(1).toString().trimmed();
            const QByteArray what = QStringLiteral("%1 to the caret at %2, on drawn line %3 '%4': %5")
                                        .arg(QString::fromLatin1(step.key))
                                        .arg(caret)
                                        .arg(row + 1)
                                        .arg(line, heard.describe())
                                        .toUtf8();
            QVERIFY2(row == step.row, what.constData());
            QVERIFY2(heard.speech == QStringList{line}, what.constData());
            QVERIFY2(!heard.braille.isEmpty() && heard.braille.last().endsWith(line + QStringLiteral(" $l")),
                     what.constData());
        }
    }

    // Ctrl+A in a document of several lines: Orca says that all of it is selected
    // and does not read it out.
    void selectAllIsToldNotRead() {
        startProgram(QStringLiteral("lines.txt"), kWrappedDocument);
        if (QTest::currentTestFailed()) return;
        const Heard heard = press(QStringLiteral("ctrl+a"), QStringLiteral("object:text-selection-changed"));
        // Orca tells a select-all from other selections by the key it saw pressed.
        const QString keycode = QRegularExpression(QStringLiteral("^ATSPI_KEY_RELEASED_EVENT: 'a' \\((\\d+)\\)$"))
                                    .match(heard.events.filter(QStringLiteral("'a'")).value(0))
                                    .captured(1);
        const QRegularExpression pressed(QStringLiteral("^ATSPI_KEY_PRESSED_EVENT: .* \\(") + keycode +
                                         QStringLiteral("\\)$"));
        const bool pressSeen = !keycode.isEmpty() && !heard.events.filter(pressed).isEmpty();
        QVERIFY2(heard.speech == QStringList{QStringLiteral("entire document selected")},
                 qPrintable(heard.describe() + (pressSeen ? QString() : QStringLiteral("; Orca saw no press of A"))));
    }

    // Right and Left over Japanese text say the one character the caret comes to (Orca
    // asks for the word there too, back to the first character); a typed character is
    // echoed, from the text the program says was inserted.
    void charactersOneAtATime() {
        startProgram(QStringLiteral("characters.txt"), kJapaneseDocument);
        if (QTest::currentTestFailed()) return;
        const struct {
            const char* key;
            const char* event;
            const char* spoken;
        } steps[] = {{"Right", "object:text-caret-moved", "本"},
                     {"Right", "object:text-caret-moved", "語"},
                     {"Left", "object:text-caret-moved", "本"},
                     {"Left", "object:text-caret-moved", "日"},
                     {"x", "object:text-changed:insert", "x"}};
        for (const auto& step : steps) {
            const Heard heard = press(QString::fromLatin1(step.key), QString::fromLatin1(step.event));
            if (heard.speech != QStringList{QString::fromUtf8(step.spoken)})
                QFAIL(qPrintable(QStringLiteral("%1 to '%2': %3; %4")
                                     .arg(QString::fromLatin1(step.key), QString::fromUtf8(step.spoken),
                                          heard.describe(), programLoad())));
        }
    }

    // A reader asks for the word at the start of 日本語です: the program answers with
    // one, and goes on answering keys.
    void wordQueryLeavesTheProgramAnswering() {
        startProgram(QStringLiteral("word.txt"), kJapaneseDocument);
        if (QTest::currentTestFailed()) return;
        const QJsonObject word =
            readView({QStringLiteral("at"), QStringLiteral("0"), QStringLiteral("TEXT_BOUNDARY_WORD_START")});
        const QString answer = QString::fromUtf8(QJsonDocument(word).toJson(QJsonDocument::Compact));

        xdo({QStringLiteral("key"), QStringLiteral("x")});
        QString caption;
        const bool landed = poll(
            [&] {
                caption = xdo({QStringLiteral("getwindowname"), window_});
                return caption.startsWith(QLatin1Char('*'));
            },
            5000, 50);
        const QJsonObject state = readView({QStringLiteral("state")});
        const QString text = state.value(QStringLiteral("text")).toString();
        if (!landed || text != QLatin1Char('x') + kJapaneseDocument)
            QFAIL(qPrintable(QStringLiteral("after GetTextAtOffset(0, WORD_START) (answer %1) a typed x did not land "
                                            "within 5 s: caption '%2', text over AT-SPI %3; %4")
                                 .arg(answer, caption,
                                      QString::fromUtf8(QJsonDocument(state).toJson(QJsonDocument::Compact)),
                                      programLoad())));
        QVERIFY2(caption.endsWith(kCaptionEnd), qPrintable(caption));

        const int start = word.value(QStringLiteral("start")).toInt(-1);
        const int end = word.value(QStringLiteral("end")).toInt(-1);
        QVERIFY2(start == 0 && end > 0 && end <= kJapaneseDocument.size() &&
                     word.value(QStringLiteral("text")).toString() == kJapaneseDocument.mid(start, end - start),
                 qPrintable(answer));
    }
};

QTEST_GUILESS_MAIN(ScreenReaderTest)
#include "test_screen_reader.moc"
