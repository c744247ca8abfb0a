// A key into one paragraph until its paint is done, offscreen: the view built on the
// paragraph layout in pieces, the editor's edit view over it, and a bare
// QPlainTextEdit beside them. Each
// iteration sends one key press with its text (words and spaces in turn, as typing
// goes) and repaints the viewport at once; the cases: bench::keyCases.

#include "editor/edit_view.h"
#include "editor/long_text_view.h"
#include "support/long_paragraph.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextCursor>

#include <benchmark/benchmark.h>

namespace {

template <typename View>
void keyToPaint(benchmark::State& state, View& view) {
    const qsizetype length = state.range(0);
    view.setFont(bench::paragraphFont());
    view.resize(368, 323);
    view.show();
    QCoreApplication::processEvents();
    QTextCursor c = view.textCursor();
    c.setPosition(int(state.range(2) != 0 ? length / 2 : length));
    view.setTextCursor(c);
    view.viewport()->repaint();
    int typed = 0;
    for (auto _ : state) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(bench::kTyped.at(typed++ % bench::kTyped.size())));
        QCoreApplication::sendEvent(&view, &press);
        view.viewport()->repaint();
    }
}

void BM_LongTextView_KeyToPaint(benchmark::State& state) {
    editor::LongTextView view;
    view.setWordWrap(state.range(1) != 0);
    view.setPlainText(bench::paragraph(state.range(0)));
    keyToPaint(state, view);
}

void BM_EditView_KeyToPaint(benchmark::State& state) {
    editor::EditView view;
    view.setWordWrap(state.range(1) != 0);
    view.setText(bench::paragraph(state.range(0)));
    keyToPaint(state, view);
}

void BM_PlainTextEdit_KeyToPaint(benchmark::State& state) {
    QPlainTextEdit view;
    view.setLineWrapMode(state.range(1) != 0 ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    view.setPlainText(bench::paragraph(state.range(0)));
    keyToPaint(state, view);
}

}  // namespace

BENCHMARK(BM_LongTextView_KeyToPaint)->Apply(bench::keyCases);
BENCHMARK(BM_EditView_KeyToPaint)->Apply(bench::keyCases);
BENCHMARK(BM_PlainTextEdit_KeyToPaint)->Apply(bench::keyCases);
