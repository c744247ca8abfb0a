// A key into one paragraph until its paint is done, offscreen: the view built on the
// paragraph layout in pieces, the editor's edit view over it, and a bare
// QPlainTextEdit beside them. Each iteration sends one key press with its text (words
// and spaces in turn, as typing goes) and runs the event loop once, which paints what
// the view marked as changed; the cases: bench::keyCases. Then the keys that move and
// delete, in pairs that undo each other.

#include "editor/edit_view.h"
#include "editor/long_text_view.h"
#include "support/long_paragraph.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextCursor>

#include <benchmark/benchmark.h>

namespace {

// The paragraph of range(0) characters, with word wrap if range(1), the caret in its
// middle if range(2), else at its end; shown and painted.
void hold(editor::LongTextView& view, const benchmark::State& state) {
    view.setWordWrap(state.range(1) != 0);
    view.setPlainText(bench::paragraph(state.range(0)));
}

void hold(QPlainTextEdit& view, const benchmark::State& state) {
    view.setLineWrapMode(state.range(1) != 0 ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    view.setPlainText(bench::paragraph(state.range(0)));
}

template <typename View>
void showWithTheCaretPlaced(View& view, const benchmark::State& state) {
    hold(view, state);
    view.setFont(bench::paragraphFont());
    view.resize(368, 323);
    view.show();
    QCoreApplication::processEvents();
    QTextCursor c = view.textCursor();
    c.setPosition(int(state.range(2) != 0 ? state.range(0) / 2 : state.range(0)));
    view.setTextCursor(c);
    view.viewport()->repaint();
}

// One key, and the event loop once: the paint of what the key changed.
template <typename View>
void press(View& view, Qt::Key key, const QString& text) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(&view, &event);
    QCoreApplication::processEvents();
}

template <typename View>
void BM_KeyToPaint(benchmark::State& state) {
    View view;
    showWithTheCaretPlaced(view, state);
    int typed = 0;
    for (auto _ : state) press(view, Qt::Key(0), QString(bench::kTyped.at(typed++ % bench::kTyped.size())));
}

// Two keys, each to its paint, that leave the text and the caret where they were: Left
// and Right, Up and Down, Backspace and the character typed back. range(3) picks the pair.
template <typename View>
void BM_KeyPairToPaint(benchmark::State& state) {
    View view;
    showWithTheCaretPlaced(view, state);
    const int pair = int(state.range(3));
    const Qt::Key first = pair == 0 ? Qt::Key_Left : pair == 1 ? Qt::Key_Up : Qt::Key_Backspace;
    const Qt::Key second = pair == 0 ? Qt::Key_Right : pair == 1 ? Qt::Key_Down : Qt::Key(0);
    const QString back = pair == 2 ? view.toPlainText().mid(view.textCursor().position() - 1, 1) : QString();
    for (auto _ : state) {
        press(view, first, pair == 2 ? QStringLiteral("\b") : QString());
        press(view, second, back);
    }
    if (view.toPlainText().size() != state.range(0)) state.SkipWithError("the keys changed the text");
}

// What ibus's and fcitx5's Qt plugins ask after a key (the caret's place and the text
// around it), and what Orca asks after a move (the line, the word and the character at
// the caret, and the character's box): the answers must not grow with the paragraph.
template <typename View>
void BM_WhatAnInputMethodAndAReaderAsk(benchmark::State& state) {
    View view;
    showWithTheCaretPlaced(view, state);
    QAccessibleTextInterface* reader = QAccessible::queryAccessibleInterface(&view)->textInterface();
    qsizetype answered = 0;
    for (auto _ : state) {
        for (const Qt::InputMethodQuery q : {Qt::ImCursorRectangle, Qt::ImSurroundingText, Qt::ImCursorPosition,
                                             Qt::ImAnchorPosition, Qt::ImCurrentSelection})
            answered += view.inputMethodQuery(q).toString().size();
        const int caret = reader->cursorPosition();
        int start = 0, end = 0;
        for (const QAccessible::TextBoundaryType b :
             {QAccessible::LineBoundary, QAccessible::WordBoundary, QAccessible::CharBoundary})
            answered += reader->textAtOffset(caret, b, &start, &end).size();
        answered += reader->characterRect(caret).width();
    }
    benchmark::DoNotOptimize(answered);
}

void pairCases(benchmark::internal::Benchmark* b) {
    for (const int length : {100, 16000})
        for (const int wrap : {0, 1})
            for (const int pair : {0, 1, 2}) b->Args({length, wrap, 1, pair});
    b->ArgNames({"chars", "wrap", "middle", "pair"})->Unit(benchmark::kMicrosecond);
}

}  // namespace

BENCHMARK_TEMPLATE(BM_KeyToPaint, editor::LongTextView)->Apply(bench::keyCases);
BENCHMARK_TEMPLATE(BM_KeyToPaint, editor::EditView)->Apply(bench::keyCases);
BENCHMARK_TEMPLATE(BM_KeyToPaint, QPlainTextEdit)->Apply(bench::keyCases);
BENCHMARK_TEMPLATE(BM_KeyPairToPaint, editor::EditView)->Apply(pairCases);
BENCHMARK_TEMPLATE(BM_KeyPairToPaint, QPlainTextEdit)->Apply(pairCases);
BENCHMARK_TEMPLATE(BM_WhatAnInputMethodAndAReaderAsk, editor::EditView)->Apply(bench::keyCases);
BENCHMARK_TEMPLATE(BM_WhatAnInputMethodAndAReaderAsk, QPlainTextEdit)->Apply(bench::keyCases);
