// What the keystroke feedback costs per character, on the real widgets: a key event
// into the editor's view (direct input) and an input method's commit (composed),
// each against the same event into a bare edit view without any feedback.

#include "effects/keystroke_feedback.h"
#include "effects/title_card_panel.h"
#include "platform/services.h"
#include "support/editor_fixture.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>

#include <benchmark/benchmark.h>

namespace {

void sendKey(QWidget* view) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(view, &press);
}

void sendCommit(QWidget* view) {
    QInputMethodEvent event;
    event.setCommitString(QStringLiteral("あ"));
    QCoreApplication::sendEvent(view, &event);
}

// Keeps the document short, so every iteration inserts into the same kind of text.
void trim(benchmark::State& state, editor::EditView* view, int i) {
    if (i % 256 != 0) return;
    state.PauseTiming();
    view->setText(QString());
    state.ResumeTiming();
}

void BM_BareView_Key(benchmark::State& state) {
    editor::EditView view;
    int i = 0;
    for (auto _ : state) {
        sendKey(&view);
        trim(state, &view, ++i);
    }
}

void BM_Editor_DirectKey(benchmark::State& state) {
    testing::Editor e;
    app::MainWindow& w = e.start();  // Card mode: sound, flash
    int i = 0;
    for (auto _ : state) {
        sendKey(w.currentView());
        trim(state, w.currentView(), ++i);
        e.services.soundsPlayed.clear();
    }
}

void BM_BareView_Commit(benchmark::State& state) {
    editor::EditView view;
    int i = 0;
    for (auto _ : state) {
        sendCommit(&view);
        trim(state, &view, ++i);
    }
}

// Now and then, untimed, the sequencer takes what was queued, one per tick, so the
// queue stays about as short as typing keeps it.
void takeQueued(benchmark::State& state, testing::Editor& e, const effects::TitleCardPanel& card, int i) {
    if (i % 256 != 0) return;
    state.PauseTiming();
    while (card.hasQueued()) e.services.clock.advance(card.cardTimer().interval());
    state.ResumeTiming();
}

void BM_Editor_ComposedCommit(benchmark::State& state) {
    testing::Editor e;
    app::MainWindow& w = e.start();
    int i = 0;
    for (auto _ : state) {
        sendCommit(w.currentView());
        takeQueued(state, e, *w.cardPanel(), ++i);
        trim(state, w.currentView(), i);
    }
}

// The feedback alone, on the editor's own card and figure, without the view's insertion.
struct FeedbackOnWindow {
    testing::Editor e;
    app::MainWindow& w = e.start();
    effects::KeystrokeFeedback feedback{e.services, w.effects(), *w.cardPanel(), *w.figure()};
};

void BM_Feedback_Direct(benchmark::State& state) {
    FeedbackOnWindow p;
    const QString a = QStringLiteral("a");
    for (auto _ : state) {
        p.feedback.onCharacter(a);
        p.e.services.soundsPlayed.clear();
    }
}

void BM_Feedback_Composed(benchmark::State& state) {
    FeedbackOnWindow p;
    p.feedback.setInputMode(editor::InputMode::Composing);
    const QString ch = QStringLiteral("あ");
    int i = 0;
    for (auto _ : state) {
        p.feedback.onCharacter(ch);
        takeQueued(state, p.e, *p.w.cardPanel(), ++i);
    }
}

BENCHMARK(BM_Feedback_Direct);
BENCHMARK(BM_Feedback_Composed);
BENCHMARK(BM_BareView_Key);
BENCHMARK(BM_Editor_DirectKey);
BENCHMARK(BM_BareView_Commit);
BENCHMARK(BM_Editor_ComposedCommit);

}  // namespace
