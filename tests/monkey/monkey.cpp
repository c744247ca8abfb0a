// A randomized run of the real editor on a real X server: typing, pastes with and
// without a selection owner, mouse selections, the context menu, the menus, the
// search and settings dialogs, saves, opens and restarts, chosen with a fixed seed.
// After every step the program must still live with no sanitizer report, and after
// every save the file must hold exactly the text in the view, in Shift_JIS.
//   tamayura_monkey --exe PATH --seconds N --seed S --dir RUNDIR [--supp LSAN_SUPP]
// DISPLAY names the X server (with a window manager); PULSE_SERVER, when set,
// the sound server.

#include "support/x_session.h"
#include "text/codepage.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QSize>
#include <QThread>

#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <random>

namespace {

const QString kProduct = QStringLiteral("  Tamayura");
const QString kUntitled = QStringLiteral("名称未定");
const QString kCrLf = QStringLiteral("\r\n");
const QString kLf = QStringLiteral("\n");
constexpr qsizetype kLargeFileLimit = 32000;  // bytes: a longer file goes to the helper application

// Places in the main window's client area, in pixels: the menu titles (the font is
// fixed by the editor, so these stay put).
constexpr int kMenuY = 8;
constexpr int kMenuFileX = 34, kMenuEditX = 84, kMenuViewX = 122;

// Generous waits: the sanitized program is several times slower than the plain one.
constexpr int kWindowMs = 6000;
// awaitBox waits kWindowMs and then this long again, 18 seconds in all, before a box counts as
// missing. That keeps a slow machine from producing findings.
constexpr int kRecheckMs = 12000;
constexpr int kToolMs = 8000;

// The monkey polls every 10 ms unless it says otherwise.
bool poll(const std::function<bool()>& done, int timeoutMs, int stepMs = 10) {
    return testing::poll(done, timeoutMs, stepMs);
}

// The tools run in the monkey's own environment, whose DISPLAY is the run's X server.
testing::ToolRun tool(const QString& program, const QStringList& args, int timeoutMs = kToolMs) {
    return testing::runToolRaw(QProcessEnvironment::systemEnvironment(), program, args, timeoutMs);
}

// Trimming takes off the newline that xdotool prints, so window numbers can be compared directly.
// The spaces inside a caption stay, and kProduct needs its two. Without `ok`, a failed call looks
// like an empty answer.
QString xdo(const QStringList& args, bool* ok = nullptr) {
    const testing::ToolRun r = tool(QStringLiteral("xdotool"), args);
    if (ok) *ok = r.ok;
    return QString::fromUtf8(r.out).trimmed();
}

QString visible(QString text) {
    text.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    text.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
    text.replace(QChar(0x2028), QStringLiteral("\\u2028"));
    // The cut comes after the escapes, so the result has at most 80 characters: 77 and three dots.
    if (text.size() > 80) text = text.left(77) + QStringLiteral("...");
    return text;
}

// The file's bytes as the editor must write them: the text (lines joined by the
// document's break) in the code page, and a final break unless it ends with one.
QByteArray expectedFile(const QString& viewText, const QString& lineBreak) {
    QString text = viewText;
    text.replace(QLatin1Char('\n'), lineBreak);
    QByteArray bytes = text::toCodePage(text);
    // With CR LF, "a\nb" gives "a\r\nb\r\n" and "a\n" gives just "a\r\n". An empty text does not
    // end with a break, so its file holds one.
    if (!text.endsWith(lineBreak)) bytes += lineBreak.toLatin1();
    return bytes;
}

// True when saving would turn a character into "?": the code page cannot hold it.
bool hasUnencodable(const QString& text) { return text::toCodePage(text).count('?') > text.count(QLatin1Char('?')); }

QString normalizedBreaks(QString text) {
    // The pair must go first. Were the lone CR replaced before it, each CR LF would turn into two
    // line feeds.
    text.replace(kCrLf, kLf);
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

struct FileFacts {
    QString lineBreak;  // the break the editor keeps for it
    bool exact = true;  // whether a save would give back these very bytes
    QString viewText;   // what the view shows, with "\n" breaks
};

// Predicts from the raw bytes how the editor treats a file: the break it keeps, whether it warns,
// and the text it shows. The checks after an open and the choice of a file for a restart rest on
// it.
FileFacts factsOf(const QByteArray& bytes) {
    int crlf = 0, lf = 0, cr = 0;
    for (int i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r') {
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n') {
                ++crlf;
                // Steps over the LF of the pair, which would otherwise be counted again as a lone
                // one and make each CR LF file look mixed.
                ++i;
            } else {
                ++cr;
            }
        } else if (bytes[i] == '\n') {
            ++lf;
        }
    }
    FileFacts f;
    // Only a file whose breaks are all lone LF keeps LF. A mixed file, one with a lone CR and one
    // with no break at all count as CR LF.
    f.lineBreak = (lf > 0 && crlf == 0 && cr == 0) ? kLf : kCrLf;
    // A file is not exact when it has a lone CR, mixes CR LF with LF, has bytes that decode to
    // U+FFFD, or does not encode back to the same bytes. A missing final break alone does not make
    // it inexact.
    const QString decoded = text::fromCodePage(bytes);
    f.exact =
        cr == 0 && !(crlf > 0 && lf > 0) && !decoded.contains(QChar(0xFFFD)) && text::toCodePage(decoded) == bytes;
    f.viewText = normalizedBreaks(decoded);
    return f;
}

// Where two texts part, with a little of each from there.
QString textDifference(const QString& got, const QString& want) {
    // Counts the common beginning. When one text is the start of the other, this ends at the
    // shorter length, so the message points at the first character that is extra or lacking.
    qsizetype i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
    return QStringLiteral("%1 and %2 characters, first difference at %3: got \"%4\", expected \"%5\"")
        .arg(got.size())
        .arg(want.size())
        .arg(i)
        .arg(visible(got.mid(qMax<qsizetype>(0, i - 10), 40)), visible(want.mid(qMax<qsizetype>(0, i - 10), 40)));
}

QString firstDifference(const QByteArray& got, const QByteArray& want) {
    // Works on bytes as textDifference does on characters. 24 bytes are shown in hex, from up to 8
    // before the difference, so that breaks and double-byte characters can be told apart.
    int i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
    return QStringLiteral("%1 bytes written, %2 expected, first difference at byte %3: written \"%4\", expected \"%5\"")
        .arg(got.size())
        .arg(want.size())
        .arg(i)
        .arg(QString::fromLatin1(got.mid(qMax(0, i - 8), 24).toHex(' ')))
        .arg(QString::fromLatin1(want.mid(qMax(0, i - 8), 24).toHex(' ')));
}

// A program that owns one X selection (CLIPBOARD or PRIMARY) with a text, until
// another client takes the selection or it is stopped by its PID.
struct SelectionOwner {
    QString selection;
    // Owned by this struct and deleted in release(). Use the struct by reference: a copy would
    // hold the same pointer and delete it a second time.
    QProcess* xclip = nullptr;

    // Does nothing when no xclip was started. Otherwise it stops the process, which drops the
    // selection unless another client has taken it since.
    void release() {
        if (!xclip) return;
        if (xclip->state() != QProcess::NotRunning) {
            xclip->kill();
            xclip->waitForFinished(2000);
        }
        delete xclip;
        xclip = nullptr;
    }
    QString read(bool* owned = nullptr) const {
        const testing::ToolRun r = tool(QStringLiteral("xclip"),
                                        {QStringLiteral("-o"), QStringLiteral("-selection"), selection,
                                         QStringLiteral("-t"), QStringLiteral("UTF8_STRING")},
                                        20000);
        // An empty text alone does not tell an empty selection from one without an owner; the
        // success of xclip does.
        if (owned) *owned = r.ok;
        return QString::fromUtf8(r.out);
    }
    bool own(const QString& text) {
        // The former xclip is stopped first, so at most one process of this struct runs at a time.
        release();
        xclip = new QProcess;
        // -quiet keeps xclip in the foreground. Without it the process would hand the selection to
        // a background copy that release() could not stop.
        xclip->start(QStringLiteral("xclip"),
                     {QStringLiteral("-quiet"), QStringLiteral("-selection"), selection, QStringLiteral("-t"),
                      QStringLiteral("UTF8_STRING"), QStringLiteral("-i")});
        if (!xclip->waitForStarted(3000)) return false;
        // Written out here: nothing else runs this process's pipes.
        xclip->write(text.toUtf8());
        xclip->waitForBytesWritten(3000);
        // xclip reads its input to the end before it offers the text, so without closing the
        // channel it would go on waiting.
        xclip->closeWriteChannel();
        // Starting xclip does not yet mean that it owns the selection. Reading the text back is
        // the proof, and `owned` is tested too because an empty text would also match a selection
        // that nobody owns.
        return poll(
            [&] {
                bool owned = false;
                return read(&owned) == text && owned;
            },
            4000, 20);
    }
    // Owns it, then stops: the selection is left with no owner at all.
    void leaveWithoutOwner() {
        // Taking the selection first pushes out its present owner, which may be the editor itself;
        // stopping the xclip then leaves nobody.
        own(QStringLiteral("x"));
        release();
    }
    ~SelectionOwner() { release(); }
};

// Ok means that at least one question came and each was accepted. Cancelled is the one result
// after which the file must be untouched. After the other three the callers go on to compare the
// file.
enum class SaveAnswer { NoQuestion, Ok, Cancelled, QuestionMissing };

// One entry for each kind of finding. The detail and step belong to its first occurrence; `count`
// grows with each later one.
struct Finding {
    QString kind;
    QString detail;
    int step = 0;
    int count = 0;
};

// Drives the editor from outside, through X tools only. run() picks weighted steps, and each step
// acts, waits for windows and compares the result with what the monkey expects. The expectation
// lives in lineBreak_, savePath_ and ignoreCase_, so a step that changes the document or the
// search options must update them too. An empty main_ means that the program has to be started
// again.
class Monkey {
public:
    QString exe, runDir, supp;
    quint64 seed = 1;
    qint64 seconds = 60;

