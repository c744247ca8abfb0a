// The editor's text view against Qt's own QPlainTextEdit: both get the same keys, clicks,
// wheel turns and input method events, and after every step what the user, the input
// method and a screen reader find of them must be the same, but for the few differences
// the editor means (the table of intended differences below). Each row tells every field
// that differs, step by step; once the text, the caret or the scrolling differ, the rest
// of its steps would start from different places and are not compared.

#include "editor/edit_view.h"
#include "support/failure_pictures.h"

#include <QAccessible>
#include <QClipboard>
#include <QElapsedTimer>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QMetaEnum>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

// Qt's offscreen platform has no accessibility bridge, and without one QAccessible is never
// active: neither widget would report a single event. The test gives that platform Qt's
// plain base bridge, which hands every event to the update handler installed below. The
// program's own definition of the platform's accessor comes before Qt's when the platform
// plugin is loaded, so the plugin finds this one.
class QPlatformAccessibility {
public:
    QPlatformAccessibility();     // Qt's own
    void setActive(bool active);  // Qt's own

private:
    void* room_[8];  // more than Qt's object takes
};

namespace {
QPlatformAccessibility* plainBridge() {
    static QPlatformAccessibility* const bridge = new QPlatformAccessibility;
    return bridge;
}
}  // namespace

class QPlatformIntegration {
public:
    QPlatformAccessibility* accessibility() const;
};
QPlatformAccessibility* QPlatformIntegration::accessibility() const { return plainBridge(); }

namespace {

// ---------------------------------------------------------------------------------------
// The differences the editor means. Rows that meet one drive Qt's widget with what the
// editor does instead and name the difference; nothing else is allowed to differ.

struct IntendedDifference {
    const char* name;
    const char* reason;
};

const IntendedDifference kShiftReturnBreaksTheLine{
    "Shift+Return and Ctrl+Return break the line",
    "Qt inserts U+2028 for Shift+Return and nothing for Ctrl+Return; a U+2028 cannot be saved in the "
    "editor's Shift_JIS files, and a key that does nothing there surprises: both are a Return"};
const IntendedDifference kLocalFilesAreNoText{
    "data of local files only inserts nothing",
    "a file manager's copied or dragged files carry their paths as text too; pasted or dropped on the "
    "editor they are files, not typing"};
const IntendedDifference kForeignBreaksAreLineBreaks{
    "U+2028 and U+2029 in pasted text become line breaks",
    "neither is a character of Shift_JIS; the editor's line break is what they look like"};

const IntendedDifference kReconversionReplacesOnce{
    "a replacement that names the selected text replaces it once",
    "mozc's reconversion names the selected text for replacement; Qt's widget removes the selection first and then "
    "as much again after it, losing text: it is given the replacement that means the selection alone"};
const IntendedDifference kAClickCommitsInPlace{
    "a click while composing commits the composition where it stands",
    "Qt's widget throws the composition away when the input method does not commit it at once (fcitx5's plugin does "
    "not), and a later commit of it lands at the click: it is given the commit before the click"};
const IntendedDifference kComposingCountsIn{
    "while composing, a reader's lines and boxes are the text's",
    "Qt's widget counts the composition's characters into its lines (a line runs into the next paragraph) and puts "
    "the boxes of the characters after it where the composition is drawn; the view answers for the text as it stands, "
    "the composition not yet part of it, and gives each character's box where it is drawn"};
const IntendedDifference kInputMethodChangesAreTheirOwn{
    "a reader hears what an input method's event changed",
    "Qt's widget reports every input method event as its whole paragraph removed and inserted again; the view reports "
    "the text the event removed and inserted, which is what Orca speaks of a commit"};
const IntendedDifference kRightToLeftInTextOrder{
    "right-to-left letters are drawn in the order of the text",
    "the editor's Shift_JIS files cannot hold them, but pasted they must be seen: the view draws every paragraph left "
    "to right, where Qt's widget lays a paragraph that starts with them out right to left; the line is only checked "
    "to show them"};

// What a screen reader hears of the events differs from what Qt sends in these ways only,
// because Qt's AT-SPI bridge or Orca makes them the same (heardAs and asHeard below).
[[maybe_unused]] const IntendedDifference kHeardAlike[] = {
    {"a text update is a removal and an insertion",
     "the AT-SPI bridge sends a TextUpdated as text-changed:delete followed by text-changed:insert, the same "
     "signals as a TextRemoved followed by a TextInserted"},
    {"a caret event carries the caret's place as it is when it is sent",
     "the bridge sends the text interface's cursorPosition() at that moment, not the event's own number"},
    {"a selection event carries nothing",
     "the bridge sends text-selection-changed without data; Orca asks for the selection itself"},
    {"ValueChanged of a text without a value interface is not heard",
     "the bridge drops it (neither widget has a value interface); Qt's own widget sends it for its text"},
    {"events of the scroll bars are not the text's",
     "they come from the scroll bars' own objects, which a reader of the text does not follow"},
    {"a paragraph replaced by itself is not heard",
     "Qt's widget reports every change of a pre-edit as its paragraph deleted and inserted again, unchanged; Orca "
     "speaks a text change only for a cause it knows (typing, a paste, Backspace or Delete) and refreshes braille "
     "with the same line"},
    {"a removal at the text's end is not heard",
     "Qt's widget reports the invisible end of the text as removed when a line break is added there; nothing a reader "
     "can read stood there"},
    {"the same event twice in a row is heard once",
     "Orca drops a queued event that a newer one of the same kind from the same object makes obsolete"},
    {"a paragraph break in a text event is the line break a reader reads there",
     "Qt's widget sends its breaks in text-changed events as U+2029, while its own text interface gives the same "
     "break as a line feed; what a reader finds in the text is the line feed"},
    {"events the bridge does not forward are not heard",
     "e.g. LocationChanged, VisibleDataChanged, TextAttributeChanged: the bridge sends no signal for them"},
};

// ---------------------------------------------------------------------------------------
// The two widgets.

constexpr int kWidth = 300;
constexpr int kHeight = 200;
constexpr int kReaderTimeoutMs = 2000;
constexpr int kSweepLimit = 200;  // texts up to this long are read at every offset

QFont testFont() {
    QFont font(QStringLiteral("IPAGothic"));
    font.setPixelSize(16);
    return font;
}

// One signal of the bridge: its name, and for a text change where and what.
struct Heard {
    QString signal;
    int at = -1;
    QString text;
};

struct Clipboard {
    bool hasText = false;
    QString text;
    QList<QUrl> urls;
};

// One of the two widgets, with what it told the input method and a screen reader during a step.
struct Side {
    QString name;
    std::unique_ptr<QAbstractScrollArea> owned;
    editor::EditView* view = nullptr;
    QPlainTextEdit* plain = nullptr;
    int told = 0;        // QInputMethod::update with the cursor rectangle, while focused
    bool hung = false;   // a thread still waits for its accessible interface's answer
    QList<Heard> heard;  // what the bridge sent of its events during the step
    QString textBefore;  // the text as the step found it
    Clipboard clipboard;

    QAbstractScrollArea* widget() const { return owned.get(); }
    QWidget* viewport() const { return owned->viewport(); }
    QTextDocument* document() const { return view ? view->document() : plain->document(); }
    QString text() const { return document()->toPlainText(); }
    QTextCursor textCursor() const { return view ? view->textCursor() : plain->textCursor(); }
    void setTextCursor(const QTextCursor& c) {
        if (view)
            view->setTextCursor(c);
        else
            plain->setTextCursor(c);
    }
    QRect cursorRect() const { return view ? view->cursorRect() : plain->cursorRect(); }
    QAccessibleTextInterface* reader() const {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(owned.get());
        return a ? a->textInterface() : nullptr;
    }
};

// The view lays a paragraph out when it first shows it and places those it has not shown
// by an estimate of their height, so that a file of many lines opens fast; Qt's widget lays
// out all of them. The view's are all laid out before and after each step, so that places
// beyond the screen compare (the view's own tests hold the laying out as shown).
void layOutWhole(const Side& side) {
    if (!side.view) return;
    for (QTextBlock b = side.document()->begin(); b.isValid(); b = b.next()) side.view->layoutOf(b);
}

// Qt's widget gives the places the mouse goes: found on it before each step, sent to both.
using Where = std::function<QPoint(const Side& qts)>;

QRect caretAt(const Side& qts, int position) {
    QTextCursor c(qts.document());
    c.setPosition(position);
    return qts.plain->cursorRect(c);
}
// On the character at `position`, nearer its left edge: a click there puts the caret before it.
Where before(int position) {
    return [=](const Side& qts) {
        const QRect r = caretAt(qts, position);
        return QPoint(r.x() + 2, r.center().y());
    };
}
// In the middle of the character at `position`.
Where on(int position) {
    return [=](const Side& qts) {
        const QRect a = caretAt(qts, position), b = caretAt(qts, position + 1);
        return QPoint(b.y() == a.y() && b.x() > a.x() ? (a.x() + b.x()) / 2 : a.x() + 3, a.center().y());
    };
}
// So far from the caret place at `position`.
Where beside(int position, QPoint offset) {
    return [=](const Side& qts) {
        return QPoint(caretAt(qts, position).center().x(), caretAt(qts, position).center().y()) + offset;
    };
}
// Somewhere on the viewport, in its own coordinates: right and bottom count from its far edges when negative.
Where viewportPoint(int x, int y) {
    return [=](const Side& qts) {
        const QRect area = qts.viewport()->rect();
        return QPoint(x < 0 ? area.right() + 1 + x : x, y < 0 ? area.bottom() + 1 + y : y);
    };
}

// Outside the viewport: so far below its bottom edge, or right of its right edge.
Where belowTheView(int x, int dy) {
    return [=](const Side& qts) { return QPoint(x, qts.viewport()->rect().bottom() + dy); };
}
Where aboveTheView(int x, int dy) {
    return [=](const Side&) { return QPoint(x, -dy); };
}
Where rightOfTheView(int dx, int y) {
    return [=](const Side& qts) { return QPoint(qts.viewport()->rect().right() + dx, y); };
}

// ---------------------------------------------------------------------------------------
// A script's step: what is done to a widget, and what of the result beyond the usual is compared.

struct Step {
    QString name;
    QList<Where> where;  // found on Qt's widget before the step
    std::function<void(Side&, const QList<QPoint>&)> run;
    // For an intended difference: what Qt's widget is given instead, and which difference.
    std::function<void(Side&, const QList<QPoint>&)> runOnQts;
    const IntendedDifference* intended = nullptr;
    // What is drawn is compared after it: every pixel, these colours' on the caret's line, the caret.
    bool drawn = false;
    QList<QColor> colours;
    bool observesOnly = false;   // does nothing to the widgets
    bool byInputMethod = false;  // an input method's event: see kInputMethodChangesAreTheirOwn
    QStringList notCompared;     // fields, by the start of their names, that an intended difference changes
    // A step timed by the clock compares only these fields, within these tolerances.
    QHash<QString, double> timedFields;
};
using Script = QList<Step>;

struct Start {
    QString text;
    bool wrap = true;
    int anchor = 0;
    int position = 0;
};

}  // namespace

