#pragma once
// Where the editor's window stands and how large it is, by its outer frame as the
// user sees it, under whatever window manager draws one: the frame asked of the
// window manager before the first show, the outer place and size, a restored size
// that waits for a frame told only after the show, and the place each start opens at.

#include "platform/twips.h"

#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <memory>
#include <optional>

class QWidget;

namespace platform {
class Clock;
class Screen;
class Timer;
}  // namespace platform

namespace app {

class WindowPlacement : public QObject {
    Q_OBJECT
public:
    // Places `window`, a top-level widget that outlives this, and follows its events.
    WindowPlacement(QWidget& window, platform::Screen& screen, platform::Clock& clock, platform::Twips twips);
    ~WindowPlacement() override;

    // Asks the window manager for the frame (again: a maximized window's frame differs);
    // false when it cannot tell until the window is mapped.
    bool refreshFrame();

    // The outer frame, in pixels and in twips.
    QRect outerGeometry() const;
    QRect outerGeometryTwips() const;
    // Puts the frame's top left corner there (pixels).
    void moveOuterTo(const QPoint& topLeft);
    // A window lower than the least outer height is made that high.
    void keepMinimumHeight();

    // Where a start opens the window, in pixels: 20 pixels lower and further right than
    // the stored place (twips), back to 0 where the window would pass the screen's
    // bottom or right edge. A place above or left of the screen starts at its edge.
    QPoint startPlace(const QPoint& storedTwips) const;
    // A remembered outer size (twips), fitted into the screen. When the window manager
    // could not tell the frame when last asked, the size is applied again, once, when
    // the frame comes (some window managers tell it only after the map, and Qt draws its
    // own title bar on Wayland): remembering and restoring keep one measure.
    void restoreOuterSize(const QSize& rememberedTwips);
    // The outer size now, in twips, for the user to keep: the frame asked again, and a
    // restored size still waiting for its frame given up for the user's own.
    QSize outerSizeToRemember();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QMargins frameMargins() const;
    void resizeOuter(const QSize& size);  // pixels
    void keepOuterSizeOnceFramed();
    void waitForFrame();
    void stopFramePoll();

    QWidget& window_;
    platform::Screen& screen_;
    platform::Clock& clock_;
    const platform::Twips twips_;
    QMargins frame_;                              // the window manager's frame, as it last said
    bool frameTold_ = false;                      // whether it said, when last asked
    std::optional<QSize> outerSizeToKeep_;        // pixels; see restoreOuterSize()
    std::unique_ptr<platform::Timer> framePoll_;  // running while it waits after the show
    int framePolls_ = 0;
};

}  // namespace app
