#pragma once
// The title card's white on black, which Card mode's status strip takes over too.

#include <QColor>
#include <QPalette>
#include <QWidget>

namespace effects {

inline void setColours(QWidget* w, const QColor& text, const QColor& background) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Window, background);
    w->setPalette(p);
}

inline const QColor kCardText = Qt::white;
inline const QColor kCardBackground = Qt::black;

inline void setCardColours(QWidget* w) { setColours(w, kCardText, kCardBackground); }

}  // namespace effects
