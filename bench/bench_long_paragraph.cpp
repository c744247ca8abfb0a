// Typing into one long paragraph, as text pasted from the web often is: the time
// from a key event to the view having painted it, for a paragraph of 100 to 16,000
// mixed kana, kanji and ASCII characters without a line break, the caret at its end
// or in its middle, in the view without and with word wrap, in each mode. Then the
// word-wrap switch and opening such a file, each until the view has painted. Every
// figure has a bare QPlainTextEdit beside it, holding the same text in the same font
// at the same size, shown the same way.
//
// How: the window is shown (offscreen) and has painted once. The clock runs from
// sending the event until the event loop has delivered the view's paint: the key
// press and release go the way QTest sends them, with the shortcut override first, and the loop then
// runs its posted events (Qt posts the repaint) until the viewport has had its paint
// event and the loop has returned. Between iterations, with the clock stopped, the
// typed character is taken out again and painted, so every key meets the same text.

#include "support/editor_fixture.h"
#include "support/temp_files.h"

#include "text/codepage.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>

#include <benchmark/benchmark.h>

namespace {

const std::vector<int64_t> kLengths = {100, 500, 2000, 8000, 16000};

// Mixed text without a line break; all of it Shift_JIS, 16,000 characters under 32,000 bytes.
QString paragraph(int characters) {
    static const QString piece = QStringLiteral(
        "今日はとても長い段落を打ってみることにした。Webから貼り付けた文章は改行がないことが多く、"
        "ＨＴＭＬやPDFの本文がそのまま一行になる。カタカナ、ひらがな、漢字、and some ASCII words 2026 ");
    QString text;
    while (text.size() < characters) text += piece;
    text.truncate(characters);
    return text;
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// Runs the event loop until the viewport has painted once more than before.
void untilPainted(const PaintCounter& counter, int before) {
    QElapsedTimer guard;
    guard.start();
    while (counter.paints == before && guard.elapsed() < 5000) QCoreApplication::processEvents();
}

// The caret at the end (0) or in the middle (1) of the paragraph. The view: the
// editor's or a bare QPlainTextEdit, which have these calls alike.
template <typename View>
void placeCaret(View* view, bool middle) {
    QTextCursor c = view->textCursor();
    c.setPosition(middle ? view->document()->characterCount() / 2 : view->document()->characterCount() - 1);
    view->setTextCursor(c);
    view->ensureCursorVisible();
}

template <typename View>
void showAndPaint(QWidget* window, View* view, const PaintCounter& counter) {
    window->show();
    QApplication::setActiveWindow(window);
    view->setFocus();
    const int before = counter.paints;
    view->viewport()->update();
    untilPainted(counter, before);
}

// One key into the view, timed to its paint; the character is taken out again, untimed.
template <typename View>
void typeOneKey(benchmark::State& state, View* view, const PaintCounter& counter,
                const std::function<void()>& afterKey = {}) {
    const qsizetype length = view->document()->characterCount();
    for (auto _ : state) {
        const int before = counter.paints;
        QTest::keyClick(view, Qt::Key_A);
        untilPainted(counter, before);
        state.PauseTiming();
        if (view->document()->characterCount() != length + 1) state.SkipWithError("the key inserted nothing");
        QTextCursor c = view->textCursor();
        c.deletePreviousChar();
        view->setTextCursor(c);
        const int again = counter.paints;
        untilPainted(counter, again);
        if (afterKey) afterKey();
        state.ResumeTiming();
    }
}

struct Bare {
    QPlainTextEdit view;
    PaintCounter counter{view.viewport()};
    // The editor's view as it starts: its font, its place in a window of the same size.
    explicit Bare(bool wrap) {
        testing::Editor e;
        app::MainWindow& w = e.start();
        view.setFont(w.currentView()->font());
        view.resize(w.currentView()->size());
        view.setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
        if (wrap) view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
};

struct Shown {
    testing::Editor e;
    app::MainWindow* w = nullptr;
    std::unique_ptr<PaintCounter> counters[2];
    explicit Shown(int mode) {
        w = &e.startInMode(QString::number(mode));
        for (int i = 0; i < 2; ++i) counters[i] = std::make_unique<PaintCounter>(w->editor()->view(i)->viewport());
    }
    const PaintCounter& counter() const { return *counters[w->editor()->wordWrap() ? 1 : 0]; }
    void wrap(bool on) {
        if (w->editor()->wordWrap() != on) w->menu().wordWrapAction->trigger();
    }
};

void BM_Key_Bare(benchmark::State& state) {
    Bare b(state.range(2) != 0);
    b.view.setPlainText(paragraph(int(state.range(0))));
    placeCaret(&b.view, state.range(1) != 0);
    showAndPaint(&b.view, &b.view, b.counter);
    typeOneKey(state, &b.view, b.counter);
}

void BM_Key_Editor(benchmark::State& state) {
    Shown s(int(state.range(3)));
    s.wrap(state.range(2) != 0);
    s.w->currentView()->setText(paragraph(int(state.range(0))));
    placeCaret(s.w->currentView(), state.range(1) != 0);
    showAndPaint(s.w, s.w->currentView(), s.counter());
    typeOneKey(state, s.w->currentView(), s.counter(), [&] { s.e.services.soundsPlayed.clear(); });
}

// The switch from the view without wrap to the one with it and back: each way timed
// to the newly shown view's paint.
void BM_WrapSwitch_Bare(benchmark::State& state) {
    Bare b(false);
    b.view.setPlainText(paragraph(int(state.range(0))));
    showAndPaint(&b.view, &b.view, b.counter);
    for (auto _ : state) {
        const int before = b.counter.paints;
        const bool wrapped = b.view.lineWrapMode() == QPlainTextEdit::WidgetWidth;
        b.view.setLineWrapMode(wrapped ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
        untilPainted(b.counter, before);
    }
}

void BM_WrapSwitch_Editor(benchmark::State& state) {
    Shown s(1);
    s.w->currentView()->setText(paragraph(int(state.range(0))));
    showAndPaint(s.w, s.w->currentView(), s.counter());
    for (auto _ : state) {
        const PaintCounter& next = *s.counters[s.w->editor()->wordWrap() ? 0 : 1];
        const int before = next.paints;
        s.w->menu().wordWrapAction->trigger();
        untilPainted(next, before);
    }
}

// Opening the file: read, decode, set, first paint. Lines of 38 characters when
// range(1) is set, one paragraph otherwise; the same text either way.
QByteArray fileBytes(int characters, bool lines) {
    QString text = paragraph(characters);
    if (lines)
        for (qsizetype i = 38; i < text.size(); i += 40) text.insert(i, QStringLiteral("\r\n"));
    return text::toCodePage(text);
}

void BM_Open_Bare(benchmark::State& state) {
    testing::TempFiles files;
    const QString path = files.write(QStringLiteral("long.txt"), fileBytes(int(state.range(0)), state.range(1) != 0));
    Bare b(false);
    showAndPaint(&b.view, &b.view, b.counter);
    for (auto _ : state) {
        const int before = b.counter.paints;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) state.SkipWithError("cannot read the file");
        b.view.setPlainText(text::fromCodePage(f.readAll()));
        untilPainted(b.counter, before);
    }
}

void BM_Open_Editor(benchmark::State& state) {
    testing::TempFiles files;
    const QString path = files.write(QStringLiteral("long.txt"), fileBytes(int(state.range(0)), state.range(1) != 0));
    Shown s(1);
    showAndPaint(s.w, s.w->currentView(), s.counter());
    for (auto _ : state) {
        const int before = s.counter().paints;
        s.e.services.fileDialogAnswers << path;
        s.w->menu().openAction->trigger();
        untilPainted(s.counter(), before);
    }
    if (s.w->currentView()->textLength() < state.range(0)) state.SkipWithError("the file was not loaded");
}

void keyArgs(benchmark::internal::Benchmark* b, bool modes) {
    if (modes) {
        b->ArgNames({"chars", "middle", "wrap", "mode"});
        b->ArgsProduct({kLengths, {0, 1}, {0, 1}, {0, 1, 2}});
    } else {
        b->ArgNames({"chars", "middle", "wrap"});
        b->ArgsProduct({kLengths, {0, 1}, {0, 1}});
    }
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

void bareKeyArgs(benchmark::internal::Benchmark* b) { keyArgs(b, false); }
void editorKeyArgs(benchmark::internal::Benchmark* b) { keyArgs(b, true); }

BENCHMARK(BM_Key_Bare)->Apply(bareKeyArgs);
BENCHMARK(BM_Key_Editor)->Apply(editorKeyArgs);
BENCHMARK(BM_WrapSwitch_Bare)->ArgName("chars")->Arg(2000)->Arg(16000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WrapSwitch_Editor)->ArgName("chars")->Arg(2000)->Arg(16000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Open_Bare)
    ->ArgNames({"chars", "lines"})
    ->Args({16000, 0})
    ->Args({16000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Open_Editor)
    ->ArgNames({"chars", "lines"})
    ->Args({16000, 0})
    ->Args({16000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
