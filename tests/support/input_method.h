#pragma once
// What a Japanese input method sends a Qt edit view: a pre-edit while it
// composes, then one commit event holding the whole committed text.

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QWidget>

namespace testing {

inline void preedit(QWidget* view, const QString& text) {
    QInputMethodEvent event(text, {});
    QCoreApplication::sendEvent(view, &event);
}

inline void commit(QWidget* view, const QString& text) {
    QInputMethodEvent event;
    event.setCommitString(text);
    QCoreApplication::sendEvent(view, &event);
}

// Composes the text and commits it, as typing romaji and converting does.
inline void typeThroughInputMethod(QWidget* view, const QString& text) {
    preedit(view, text);
    commit(view, text);
}

}  // namespace testing