    int run();
    // Stops a program still running when run() returns early. It is killed, so no question about
    // unsaved text can hold it up.
    ~Monkey() {
        if (alive()) {
            app_->kill();
            app_->waitForFinished(3000);
        }
        delete app_;
    }

private:
    // The source of every random choice, seeded in run(). An extra draw anywhere shifts all later
    // ones, so a seed then stands for another run.
    std::mt19937_64 rng_;
    bool verbose_ = qEnvironmentVariableIsSet("MONKEY_VERBOSE");  // every step as it is taken
    QElapsedTimer sinceStart_;
    int step_ = 0;
    std::deque<QString> history_;
    std::map<QString, Finding> findings_;
    int launches_ = 0;

    // The program.
    QProcess* app_ = nullptr;
    // The main window's number as xdotool prints it, in decimal. It is cleared whenever the
    // program has ended, which makes ensureRunning() start it again.
    QString main_;
    // Answers of xwininfo kept by window number, to save a tool call on each poll. start() clears
    // this and child_, because the X server may give the same numbers to new windows.
    QHash<QString, bool> overrideRedirect_;
    QHash<QString, bool> child_;

    // What the monkey knows of the document.
    QString lineBreak_ = kCrLf;
    QString savePath_;  // the file Ctrl+S writes; empty while untitled
    // Mirrors the check box of the search dialog, which the monkey cannot read. It is flipped with
    // each click on the box and reset with each start, as replace all is checked against it.
    bool ignoreCase_ = false;
    bool searchDialogUsed_ = false;
    int fileCounter_ = 0;
    QStringList files_;  // the files Ctrl+O picks from
    QString docs_, sanDir_, shotsDir_;

    SelectionOwner clipboard_{QStringLiteral("clipboard")};
    SelectionOwner primary_{QStringLiteral("primary")};
    // Makes each marker in readText() different, so one left from an earlier read cannot pass for
    // the present one.
    int markerCounter_ = 0;
    qsizetype textSize_ = 0;  // of the last text read: pastes of the whole text double it

    // --- randomness
    int pick(int n) { return int(rng_() % quint64(n)); }
    // chance(25) holds for the draws 0 to 24 out of 0 to 99. pick() takes a remainder, so its
    // argument must be above zero; oneOf() therefore needs a list that is not empty.
    bool chance(int percent) { return pick(100) < percent; }
    template <typename T>
    const T& oneOf(const QList<T>& list) {
        return list.at(pick(list.size()));
    }

    // --- reporting
    void note(const QString& what) {
        // Only the last 30 notes are kept; they are printed with a finding to show what led up to
        // it.
        history_.push_back(QStringLiteral("%1: %2").arg(step_).arg(what));
        while (history_.size() > 30) history_.pop_front();
        if (verbose_) {
            std::printf("[%6lld ms] %s\n", static_cast<long long>(sinceStart_.elapsed()), qPrintable(history_.back()));
            std::fflush(stdout);
        }
    }
    void finding(const QString& kind, const QString& detail);
    void printFinding(const Finding& f);

    // --- windows
    // The program's visible top-level windows and popups. Native child windows
    // (Qt makes a widget native when asked for its window handle) carry the same
    // process id; their parent is another window of the program.
    QStringList windows() {
        if (!app_) return {};
        const QStringList all =
            testing::visibleWindows(QProcessEnvironment::systemEnvironment(), app_->processId(), kToolMs);
        QStringList out;
        for (const QString& w : all)
            if (!isChild(w, all)) out << w;
        return out;
    }
    bool isChild(const QString& w, const QStringList& all) {
        auto it = child_.find(w);
        if (it != child_.end()) return *it;
        const QString tree = QString::fromUtf8(
            tool(QStringLiteral("xwininfo"), {QStringLiteral("-tree"), QStringLiteral("-id"), w}).out);
        const int at = tree.indexOf(QLatin1String("Parent window id: 0x"));
        // Without a parent line the window may have gone in the meantime. Nothing is stored then,
        // so the next poll asks again.
        if (at < 0) return false;
        bool ok = false;
        // The 20 characters skipped are the label and its "0x". The parent is hexadecimal here and
        // decimal in the window list, so 0x1e00007 has to be looked up as 31457287.
        const qulonglong parent = tree.mid(at + 20).section(QLatin1Char(' '), 0, 0).toULongLong(&ok, 16);
        const bool child = ok && all.contains(QString::number(parent));
        child_.insert(w, child);
        return child;
    }
    bool isPopup(const QString& w) {
        auto it = overrideRedirect_.find(w);
        if (it != overrideRedirect_.end()) return *it;
        const testing::ToolRun r = tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), w});
        // Menus open as override-redirect windows, which the window manager leaves alone, while
        // dialogs and message boxes are managed. The flag tells the two apart without relying on
        // titles.
        const bool popup = QString::fromUtf8(r.out).contains(QLatin1String("Override Redirect State: yes"));
        overrideRedirect_.insert(w, popup);
        return popup;
    }
    QString name(const QString& w) { return xdo({QStringLiteral("getwindowname"), w}); }
    QString caption() { return name(main_); }
    // The editor puts an asterisk before the name of a changed document. Read this before sending
    // a command, since the command may change the caption.
    bool modified() { return caption().startsWith(QLatin1Char('*')); }
    // The first visible window of the program other than the main one that
    // `accept` takes, polled.
    QString waitForWindow(const std::function<bool(const QString&)>& accept, int timeoutMs) {
        QString found;
        poll(
            [&] {
                for (const QString& w : windows())
                    if (w != main_ && accept(w)) {
                        found = w;
                        return true;
                    }
                // A program that has ended stops the wait at once. An empty result therefore means
                // either a timeout or an end, and checkAlive() after the step reports the latter.
                return !alive();
            },
            timeoutMs, 20);
        return found;
    }
    QString waitForNamed(const QString& title, int timeoutMs = kWindowMs) {
        return waitForWindow([&](const QString& w) { return !isPopup(w) && name(w) == title; }, timeoutMs);
    }
    // The boxes carry the bare product name. The main window's caption ends with the same word,
    // but waitForWindow() leaves out main_.
    QString waitForBox(int timeoutMs = kWindowMs) { return waitForNamed(QStringLiteral("Tamayura"), timeoutMs); }
    // A box, waited for once more and longer before it counts as missing.
    QString awaitBox() {
        const QString box = waitForBox();
        return box.isEmpty() ? waitForBox(kRecheckMs) : box;
    }
    // Waits for the caption to name the file just saved or opened; an editor's box that
    // comes up instead is put in `box`. False when the caption did not come.
    bool awaitCaption(const QString& wanted, QString& box) {
        // The poll also ends when a box came up or the program died, not only on the right
        // caption. Callers therefore look at `box` and alive() before they judge the caption.
        return poll(
            [&] {
                if (caption() == wanted) return true;
                for (const QString& w : otherWindows())
                    if (name(w) == QLatin1String("Tamayura")) box = w;
                return !box.isEmpty() || !alive();
            },
            kRecheckMs, 20);
    }
    // The question after COMMAND on a modified document; empty, and a finding, when none came.
    QString discardQuestion(const QString& command);
    QString waitForPopup(int timeoutMs = kWindowMs) {
        return waitForWindow([&](const QString& w) { return isPopup(w); }, timeoutMs);
    }
    bool waitGone(const QString& w, int timeoutMs = kWindowMs) {
        // Looks at visible windows only, so a dialog that is merely hidden counts as gone. It also
        // holds when the program has ended.
        return poll([&] { return !windows().contains(w); }, timeoutMs, 20);
    }

    // Types a full path into a file dialog's name field and takes it; false when the
    // dialog would not take it (it is closed then).
    bool enterPath(const QString& dialog, const QString& path) {
        key({QStringLiteral("ctrl+a")});
        type(path);
        // Gives the dialog time to take in the typed path before Return accepts it.
        QThread::msleep(150);
        key({QStringLiteral("Return")});
        if (waitGone(dialog, 3000)) return true;
        // A completion list may have taken the first Return.
        activate(dialog);
        key({QStringLiteral("Return")});
        if (waitGone(dialog)) return true;
        note(QStringLiteral("  (the file dialog did not take the name)"));
        shot(QStringLiteral("file-dialog"));
        key({QStringLiteral("Escape")});
        waitGone(dialog);
        return false;
    }
    // Windows other than the main one, no popups.
    QStringList otherWindows() {
        QStringList out;
        for (const QString& w : windows())
            if (w != main_ && !isPopup(w)) out << w;
        return out;
    }
    // Keys go to the window that has the focus, so each step calls this before it types. It asks
    // the window manager first and then sets the focus directly, up to three times. A window
    // already active is left alone.
    bool activate(const QString& w) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (xdo({QStringLiteral("getactivewindow")}) == w) return true;
            xdo({QStringLiteral("windowactivate"), QStringLiteral("--sync"), w});
            if (xdo({QStringLiteral("getactivewindow")}) == w) return true;
            xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), w});
            QThread::msleep(50);
        }
        return xdo({QStringLiteral("getactivewindow")}) == w;
    }
    void key(const QStringList& keys) {
        // All keys go out in one xdotool call, in the order given, with no other step between
        // them. --clearmodifiers lifts modifiers still held, which would turn a plain key into a
        // shortcut.
        xdo(QStringList{QStringLiteral("key"), QStringLiteral("--clearmodifiers")} + keys);
    }
    // "--": a text that starts with "-" is not an option.
    void type(const QString& text) {
        xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("8"), QStringLiteral("--"), text});
    }
    QSize clientSize(const QString& w);
    void shot(const QString& why);
    QString stacks();
    void notEnded(const QString& kind);

    // Answers a message box: OK (Left from the default Cancel, then Return) or the default.
    bool answer(const QString& box, bool ok, bool twoButtons) {
        activate(box);
        // With a single button there is nothing to choose, so `ok` has no effect then.
        if (ok && twoButtons)
            key({QStringLiteral("Left"), QStringLiteral("Return")});
        else
            key({QStringLiteral("Return")});
        if (waitGone(box)) return true;
        activate(box);
        key({QStringLiteral("Return")});
        return waitGone(box);
    }

    // --- the program's life
    bool start(const QString& file);
    // A process that is still starting counts as alive. Before the first start there is no
    // process, and the result is false.
    bool alive() { return app_ && app_->state() != QProcess::NotRunning; }
    void checkSanitizers(const QString& when);
    bool checkAlive(const QString& when);
    void ended(const QString& how);
    void stopProgram();
    bool ensureRunning();

    // --- reading the view
    QString readText(bool* ok = nullptr);

    // --- steps
    void typeRun();
    void pressKeys();
    void setSelection();
    void paste();
    void mouseSelect();
    void contextMenu();
    void functionKey();
    void findFromMain(bool replace);
    void searchDialog();
    void wordWrap();
    void settings();
    void save();
    void saveAs();
    void saveAndExit();
    void newDocument();
    void open();
    void quit();

    bool openMenu(int x);
    QStringList saveQuestions(const QString& text) const;
    SaveAnswer expectSaved(const QString& text, const QString& how);
    void checkFile(const QString& path, const QString& text, const QString& how);
    void makeOddFiles();
    QString fileToOpen();
    QString randomAscii(int maxLen);
    QString pasteText();
};

