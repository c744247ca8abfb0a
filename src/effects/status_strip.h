#pragma once
// The status strip under the edit views: the document's path or name, white on
// black in Card mode and in the window's colours otherwise, tall or low by mode.

#include <QLabel>

namespace effects {

class StatusStrip : public QLabel {
    Q_OBJECT
public:
    explicit StatusStrip(QWidget* parent);

    // The line in the toolkit's font, or in a smaller size of the same face where the
    // strip (Normal mode's is 16 pixels high) has no room for it. Run after each resize.
    void fitFont();
};

}  // namespace effects
