#pragma once
// Positions and sizes stay in twips (1/1440 inch) as the layout gives them and
// are converted at the widget, so a stored window place means the same on every screen.

#include <QRect>
#include <QWidget>
#include <QtMath>

namespace platform {

struct Twips {
    double perPixelX = 15;
    double perPixelY = 15;

    int toPixelsX(int twips) const { return qRound(twips / perPixelX); }
    int toPixelsY(int twips) const { return qRound(twips / perPixelY); }
    int fromPixelsX(int px) const { return qRound(px * perPixelX); }
    int fromPixelsY(int px) const { return qRound(px * perPixelY); }

    QRect toPixels(const QRect& t) const {
        return QRect(toPixelsX(t.x()), toPixelsY(t.y()), toPixelsX(t.width()), toPixelsY(t.height()));
    }
    QRect fromPixels(const QRect& p) const {
        return QRect(fromPixelsX(p.x()), fromPixelsY(p.y()), fromPixelsX(p.width()), fromPixelsY(p.height()));
    }

    // A child widget's place within its parent, in twips.
    void place(QWidget* w, int left, int top, int width, int height) const {
        w->setGeometry(toPixels(QRect(left, top, width, height)));
    }
    QRect geometryOf(const QWidget* w) const { return fromPixels(w->geometry()); }
};

}  // namespace platform