// Reports a kind in full once, with the steps before it and a screenshot, and in one line from
// then on. Keep changing values in `detail`: each different `kind` becomes an entry of its own.
void Monkey::finding(const QString& kind, const QString& detail) {
    Finding& f = findings_[kind];
    ++f.count;
    if (f.count > 1) {
        std::printf("finding again (%d): %s, step %d\n", f.count, qPrintable(kind), step_);
        std::fflush(stdout);
        return;
    }
    f.kind = kind;
    f.detail = detail;
    f.step = step_;
    printFinding(f);
    // The screenshot comes last, after the text is printed and flushed, so the report does not
    // depend on the screenshot tool.
    if (alive()) shot(QStringLiteral("finding"));
}

void Monkey::printFinding(const Finding& f) {
    std::printf("\n=== FINDING (seed %llu, step %d): %s\n%s\n--- the last steps:\n",
                static_cast<unsigned long long>(seed), f.step, qPrintable(f.kind), qPrintable(f.detail));
    for (const QString& h : history_) std::printf("  %s\n", qPrintable(h));
    std::printf("===\n\n");
    std::fflush(stdout);
}

QSize Monkey::clientSize(const QString& w) {
    // Stays in force when the geometry cannot be read, so the mouse steps always have a size to
    // work with.
    QSize s(360, 320);
    for (const QString& l :
         xdo({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), w}).split(QLatin1Char('\n'))) {
        if (l.startsWith(QLatin1String("WIDTH="))) s.setWidth(l.mid(6).toInt());
        if (l.startsWith(QLatin1String("HEIGHT="))) s.setHeight(l.mid(7).toInt());
    }
    return s;
}

// Every thread's stack of a program that does not end, through gdb, into the run directory.
QString Monkey::stacks() {
    if (!alive()) return QStringLiteral("(the program has ended)");
    const QString path = runDir + QStringLiteral("/stacks-step%1.txt").arg(step_);
    // Attaching to a sanitized program and walking all its threads is slow, hence 90 seconds
    // instead of the usual limit.
    const testing::ToolRun r = tool(QStringLiteral("gdb"),
                                    {QStringLiteral("-p"), QString::number(app_->processId()), QStringLiteral("-batch"),
                                     QStringLiteral("-ex"), QStringLiteral("thread apply all bt")},
                                    90000);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(r.out + r.err);
    // The file gets all of gdb's output. The finding gets only the thread headings and frames,
    // each cut to 200 characters and 120 lines at most.
    QStringList frames;
    for (const QString& l : QString::fromUtf8(r.out).split(QLatin1Char('\n')))
        if (l.startsWith(QLatin1String("Thread ")) || l.startsWith(QLatin1Char('#'))) frames << l.left(200);
    return QStringLiteral("stacks in %1:\n%2").arg(path, frames.mid(0, 120).join(QLatin1Char('\n')));
}

// A program that should have ended and did not: its windows and stacks are
// reported, then it is stopped by its PID and the next step starts it again.
void Monkey::notEnded(const QString& kind) {
    QStringList shown;
    for (const QString& w : windows()) shown << QStringLiteral("\"%1\"").arg(name(w));
    // The windows and stacks have to be collected before the kill below, as nothing is left to
    // look at after it.
    finding(kind, QStringLiteral("windows still shown: %1\n%2")
                      .arg(shown.isEmpty() ? QStringLiteral("none") : shown.join(QStringLiteral(", ")), stacks()));
    app_->kill();
    app_->waitForFinished(5000);
    QThread::msleep(100);
    // Run after the kill, so that a report already written is tied to this event and not to a
    // later step.
    checkSanitizers(kind);
    main_.clear();
}

void Monkey::shot(const QString& why) {
    const QString path = QDir(shotsDir_).filePath(QStringLiteral("step%1-%2.png").arg(step_).arg(why));
    // Takes the root window, the whole screen, so menus, boxes and whatever covers the editor are
    // in the picture.
    tool(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path});
    std::printf("screenshot: %s\n", qPrintable(path));
}

// Starts the program, with a file if one is given, waits for its main window and sets the
// expectations to match. False when the process does not start or shows no main window.
bool Monkey::start(const QString& file) {
    // Deleting a QProcess also ends its program if it still runs, so callers come here only once
    // it has ended or been stopped.
    delete app_;
    app_ = new QProcess;
    overrideRedirect_.clear();
    child_.clear();
    ++launches_;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Home and settings lie in the run directory, away from the user's own. They are not removed
    // between starts, so settings changed in one start carry over to the next.
    env.insert(QStringLiteral("HOME"), runDir + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), runDir + QStringLiteral("/home/config"));
    // A run stopped by its PID after a finding leaves its unsaved text in an emergency
    // copy, which the next start would offer: each start here begins without one.
    const QString copies = runDir + QStringLiteral("/home/state");
    QDir(copies).removeRecursively();
    env.insert(QStringLiteral("XDG_STATE_HOME"), copies);
    // Without an input method the keys that xdotool sends reach the editor as they are.
    for (const char* im : {"QT_IM_MODULE", "XMODIFIERS", "GTK_IM_MODULE"}) env.remove(QString::fromLatin1(im));
    // The program stops at the first error, and its report goes to a file under this prefix in
    // sanDir_, which checkSanitizers() reads.
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               QStringLiteral("halt_on_error=1:detect_leaks=1:log_path=%1/asan").arg(sanDir_));
    env.insert(QStringLiteral("UBSAN_OPTIONS"),
               QStringLiteral("halt_on_error=1:print_stacktrace=1:log_path=%1/ubsan").arg(sanDir_));
    if (!supp.isEmpty())
        env.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("suppressions=%1:print_suppressions=0").arg(supp));
    app_->setProcessEnvironment(env);
    app_->setWorkingDirectory(docs_);
    // Appending keeps the output of all starts of a run in one file; truncating would lose the
    // words of a program that failed earlier.
    app_->setStandardOutputFile(runDir + QStringLiteral("/program.out"), QIODevice::Append);
    app_->setStandardErrorFile(runDir + QStringLiteral("/program.err"), QIODevice::Append);
    app_->start(exe, file.isEmpty() ? QStringList{} : QStringList{file});
    if (!app_->waitForStarted(5000)) return false;
    main_.clear();
    // The main window is the one whose caption ends with kProduct. Its two leading spaces matter:
    // a message box titled with the bare name does not match. The wait also ends when the program
    // dies.
    poll(
        [&] {
            for (const QString& w : windows())
                if (name(w).endsWith(kProduct)) main_ = w;
            return !main_.isEmpty() || !alive();
        },
        30000, 50);
    if (main_.isEmpty()) {
        if (alive()) notEnded(QStringLiteral("program shows no window"));
        return false;
    }
    // A start without a file gives an untitled document with CR LF and a case-sensitive search.
    // With a file, the break and the path are taken from it below.
    lineBreak_ = kCrLf;
    savePath_.clear();
    ignoreCase_ = false;
    if (!file.isEmpty()) {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        // Read from the disk, not from the view, so that the expectation stays independent of the
        // program under test.
        const FileFacts facts = factsOf(f.readAll());
        lineBreak_ = facts.lineBreak;
        savePath_ = file;
    }
    activate(main_);
    note(QStringLiteral("started%1").arg(file.isEmpty() ? QString() : QStringLiteral(" with ") + file));
    return true;
}

void Monkey::checkSanitizers(const QString& when) {
    QDir dir(sanDir_);
    // Only files are listed, so the "reported" folder inside is passed over and old reports are
    // not read again.
    for (const QFileInfo& fi : dir.entryInfoList(QDir::Files)) {
        QFile f(fi.filePath());
        f.open(QIODevice::ReadOnly);
        const QByteArray report = f.readAll();
        f.close();
        // Move it aside so that it is reported once.
        dir.rename(fi.fileName(), QStringLiteral("reported/") + fi.fileName());
        QString kind = QStringLiteral("sanitizer report");
        for (const QByteArray& line : report.split('\n'))
            if (line.contains("ERROR:") || line.contains("runtime error")) {
                // Takes words 1 to 6, counting from 0. The first word, which holds the process
                // number in an "ERROR:" line, would otherwise make the same error a new kind at
                // each start.
                kind += QStringLiteral(": ") + QString::fromUtf8(line.trimmed()).section(QLatin1Char(' '), 1, 6);
                break;
            }
        finding(kind, QStringLiteral("%1; report %2/reported/%3:\n%4")
                          .arg(when, sanDir_, fi.fileName(), QString::fromUtf8(report.left(6000))));
    }
}

// For an end that was asked for: the process must finish in time, without a crash and with code 0.
// checkAlive() covers the end that nobody asked for.
void Monkey::ended(const QString& how) {
    app_->waitForFinished(10000);
    if (app_->state() != QProcess::NotRunning) {
        notEnded(QStringLiteral("program does not end: ") + how);
        return;
    }
    QThread::msleep(100);  // the sanitizers' last words are written at exit
    checkSanitizers(how);
    if (app_->exitStatus() != QProcess::NormalExit || app_->exitCode() != 0)
        finding(
            QStringLiteral("program ended with a failure"),
            QStringLiteral("%1: exit status %2, code %3; see %4/program.err")
                .arg(how)
                .arg(app_->exitStatus() == QProcess::NormalExit ? QStringLiteral("normal") : QStringLiteral("crash"))
                .arg(app_->exitCode())
                .arg(runDir));
    // The program is gone, so its window number must not be used again.
    main_.clear();
}

