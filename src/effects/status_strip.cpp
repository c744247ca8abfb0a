#include "effects/status_strip.h"

#include "effects/card_colours.h"
#include "effects/modes.h"

#include <QApplication>
#include <QFontInfo>
#include <QTextLayout>

#include <limits>

namespace effects {

StatusStrip::StatusStrip(QWidget* parent) : QLabel(parent), heightTwips_(kTallStrip) {
    setTextFormat(Qt::PlainText);  // a path is shown as it is named
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setAutoFillBackground(true);
    setCardColours(this);
}

void StatusStrip::setMode(qint16 mode) {
    switch (mode) {
    case Guilty:
    case Normal:
        setPalette(QPalette());  // the window's own colours again
        heightTwips_ = mode == Guilty ? kTallStrip : kLowStrip;
        break;
    case Card:
        setCardColours(this);
        heightTwips_ = kTallStrip;
        break;
    default:
        break;
    }
}

void StatusStrip::fitFont() {
    // Measured on a line that needs the Japanese face too, whose ascent and descent are larger.
    static const QString sample = QStringLiteral("名称未定 /gjpqy");
    auto lineHeight = [](const QFont& font) {
        QTextLayout layout(sample, font);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(std::numeric_limits<int>::max());
        layout.endLayout();
        return line.height();
    };
    QFont font = QApplication::font(this);
    const int room = height() - 2 * frameWidth();
    // A framed label indents a line at its top as far as at its left: half an "x".
    const int indent = QFontMetrics(font).horizontalAdvance(QLatin1Char('x')) / 2;
    Qt::Alignment vertical = Qt::AlignTop;
    if (lineHeight(font) + indent > room) {
        // A low strip: the line is centred, which indents it at the left only.
        vertical = Qt::AlignVCenter;
        for (int px = QFontInfo(font).pixelSize(); lineHeight(font) > room && px > 6;) font.setPixelSize(--px);
    }
    setFont(font);
    setAlignment(Qt::AlignLeft | vertical);
}

}  // namespace effects