Q_DECLARE_METATYPE(Script)
Q_DECLARE_METATYPE(Start)

namespace {

QString keyName(QKeyCombination key) { return QKeySequence(key).toString(QKeySequence::PortableText); }

void sendKeys(Side& side, const QKeySequence& keys) {
    for (int i = 0; i < keys.count(); ++i) QTest::keyClick(side.widget(), keys[i].key(), keys[i].keyboardModifiers());
}

Step key(QKeyCombination combination) {
    Step s;
    s.name = keyName(combination);
    s.run = [=](Side& side, const QList<QPoint>&) { sendKeys(side, QKeySequence(combination)); };
    return s;
}
Step key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { return key(QKeyCombination(m, k)); }

Step standardKey(QKeySequence::StandardKey k, const QKeySequence& keys) {
    Step s;
    s.name =
        QStringLiteral("%1 (%2)").arg(QLatin1String(QMetaEnum::fromType<QKeySequence::StandardKey>().valueToKey(k)),
                                      keys.toString(QKeySequence::PortableText));
    s.run = [=](Side& side, const QList<QPoint>&) { sendKeys(side, keys); };
    return s;
}

// Key presses with text and no key, as an input method's plain keys come.
Step typed(const QString& text) {
    Step s;
    s.name = QStringLiteral("type \"%1\"").arg(text);
    s.run = [=](Side& side, const QList<QPoint>&) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            const qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text.mid(i, n));
            QCoreApplication::sendEvent(side.widget(), &press);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, text.mid(i, n));
            QCoreApplication::sendEvent(side.widget(), &release);
            i += n - 1;
        }
    };
    return s;
}

// Letters typed on the keyboard: their keys with their text.
Step letters(const QString& text) {
    Step s;
    s.name = QStringLiteral("keys \"%1\"").arg(text);
    s.run = [=](Side& side, const QList<QPoint>&) { QTest::keyClicks(side.widget(), text); };
    return s;
}

Clipboard clipboardNow() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    Clipboard c;
    if (!data) return c;
    c.hasText = data->hasText();
    c.text = data->text();
    c.urls = data->urls();
    return c;
}
void setClipboardTo(const Clipboard& c) {
    auto* data = new QMimeData;
    if (c.hasText) data->setText(c.text);
    if (!c.urls.isEmpty()) data->setUrls(c.urls);
    QGuiApplication::clipboard()->setMimeData(data);
}

Step clipboardHolds(const QString& text, const QList<QUrl>& urls = {}) {
    Step s;
    s.name = urls.isEmpty() ? QStringLiteral("the clipboard holds \"%1\"").arg(text)
                            : QStringLiteral("the clipboard holds files");
    s.run = [=](Side&, const QList<QPoint>&) { setClipboardTo({true, text, urls}); };
    return s;
}

// The whole text replaced through the document, as a replace-all does.
// The whole text replaced as the editor's replace-all does: one edit of the document, the
// caret then set at the start.
Step replaceAll(const QString& text) {
    Step s;
    s.name = QStringLiteral("the document's whole text replaced");
    s.run = [=](Side& side, const QList<QPoint>&) {
        QTextCursor c(side.document());
        c.select(QTextCursor::Document);
        c.insertText(text);
        c.setPosition(0);
        side.setTextCursor(c);
    };
    return s;
}

// The mouse, as QTest sends it to a widget: each press, release, double click and move.
QWidget* surface(Side& side) { return side.viewport(); }
void press(Side& s, QPoint p, Qt::KeyboardModifiers m = {}) { QTest::mousePress(surface(s), Qt::LeftButton, m, p); }
void release(Side& s, QPoint p, Qt::KeyboardModifiers m = {}) { QTest::mouseRelease(surface(s), Qt::LeftButton, m, p); }
void moveHeld(Side& s, QPoint p) { QTest::mouseMove(surface(s), p); }
void doubleClick(Side& s, QPoint p) {
    press(s, p);
    release(s, p);
    QTest::mouseDClick(surface(s), Qt::LeftButton, {}, p);  // the second press, as Qt delivers it
}

