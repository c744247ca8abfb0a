#pragma once
// The status strip under the edit views: the document's path or name, white on
// black in Card mode and in the window's colours otherwise, tall or low by mode.

#include <QLabel>

namespace effects {

class StatusStrip : public QLabel {
    Q_OBJECT
public:
    explicit StatusStrip(QWidget* parent);

    // Its look for a mode: white on black and tall in Card mode, the window's colours
    // otherwise, low in Normal mode. A mode outside the cycle changes nothing.
    void setMode(qint16 mode);
    // Its height in twips as the last mode set it; the window lays it out so.
    int heightTwips() const { return heightTwips_; }

    // The line in the toolkit's font, or in a smaller size of the same face where the
    // strip (Normal mode's is 16 pixels high) has no room for it. Run after each resize.
    void fitFont();

private:
    int heightTwips_;
};

}  // namespace effects
