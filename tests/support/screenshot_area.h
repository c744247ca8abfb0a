#pragma once
// Pixel counts in a rectangle of a screenshot, for the tests that look at the
// real program's window.

#include <QColor>
#include <QImage>
#include <QRect>

namespace testing {

struct Area {
    int pixels = 0;
    int dark = 0;       // lightness below 40
    int white = 0;      // red, green and blue all above 200
    int light = 0;      // lightness above 200 (anti-aliased letter edges included)
    int colourful = 0;  // saturated and not dark
    QRect lightBox;     // bounding box of the light pixels
};

inline Area look(const QImage& img, const QRect& r) {
    Area a;
    const QRect rect = r.intersected(img.rect());
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = QColor::fromRgb(img.pixel(x, y));
            ++a.pixels;
            if (c.lightness() < 40) ++a.dark;
            if (c.red() > 200 && c.green() > 200 && c.blue() > 200) ++a.white;
            if (c.lightness() > 200) {
                ++a.light;
                a.lightBox |= QRect(x, y, 1, 1);
            }
            if (c.hsvSaturation() > 80 && c.value() > 60) ++a.colourful;
        }
    return a;
}

}  // namespace testing
