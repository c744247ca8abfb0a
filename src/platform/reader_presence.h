#pragma once
// Whether a screen reader finds a widget. The title card repeats every typed key
// in large letters, so read out it would chatter on each keystroke; the figure is
// found only while it shows. The window's accessibility factory reads the mark.

#include <QVariant>
#include <QWidget>

namespace platform {

enum class ReaderPresence { WhileShown, Never };

inline const char kReaderPresence[] = "tamayuraReaderPresence";

inline void setReaderPresence(QWidget* w, ReaderPresence presence) { w->setProperty(kReaderPresence, int(presence)); }

inline bool hasReaderPresence(const QWidget* w, ReaderPresence presence) {
    const QVariant p = w->property(kReaderPresence);
    return p.isValid() && p.toInt() == int(presence);
}

inline bool readerFinds(const QWidget* w) {
    if (!w->property(kReaderPresence).isValid()) return true;
    return hasReaderPresence(w, ReaderPresence::WhileShown) && !w->isHidden();
}

}  // namespace platform