bool Monkey::checkAlive(const QString& when) {
    // A report can exist while the process is still on its way out, so the folder is read before
    // asking whether it lives. After a death it is read again, for what was written last.
    checkSanitizers(when);
    if (alive()) return true;
    app_->waitForFinished(1000);
    QThread::msleep(200);
    checkSanitizers(when);
    finding(QStringLiteral("program died"),
            QStringLiteral("%1: exit status %2, code %3; see %4/program.err")
                .arg(when)
                .arg(app_->exitStatus() == QProcess::NormalExit ? QStringLiteral("normal") : QStringLiteral("crash"))
                .arg(app_->exitCode())
                .arg(runDir));
    main_.clear();
    return false;
}

bool Monkey::ensureRunning() {
    // Both are needed: a program that runs without a known main window cannot be driven, so it is
    // stopped and started afresh.
    if (alive() && !main_.isEmpty()) return true;
    if (app_ && app_->state() != QProcess::NotRunning) {
        app_->kill();
        app_->waitForFinished(3000);
    }
    // Five attempts, with two seconds after each failure, let a passing trouble of the display go
    // by before run() gives up.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (start(QString())) return true;
        QThread::sleep(2);
    }
    return false;
}

// Ends the last program by its own quit command, not by a kill, since the leak check runs only at
// a regular exit. Open dialogs are closed first, because they would take the Ctrl+Q.
void Monkey::stopProgram() {
    if (!alive()) return;
    for (const QString& w : otherWindows()) answer(w, false, false);
    activate(main_);
    key({QStringLiteral("ctrl+q")});
    const QString box = waitForBox(3000);
    if (!box.isEmpty()) answer(box, true, true);
    ended(QStringLiteral("quitting at the end of the run"));
}

// The view's text, black-box: Ctrl+A, Ctrl+C, and the clipboard. Before the copy
// the clipboard holds a marker; an empty document copies nothing and leaves it,
// so Ctrl+F then opens the search dialog as a barrier: once it shows, the copy
// has been handled.
QString Monkey::readText(bool* ok) {
    // The reading leaves traces: the former clipboard text is lost and the caret moves to one end.
    // On failure `ok` is false and the empty result says nothing about the document, so callers
    // must test it.
    if (ok) *ok = false;
    const QString marker = QStringLiteral("\x01monkey-marker-%1").arg(++markerCounter_);
    // Without the marker an old clipboard text could be taken for the document, so nothing is
    // read.
    if (!clipboard_.own(marker)) return {};
    activate(main_);
    key({QStringLiteral("ctrl+a"), QStringLiteral("ctrl+c")});
    QString text;
    bool owned = false;
    // A copy usually arrives within these 400 ms. Only when the marker is still there is the
    // slower way through the search dialog needed.
    if (!poll(
            [&] {
                text = clipboard_.read(&owned);
                return owned && text != marker;
            },
            400, 20)) {
        key({QStringLiteral("ctrl+f")});
        const QString dialog = waitForNamed(QStringLiteral("検索、置換"));
        if (dialog.isEmpty()) return {};
        // Read while the dialog is up: it opened after the Ctrl+C was handled, so what the
        // clipboard holds now is final.
        text = clipboard_.read(&owned);
        activate(dialog);
        key({QStringLiteral("Escape")});
        waitGone(dialog);
        activate(main_);
        if (!owned) {
            note(QStringLiteral("  (the clipboard could not be read)"));
            return {};
        }
        // The marker is still there although the copy was handled, so there was nothing to copy
        // and the document is empty.
        if (text == marker) text.clear();
    }
    // Lets run() empty the document once it grows beyond 30000 characters.
    textSize_ = text.size();
    clipboard_.release();  // the editor owns it now, or nobody
    // Leave the caret somewhere rather than everything selected.
    if (!text.isEmpty()) key({chance(70) ? QStringLiteral("ctrl+End") : QStringLiteral("ctrl+Home")});
    if (ok) *ok = true;
    return text;
}