Step click(const QString& name, Where at, Qt::KeyboardModifiers m = {}) {
    Step s;
    s.name = name;
    s.where = {at};
    s.run = [=](Side& side, const QList<QPoint>& p) {
        press(side, p[0], m);
        release(side, p[0], m);
    };
    return s;
}
Step doubleClickStep(const QString& name, Where at) {
    Step s;
    s.name = name;
    s.where = {at};
    s.run = [](Side& side, const QList<QPoint>& p) {
        doubleClick(side, p[0]);
        release(side, p[0]);
    };
    return s;
}
Step tripleClick(const QString& name, Where at) {
    Step s = doubleClickStep(name, at);
    s.run = [twice = s.run](Side& side, const QList<QPoint>& p) {
        twice(side, p);
        press(side, p[0]);
        release(side, p[0]);
    };
    return s;
}
Step drag(const QString& name, Where from, Where to, bool fromDoubleClick = false) {
    Step s;
    s.name = name;
    s.where = {from, to};
    s.run = [=](Side& side, const QList<QPoint>& p) {
        if (fromDoubleClick)
            doubleClick(side, p[0]);
        else
            press(side, p[0]);
        const QPoint middle = (p[0] + p[1]) / 2;
        moveHeld(side, middle);
        moveHeld(side, p[1]);
        release(side, p[1]);
    };
    return s;
}
// A selecting drag held at a place outside the view for a while: Qt's widget scrolls on a
// timer of its own, which reads where the pointer is; the time is the same for both.
Step holdBeyond(const QString& name, Where from, Where outside, int ms, const QHash<QString, double>& compared) {
    Step s;
    s.name = name;
    s.timedFields = compared;
    s.where = {from, outside};
    s.run = [=](Side& side, const QList<QPoint>& p) {
        press(side, p[0]);
        moveHeld(side, (p[0] + p[1]) / 2);
        QCursor::setPos(surface(side)->mapToGlobal(p[1]));
        moveHeld(side, p[1]);
        QElapsedTimer held;
        held.start();
        while (held.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        release(side, p[1]);
    };
    return s;
}

// Data dragged from another program and dropped there.
Step drop(const QString& name, Where at, const QString& text, const QList<QUrl>& urls = {}) {
    Step s;
    s.name = name;
    s.where = {at};
    s.run = [=](Side& side, const QList<QPoint>& p) {
        QMimeData data;
        data.setText(text);
        if (!urls.isEmpty()) data.setUrls(urls);
        QDragEnterEvent enter(p[0], Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(surface(side), &enter);
        QDragMoveEvent move(p[0], Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(surface(side), &move);
        QDropEvent dropped(p[0], Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(surface(side), &dropped);
    };
    return s;
}

// A wheel turned `notches` notches as a mouse wheel sends them: one event a notch.
Step wheel(const QString& name, QPoint angleDelta, int notches = 1) {
    Step s;
    s.name = name;
    s.where = {viewportPoint(100, 60)};
    s.run = [=](Side& side, const QList<QPoint>& p) {
        for (int i = 0; i < notches; ++i) {
            QWheelEvent turn(p[0], surface(side)->mapToGlobal(p[0]), QPoint(), angleDelta, Qt::NoButton, Qt::NoModifier,
                             Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(surface(side), &turn);
        }
    };
    return s;
}

Step scrollBarStep(const QString& name, Qt::Orientation which, QAbstractSlider::SliderAction action) {
    Step s;
    s.name = name;
    s.run = [=](Side& side, const QList<QPoint>&) {
        QScrollBar* bar =
            which == Qt::Horizontal ? side.widget()->horizontalScrollBar() : side.widget()->verticalScrollBar();
        bar->triggerAction(action);
    };
    return s;
}

// The input method's events.
struct Clause {
    int start;
    int length;
    QTextCharFormat format;
};

const QColor kActiveClause(40, 90, 200);  // the clause being converted: its background
const QColor kOtherClause(230, 30, 30);   // the other clauses: a dashed underline

QTextCharFormat activeClause() {
    QTextCharFormat f;
    f.setBackground(kActiveClause);
    f.setForeground(Qt::white);
    return f;
}
QTextCharFormat otherClause() {
    QTextCharFormat f;
    f.setUnderlineStyle(QTextCharFormat::DashUnderline);
    f.setUnderlineColor(kOtherClause);
    return f;
}

struct Composing {
    QString preedit;
    int caret = -1;  // within the pre-edit; -1 for no Cursor attribute
    bool caretShown = true;
    QList<Clause> clauses;
    QString commit;
    int replacementStart = 0;
    int replacementLength = 0;
};

Step inputMethod(const QString& name, const Composing& c) {
    Step s;
    s.name = name;
    s.run = [=](Side& side, const QList<QPoint>&) {
        QList<QInputMethodEvent::Attribute> attributes;
        if (c.caret >= 0) attributes.append({QInputMethodEvent::Cursor, c.caret, c.caretShown ? 1 : 0});
        for (const Clause& clause : c.clauses)
            attributes.append({QInputMethodEvent::TextFormat, clause.start, clause.length, clause.format});
        QInputMethodEvent event(c.preedit, attributes);
        if (!c.commit.isEmpty() || c.replacementLength != 0 || c.replacementStart != 0)
            event.setCommitString(c.commit, c.replacementStart, c.replacementLength);
        QCoreApplication::sendEvent(side.widget(), &event);
    };
    s.byInputMethod = true;
    return s;
}
Step compose(const QString& preedit, int caret = -1, const QList<Clause>& clauses = {}) {
    Composing c;
    c.preedit = preedit;
    c.caret = caret;
    c.clauses = clauses;
    return inputMethod(QStringLiteral("compose \"%1\"").arg(preedit), c);
}
Step commit(const QString& text, int replacementStart = 0, int replacementLength = 0) {
    Composing c;
    c.commit = text;
    c.replacementStart = replacementStart;
    c.replacementLength = replacementLength;
    return inputMethod(
        replacementLength || replacementStart
            ? QStringLiteral("commit \"%1\" over %2,%3").arg(text).arg(replacementStart).arg(replacementLength)
            : QStringLiteral("commit \"%1\"").arg(text),
        c);
}
Step cancelComposing() { return inputMethod(QStringLiteral("the composition cancelled"), Composing{}); }

// What is drawn on the caret's line is compared after this step.
Step drawnNow(const QString& name, const QList<QColor>& colours = {}) {
    Step s;
    s.name = name;
    s.run = [](Side&, const QList<QPoint>&) {};
    s.drawn = true;
    s.colours = colours;
    s.observesOnly = true;
    return s;
}
Step withDrawing(Step s, const QList<QColor>& colours = {}) {
    s.drawn = true;
    s.colours = colours;
    return s;
}

// ---------------------------------------------------------------------------------------
// A screen reader's questions to the view run on a thread of their own: a question that
// never returns (the view's word boundaries of Japanese text did) is a difference of its
// row instead of a hang of the run. The GUI thread waits meanwhile, so the widget is not
// used by two threads at once; a question that hung keeps its thread, and its view is
// left alone, never deleted.

class Watchdog {
public:
    bool run(std::function<void()> job, int ms) {
        if (!worker_) start();
        const std::shared_ptr<Worker> w = worker_;
        std::unique_lock<std::mutex> lock(w->mutex);
        w->job = std::move(job);
        w->done = false;
        w->wake.notify_one();
        if (w->finished.wait_for(lock, std::chrono::milliseconds(ms), [&] { return w->done; })) return true;
        thread_.detach();  // it keeps its own share
        worker_.reset();
        return false;
    }
    // The thread ended, and what Qt keeps for it (its fonts) freed with it, while the
    // application still runs; a thread that hung is left as it is.
    void stop() {
        if (!worker_) return;
        {
            std::lock_guard<std::mutex> lock(worker_->mutex);
            worker_->quit = true;
            worker_->wake.notify_one();
        }
        thread_.join();
        worker_.reset();
    }
    ~Watchdog() { stop(); }

private:
    struct Worker {
        std::mutex mutex;
        std::condition_variable wake, finished;
        std::function<void()> job;
        bool done = true;
        bool quit = false;
    };
    void start() {
        worker_ = std::make_shared<Worker>();
        thread_ = std::thread([w = worker_] {
            std::unique_lock<std::mutex> lock(w->mutex);
            for (;;) {
                w->wake.wait(lock, [&] { return w->quit || bool(w->job); });
                if (w->quit) return;
                std::function<void()> job = std::move(w->job);
                w->job = nullptr;
                lock.unlock();
                job();
                lock.lock();
                w->done = true;
                w->finished.notify_all();
            }
        });
    }
    std::shared_ptr<Worker> worker_;
    std::thread thread_;
};

// ---------------------------------------------------------------------------------------
// What is compared: named fields, numbers with the pixels they may differ by.

struct Field {
    QString value;
    double number = 0;
    double tolerance = -1;  // < 0: the value must be the same
    QString detail;         // shown with the value, not compared
    QString told() const { return detail.isEmpty() ? value : value + QStringLiteral(" (") + detail + QLatin1Char(')'); }
};

class Snapshot {
public:
    void add(const QString& name, const QString& value) {
        order_.push_back(name);
        fields_[name] = Field{value};
    }
    void add(const QString& name, double number, double tolerance = 0) {
        order_.push_back(name);
        fields_[name] = Field{QString::number(number), number, tolerance};
    }
    void add(const QString& name, bool yes, const QString& detail) {
        order_.push_back(name);
        fields_[name] = Field{yes ? QStringLiteral("yes") : QStringLiteral("no"), 0, -1, detail};
    }
    const std::vector<QString>& order() const { return order_; }
    const Field* find(const QString& name) const {
        const auto it = fields_.find(name);
        return it == fields_.end() ? nullptr : &it->second;
    }
    QImage drawn;
    QRect caret;
    bool composing = false;  // an input method's composition is shown

private:
    std::vector<QString> order_;
    std::map<QString, Field> fields_;
};

QString shown(const QString& text) {
    QString s = text;
    s.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    s.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    s.replace(QLatin1Char('\t'), QLatin1String("\\t"));
    s.replace(QChar(QChar::ParagraphSeparator), QLatin1String("\\u2029"));
    s.replace(QChar(QChar::LineSeparator), QLatin1String("\\u2028"));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

QString shown(const QVariant& v) {
    if (!v.isValid()) return QStringLiteral("(no answer)");
    if (v.userType() == QMetaType::QString) return shown(v.toString());
    return v.toString();
}

// ---------------------------------------------------------------------------------------
// What a screen reader hears: Qt's events as its AT-SPI bridge forwards them.

Side* listening = nullptr;

// Qt's widget sends a paragraph break in its events as U+2029, which its own text interface
// reads as "\n", the break a reader then finds there.
QString asRead(QString text) { return text.replace(QChar::ParagraphSeparator, QLatin1Char('\n')); }

const QString kInsert = QStringLiteral("text-changed:insert");
const QString kDelete = QStringLiteral("text-changed:delete");

QList<Heard> heardAs(QAccessibleEvent* event, QAccessibleInterface* iface) {
    QAccessibleTextInterface* text = iface ? iface->textInterface() : nullptr;
    switch (event->type()) {
    case QAccessible::TextCaretMoved:
        return {{QStringLiteral("text-caret-moved"), text ? text->cursorPosition() : -1, {}}};
    case QAccessible::TextSelectionChanged:
        return {{QStringLiteral("text-selection-changed")}};
    case QAccessible::TextInserted: {
        const auto* e = static_cast<QAccessibleTextInsertEvent*>(event);
        if (e->textInserted().isEmpty()) return {};
        return {{kInsert, e->changePosition(), asRead(e->textInserted())}};
    }
    case QAccessible::TextRemoved: {
        const auto* e = static_cast<QAccessibleTextRemoveEvent*>(event);
        if (e->textRemoved().isEmpty()) return {};
        return {{kDelete, e->changePosition(), asRead(e->textRemoved())}};
    }
    case QAccessible::TextUpdated: {
        const auto* e = static_cast<QAccessibleTextUpdateEvent*>(event);
        QList<Heard> heard;
        if (!e->textRemoved().isEmpty()) heard.append({kDelete, e->changePosition(), asRead(e->textRemoved())});
        if (!e->textInserted().isEmpty()) heard.append({kInsert, e->changePosition(), asRead(e->textInserted())});
        return heard;
    }
    case QAccessible::ValueChanged:
        if (iface && iface->valueInterface()) return {{QStringLiteral("property-change:accessible-value")}};
        return {};
    case QAccessible::StateChanged: {
        const QAccessible::State s = static_cast<QAccessibleStateChangeEvent*>(event)->changedStates();
        if (s.checked) return {{QStringLiteral("state-changed:checked")}};
        if (s.active) return {{QStringLiteral("state-changed:active")}};
        if (s.disabled) return {{QStringLiteral("state-changed:enabled")}};
        if (s.focused) return {{QStringLiteral("state-changed:focused")}};
        return {};
    }
    case QAccessible::Focus:
        return {{QStringLiteral("focus")}};
    case QAccessible::NameChanged:
        return {{QStringLiteral("property-change:accessible-name")}};
    case QAccessible::DescriptionChanged:
        return {{QStringLiteral("property-change:accessible-description")}};
    case QAccessible::ObjectShow:
        return {{QStringLiteral("state-changed:showing"), 1, {}}};
    case QAccessible::ObjectHide:
        return {{QStringLiteral("state-changed:showing"), 0, {}}};
    case QAccessible::ObjectCreated:
    case QAccessible::ObjectReorder:
        return {{QStringLiteral("children-changed:add")}};
    case QAccessible::ObjectDestroyed:
        return {{QStringLiteral("children-changed:remove")}};
    case QAccessible::Selection:
    case QAccessible::SelectionAdd:
    case QAccessible::SelectionRemove:
        return {{QStringLiteral("state-changed:selected")}};
    default:
        return {};
    }
}

void listen(QAccessibleEvent* event) {
    if (!listening || event->object() != listening->widget()) return;
    listening->heard << heardAs(event, QAccessible::queryAccessibleInterface(listening->widget()));
}

// What a reader makes of the signals of a step, given the text before it.
QString asHeard(const QList<Heard>& sent, const QString& textBefore) {
    QList<Heard> heard;
    for (qsizetype i = 0; i < sent.size(); ++i) {
        const Heard& h = sent.at(i);
        if (h.signal == kDelete && h.at >= textBefore.size()) continue;  // nothing readable was there
        // A paragraph reported deleted and inserted again as it was: only braille is
        // refreshed, with the same text.
        if (h.signal == kDelete && i + 1 < sent.size()) {
            const Heard& next = sent.at(i + 1);
            if (next.signal == kInsert && next.at == h.at && next.text.size() == h.text.size() &&
                textBefore.mid(h.at, h.text.size()) == next.text) {
                ++i;
                continue;
            }
        }
        const bool again = !heard.isEmpty() && heard.last().signal == h.signal && heard.last().at == h.at &&
                           heard.last().text == h.text;
        if (!again) heard << h;
    }
    QStringList told;
    for (const Heard& h : heard) {
        QString one = h.signal;
        if (h.at >= 0) one += QLatin1Char(' ') + QString::number(h.at);
        if (h.signal == kDelete && h.text.trimmed().isEmpty())
            one += QStringLiteral(" (%1 characters)").arg(h.text.size());  // Qt tells spaces for what went
        else if (!h.text.isEmpty())
            one += QLatin1Char(' ') + shown(h.text);
        told << one;
    }
    return told.join(QLatin1String(", "));
}

// ---------------------------------------------------------------------------------------
// A screen reader's reading of the text: at the caret after each step, and at every offset
// of a short text after each change.

const QList<QAccessible::TextBoundaryType> kBoundaries{QAccessible::CharBoundary, QAccessible::WordBoundary,
                                                       QAccessible::SentenceBoundary, QAccessible::LineBoundary};
const char* boundaryName(QAccessible::TextBoundaryType b) {
    switch (b) {
    case QAccessible::CharBoundary:
        return "CharBoundary";
    case QAccessible::WordBoundary:
        return "WordBoundary";
    case QAccessible::SentenceBoundary:
        return "SentenceBoundary";
    default:
        return "LineBoundary";
    }
}

// A boundary whose question hung the view once is asked of neither widget any more (each
// reading of the view by it would hang again); the row where it hung shows it.
QSet<int> hungBoundaries;

struct Reading {
    std::vector<std::pair<QString, Field>> fields;
    std::mutex mutex;
    QString asking;  // the question being asked, for the message if it never returns
    void add(const QString& name, const QString& value) { fields.emplace_back(name, Field{value}); }
    void add(const QString& name, double number, double tolerance) {
        fields.emplace_back(name, Field{QString::number(number), number, tolerance});
    }
    void ask(const QString& what) {
        std::lock_guard<std::mutex> lock(mutex);
        asking = what;
    }
};

QString boundaryItem(QAccessibleTextInterface* t, int kind, int offset, QAccessible::TextBoundaryType b) {
    int start = -2, end = -2;
    const QString text = kind == 0   ? t->textAtOffset(offset, b, &start, &end)
                         : kind == 1 ? t->textBeforeOffset(offset, b, &start, &end)
                                     : t->textAfterOffset(offset, b, &start, &end);
    return QStringLiteral("%1 [%2, %3)").arg(shown(text)).arg(start).arg(end);
}

const char* const kKinds[] = {"textAtOffset", "textBeforeOffset", "textAfterOffset"};

void readText(QAccessibleTextInterface* t, const QSet<int>& skipped, bool sweep, QPoint viewportOrigin, Reading& r) {
    r.ask(QStringLiteral("cursorPosition()"));
    const int caret = t->cursorPosition();
    r.add(QStringLiteral("reader: cursorPosition"), QString::number(caret));
    r.add(QStringLiteral("reader: characterCount"), QString::number(t->characterCount()));
    r.add(QStringLiteral("reader: selectionCount"), QString::number(t->selectionCount()));
    int start = -1, end = -1;
    if (t->selectionCount() > 0) t->selection(0, &start, &end);
    r.add(QStringLiteral("reader: selection(0)"), QStringLiteral("[%1, %2)").arg(start).arg(end));
    for (const QAccessible::TextBoundaryType b : kBoundaries) {
        if (skipped.contains(b)) continue;
        for (int kind = 0; kind < 3; ++kind) {
            r.ask(QStringLiteral("%1(%2, %3)").arg(kKinds[kind]).arg(caret).arg(boundaryName(b)));
            r.add(QStringLiteral("reader: %1(caret, %2)").arg(kKinds[kind], boundaryName(b)),
                  boundaryItem(t, kind, caret, b));
        }
    }
    if (!sweep) return;
    const int count = t->characterCount();
    const QString all = t->text(0, count);
    for (const QAccessible::TextBoundaryType b : kBoundaries) {
        if (skipped.contains(b)) continue;
        for (int offset = 0; offset <= count; ++offset)
            for (int kind = 0; kind < 3; ++kind) {
                r.ask(
                    QStringLiteral("%1(%2, %3) on %4").arg(kKinds[kind]).arg(offset).arg(boundaryName(b), shown(all)));
                r.add(QStringLiteral("reader: %1(%2, %3)").arg(kKinds[kind]).arg(offset).arg(boundaryName(b)),
                      boundaryItem(t, kind, offset, b));
            }
    }
    // Each character's box: its size, its x, and, within a paragraph, whether it is on the
    // line of the one before (Qt's own widget places every paragraph's boxes from its top).
    r.ask(QStringLiteral("characterRect on %1").arg(shown(all)));
    QRect previous;
    for (int offset = 0; offset < count; ++offset) {
        const QRect box = t->characterRect(offset).translated(-viewportOrigin);
        const QString at = QStringLiteral("reader: characterRect(%1)").arg(offset);
        r.add(at + QStringLiteral(" is a box"), box.width() > 0 && box.height() > 0
                                                    ? QStringLiteral("yes")
                                                    : QStringLiteral("no (%1x%2)").arg(box.width()).arg(box.height()));
        const bool lineBreak = all.at(offset) == QLatin1Char('\n') || all.at(offset) == QChar::ParagraphSeparator;
        if (!lineBreak) {
            r.add(at + QStringLiteral(" x"), box.x(), 1);
            r.add(at + QStringLiteral(" width"), box.width(), 1);
            r.add(at + QStringLiteral(" height"), box.height(), 1);
        }
        const bool sameParagraph =
            offset > 0 && all.at(offset - 1) != QLatin1Char('\n') && all.at(offset - 1) != QChar::ParagraphSeparator;
        if (sameParagraph && !lineBreak)
            r.add(at + QStringLiteral(" against the one before"), box.y() == previous.y() ? QStringLiteral("same line")
                                                                  : box.y() > previous.y()
                                                                      ? QStringLiteral("a line below")
                                                                      : QStringLiteral("above"));
        previous = box;
    }
}

// ---------------------------------------------------------------------------------------
// The run of a row.

Watchdog watchdog;

void focus(Side& side) {
    QWidget* w = side.widget();
    w->activateWindow();
    w->setFocus(Qt::OtherFocusReason);
    if (!QTest::qWaitForWindowActive(w)) qWarning("%s: its window did not become active", qPrintable(side.name));
    QCoreApplication::processEvents();
}

// Qt's own accessible text of its widget warns of every question before the text's start.
QtMessageHandler testsHandler = nullptr;
void withoutCursorWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QTextCursor::setPosition: Position"))) return;
    testsHandler(type, context, message);
}

// A question that hung the view is not asked again, of either widget: the boundary it asked
// by is left out from then on (the row where it hung shows it), or, for another question,
// the reading at every offset.
bool readerHung = false;

void readerAnswers(Side& side, bool sweep, Snapshot& shot) {
    QAccessibleTextInterface* t = side.reader();
    if (!t) {
        shot.add(QStringLiteral("reader: text interface"), QStringLiteral("none"));
        return;
    }
    shot.add(QStringLiteral("reader: text interface"), QStringLiteral("yes"));
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(side.widget());
    shot.add(QStringLiteral("reader: editable text interface"),
             a->editableTextInterface() ? QStringLiteral("yes") : QStringLiteral("none"));
    const QPoint origin = side.viewport()->mapToGlobal(QPoint(0, 0));
    QStringList unanswered;
    std::shared_ptr<Reading> reading;
    for (;;) {
        const QSet<int> skipped = hungBoundaries;
        const bool whole = sweep && !readerHung;
        reading = std::make_shared<Reading>();
        if (!side.view) {
            testsHandler = qInstallMessageHandler(withoutCursorWarnings);
            readText(t, skipped, whole, origin, *reading);
            qInstallMessageHandler(testsHandler);
            break;
        }
        // The view's answers, on the watchdog's thread.
        if (watchdog.run([=] { readText(t, skipped, whole, origin, *reading); }, kReaderTimeoutMs)) break;
        side.hung = true;
        {
            std::lock_guard<std::mutex> lock(reading->mutex);
            unanswered << reading->asking;
        }
        bool boundary = false;
        for (const QAccessible::TextBoundaryType b : kBoundaries)
            if (unanswered.last().contains(QLatin1String(boundaryName(b)))) {
                hungBoundaries.insert(b);
                boundary = true;
            }
        if (!boundary && readerHung) {
            reading.reset();  // even the short reading hangs: its thread still writes to it
            break;
        }
        readerHung = readerHung || !boundary;
    }
    shot.add(
        QStringLiteral("reader: every question answered within %1 ms").arg(kReaderTimeoutMs),
        unanswered.isEmpty() ? QStringLiteral("yes") : QStringLiteral("no: ") + unanswered.join(QLatin1String("; ")));
    if (!reading) return;
    for (const auto& [name, field] : reading->fields) {
        if (field.tolerance >= 0)
            shot.add(name, field.number, field.tolerance);
        else
            shot.add(name, field.value);
    }
}

Snapshot take(Side& side, bool sweep, bool drawn) {
    Snapshot shot;
    QAbstractScrollArea* w = side.widget();
    const QTextCursor c = side.textCursor();
    shot.add(QStringLiteral("text"), shown(side.text()));
    shot.composing = side.view ? side.view->layoutOf(c.block()).text() != c.block().text()
                               : !c.block().layout()->preeditAreaText().isEmpty();
    shot.add(QStringLiteral("caret"), c.position());
    shot.add(QStringLiteral("anchor"), c.anchor());
    shot.add(QStringLiteral("clipboard"), shown(QGuiApplication::clipboard()->text()));

    // Where the caret is drawn tells how far each has scrolled, both being laid out alike.
    const QRect caret = side.cursorRect();
    shot.caret = caret;
    shot.add(QStringLiteral("caret drawn at x"), caret.x(), 1);
    shot.add(QStringLiteral("caret drawn at y"), caret.y(), 1);
    shot.add(QStringLiteral("caret's paragraph"), c.blockNumber());
    shot.add(QStringLiteral("caret inside the viewport"),
             side.viewport()->rect().contains(caret) ? QStringLiteral("yes") : QStringLiteral("no"));
    shot.add(QStringLiteral("caret's width"), caret.width());
    shot.add(QStringLiteral("caret's height"), caret.height());
    const QScrollBar* v = w->verticalScrollBar();
    const QScrollBar* h = w->horizontalScrollBar();
    shot.add(QStringLiteral("vertical scroll bar shown"),
             v->isVisible() ? QStringLiteral("yes") : QStringLiteral("no"));
    const QString range = QStringLiteral("%1 of %2..%3").arg(v->value()).arg(v->minimum()).arg(v->maximum());
    shot.add(QStringLiteral("vertical scroll bar at the top"), v->value() == v->minimum(), range);
    shot.add(QStringLiteral("vertical scroll bar at the bottom"), v->value() == v->maximum(), range);
    shot.add(QStringLiteral("horizontal scroll bar shown"),
             h->isVisible() ? QStringLiteral("yes") : QStringLiteral("no"));
    shot.add(QStringLiteral("horizontal scroll value"), h->value(), 1);
    shot.add(QStringLiteral("horizontal single step"), h->singleStep());
    shot.add(QStringLiteral("horizontal page step"), h->pageStep());

    // The input method's answers; the cursor rectangle from where the caret is drawn.
    const QRectF im = w->inputMethodQuery(Qt::ImCursorRectangle).toRectF();
    // Qt's widget answers with the caret's fractional x; the caret is drawn at its whole pixel.
    shot.add(QStringLiteral("input method: cursor rectangle's x from the caret's"), im.x() - caret.x(), 1);
    shot.add(QStringLiteral("input method: cursor rectangle's y from the caret's"), im.y() - caret.y(), 1);
    shot.add(QStringLiteral("input method: cursor rectangle's width"), im.width(), 1);
    shot.add(QStringLiteral("input method: cursor rectangle's height"), im.height(), 1);
    static const std::pair<Qt::InputMethodQuery, const char*> queries[] = {
        {Qt::ImSurroundingText, "ImSurroundingText"},
        {Qt::ImCursorPosition, "ImCursorPosition"},
        {Qt::ImAnchorPosition, "ImAnchorPosition"},
        {Qt::ImCurrentSelection, "ImCurrentSelection"},
        {Qt::ImTextBeforeCursor, "ImTextBeforeCursor"},
        {Qt::ImTextAfterCursor, "ImTextAfterCursor"},
        {Qt::ImHints, "ImHints"}};
    for (const auto& [query, name] : queries)
        shot.add(QStringLiteral("input method: %1").arg(QLatin1String(name)), shown(w->inputMethodQuery(query)));
    shot.add(QStringLiteral("input method told of the change"),
             side.told > 0 ? QStringLiteral("yes") : QStringLiteral("no"));

    shot.add(QStringLiteral("screen reader heard"), asHeard(side.heard, side.textBefore));
    readerAnswers(side, sweep, shot);
    if (drawn) shot.drawn = side.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    return shot;
}

// Pixels of a colour in a band of the viewport, the edges of antialiased shapes included.
int colourIn(const QImage& image, const QRect& band, const QColor& colour) {
    int n = 0;
    for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = band.left(); x <= band.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - colour.red()) < 40 && qAbs(c.green() - colour.green()) < 40 &&
                qAbs(c.blue() - colour.blue()) < 40)
                ++n;
        }
    return n;
}
// A caret is a dark column the height of its line.
bool caretDrawn(const QImage& image, const QRect& caret) {
    if (caret.x() < 0 || caret.x() >= image.width()) return false;
    int dark = 0;
    for (int y = qMax(0, caret.top()); y <= qMin(image.height() - 1, caret.bottom()); ++y) {
        const QColor c = image.pixelColor(caret.x(), y);
        if (qMax(c.red(), qMax(c.green(), c.blue())) < 80) ++dark;
    }
    return dark >= caret.height() * 4 / 5;
}
bool differs(const QColor& a, const QColor& b) {
    return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue()) > 96;
}

// The same question at every offset, or at the caret, is one group of fields.
QString groupOf(const QString& field) {
    static const QRegularExpression offset(QStringLiteral("\\((\\d+|caret)"));
    return QString(field).replace(offset, QStringLiteral("(·"));
}

// Differences of one group are told once, with the first of them.
QStringList grouped(const QList<std::pair<QString, QString>>& found) {
    QStringList told;
    QHash<QString, int> counts;
    QHash<QString, int> firstAt;
    for (const auto& [name, what] : found) {
        const QString group = groupOf(name);
        if (!counts.contains(group)) {
            firstAt[group] = int(told.size());
            told << what;
        }
        ++counts[group];
    }
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (it.value() > 1) told[firstAt[it.key()]] += QStringLiteral(" (and at %1 more offsets)").arg(it.value() - 1);
    return told;
}

using Differences = QList<std::pair<QString, QString>>;  // each field's name and what differs

bool askedByAHungBoundary(const QString& field) {
    for (const int b : hungBoundaries)
        if (field.contains(QLatin1String(boundaryName(QAccessible::TextBoundaryType(b))))) return true;
    return false;
}

// The fields an intended difference takes out of the comparison at this step.
bool comparedAt(const QString& name, const Snapshot& qts, const Step& step) {
    static const QRegularExpression lines(QStringLiteral("^reader: text(At|Before|After)Offset\\(.*LineBoundary\\)"));
    if (qts.composing && (lines.match(name).hasMatch() || name.startsWith(QLatin1String("reader: characterRect"))))
        return false;  // kComposingCountsIn
    if (step.byInputMethod && name == QLatin1String("screen reader heard"))
        return false;  // kInputMethodChangesAreTheirOwn
    return std::none_of(step.notCompared.begin(), step.notCompared.end(),
                        [&name](const QString& field) { return name.startsWith(field); });
}

Differences differences(const Snapshot& view, const Snapshot& qts, const Step& step) {
    QList<std::pair<QString, QString>> found;
    for (const QString& name : qts.order()) {
        if (!step.timedFields.isEmpty() && !step.timedFields.contains(name)) continue;
        if (!comparedAt(name, qts, step)) continue;
        if (askedByAHungBoundary(name)) continue;
        const Field* q = qts.find(name);
        const Field* v = view.find(name);
        if (!v) {
            found.append({name, QStringLiteral("%1: the view gave no answer, Qt's widget %2").arg(name, q->told())});
            continue;
        }
        const double tolerance = step.timedFields.value(name, q->tolerance);
        const bool same = tolerance >= 0 ? qAbs(q->number - v->number) <= tolerance : q->value == v->value;
        if (!same)
            found.append({name, QStringLiteral("%1: the view %2, Qt's widget %3").arg(name, v->told(), q->told())});
    }
    for (const QString& name : view.order())
        if (!qts.find(name) && (step.timedFields.isEmpty() || step.timedFields.contains(name)) &&
            !askedByAHungBoundary(name) && comparedAt(name, qts, step))
            found.append(
                {name,
                 QStringLiteral("%1: Qt's widget gave no answer, the view %2").arg(name, view.find(name)->told())});
    return found;
}

// The caret's line shows about as much ink in the view as in Qt's widget, wherever it stands.
Differences inkDifferences(const Snapshot& view, const Snapshot& qts) {
    const QRect band = QRect(0, qts.caret.top(), qts.drawn.width(), qts.caret.height()).intersected(qts.drawn.rect());
    const auto ink = [&band](const QImage& image) {
        int n = 0;
        for (int y = band.top(); y <= band.bottom(); ++y)
            for (int x = band.left(); x <= band.right(); ++x) n += qGray(image.pixel(x, y)) < 128;
        return n;
    };
    const int a = ink(view.drawn), b = ink(qts.drawn);
    if (a >= b / 2) return {};
    return {{QStringLiteral("drawn: ink"),
             QStringLiteral("drawn: dark pixels on the caret's line: the view %1, Qt's widget %2").arg(a).arg(b)}};
}

// Both widgets draw a paragraph with the same QTextLayout in the same font: laid out and
// scrolled alike, their pixels are the same but for a pixel or two of antialiasing.
constexpr int kPixelsAllowedToDiffer = 8;

Differences drawingDifferences(const Snapshot& view, const Snapshot& qts, const QList<QColor>& colours) {
    Differences found;
    if (view.drawn.isNull() || qts.drawn.isNull() || view.drawn.size() != qts.drawn.size()) return found;
    // The rows where pixels differ, told as runs of rows with their count.
    int differing = 0;
    QStringList runs;
    int runStart = -1, runCount = 0;
    for (int y = 0; y <= qts.drawn.height(); ++y) {
        int inRow = 0;
        for (int x = 0; y < qts.drawn.height() && x < qts.drawn.width(); ++x)
            if (differs(view.drawn.pixelColor(x, y), qts.drawn.pixelColor(x, y))) ++inRow;
        if (inRow > 0) {
            if (runStart < 0) runStart = y;
            runCount += inRow;
        } else if (runStart >= 0) {
            runs << QStringLiteral("%1-%2: %3").arg(runStart).arg(y - 1).arg(runCount);
            runStart = -1;
            runCount = 0;
        }
        differing += inRow;
    }
    if (differing > kPixelsAllowedToDiffer) {
        const QString tag = QString::fromUtf8(QTest::currentDataTag())
                                .replace(QRegularExpression(QStringLiteral("\\W+")), QStringLiteral("_"));
        const QString files = testing::keepPictures({{tag + QStringLiteral("_view.png"), view.drawn},
                                                     {tag + QStringLiteral("_qt.png"), qts.drawn}}) +
                              QLatin1Char('/') + tag;
        found.append({QStringLiteral("drawn: pixels"),
                      QStringLiteral("drawn: %1 pixels differ, by rows %2 (%3_view.png, %3_qt.png)")
                          .arg(differing)
                          .arg(runs.join(QLatin1String(", ")), files)});
    }
    // The caret's line as Qt's widget has it, the same pixels on both.
    const QRect band = QRect(0, qts.caret.top(), qts.drawn.width(), qts.caret.height()).intersected(qts.drawn.rect());
    for (const QColor& colour : colours) {
        const int a = colourIn(view.drawn, band, colour), b = colourIn(qts.drawn, band, colour);
        if (qAbs(a - b) > qMax(4, qMax(a, b) / 8))
            found.append({QStringLiteral("drawn: ") + colour.name(),
                          QStringLiteral("drawn: pixels of %1 on the caret's line: the view %2, Qt's widget %3")
                              .arg(colour.name())
                              .arg(a)
                              .arg(b)});
    }
    const bool caretV = caretDrawn(view.drawn, view.caret), caretQ = caretDrawn(qts.drawn, qts.caret);
    if (caretV != caretQ)
        found.append({QStringLiteral("drawn: caret"), QStringLiteral("drawn: a caret: the view %1, Qt's widget %2")
                                                          .arg(caretV ? "yes" : "no", caretQ ? "yes" : "no")});
    return found;
}

std::unique_ptr<Side> makeSide(bool view, const Start& start) {
    auto side = std::make_unique<Side>();
    side->name = view ? QStringLiteral("the view") : QStringLiteral("Qt's widget");
    if (view) {
        side->view = new editor::EditView;
        side->owned.reset(side->view);
        side->view->setWordWrap(start.wrap);
        side->view->setPlainText(start.text);
    } else {
        side->plain = new QPlainTextEdit;
        side->owned.reset(side->plain);
        side->plain->setLineWrapMode(start.wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
        side->plain->setPlainText(start.text);
    }
    QAbstractScrollArea* w = side->widget();
    w->setWindowTitle(side->name);
    w->setFont(testFont());
    w->resize(kWidth, kHeight);
    // Apart, so that a place held outside one is outside the other too.
    w->move(view ? QPoint(0, kHeight + 60) : QPoint(0, 0));
    w->show();
    return side;
}

QString stepLabel(int index, const Step& step) {
    return index < 0 ? QStringLiteral("at the start") : QStringLiteral("step %1 (%2)").arg(index + 1).arg(step.name);
}

void addRow(const QString& name, const Start& start, const Script& steps) {
    QTest::newRow(qPrintable(name)) << start << steps;
}

Start at(const QString& text, bool wrap, int position, int anchor = -1) {
    return Start{text, wrap, anchor < 0 ? position : anchor, position};
}

// ---------------------------------------------------------------------------------------
// The texts: short, some Japanese, a paragraph wrapped over three lines, a tab, an empty line.

const QString kMixed = QStringLiteral(
    "The quick brown fox jumps over the lazy dog and runs on past the edge of the view.\n"
    "日本語の文章です。次の文。\n"
    "\tタブ\tで\n"
    "\n"
    "last line");

QString manyLines() {
    QStringList lines;
    for (int i = 1; i <= 40; ++i) lines << QStringLiteral("line %1 of the text").arg(i);
    lines[12] = QStringLiteral("a long paragraph in the middle that wraps over more than one line of the view");
    return lines.join(QLatin1Char('\n'));
}

QString longLine() {
    QString line;
    for (int i = 0; i < 12; ++i) line += QStringLiteral("word%1 and more words ").arg(i);
    return line + QStringLiteral("\nshort\n") + line;
}

int indexIn(const QString& text, const char* what, int plus = 0) {
    return int(text.indexOf(QString::fromUtf8(what))) + plus;
}

}  // namespace

class TestViewAgainstPlainTextEdit : public QObject {
    Q_OBJECT

    int savedFlashTime_ = 0;

    // Runs the row: both widgets get each step in turn, each in its window, focused.
    void runRow() {
        QFETCH(Start, start);
        QFETCH(Script, steps);
        std::unique_ptr<Side> qts = makeSide(false, start);
        std::unique_ptr<Side> view = makeSide(true, start);
        QVERIFY(QTest::qWaitForWindowExposed(qts->widget()));
        QVERIFY(QTest::qWaitForWindowExposed(view->widget()));
        for (Side* side : {qts.get(), view.get()}) {
            QTextCursor c(side->document());
            c.setPosition(start.anchor);
            c.setPosition(start.position, QTextCursor::KeepAnchor);
            side->setTextCursor(c);
            side->clipboard = clipboardNow();
        }
        QString swept[2];  // the texts last read at every offset
        const auto connection =
            connect(QGuiApplication::inputMethod(), &QInputMethod::cursorRectangleChanged, this, [] {
                if (listening && QGuiApplication::focusObject() == listening->widget()) ++listening->told;
            });
        const auto disconnectAtEnd = qScopeGuard([&] { disconnect(connection); });
        QStringList report;
        QHash<QString, QString> before;  // what differed at the step before, by field and by group
        bool parted = false;             // the text, the caret or the scrolling differ
        for (int index = -1; index < int(steps.size()); ++index) {
            const Step step = index < 0 ? Step{} : steps.at(index);
            if (parted && !step.observesOnly) {
                report << QStringLiteral("(the widgets parted: the steps from %1 on are not compared)").arg(index + 1);
                break;
            }
            QList<QPoint> points;
            for (const Where& where : step.where) points << where(*qts);
            Snapshot shots[2];
            int i = 0;
            for (Side* side : {qts.get(), view.get()}) {
                focus(*side);
                setClipboardTo(side->clipboard);
                side->told = 0;
                side->heard.clear();
                side->textBefore = side->text();
                listening = side;
                layOutWhole(*side);
                if (step.run) (side == qts.get() && step.runOnQts ? step.runOnQts : step.run)(*side, points);
                QCoreApplication::processEvents();
                layOutWhole(*side);
                listening = nullptr;
                side->clipboard = clipboardNow();
                const QString text = side->text();
                const bool sweep = text.size() <= kSweepLimit && text != swept[i];
                if (sweep) swept[i] = text;
                shots[i] = take(*side, sweep, step.drawn);
                ++i;
            }
            Differences found = differences(shots[1], shots[0], step);
            if (step.drawn && step.intended == &kRightToLeftInTextOrder)
                found << inkDifferences(shots[1], shots[0]);
            else if (step.drawn)
                found << drawingDifferences(shots[1], shots[0], step.colours);
            // Each step tells what differs anew: a field that differs as at the step before,
            // or a question asked at every offset that differed at the step before, is only
            // counted.
            Differences fresh;
            QHash<QString, QString> now;
            for (const auto& [name, what] : found) {
                now[name] = what;
                now[groupOf(name)] = what;
                const bool asBefore = groupOf(name) != name && !name.contains(QLatin1String("(caret"))
                                          ? before.contains(groupOf(name))
                                          : before.value(name) == what;
                if (!asBefore) fresh.append({name, what});
            }
            if (!fresh.isEmpty()) {
                QString message = stepLabel(index, step) + QLatin1Char(':');
                if (step.intended)
                    message += QStringLiteral(" (Qt's widget given what the editor means: %1)")
                                   .arg(QLatin1String(step.intended->name));
                for (const QString& line : grouped(fresh)) message += QStringLiteral("\n    ") + line;
                if (found.size() > fresh.size())
                    message += QStringLiteral("\n    (and %1 differences as before)").arg(found.size() - fresh.size());
                report << message;
            }
            before = now;
            // Once the text, the caret or the scrolling differ, the next steps start from
            // different places: they are not compared.
            static const QStringList kState{QStringLiteral("text"),
                                            QStringLiteral("caret"),
                                            QStringLiteral("anchor"),
                                            QStringLiteral("caret drawn at x"),
                                            QStringLiteral("caret drawn at y"),
                                            QStringLiteral("horizontal scroll value")};
            parted = std::any_of(kState.begin(), kState.end(), [&](const QString& f) { return now.contains(f); });
        }
        if (view->hung) view->owned.release()->hide();  // its thread may still read it
        if (!report.isEmpty()) QFAIL(qPrintable(report.join(QLatin1String("\n  "))));
    }

    static void columns() {
        QTest::addColumn<Start>("start");
        QTest::addColumn<Script>("steps");
    }

private slots:
    void initTestCase() {
        plainBridge()->setActive(true);
        QVERIFY2(QAccessible::isActive(), "no screen reader could be made to listen on this platform");
        QAccessible::installUpdateHandler(listen);
        const QFontInfo font(testFont());
        QVERIFY2(font.family() == QLatin1String("IPAGothic"), qPrintable(font.family()));
        // A caret that does not blink, drawn whenever the pixels are compared.
        savedFlashTime_ = QGuiApplication::styleHints()->cursorFlashTime();
        QGuiApplication::styleHints()->setCursorFlashTime(0);
    }
    void cleanupTestCase() {
        watchdog.stop();
        QAccessible::installUpdateHandler(nullptr);
        QGuiApplication::styleHints()->setCursorFlashTime(savedFlashTime_);
    }

    // A screen reader reads a short text at every offset, by every boundary.
    void aScreenReaderReadsTheText_data() {
        columns();
        for (const bool wrap : {true, false}) {
            const QString w = wrap ? QStringLiteral(", wrapped") : QStringLiteral(", not wrapped");
            addRow(QStringLiteral("Japanese: 日本語です") + w, at(QStringLiteral("日本語です"), wrap, 0), {});
            addRow(QStringLiteral("the mixed text") + w, at(kMixed, wrap, 0), {});
            addRow(QStringLiteral("a paragraph of English") + w,
                   at(QStringLiteral("One two three four five six seven eight nine ten eleven twelve thirteen "
                                     "fourteen fifteen. Sixteen seventeen."),
                      wrap, 0),
                   {});
            addRow(QStringLiteral("tabs") + w, at(QStringLiteral("\tタブ\tで\nx\ty"), wrap, 0), {});
            addRow(QStringLiteral("empty lines") + w, at(QStringLiteral("\n\nabc\n"), wrap, 0), {});
            addRow(QStringLiteral("empty") + w, at(QString(), wrap, 0), {});
        }
    }
    void aScreenReaderReadsTheText() { runRow(); }

    // Every standard key a plain text edit knows, as this platform binds it, from the
    // middle of the wrapped paragraph, with and without a selection.
    void theStandardKeys_data() {
        columns();
        const QMetaEnum standardKeys = QMetaEnum::fromType<QKeySequence::StandardKey>();
        const int middle = indexIn(kMixed, "past");
        for (int i = 0; i < standardKeys.keyCount(); ++i) {
            const auto k = QKeySequence::StandardKey(standardKeys.value(i));
            if (k == QKeySequence::UnknownKey || QKeySequence::keyBindings(k).isEmpty()) continue;
            // Only the keys Qt's widget takes.
            QPlainTextEdit probe;
            probe.setPlainText(kMixed);
            setClipboardTo({true, QStringLiteral("pasted"), {}});  // Qt 6.4's widget crashes on an empty one
            const QKeySequence bound = QKeySequence::keyBindings(k).value(0);
            QKeyEvent event(QEvent::KeyPress, bound[0].key(), bound[0].keyboardModifiers());
            event.ignore();
            QCoreApplication::sendEvent(&probe, &event);
            if (!event.isAccepted()) continue;
            // Every binding the platform gives the key, the first one as QKeySequence(key) gives it.
            for (const QKeySequence& keys : QKeySequence::keyBindings(k)) {
                Step step = standardKey(k, keys);
                if (k == QKeySequence::InsertLineSeparator) {
                    step.runOnQts = [](Side& side, const QList<QPoint>&) {
                        QTest::keyClick(side.widget(), Qt::Key_Return);
                    };
                    step.intended = &kShiftReturnBreaksTheLine;
                }
                const QString name = QStringLiteral("%1 (%2)").arg(QLatin1String(standardKeys.key(i)),
                                                                   keys.toString(QKeySequence::PortableText));
                addRow(name, at(kMixed, true, middle), {clipboardHolds(QStringLiteral("pasted")), step, step});
                addRow(name + QStringLiteral(", with a selection"), at(kMixed, true, middle + 6, middle),
                       {clipboardHolds(QStringLiteral("pasted")), step});
            }
        }
    }
    void theStandardKeys() { runRow(); }

    // The arrows, Home and End with every modifier, from the places that differ.
    void theMovingKeys_data() {
        columns();
        const QList<std::pair<const char*, Start>> starts{
            {"at the top", at(kMixed, true, 0)},
            {"in the second line of the wrapped paragraph", at(kMixed, true, indexIn(kMixed, "lazy"))},
            {"at the end of the first line", at(kMixed, true, indexIn(kMixed, "jumps") - 1)},
            {"in Japanese", at(kMixed, true, indexIn(kMixed, "文章"))},
            {"on the last line", at(kMixed, true, indexIn(kMixed, "line", 2))},
            {"at the bottom", at(kMixed, true, int(kMixed.size()))},
            {"at the top, not wrapped", at(kMixed, false, 0)},
            {"at the bottom, not wrapped", at(kMixed, false, int(kMixed.size()))},
        };
        const QList<std::pair<const char*, Qt::KeyboardModifiers>> modifiers{
            {"", Qt::NoModifier},
            {"Shift+", Qt::ShiftModifier},
            {"Ctrl+", Qt::ControlModifier},
            {"Alt+", Qt::AltModifier},
            {"Ctrl+Shift+", Qt::ControlModifier | Qt::ShiftModifier}};
        const QList<std::pair<const char*, Qt::Key>> keys{{"Left", Qt::Key_Left}, {"Right", Qt::Key_Right},
                                                          {"Up", Qt::Key_Up},     {"Down", Qt::Key_Down},
                                                          {"Home", Qt::Key_Home}, {"End", Qt::Key_End}};
        for (const auto& [place, start] : starts)
            for (const auto& [modifierName, modifier] : modifiers)
                for (const auto& [keyName, k] : keys)
                    addRow(QStringLiteral("%1%2 %3").arg(QLatin1String(modifierName), QLatin1String(keyName),
                                                         QLatin1String(place)),
                           start, {key(k, modifier), key(k, modifier)});
    }
    void theMovingKeys() { runRow(); }

    // PageUp and PageDown over a text longer than the view, and the scroll at its top.
    void thePageKeys_data() {
        columns();
        const QString text = manyLines();
        const QList<std::pair<const char*, Start>> starts{{"from the top", at(text, true, 0)},
                                                          {"from the middle", at(text, true, indexIn(text, "line 20"))},
                                                          {"from the bottom", at(text, true, int(text.size()))}};
        const QList<std::pair<const char*, Qt::KeyboardModifiers>> modifiers{
            {"", Qt::NoModifier},
            {"Shift+", Qt::ShiftModifier},
            {"Ctrl+", Qt::ControlModifier},
            {"Alt+", Qt::AltModifier},
            {"Ctrl+Shift+", Qt::ControlModifier | Qt::ShiftModifier}};
        for (const auto& [place, start] : starts)
            for (const auto& [modifierName, modifier] : modifiers)
                for (const auto& [keyName, k] :
                     {std::pair{"PageDown", Qt::Key_PageDown}, std::pair{"PageUp", Qt::Key_PageUp}})
                    addRow(QStringLiteral("%1%2 %3").arg(QLatin1String(modifierName), QLatin1String(keyName),
                                                         QLatin1String(place)),
                           start, {key(k, modifier), key(k, modifier)});
        addRow(QStringLiteral("Ctrl+End then Ctrl+Home"), at(text, true, 0),
               {key(Qt::Key_End, Qt::ControlModifier), key(Qt::Key_Home, Qt::ControlModifier)});
        addRow(QStringLiteral("PageUp to the top"), at(text, true, indexIn(text, "line 15")),
               {key(Qt::Key_PageUp), key(Qt::Key_PageUp), key(Qt::Key_PageUp)});
        addRow(QStringLiteral("PageDown to the bottom and back"), at(text, false, 0),
               {key(Qt::Key_PageDown), key(Qt::Key_PageDown), key(Qt::Key_PageDown), key(Qt::Key_PageDown),
                key(Qt::Key_PageDown), key(Qt::Key_PageUp), key(Qt::Key_PageUp), key(Qt::Key_PageUp),
                key(Qt::Key_PageUp), key(Qt::Key_PageUp)});
        addRow(QStringLiteral("the whole text replaced at the bottom"), at(text, true, int(text.size())),
               {replaceAll(text.left(300)), replaceAll(text)});
        addRow(QStringLiteral("the whole text replaced at the top"), at(text, true, 0),
               {replaceAll(text), key(Qt::Key_Down)});
        addRow(QStringLiteral("the whole text replaced by a short one"), at(text, true, int(text.size())),
               {replaceAll(QStringLiteral("short\ntext"))});
        addRow(QStringLiteral("Shift+Up on the first line, Shift+Down on the last"), at(text, true, 3),
               {key(Qt::Key_Up, Qt::ShiftModifier), key(Qt::Key_End, Qt::ControlModifier), key(Qt::Key_Left),
                key(Qt::Key_Left), key(Qt::Key_Down, Qt::ShiftModifier)});
    }
    void thePageKeys() { runRow(); }

    // Keys that edit, typing, and what Ctrl+Z takes back of them.
    void editing_data() {
        columns();
        const int middle = indexIn(kMixed, "past");
        const int japanese = indexIn(kMixed, "文章");
        const Step undo = key(Qt::Key_Z, Qt::ControlModifier);
        const Step redo = key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        addRow("Backspace, Delete and undo", at(kMixed, true, middle),
               {key(Qt::Key_Backspace), key(Qt::Key_Backspace), key(Qt::Key_Delete), undo, undo, redo});
        addRow("Backspace over a line break", at(kMixed, true, indexIn(kMixed, "日本")),
               {key(Qt::Key_Backspace), undo});
        addRow("Return, Tab and undo", at(kMixed, true, middle),
               {key(Qt::Key_Return), key(Qt::Key_Tab), letters(QStringLiteral("ab")), undo, undo, undo});
        addRow("Return at the end of the text", at(kMixed, true, int(kMixed.size())),
               {key(Qt::Key_Return), key(Qt::Key_Return), undo});
        addRow("letters typed and undone", at(kMixed, true, middle),
               {letters(QStringLiteral("hello")), letters(QStringLiteral(" world")), undo, redo});
        addRow("Japanese typed and undone", at(kMixed, true, japanese),
               {typed(QStringLiteral("あいう")), typed(QStringLiteral("えお")), undo});
        addRow("typing over a selection", at(kMixed, true, middle + 4, middle), {letters(QStringLiteral("x")), undo});
        addRow("typing, a move, typing, undo", at(kMixed, true, middle),
               {letters(QStringLiteral("ab")), key(Qt::Key_Left), letters(QStringLiteral("cd")), undo, undo});
        addRow("Backspace after typing", at(kMixed, true, middle),
               {letters(QStringLiteral("abc")), key(Qt::Key_Backspace), key(Qt::Key_Backspace), undo, undo});
        addRow("a paste followed by typing", at(kMixed, true, middle),
               {clipboardHolds(QStringLiteral("pasted ")), key(Qt::Key_V, Qt::ControlModifier),
                letters(QStringLiteral("typed")), undo, undo});
        addRow("a paste over a selection", at(kMixed, true, middle + 4, middle),
               {clipboardHolds(QStringLiteral("X")), key(Qt::Key_V, Qt::ControlModifier), undo});
        addRow("cut and paste elsewhere", at(kMixed, true, middle + 4, middle),
               {key(Qt::Key_X, Qt::ControlModifier), key(Qt::Key_End, Qt::ControlModifier),
                key(Qt::Key_V, Qt::ControlModifier), undo, undo});
        addRow("Ctrl+Backspace and Ctrl+Delete", at(kMixed, true, middle + 2),
               {key(Qt::Key_Backspace, Qt::ControlModifier), key(Qt::Key_Delete, Qt::ControlModifier), undo});
        addRow("emoji typed and removed", at(kMixed, true, middle),
               {typed(QStringLiteral("\U0001F600")), key(Qt::Key_Left), key(Qt::Key_Right), key(Qt::Key_Backspace)});

        Step shiftReturn = key(Qt::Key_Return, Qt::ShiftModifier);
        shiftReturn.runOnQts = [](Side& side, const QList<QPoint>&) { QTest::keyClick(side.widget(), Qt::Key_Return); };
        shiftReturn.intended = &kShiftReturnBreaksTheLine;
        Step ctrlReturn = key(Qt::Key_Return, Qt::ControlModifier);
        ctrlReturn.runOnQts = shiftReturn.runOnQts;
        ctrlReturn.intended = &kShiftReturnBreaksTheLine;
        addRow("Shift+Return and Ctrl+Return", at(kMixed, true, middle), {shiftReturn, ctrlReturn, undo});

        Step files = key(Qt::Key_V, Qt::ControlModifier);
        files.runOnQts = [](Side& side, const QList<QPoint>&) {  // a paste of nothing
            const Clipboard held = clipboardNow();
            setClipboardTo({true, QString(), {}});
            QTest::keyClick(side.widget(), Qt::Key_V, Qt::ControlModifier);
            setClipboardTo(held);
        };
        files.intended = &kLocalFilesAreNoText;
        addRow(
            "a paste of local files", at(kMixed, true, middle),
            {clipboardHolds(QStringLiteral("/tmp/a.txt"), {QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt"))}), files});

        Step separators = key(Qt::Key_V, Qt::ControlModifier);
        separators.runOnQts = [](Side& side, const QList<QPoint>&) {
            const Clipboard held = clipboardNow();
            setClipboardTo({true, QStringLiteral("a\nb\nc"), {}});
            QTest::keyClick(side.widget(), Qt::Key_V, Qt::ControlModifier);
            setClipboardTo(held);
        };
        separators.intended = &kForeignBreaksAreLineBreaks;
        addRow("a paste with U+2028 and U+2029", at(kMixed, true, middle),
               {clipboardHolds(QStringLiteral("a\u2028b\u2029c")), separators, undo});
    }
    void editing() { runRow(); }

    // Clicks, double and triple clicks, drags, drops, the wheel and the scroll bars.
    void theMouse_data() {
        columns();
        const int fox = indexIn(kMixed, "fox");
        const int lazy = indexIn(kMixed, "lazy");
        const int japanese = indexIn(kMixed, "文章");
        const int tab = indexIn(kMixed, "タブ");
        const int afterTab = indexIn(kMixed, "\tで", 1);
        addRow("a click in the wrapped paragraph", at(kMixed, true, 0), {click("click before \"lazy\"", before(lazy))});
        addRow("a click in Japanese", at(kMixed, true, 0), {click("click before 文", before(japanese))});
        addRow("a click after a tab", at(kMixed, true, 0),
               {click("click before タ", before(tab)), click("click before で", before(afterTab))});
        addRow("a click past the end of a line", at(kMixed, true, 0),
               {click("click right of the last line", beside(int(kMixed.size()), QPoint(60, 0)))});
        addRow("a click below the text", at(kMixed, true, 0), {click("click below the text", viewportPoint(40, -4))});
        addRow("a click then Shift+click", at(kMixed, true, 0),
               {click("click before \"fox\"", before(fox)),
                click("Shift+click before 文", before(japanese), Qt::ShiftModifier)});
        addRow("a double click on a word", at(kMixed, true, 0),
               {doubleClickStep("double click on \"fox\"", on(fox + 1))});
        addRow("a double click in Japanese", at(kMixed, true, 0),
               {doubleClickStep("double click on 章", on(japanese + 1))});
        addRow("a double click then a drag", at(kMixed, true, 0),
               {drag("double click on \"fox\", drag to \"lazy\"", on(fox + 1), on(lazy + 1), true)});
        addRow("a double click then Shift+click", at(kMixed, true, 0),
               {doubleClickStep("double click on \"fox\"", on(fox + 1)),
                click("Shift+click on \"lazy\"", on(lazy + 1), Qt::ShiftModifier)});
        addRow("a triple click", at(kMixed, true, 0), {tripleClick("triple click on \"lazy\"", on(lazy + 1))});
        addRow("a triple click in Japanese", at(kMixed, true, 0),
               {tripleClick("triple click on 章", on(japanese + 1))});
        addRow("a drag", at(kMixed, true, 0), {drag("drag from \"fox\" to 文", before(fox), before(japanese))});
        addRow("a drag back over a line", at(kMixed, true, 0),
               {drag("drag from 文 to \"fox\"", before(japanese), before(fox))});
        addRow("a drag of the selection", at(kMixed, true, fox + 3, fox),
               {click("click inside the selection", on(fox + 1))});

        addRow("a drop of text", at(kMixed, true, 0), {drop("text dropped before \"lazy\"", before(lazy), "dropped ")});
        Step files = drop("files dropped before \"lazy\"", before(lazy), QStringLiteral("/tmp/a.txt"),
                          {QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt"))});
        files.runOnQts = [](Side&, const QList<QPoint>&) {};
        files.intended = &kLocalFilesAreNoText;
        addRow("a drop of local files", at(kMixed, true, 0), {files});

        const QString text = manyLines();
        addRow("the wheel down and up", at(text, true, 0),
               {wheel("a notch down", QPoint(0, -120)), wheel("a notch down", QPoint(0, -120)),
                wheel("a notch up", QPoint(0, 120))});
        addRow("the wheel a notch at a time", at(text, true, 0),
               {wheel("three notches down", QPoint(0, -120), 3), wheel("a notch up", QPoint(0, 120))});
        addRow("the wheel a page at a turn", at(text, true, 0), {wheel("ten notches at once", QPoint(0, -1200))});
        addRow("the vertical scroll bar's arrows", at(text, true, 0),
               {scrollBarStep("a step down", Qt::Vertical, QAbstractSlider::SliderSingleStepAdd),
                scrollBarStep("a page down", Qt::Vertical, QAbstractSlider::SliderPageStepAdd),
                scrollBarStep("to the top", Qt::Vertical, QAbstractSlider::SliderToMinimum)});
        const QString wide = longLine();
        addRow("the horizontal wheel", at(wide, false, 0),
               {wheel("a notch right", QPoint(-120, 0)), wheel("a notch right", QPoint(-120, 0)),
                wheel("a notch left", QPoint(120, 0))});
        addRow("the horizontal scroll bar's arrows", at(wide, false, 0),
               {scrollBarStep("a step right", Qt::Horizontal, QAbstractSlider::SliderSingleStepAdd),
                scrollBarStep("a step right", Qt::Horizontal, QAbstractSlider::SliderSingleStepAdd),
                scrollBarStep("a page right", Qt::Horizontal, QAbstractSlider::SliderPageStepAdd)});
        addRow("End on a long line, not wrapped", at(wide, false, 0), {key(Qt::Key_End), key(Qt::Key_Home)});
    }
    void theMouse() { runRow(); }

    // A selecting drag held outside the view scrolls on, as fast in Qt's widget as here.
    void aDragHeldOutside_data() {
        columns();
        QStringList lines;
        for (int i = 1; i <= 200; ++i) lines << QStringLiteral("line %1").arg(i);
        const QString tall = lines.join(QLatin1Char('\n'));
        // Qt's widget scrolls a line, or 20 pixels sideways, a tick; its ticks come faster the
        // farther the pointer is: every 100 ms up to 7 pixels, every 60 ms at 10, every 13 ms
        // at 20. The clock's
        // jitter, a loaded machine's too, is allowed for as three ticks (two sideways).
        const QHash<QString, double> down{{QStringLiteral("anchor"), 0},
                                          {QStringLiteral("caret's paragraph"), 3},
                                          {QStringLiteral("caret inside the viewport"), -1},
                                          {QStringLiteral("input method told of the change"), -1}};
        addRow("held just below", at(tall, true, 0),
               {holdBeyond("held 3 px below for 600 ms", before(3), belowTheView(40, 3), 600, down)});
        addRow("held below", at(tall, true, 0),
               {holdBeyond("held 10 px below for 600 ms", before(3), belowTheView(40, 10), 600, down)});
        addRow("held farther below", at(tall, true, 0),
               {holdBeyond("held 20 px below for 300 ms", before(3), belowTheView(40, 20), 300, down)});
        addRow(
            "held above", at(tall, true, int(tall.size())),
            {holdBeyond("held 10 px above for 600 ms", before(int(tall.size()) - 3), aboveTheView(40, 10), 600, down)});
        const QString wide = longLine();
        const QHash<QString, double> sideways{{QStringLiteral("anchor"), 0},
                                              {QStringLiteral("caret"), 6},
                                              {QStringLiteral("horizontal scroll value"), 40},
                                              {QStringLiteral("caret inside the viewport"), -1},
                                              {QStringLiteral("input method told of the change"), -1}};
        addRow("held to the right", at(wide, false, 0),
               {holdBeyond("held 10 px right for 600 ms", before(3), rightOfTheView(10, 10), 600, sideways)});
    }
    void aDragHeldOutside() { runRow(); }

    // An input method composing: the pre-edit, its clauses as drawn, its caret, commits,
    // and reconversion of text around the caret.
    void theInputMethod_data() {
        columns();
        const QString text = QStringLiteral("日本語の文章\nsecond line");
        const QList<Clause> clauses{{0, 2, activeClause()}, {2, 2, otherClause()}};
        addRow("composing and committing", at(text, true, 3),
               {compose(QStringLiteral("に")), compose(QStringLiteral("にほ")), compose(QStringLiteral("にほん"), 1),
                commit(QStringLiteral("日本")), key(Qt::Key_Z, Qt::ControlModifier)});
        addRow("clauses as drawn", at(text, true, 3),
               {withDrawing(compose(QStringLiteral("にほんご"), 2, clauses), {kActiveClause, kOtherClause})});
        addRow("a hidden caret in the pre-edit", at(text, true, 3),
               {withDrawing(inputMethod("compose with a hidden caret",
                                        Composing{QStringLiteral("にほんご"), 1, false, {}, {}, 0, 0}))});
        addRow("composing over a selection", at(text, true, 3, 0),
               {compose(QStringLiteral("か")), commit(QStringLiteral("火"))});
        addRow("a commit over a selection", at(text, true, 3, 0), {commit(QStringLiteral("二本後"))});
        addRow("a commit replacing the character before", at(text, true, 3),
               {commit(QStringLiteral("ゴ"), -1, 1), key(Qt::Key_Z, Qt::ControlModifier)});
        addRow("a commit replacing after the caret", at(text, true, 3), {commit(QStringLiteral("が"), 0, 1)});
        Step reconvert = inputMethod("reconvert 日本語",
                                     Composing{QStringLiteral("日本語"), 3, true, {{0, 3, activeClause()}}, {}, -3, 3});
        reconvert.runOnQts =
            inputMethod("", Composing{QStringLiteral("日本語"), 3, true, {{0, 3, activeClause()}}, {}, 0, 0}).run;
        reconvert.intended = &kReconversionReplacesOnce;
        addRow("reconversion committed", at(text, true, 3, 0), {reconvert, commit(QStringLiteral("二本後"))});
        addRow("reconversion cancelled", at(text, true, 3, 0), {reconvert, cancelComposing()});
        addRow("reconversion of the text before the caret", at(text, true, 3),
               {inputMethod("reconvert 日本語", Composing{QStringLiteral("にほんご"), 4, true, {}, {}, -3, 3}),
                commit(QStringLiteral("日本語"))});
        // What the view does with a click while composing, given to Qt's widget: the commit first.
        const auto commitThenClick = [](Step click) {
            const auto clickIt = click.run;
            click.runOnQts = [clickIt](Side& side, const QList<QPoint>& p) {
                QInputMethodEvent committed;
                committed.setCommitString(
                    side.document()->findBlock(side.textCursor().position()).layout()->preeditAreaText());
                QCoreApplication::sendEvent(side.widget(), &committed);
                clickIt(side, p);
            };
            click.intended = &kAClickCommitsInPlace;
            click.byInputMethod = true;  // the commit
            return click;
        };
        addRow("a click while composing", at(text, true, 3),
               {compose(QStringLiteral("にほんご"), 4),
                withDrawing(commitThenClick(click("click on \"line\"", before(indexIn(text, "line")))))});
        addRow("a click inside the pre-edit", at(text, true, 3),
               {compose(QStringLiteral("にほんご"), 4), commitThenClick(click("click on ほ", before(4)))});
        addRow("composing then a key", at(text, true, 3), {compose(QStringLiteral("にほんご"), 4), key(Qt::Key_Left)});
        addRow("the composition cancelled", at(text, true, 3), {compose(QStringLiteral("にほ")), cancelComposing()});
    }
    void theInputMethod() { runRow(); }

    // What is drawn: a caret with a selection, right-to-left text, a wrapped paragraph.
    void whatIsDrawn_data() {
        columns();
        const QPalette palette;
        const QList<QColor> selection{palette.color(QPalette::Highlight)};
        addRow("a caret at the end of a selection", at(kMixed, true, indexIn(kMixed, "lazy"), indexIn(kMixed, "fox")),
               {drawnNow(QStringLiteral("as selected"), selection),
                withDrawing(key(Qt::Key_Right, Qt::ShiftModifier), selection)});
        // The line is set to the text, then drawn; where its characters stand is the difference.
        const auto rightToLeft = [](const QString& text) {
            Step set = withDrawing(replaceAll(text));
            set.intended = &kRightToLeftInTextOrder;
            set.notCompared = {QStringLiteral("caret drawn at x"), QStringLiteral("reader: characterRect")};
            return set;
        };
        addRow("Hebrew", at(QStringLiteral("abc"), true, 0), {rightToLeft(QStringLiteral("שלום עולם hello\nabc"))});
        addRow("Arabic", at(QStringLiteral("abc"), true, 0), {rightToLeft(QStringLiteral("مرحبا بالعالم\nabc"))});
        addRow("the wrapped paragraph", at(kMixed, true, indexIn(kMixed, "lazy")),
               {drawnNow(QStringLiteral("as set"))});
        addRow("a tab", at(kMixed, true, indexIn(kMixed, "\tで", 1)), {drawnNow(QStringLiteral("as set"))});
    }
    void whatIsDrawn() { runRow(); }
};

QTEST_MAIN(TestViewAgainstPlainTextEdit)
#include "test_view_against_plain_text_edit.moc"