// Between 1 and maxLen characters, never an empty text. The space stands in the pool six times, so
// that words and gaps come up more often than single signs would.
QString Monkey::randomAscii(int maxLen) {
    static const QString chars = QStringLiteral(
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789      .,-_=+!?()[]{}<>:;'\"@#$%&*/\\|^~`");
    QString s;
    const int n = 1 + pick(maxLen);
    for (int i = 0; i < n; ++i) s += chars.at(pick(chars.size()));
    return s;
}

QString Monkey::pasteText() {
    // A mix of texts that Shift_JIS holds and texts it does not, such as the emoji, which lead to
    // the question before a save. Breaks, a tab and a line separator test how pasted lines are
    // taken over.
    static const QStringList pool = {
        QStringLiteral("abc"),
        QStringLiteral("日本語のテキスト"),
        QStringLiteral("ｱｲｳｴｵ ﾊﾝｶｸ"),
        QStringLiteral("😀"),
        QStringLiteral("𠮷野家"),
        QStringLiteral("café é"),
        QStringLiteral("line1\u2028line2"),
        QStringLiteral("multi\nline\ntext\n"),
        QStringLiteral("tab\there"),
        QStringLiteral("?question?"),
        QStringLiteral("①②～"),
        QStringLiteral("〜wave"),
        QStringLiteral("¥100"),
        QStringLiteral("mixed 😀 and 日本 é\n"),
        QStringLiteral("\u3000全角空白"),
        QStringLiteral("x"),
    };
    // One time in ten a long text of 4 to 1200 characters. Of the rest, a fifth are two pieces
    // joined, which puts different kinds of characters side by side.
    if (chance(10)) return QStringLiteral("xyz ").repeated(1 + pick(300));
    if (chance(20)) return oneOf(pool) + oneOf(pool);
    return oneOf(pool);
}

// --- steps -------------------------------------------------------------------

void Monkey::typeRun() {
    const QString text = randomAscii(20);
    note(QStringLiteral("type \"%1\"").arg(visible(text)));
    activate(main_);
    type(text);
}

void Monkey::pressKeys() {
    // BackSpace stands twice in the list, so it is drawn twice as often as the other keys.
    static const QStringList keys = {
        QStringLiteral("Return"),    QStringLiteral("shift+Return"), QStringLiteral("BackSpace"),
        QStringLiteral("Tab"),       QStringLiteral("Left"),         QStringLiteral("Right"),
        QStringLiteral("Up"),        QStringLiteral("Down"),         QStringLiteral("Home"),
        QStringLiteral("End"),       QStringLiteral("ctrl+Home"),    QStringLiteral("ctrl+End"),
        QStringLiteral("Delete"),    QStringLiteral("shift+Left"),   QStringLiteral("shift+Up"),
        QStringLiteral("BackSpace"),
    };
    QStringList sent;
    const int n = 1 + pick(4);
    for (int i = 0; i < n; ++i) sent << oneOf(keys);
    note(QStringLiteral("keys %1").arg(sent.join(QLatin1Char(' '))));
    activate(main_);
    key(sent);
}

void Monkey::setSelection() {
    // The clipboard serves Ctrl+V and Shift+Insert, the primary selection the middle click. This
    // step only prepares them; a later paste meets whatever is there.
    SelectionOwner& sel = chance(60) ? clipboard_ : primary_;
    if (chance(30)) {
        note(QStringLiteral("%1 left without an owner").arg(sel.selection));
        sel.leaveWithoutOwner();
        return;
    }
    const QString text = pasteText();
    note(QStringLiteral("%1 owned with \"%2\"").arg(sel.selection, visible(text)));
    // A failure here concerns xclip and not the editor, so it is noted but is no finding.
    if (!sel.own(text)) note(QStringLiteral("(xclip did not take the selection)"));
}

void Monkey::paste() {
    // 0 and 1 paste the clipboard by key, 2 pastes the primary selection by a middle click. No
    // result is compared here: a wrong paste shows in a crash, a report or a later save.
    const int how = pick(3);
    activate(main_);
    if (how == 2) {
        const QSize s = clientSize(main_);
        // Keeps the click below the menu bar and off the edges. At 360 by 320, x runs from 5 to
        // 334 and y from 28 to 267. qMax keeps pick() above zero in a tiny window.
        const int x = 5 + pick(qMax(10, s.width() - 30)), y = 28 + pick(qMax(10, s.height() - 80));
        note(QStringLiteral("middle click at %1,%2").arg(x).arg(y));
        xdo({QStringLiteral("mousemove"), QStringLiteral("--window"), main_, QString::number(x), QString::number(y),
             QStringLiteral("click"), QStringLiteral("2")});
    } else {
        const QString k = how == 0 ? QStringLiteral("ctrl+v") : QStringLiteral("shift+Insert");
        note(QStringLiteral("paste with %1").arg(k));
        key({k});
    }
}

void Monkey::mouseSelect() {
    const QSize s = clientSize(main_);
    auto px = [&] { return QString::number(5 + pick(qMax(10, s.width() - 30))); };
    auto py = [&] { return QString::number(28 + pick(qMax(10, s.height() - 80))); };
    // The four draws happen from left to right, so a seed gives the same drag each time.
    const QString x1 = px(), y1 = py(), x2 = px(), y2 = py();
    activate(main_);
    if (chance(25)) {
        note(QStringLiteral("click at %1,%2").arg(x1, y1));
        xdo({QStringLiteral("mousemove"), QStringLiteral("--window"), main_, x1, y1, QStringLiteral("click"),
             QStringLiteral("1")});
        return;
    }
    note(QStringLiteral("drag %1,%2 to %3,%4").arg(x1, y1, x2, y2));
    // The short pauses let the editor see the press, the movement and the release as separate
    // events of a drag.
    xdo({QStringLiteral("mousemove"), QStringLiteral("--window"), main_, x1, y1, QStringLiteral("mousedown"),
         QStringLiteral("1"), QStringLiteral("sleep"), QStringLiteral("0.05"), QStringLiteral("mousemove"),
         QStringLiteral("--window"), main_, x2, y2, QStringLiteral("sleep"), QStringLiteral("0.05"),
         QStringLiteral("mouseup"), QStringLiteral("1")});
}

void Monkey::contextMenu() {
    const QSize s = clientSize(main_);
    const QString x = QString::number(5 + pick(qMax(10, s.width() - 30)));
    const QString y = QString::number(28 + pick(qMax(10, s.height() - 80)));
    activate(main_);
    xdo({QStringLiteral("mousemove"), QStringLiteral("--window"), main_, x, y, QStringLiteral("click"),
         QStringLiteral("3")});
    const QString menu = waitForPopup();
    // A missing menu is only noted, since the step has no further expectation to check.
    if (menu.isEmpty()) {
        note(QStringLiteral("right click at %1,%2: no menu").arg(x, y));
        return;
    }
    if (chance(40)) {
        note(QStringLiteral("context menu at %1,%2, Escape").arg(x, y));
        key({QStringLiteral("Escape")});
    } else {
        // One to seven steps down, so different entries are taken, whatever they do.
        const int downs = 1 + pick(7);
        note(QStringLiteral("context menu at %1,%2, Down x%3, Return").arg(x, y).arg(downs));
        QStringList keys;
        for (int i = 0; i < downs; ++i) keys << QStringLiteral("Down");
        keys << QStringLiteral("Return");
        key(keys);
    }
    // An open menu would swallow the keys of the next step, so it is closed before going on.
    if (!waitGone(menu)) {
        key({QStringLiteral("Escape")});
        waitGone(menu);
    }
}

void Monkey::functionKey() {
    const QString k = chance(50) ? QStringLiteral("F2") : QStringLiteral("F8");
    note(k);
    // Neither key may touch the document, so the caption, with its mark for a changed text, must
    // read the same afterwards.
    const QString before = caption();
    activate(main_);
    key({k});
    if (k == QLatin1String("F2")) QThread::msleep(50);
    if (caption() != before)
        finding(QStringLiteral("caption changed by ") + k, before + QStringLiteral(" -> ") + caption());
}

// F3 or Ctrl+F3 in the main window: a "not found" box may come. Ctrl+F after it is
// the barrier: either the box shows (and takes the key) or the search dialog does.
void Monkey::findFromMain(bool replace) {
    const QString k = replace ? QStringLiteral("ctrl+F3") : QStringLiteral("F3");
    note(k);
    activate(main_);
    key({k, QStringLiteral("ctrl+f")});
    // Accepts whichever window shows first. A popup is turned away before its name is asked for.
    const auto boxOrDialog = [&](const QString& w) {
        if (isPopup(w)) return false;
        const QString n = name(w);
        return n == QLatin1String("Tamayura") || n == QStringLiteral("検索、置換");
    };
    QString w = waitForWindow(boxOrDialog, kWindowMs);
    if (w.isEmpty()) w = waitForWindow(boxOrDialog, kRecheckMs);
    // After both waits neither window has come, so the program may hang. The active window tells
    // whether the keys went elsewhere, and the stacks show where it stands.
    if (w.isEmpty()) {
        finding(QStringLiteral("neither a box nor the search dialog after ") + k + QStringLiteral(" and Ctrl+F"),
                QStringLiteral("waited %1 ms; active window %2 (main %3)\n%4")
                    .arg(kWindowMs + kRecheckMs)
                    .arg(xdo({QStringLiteral("getactivewindow")}), main_, stacks()));
        return;
    }
    // The box means that nothing was found. It has a single button, so it is answered as such.
    if (name(w) == QLatin1String("Tamayura")) {
        note(QStringLiteral("  not found, OK"));
        answer(w, true, false);
        // The Ctrl+F may still come through once the box has gone.
        const QString dialog = waitForNamed(QStringLiteral("検索、置換"), 300);
        if (!dialog.isEmpty())
            w = dialog;
        else
            return;
    }
    activate(w);
    key({QStringLiteral("Escape")});
    waitGone(w);
}

void Monkey::searchDialog() {
    bool ok = false;
    // The text before the action is what the replace-all check at the end works from. Without it
    // the step would have nothing to compare, so it is given up.
    const QString before = readText(&ok);
    if (!ok) return;
    activate(main_);
    key({QStringLiteral("ctrl+f")});
    const QString dialog = waitForNamed(QStringLiteral("検索、置換"));
    if (dialog.isEmpty()) {
        finding(QStringLiteral("no search dialog after Ctrl+F"), QString());
        return;
    }
    // The search text: a piece of the document (found unless the caret is past it) or anything.
    QString findText;
    if (!before.isEmpty() && chance(60)) {
        const int at = pick(before.size());
        // Cut at the first line break, because the dialog's field takes a single line. A piece
        // that begins with a break ends up empty, and the random text below steps in.
        findText = before.mid(at, 1 + pick(4)).split(QLatin1Char('\n')).first();
    }
    // From here on the search text is never empty. The loop that works out the expected text
    // depends on that.
    if (findText.isEmpty()) findText = randomAscii(3);
    const QString replaceText =
        chance(30) ? QString() : (chance(70) ? randomAscii(5) : pasteText().split(QLatin1Char('\n')).first().left(12));
    const bool asciiFind = findText == QString::fromLatin1(findText.toLatin1()) && !findText.contains(QChar(0xFFFD));
    note(QStringLiteral("search dialog: find \"%1\", replace \"%2\"").arg(visible(findText), visible(replaceText)));

    // Clicks into a field by its height in the dialog, clears it and enters the text. Printable
    // ASCII is typed; anything else goes through the clipboard, which loses its former content.
    auto fill = [&](int fieldY, const QString& text) {
        activate(dialog);
        xdo({QStringLiteral("mousemove"), QStringLiteral("--window"), dialog, QStringLiteral("80"),
             QString::number(fieldY), QStringLiteral("click"), QStringLiteral("1")});
        key({QStringLiteral("ctrl+a"), QStringLiteral("BackSpace")});
        // For an empty replacement the cleared field is already right, and there is nothing to
        // type or paste.
        if (text.isEmpty()) return;
        bool ascii = true;
        for (QChar c : text) ascii = ascii && c.unicode() >= 0x20 && c.unicode() < 0x7F;
        if (ascii) {
            type(text);
        } else {
            clipboard_.own(text);
            key({QStringLiteral("ctrl+v")});
        }
    };
    // 29 and 73 are the heights of the search and replacement fields in pixels. They, like the
    // button positions further down, have to follow a change of the dialog's layout.
    fill(29, findText);
    fill(73, replaceText);
    Q_UNUSED(asciiFind);
    if (chance(25)) {
        // The mirror and the click belong together; one without the other would make the later
        // comparison use the wrong case rule.
        ignoreCase_ = !ignoreCase_;
        note(QStringLiteral("  ignore case %1").arg(ignoreCase_ ? QStringLiteral("on") : QStringLiteral("off")));
        xdo({QStringLiteral("mousemove"), QStringLiteral("--window"), dialog, QStringLiteral("10"),
             QStringLiteral("100"), QStringLiteral("click"), QStringLiteral("1")});
    }
    QThread::msleep(100);

    const int action = pick(4);  // 0 find, 1 replace and find next, 2 replace all, 3 none
    // Stays true only if the replacement was really carried out; it decides whether the text is
    // compared at the end.
    bool replacedAll = action == 2;
    if (action == 3) {
        note(QStringLiteral("  closed without acting"));
    } else if (action == 2) {
        note(QStringLiteral("  replace all"));
        activate(dialog);
        if (chance(50)) {
            xdo({QStringLiteral("mousemove"), QStringLiteral("--window"), dialog, QStringLiteral("240"),
                 QStringLiteral("72"), QStringLiteral("click"), QStringLiteral("1")});
        } else {
            // From the replacement field: the check box, find, replace, replace all.
            xdo({QStringLiteral("mousemove"), QStringLiteral("--window"), dialog, QStringLiteral("80"),
                 QStringLiteral("73"), QStringLiteral("click"), QStringLiteral("1"), QStringLiteral("sleep"),
                 QStringLiteral("0.1")});
            key({QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Tab"),
                 QStringLiteral("space")});
        }
        QString box = awaitBox();
        if (!box.isEmpty()) {
            answer(box, true, false);
        } else if (!windows().contains(dialog)) {
            // The keys reached the dialog's OK button instead: nothing was replaced.
            note(QStringLiteral("  (the dialog closed: the Tabs missed the button)"));
            replacedAll = false;
        } else {
            // The box with the count is expected after each replace all. The comparison of the
            // text still follows, so a silent replacement is checked as well.
            finding(QStringLiteral("no count box after replace all"), QString());
        }
    } else {
        const int times = 1 + pick(3);
        for (int i = 0; i < times && alive(); ++i) {
            // Needed in each round, because a successful find activates the main window and takes
            // the focus from the dialog.
            activate(dialog);
            const bool useReturn = action == 0 && chance(50);
            note(QStringLiteral("  %1%2").arg(action == 0 ? QStringLiteral("find") : QStringLiteral("replace and find"),
                                              useReturn ? QStringLiteral(" (Return)") : QString()));
            if (useReturn) {
                xdo({QStringLiteral("mousemove"), QStringLiteral("--window"), dialog, QStringLiteral("80"),
                     QStringLiteral("29"), QStringLiteral("click"), QStringLiteral("1")});
                // End puts the caret behind the search text, so the Return acts on the field with
                // nothing selected in it.
                key({QStringLiteral("End"), QStringLiteral("Return")});
            } else {
                xdo({QStringLiteral("mousemove"), QStringLiteral("--window"), dialog, QStringLiteral("240"),
                     action == 0 ? QStringLiteral("16") : QStringLiteral("44"), QStringLiteral("click"),
                     QStringLiteral("1")});
            }
            // Found: the main window is activated; not found: a box.
            QString box;
            // Three things end the wait: a box for "not found", the main window becoming active
            // for "found", or the end of the program.
            const bool settled = poll(
                [&] {
                    box.clear();
                    for (const QString& w : otherWindows())
                        if (w != dialog && name(w) == QLatin1String("Tamayura")) box = w;
                    return !box.isEmpty() || xdo({QStringLiteral("getactivewindow")}) == main_ || !alive();
                },
                kWindowMs, 20);
            if (!box.isEmpty()) {
                note(QStringLiteral("  not found, OK"));
                answer(box, true, false);
            } else if (!settled) {
                note(QStringLiteral("  (neither found nor a box)"));
            }
        }
    }
    // Nothing is left to close or compare; checkAlive() after the step reports the end.
    if (!alive()) return;
    // The dialog may be closed already, for instance when a key reached its OK button, and then
    // there is nothing to dismiss.
    const bool open = windows().contains(dialog);
    if (open) activate(dialog);
    if (open && chance(50)) {
        key({QStringLiteral("Escape")});
    } else if (open) {
        xdo({QStringLiteral("mousemove"), QStringLiteral("--window"), dialog, QStringLiteral("240"),
             QStringLiteral("100"), QStringLiteral("click"), QStringLiteral("1")});
    }
    if (!waitGone(dialog)) {
        activate(dialog);
        key({QStringLiteral("Escape")});
        if (!waitGone(dialog)) finding(QStringLiteral("search dialog does not close"), QString());
    }
    activate(main_);

    if (replacedAll) {
        // Every occurrence replaced, left to right, without overlaps.
        const Qt::CaseSensitivity cs = ignoreCase_ ? Qt::CaseInsensitive : Qt::CaseSensitive;
        // Works out the replacement independently of the editor. For "aaa" with "aa" replaced by
        // "b", the match at 0 gives "b", the search goes on at 2 and the remaining "a" follows:
        // "ba".
        QString expected;
        qsizetype from = 0;
        for (;;) {
            const qsizetype at = before.indexOf(findText, from, cs);
            if (at < 0) break;
            expected += before.mid(from, at - from) + replaceText;
            // Goes on behind the match in the old text, so inserted text is never searched again.
            // The search text has at least one character, without which this loop would not end.
            from = at + findText.size();
        }
        expected += before.mid(from);
        // A line separator in the replacement becomes the document's line break.
        expected.replace(QChar(0x2028), QLatin1Char('\n'));
        // The view is read with "\n" breaks only, so the expected text has to have the same form.
        expected = normalizedBreaks(expected);
        const QString after = readText(&ok);
        if (ok && after != expected)
            finding(QStringLiteral("replace all gave another text"),
                    QStringLiteral("find \"%1\" replace \"%2\" ignore case %3\nbefore \"%4\"\n%5")
                        .arg(visible(findText), visible(replaceText))
                        .arg(ignoreCase_)
                        .arg(visible(before), textDifference(after, expected)));
    }
}

bool Monkey::openMenu(int x) {
    activate(main_);
    xdo({QStringLiteral("mousemove"), QStringLiteral("--window"), main_, QString::number(x), QString::number(kMenuY),
         QStringLiteral("click"), QStringLiteral("1")});
    // A popup within the time limit is taken as the menu. Callers send Escape when none came, in
    // case it opens late.
    return !waitForPopup().isEmpty();
}

void Monkey::wordWrap() {
    bool ok = false;
    const bool check = chance(50);
    // Has to come before the menu opens, since it sends its own keys to the main window.
    const QString before = check ? readText(&ok) : QString();
    const QString captionBefore = caption();
    note(QStringLiteral("表示 -> 端で折り返す"));
    if (!openMenu(kMenuViewX)) {
        note(QStringLiteral("  (the menu did not open)"));
        key({QStringLiteral("Escape")});
        return;
    }
    // One Down reaches this entry, and settings() needs five in the same menu. Both counts depend
    // on the order of the menu's entries.
    key({QStringLiteral("Down"), QStringLiteral("Return")});
    QThread::msleep(100);
    if (!alive()) return;
    if (caption() != captionBefore)
        finding(QStringLiteral("word wrap changed the caption"), captionBefore + QStringLiteral(" -> ") + caption());
    // Wrapping changes only the display, so the text read back must be the same, with no breaks
    // added where lines are folded.
    if (check && ok) {
        bool ok2 = false;
        const QString after = readText(&ok2);
        if (ok2 && after != before)
            finding(QStringLiteral("word wrap changed the text"), textDifference(after, before));
    }
}

void Monkey::settings() {
    const bool okButton = chance(50);
    note(QStringLiteral("表示 -> 詳細設定, %1").arg(okButton ? QStringLiteral("OK") : QStringLiteral("Cancel")));
    if (!openMenu(kMenuViewX)) {
        note(QStringLiteral("  (the menu did not open)"));
        key({QStringLiteral("Escape")});
        return;
    }
    key({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
         QStringLiteral("Down"), QStringLiteral("Return")});
    const QString dialog = waitForNamed(QStringLiteral("設定"));
    if (dialog.isEmpty()) {
        finding(QStringLiteral("no settings dialog from the menu"), QString());
        return;
    }
    activate(dialog);
    // Esc is meant to do nothing here; Cancel is a click on its button.
    if (okButton && chance(50)) {
        key({QStringLiteral("Return")});
    } else {
        if (chance(30)) {
            note(QStringLiteral("  Escape first"));
            key({QStringLiteral("Escape")});
        }
        // Both buttons lie at x 158 in the dialog: OK at height 86, Cancel at 22.
        xdo({QStringLiteral("mousemove"), QStringLiteral("--window"), dialog, QStringLiteral("158"),
             okButton ? QStringLiteral("86") : QStringLiteral("22"), QStringLiteral("click"), QStringLiteral("1")});
    }
    if (!waitGone(dialog)) finding(QStringLiteral("settings dialog does not close"), QString());
    activate(main_);
}

void Monkey::checkFile(const QString& path, const QString& text, const QString& how) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        finding(QStringLiteral("saved file missing"), how + QStringLiteral(": ") + path);
        return;
    }
    const QByteArray got = f.readAll();
    // Uses lineBreak_ as it stands now, so the file must be checked before a start, an open or a
    // new document replaces it.
    const QByteArray want = expectedFile(text, lineBreak_);
    if (got == want) return;
    QString kind = QStringLiteral("saved file differs from the view");
    // One break too many gets a kind of its own, so that it is counted apart from real differences
    // in the text.
    if (got == want + lineBreak_.toLatin1())
        kind = QStringLiteral("save adds a line break to a text that ends with one");
    finding(kind, QStringLiteral("%1 to %2 (line break %3)\nview text \"%4\"\n%5")
                      .arg(how, path, lineBreak_ == kCrLf ? QStringLiteral("CR LF") : QStringLiteral("LF"),
                           visible(text), firstDifference(got, want)));
}

static QByteArray fileBytes(const QString& path, bool* exists) {
    *exists = false;
    if (path.isEmpty()) return {};
    QFile f(path);
    *exists = f.open(QIODevice::ReadOnly);
    // `exists` tells a missing file from an empty one, as both give no bytes. An empty path counts
    // as missing.
    return *exists ? f.readAll() : QByteArray();
}

// The questions a save of the text asks, in order: characters the code page cannot
// hold, then a file larger than the editor opens.
QStringList Monkey::saveQuestions(const QString& text) const {
    QStringList questions;
    if (hasUnencodable(text)) questions << QStringLiteral("unencodable");
    // The size is that of the encoded file with its final break, not the number of characters.
    // Exactly 32000 bytes ask nothing; 32001 do.
    if (expectedFile(text, lineBreak_).size() > kLargeFileLimit) questions << QStringLiteral("too large to open");
    return questions;
}

// After a save command on a text: each question it asks, answered at random.
// Cancelled means nothing may be written.
SaveAnswer Monkey::expectSaved(const QString& text, const QString& how) {
    // Remains NoQuestion when the text needs none, and the loop then does not wait for any box.
    SaveAnswer result = SaveAnswer::NoQuestion;
    for (const QString& question : saveQuestions(text)) {
        QString box = awaitBox();
        if (box.isEmpty()) {
            finding(QStringLiteral("no %1 question before a save").arg(question),
                    QStringLiteral("%1, text \"%2\"").arg(how, visible(text)));
            return SaveAnswer::QuestionMissing;  // saved without asking: the file is still checked
        }
        const bool ok = chance(50);
        note(QStringLiteral("  %1 question: %2")
                 .arg(question, ok ? QStringLiteral("OK") : QStringLiteral("キャンセル")));
        answer(box, ok, true);
        // The first refusal ends the save, so a second question is not awaited.
        if (!ok) return SaveAnswer::Cancelled;
        result = SaveAnswer::Ok;
    }
    return result;
}

void Monkey::save() {
    bool ok = false;
    const QString text = readText(&ok);
    if (!ok) return;
    const QString captionBefore = caption();
    // Ctrl+S has something to do only for a document that has a file and is changed. In the other
    // cases the test is that nothing happens.
    const bool acts = !savePath_.isEmpty() && captionBefore.startsWith(QLatin1Char('*'));
    bool existed = false;
    // Taken before the key is sent, so that a cancelled save can be compared with the file as it
    // was.
    const QByteArray before = fileBytes(savePath_, &existed);
    note(QStringLiteral("Ctrl+S%1 (%2)")
             .arg(acts ? QString() : QStringLiteral(", disabled"), savePath_.isEmpty() ? kUntitled : savePath_));
    activate(main_);
    key({QStringLiteral("ctrl+s")});
    if (!acts) {
        // No box is expected here, so a short wait is enough; a full one would slow down each idle
        // save.
        const QString box = waitForBox(500);
        if (!box.isEmpty()) {
            finding(QStringLiteral("a box after a Ctrl+S that has nothing to save"), captionBefore);
            shot(QStringLiteral("unexpected-box"));
            answer(box, false, false);
        }
        return;
    }
    // Only the wording of a later finding depends on this: a second box after a question, or a box
    // where none was due.
    const bool question = !saveQuestions(text).isEmpty();
    if (expectSaved(text, QStringLiteral("Ctrl+S")) == SaveAnswer::Cancelled) {
        // Cancelled: nothing written, still modified.
        QThread::msleep(200);
        bool existsNow = false;
        // Existence is compared as well as content, because an empty file and a missing one both
        // read as no bytes.
        const QByteArray now = fileBytes(savePath_, &existsNow);
        if (now != before || existsNow != existed)
            finding(QStringLiteral("a cancelled save changed the file"), savePath_);
        if (caption() != captionBefore)
            finding(QStringLiteral("a cancelled save changed the caption"),
                    captionBefore + QStringLiteral(" -> ") + caption());
        return;
    }
    QString box;
    // The asterisk disappears once the save is done. An unexpected box or the end of the program
    // stops the wait as well, so those are looked at first.
    const bool clean = poll(
        [&] {
            if (!caption().startsWith(QLatin1Char('*'))) return true;
            for (const QString& w : otherWindows())
                if (name(w) == QLatin1String("Tamayura")) box = w;
            return !box.isEmpty() || !alive();
        },
        kRecheckMs, 20);
    if (!box.isEmpty()) {
        finding(question ? QStringLiteral("a second box after the save question")
                         : QStringLiteral("a box after a save of a text the code page holds"),
                QStringLiteral("text \"%1\"").arg(visible(text)));
        shot(QStringLiteral("unexpected-box"));
        answer(box, false, false);
    }
    if (!alive()) return;
    if (!clean) finding(QStringLiteral("caption still modified after Ctrl+S"), caption());
    // Compared even after an unexpected box, since what reached the disk matters in either case.
    checkFile(savePath_, text, QStringLiteral("Ctrl+S"));
}

void Monkey::saveAs() {
    bool ok = false;
    const QString text = readText(&ok);
    if (!ok) return;
    const QString captionBefore = caption();
    // The counter goes up with each name, so a run does not save to the same name twice and no
    // question about overwriting comes in between. It is padded to four digits: saved-0001.txt.
    const QString path =
        QDir(docs_).filePath(QStringLiteral("saved-%1.txt").arg(++fileCounter_, 4, 10, QLatin1Char('0')));
    note(QStringLiteral("Ctrl+G to %1").arg(path));
    activate(main_);
    key({QStringLiteral("ctrl+g")});
    QString dialog = waitForNamed(QStringLiteral("名前を付けて保存"));
    if (dialog.isEmpty()) dialog = waitForNamed(QStringLiteral("名前を付けて保存"), kRecheckMs);
    if (dialog.isEmpty()) {
        finding(QStringLiteral("no save-as dialog after Ctrl+G"), QString());
        return;
    }
    activate(dialog);
    if (chance(10)) {
        note(QStringLiteral("  cancelled"));
        key({QStringLiteral("Escape")});
        waitGone(dialog);
        return;
    }
    // The dialog was closed without taking the path, so nothing was saved and the expectations
    // stay as they are.
    if (!enterPath(dialog, path)) return;
    const bool question = !saveQuestions(text).isEmpty();
    if (expectSaved(text, QStringLiteral("Ctrl+G")) == SaveAnswer::Cancelled) {
        QThread::msleep(200);
        if (QFile::exists(path)) finding(QStringLiteral("a cancelled save as wrote the file"), path);
        if (caption() != captionBefore)
            finding(QStringLiteral("a cancelled save as changed the caption"),
                    captionBefore + QStringLiteral(" -> ") + caption());
        return;
    }
    // After the save the caption must show the bare file name without the asterisk, so a single
    // comparison covers both the new name and the unchanged state.
    const QString wanted = QFileInfo(path).fileName() + kProduct;
    QString box;
    const bool done = awaitCaption(wanted, box);
    if (!box.isEmpty()) {
        finding(question ? QStringLiteral("a second box after the save question")
                         : QStringLiteral("a box after a save of a text the code page holds"),
                QStringLiteral("text \"%1\"").arg(visible(text)));
        shot(QStringLiteral("unexpected-box"));
        answer(box, false, false);
    }
    if (!alive()) return;
    if (!done) finding(QStringLiteral("caption after save as"), caption() + QStringLiteral(", expected ") + wanted);
    // Later saves go to this file. lineBreak_ stays, as saving under another name keeps the
    // document's break.
    savePath_ = path;
    // Makes the file available to later opens and restarts; fileToOpen() filters out those that
    // are too large.
    files_ << path;
    checkFile(path, text, QStringLiteral("Ctrl+G"));
}

void Monkey::saveAndExit() {
    bool ok = false;
    const QString text = readText(&ok);
    if (!ok) return;
    const QString captionBefore = caption();
    const bool acts = !savePath_.isEmpty() && captionBefore.startsWith(QLatin1Char('*'));
    bool existed = false;
    const QByteArray before = fileBytes(savePath_, &existed);
    note(QStringLiteral("Ctrl+E%1").arg(acts ? QString() : QStringLiteral(", disabled")));
    activate(main_);
    key({QStringLiteral("ctrl+e")});
    if (!acts) {
        // A disabled command must leave the program running, and an end needs a moment to show.
        QThread::msleep(300);
        if (!alive()) finding(QStringLiteral("a disabled Ctrl+E ended the program"), captionBefore);
        return;
    }
    if (expectSaved(text, QStringLiteral("Ctrl+E")) == SaveAnswer::Cancelled) {
        QThread::msleep(200);
        bool existsNow = false;
        if (fileBytes(savePath_, &existsNow) != before || existsNow != existed)
            finding(QStringLiteral("a cancelled save changed the file"), savePath_);
        if (!alive())
            finding(QStringLiteral("a cancelled save and exit ended the program"), QString());
        else if (caption() != captionBefore)
            finding(QStringLiteral("a cancelled save changed the caption"),
                    captionBefore + QStringLiteral(" -> ") + caption());
        return;
    }
    if (!app_->waitForFinished(kRecheckMs)) {
        notEnded(QStringLiteral("save and exit did not end the program"));
        // The file is compared although the program had to be stopped, since the save comes before
        // the exit.
        checkFile(savePath_, text, QStringLiteral("Ctrl+E"));
        return;
    }
    ended(QStringLiteral("Ctrl+E"));
    // Must come before start() below, which sets lineBreak_ anew for the next document.
    checkFile(savePath_, text, QStringLiteral("Ctrl+E"));
    // Again with the saved file, unless the helper application or a warning would take it.
    bool exists = false;
    const QByteArray saved = fileBytes(savePath_, &exists);
    const QString again =
        (chance(50) && saved.size() <= kLargeFileLimit && factsOf(saved).exact) ? savePath_ : QString();
    if (!start(again)) finding(QStringLiteral("program does not start again"), again);
}

QString Monkey::discardQuestion(const QString& command) {
    // Waits twice over before reporting. An empty result makes the callers leave their step, as
    // they cannot tell what state the document is in.
    const QString box = awaitBox();
    if (box.isEmpty())
        finding(QStringLiteral("no question before %1 on a modified document").arg(command),
                QStringLiteral("%1; active window %2 (main %3)\n%4")
                    .arg(caption(), xdo({QStringLiteral("getactivewindow")}), main_, stacks()));
    return box;
}

void Monkey::newDocument() {
    // Read before the key goes out, because afterwards the caption may already belong to the new
    // document.
    const bool mod = modified();
    activate(main_);
    key({QStringLiteral("ctrl+n")});
    bool ok = true;
    if (mod) {
        const QString box = discardQuestion(QStringLiteral("Ctrl+N"));
        if (box.isEmpty()) return;
        ok = chance(50);
        answer(box, ok, true);
    }
    note(QStringLiteral("Ctrl+N%1").arg(mod ? (ok ? QStringLiteral(", OK") : QStringLiteral(", Cancel")) : QString()));
    // Cancelled: the document stays, and with it the path and the break.
    if (!ok) return;
    if (!poll([&] { return caption() == kUntitled + kProduct; }, kWindowMs))
        finding(QStringLiteral("caption after Ctrl+N"), caption());
    // A new document is untitled and uses CR LF. ignoreCase_ is left alone, as the program goes on
    // running.
    lineBreak_ = kCrLf;
    savePath_.clear();
    bool read = false;
    const QString text = readText(&read);
    if (read && !text.isEmpty()) finding(QStringLiteral("text left after Ctrl+N"), visible(text));
}

// A file to open: one of the saved ones that the helper application would not be
// asked to take, or a fresh copy of an odd one (saves must not wear the odd ones out).
QString Monkey::fileToOpen() {
    QStringList candidates;
    for (const QString& f : files_)
        if (QFileInfo(f).exists() && QFileInfo(f).size() <= kLargeFileLimit) candidates << f;
    if (candidates.isEmpty()) return {};
    const QString path = oneOf(candidates);
    if (!path.startsWith(docs_ + QStringLiteral("/odd/"))) return path;
    // The copy carries the counter in its name, so each open gets a fresh one. It is not added to
    // files_; only the original stays in the choice.
    const QString copy =
        QDir(docs_).filePath(QStringLiteral("open-%1-%2").arg(++fileCounter_).arg(QFileInfo(path).fileName()));
    QFile::copy(path, copy);
    return copy;
}

void Monkey::open() {
    const QString path = fileToOpen();
    if (path.isEmpty()) return;
    const bool mod = modified();
    activate(main_);
    key({QStringLiteral("ctrl+o")});
    if (mod) {
        const QString box = discardQuestion(QStringLiteral("Ctrl+O"));
        if (box.isEmpty()) return;
        const bool ok = chance(60);
        answer(box, ok, true);
        if (!ok) {
            note(QStringLiteral("Ctrl+O, Cancel"));
            // The document stays as it was, so the path and the break are kept too.
            return;
        }
    }
    QString dialog = waitForNamed(QStringLiteral("ファイルを開く"));
    if (dialog.isEmpty()) dialog = waitForNamed(QStringLiteral("ファイルを開く"), kRecheckMs);
    if (dialog.isEmpty()) {
        finding(QStringLiteral("no open dialog after Ctrl+O"), QString());
        return;
    }
    activate(dialog);
    const QString captionBefore = caption();
    if (chance(10)) {
        note(QStringLiteral("Ctrl+O, dialog cancelled"));
        key({QStringLiteral("Escape")});
        waitGone(dialog);
        return;
    }
    note(QStringLiteral("Ctrl+O %1").arg(path));
    if (!enterPath(dialog, path)) return;
    bool existed = false;
    const QByteArray bytes = fileBytes(path, &existed);
    // The prediction comes from the bytes on the disk, so it does not rely on what the editor
    // makes of them.
    const FileFacts facts = factsOf(bytes);
    // For such a file the editor shows a warning before the new caption comes. It is answered
    // here, or awaitCaption() would take it for an unexpected box.
    if (!facts.exact) {
        QString box = awaitBox();
        if (box.isEmpty())
            finding(QStringLiteral("no warning when opening a file a save would change"), path);
        else
            answer(box, true, false);
    }
    const QString wanted = QFileInfo(path).fileName() + kProduct;
    QString box;
    const bool done = awaitCaption(wanted, box);
    if (!box.isEmpty()) {
        finding(QStringLiteral("a box after opening a file"), path);
        shot(QStringLiteral("unexpected-box"));
        answer(box, true, false);
    }
    if (!alive()) return;
    if (!done) {
        finding(QStringLiteral("caption after open"), caption() + QStringLiteral(", expected ") + wanted);
        Q_UNUSED(captionBefore);
        return;
    }
    // Taken over only after the caption has proved that the file is open. An earlier change would
    // check later saves against the wrong file.
    lineBreak_ = facts.lineBreak;
    savePath_ = path;
    bool read = false;
    const QString text = readText(&read);
    if (read && text != facts.viewText)
        finding(QStringLiteral("opened file shows another text"),
                QStringLiteral("%1\n%2").arg(path, textDifference(text, facts.viewText)));
}

void Monkey::quit() {
    const bool mod = modified();
    activate(main_);
    key({QStringLiteral("ctrl+q")});
    if (mod) {
        const QString box = discardQuestion(QStringLiteral("Ctrl+Q"));
        if (box.isEmpty()) return;
        const bool ok = chance(60);
        note(QStringLiteral("Ctrl+Q, %1").arg(ok ? QStringLiteral("OK") : QStringLiteral("Cancel")));
        answer(box, ok, true);
        // Cancelled: the program goes on with the same document.
        if (!ok) return;
    } else {
        note(QStringLiteral("Ctrl+Q"));
    }
    if (!app_->waitForFinished(kRecheckMs)) {
        notEnded(QStringLiteral("Ctrl+Q did not end the program"));
        return;
    }
    ended(QStringLiteral("Ctrl+Q"));
    QString again;
    if (chance(50)) {
        again = fileToOpen();
        bool existed = false;
        // An empty name passes as exact, because no bytes encode back to no bytes, so the program
        // then starts without a file.
        if (!factsOf(fileBytes(again, &existed)).exact) again.clear();  // its warning would come before the window
    }
    if (!start(again)) finding(QStringLiteral("program does not start again"), again);
}

// Writes files with unusual breaks, bytes and sizes for Ctrl+O and the restarts. They lie in a
// folder of their own, by which fileToOpen() knows to hand out copies.
void Monkey::makeOddFiles() {
    const QString dir = QDir(docs_).filePath(QStringLiteral("odd"));
    QDir().mkpath(dir);
    // Grows to exactly kLargeFileLimit bytes, the largest file still opened here: whole lines
    // first, then single letters. These go to the front, so that no double-byte character is split
    // and the final break stays.
    QByteArray big;
    const QByteArray line = text::toCodePage(QStringLiteral("たまゆら 日本語 abc ｱｲｳ ①\r\n"));
    while (big.size() + line.size() <= kLargeFileLimit) big += line;
    while (big.size() < kLargeFileLimit) big.insert(0, 'x');
    const std::map<QString, QByteArray> odd = {
        {QStringLiteral("empty.txt"), QByteArray()},
        {QStringLiteral("lf-only.txt"), QByteArray("one\ntwo\n\nthree\n")},
        {QStringLiteral("mixed-breaks.txt"), QByteArray("crlf\r\nlf\nend")},
        {QStringLiteral("lone-cr.txt"), QByteArray("before\rafter\r\n")},
        {QStringLiteral("undefined-bytes.txt"), QByteArray("abc\xA0\xFD\x85\x40z\r\n")},
        {QStringLiteral("exactly-32000.txt"), big},
        {QStringLiteral("sjis-no-final-break.txt"), text::toCodePage(QStringLiteral("日本語\r\n～①ｶﾅ"))},
    };
    for (const auto& [name, bytes] : odd) {
        QFile f(QDir(dir).filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        files_ << f.fileName();
    }
}

int Monkey::run() {
    // Seeded before the first draw, so the same seed repeats the same choices. The timing of the
    // program can still differ between runs.
    rng_.seed(seed);
    sinceStart_.start();
    std::printf("monkey: seed %llu, %lld s, program %s, run directory %s\n", static_cast<unsigned long long>(seed),
                static_cast<long long>(seconds), qPrintable(exe), qPrintable(runDir));
    std::fflush(stdout);
    docs_ = runDir + QStringLiteral("/docs");
    sanDir_ = runDir + QStringLiteral("/sanitizers");
    shotsDir_ = runDir + QStringLiteral("/shots");
    for (const QString& d :
         {docs_, sanDir_ + QStringLiteral("/reported"), shotsDir_, runDir + QStringLiteral("/home/config")})
        QDir().mkpath(d);
    // The files have to exist before the first step, as an open or a restart may pick one at once.
    makeOddFiles();
    // A fresh display has no selection owner; the first pastes meet exactly that.
    if (!start(QString())) {
        std::printf("monkey: the program shows no window (seed %llu)\n", static_cast<unsigned long long>(seed));
        // 2 says that the run could not be carried out, apart from 1 for findings and 0 for a run
        // without any.
        return 2;
    }

    // The weight is the step's share of the total; a step with twice the weight is taken twice as
    // often on average.
    struct Step {
        int weight;
        std::function<void()> run;
    };
    const std::vector<Step> steps = {
        {16, [this] { typeRun(); }},     {14, [this] { pressKeys(); }},
        {7, [this] { setSelection(); }}, {10, [this] { paste(); }},
        {6, [this] { mouseSelect(); }},  {4, [this] { contextMenu(); }},
        {3, [this] { functionKey(); }},  {3, [this] { findFromMain(chance(50)); }},
        {5, [this] { searchDialog(); }}, {3, [this] { wordWrap(); }},
        {2, [this] { settings(); }},     {5, [this] { save(); }},
        {5, [this] { saveAs(); }},       {2, [this] { saveAndExit(); }},
        {3, [this] { newDocument(); }},  {5, [this] { open(); }},
        {1, [this] { quit(); }},
    };
    int total = 0;
    for (const Step& s : steps) total += s.weight;

    QElapsedTimer clock;
    clock.start();
    // Looked at only between steps, so the last step is finished and a run may take longer than
    // asked.
    while (clock.elapsed() < seconds * 1000) {
        ++step_;
        if (step_ % 200 == 0) {
            std::printf("monkey: %d steps, %lld s, %d starts of the program, %zu kinds of finding\n", step_,
                        static_cast<long long>(clock.elapsed() / 1000), launches_, findings_.size());
            std::fflush(stdout);
        }
        // Steps rely on a running program with a known main window, so this comes first in each
        // round.
        if (!ensureRunning()) {
            std::printf("monkey: the program does not start any more (seed %llu, step %d)\n",
                        static_cast<unsigned long long>(seed), step_);
            return 2;
        }
        // A window left over from the last step (none should be) is reported and closed.
        for (const QString& w : otherWindows()) {
            // Reported before it is closed, so the finding shows the window that the step before
            // this one left behind.
            finding(QStringLiteral("a window left open: ") + name(w), QStringLiteral("before step %1").arg(step_));
            shot(QStringLiteral("left-open"));
            if (name(w) == QLatin1String("Tamayura")) {
                answer(w, false, false);
            } else {  // a dialog: Esc, else its default button
                for (const QString& k :
                     {QStringLiteral("Escape"), QStringLiteral("Escape"), QStringLiteral("Return")}) {
                    // The focus is set again for each key, as the window may have lost it after
                    // the last one.
                    activate(w);
                    key({k});
                    if (waitGone(w, 3000)) break;
                }
            }
        }
        if (textSize_ > 30000 && alive()) {
            // Middle clicks paste the whole text that Ctrl+A selected: keep it small.
            note(QStringLiteral("text of %1 characters: Ctrl+A, Delete").arg(textSize_));
            activate(main_);
            key({QStringLiteral("ctrl+a"), QStringLiteral("Delete")});
            // Without the reset the next steps would empty the document again and again, until a
            // step reads the text.
            textSize_ = 0;
        }
        // The weights add up to 94, so r is 0 to 93. With r = 32, typeRun takes off 16 and
        // pressKeys 14, and the 2 that remain are below 7: setSelection runs.
        int r = pick(total);
        for (const Step& s : steps) {
            if (r < s.weight) {
                s.run();
                break;
            }
            r -= s.weight;
        }
        // Runs after each step, so a crash or a report is tied to the step that came before it.
        if (app_) checkAlive(QStringLiteral("after step %1").arg(step_));
    }
    // The regular end comes before the summary, so leaks found at the exit are still counted in
    // it.
    stopProgram();
    clipboard_.release();
    primary_.release();

    std::printf("monkey: done, seed %llu, %d steps in %lld s, %d starts of the program\n",
                static_cast<unsigned long long>(seed), step_, static_cast<long long>(clock.elapsed() / 1000),
                launches_);
    if (findings_.empty()) {
        std::printf("monkey: no findings\n");
        return 0;
    }
    std::printf("monkey: %zu kinds of finding (seed %llu):\n", findings_.size(), static_cast<unsigned long long>(seed));
    for (const auto& [kind, f] : findings_)
        std::printf("  %s: %d times, first at step %d\n", qPrintable(kind), f.count, f.step);
    // The exit code tells a calling script that there is something to read, whatever the number of
    // findings.
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Monkey m;
    const QStringList args = app.arguments();
    // Takes the arguments in pairs of name and value. An unknown name is passed over with its
    // value, and a last name without a value is ignored.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const QString& k = args[i];
        const QString& v = args[i + 1];
        if (k == QLatin1String("--exe"))
            m.exe = v;
        else if (k == QLatin1String("--seconds"))
            m.seconds = v.toLongLong();
        else if (k == QLatin1String("--seed"))
            m.seed = v.toULongLong();
        else if (k == QLatin1String("--dir"))
            m.runDir = v;
        else if (k == QLatin1String("--supp"))
            m.supp = v;
    }
    // The program, the run directory and a display are required. Seed and seconds have defaults,
    // and --supp may be left out.
    if (m.exe.isEmpty() || m.runDir.isEmpty() || qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "usage: DISPLAY=:N %s --exe PATH --dir RUNDIR [--seconds N] [--seed S] [--supp FILE]\n",
                     argv[0]);
        return 2;
    }
    // The editor runs in a folder below the run directory, where a relative path would point
    // somewhere else. The path is therefore made absolute before anything is built from it.
    m.runDir = QFileInfo(m.runDir).absoluteFilePath();
    return m.run();
}
