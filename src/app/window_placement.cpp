#include "app/window_placement.h"

#include "platform/frame_extents.h"
#include "platform/services.h"

#include <QEvent>
#include <QWidget>

namespace app {

namespace {

// How far each start opens from the last.
constexpr int kCascadePixels = 20;
// An outer height the window is never made lower than, in twips.
constexpr int kMinimumOuterHeight = 1600;
// A remembered size is restored no narrower than this, whatever was stored.
constexpr int kMinimumRestoredWidth = 3000;
// How often and how long a restored size waits for a frame told late.
constexpr int kFramePollMs = 50, kFramePollLimitMs = 5000;

}  // namespace

WindowPlacement::WindowPlacement(QWidget& window, platform::Screen& screen, platform::Clock& clock,
                                 platform::Twips twips)
    : window_(window), screen_(screen), clock_(clock), twips_(twips) {
    window_.installEventFilter(this);
}

WindowPlacement::~WindowPlacement() = default;

bool WindowPlacement::refreshFrame() {
    const std::optional<QMargins> frame = screen_.frameExtents(&window_);
    if (frame) frame_ = *frame;
    frameTold_ = frame.has_value();
    return frameTold_;
}

QMargins WindowPlacement::frameMargins() const { return platform::frameOf(&window_, frame_); }

QRect WindowPlacement::outerGeometry() const { return window_.geometry().marginsAdded(frameMargins()); }

QRect WindowPlacement::outerGeometryTwips() const { return twips_.fromPixels(outerGeometry()); }

void WindowPlacement::moveOuterTo(const QPoint& topLeft) { platform::moveFrameTo(&window_, topLeft, frame_); }

void WindowPlacement::resizeOuter(const QSize& size) { window_.resize(size.shrunkBy(frameMargins())); }

void WindowPlacement::keepMinimumHeight() {
    if (outerGeometryTwips().height() < kMinimumOuterHeight)
        resizeOuter(QSize(outerGeometry().width(), twips_.toPixelsY(kMinimumOuterHeight)));
}

QPoint WindowPlacement::startPlace(const QPoint& storedTwips) const {
    const QRect outer = outerGeometryTwips();
    qint64 top = qMax<qint64>(qint64(storedTwips.y()) + qRound(kCascadePixels * twips_.perPixelY), 0);
    qint64 left = qMax<qint64>(qint64(storedTwips.x()) + qRound(kCascadePixels * twips_.perPixelX), 0);
    const QSize screen = screen_.screenSizeTwips();
    if (top + outer.height() > screen.height()) top = 0;
    if (left + outer.width() > screen.width()) left = 0;
    return QPoint(twips_.toPixelsX(int(left)), twips_.toPixelsY(int(top)));
}

void WindowPlacement::restoreOuterSize(const QSize& rememberedTwips) {
    // A size remembered on a larger screen (or edited) is fitted into this one.
    const QSize available = screen_.availableSizeTwips();
    const QSize least(kMinimumRestoredWidth, kMinimumOuterHeight);
    const QSize twips = rememberedTwips.boundedTo(available).expandedTo(least);
    const QSize size(twips_.toPixelsX(twips.width()), twips_.toPixelsY(twips.height()));
    resizeOuter(size);
    if (!frameTold_) outerSizeToKeep_ = size;
}

QSize WindowPlacement::outerSizeToRemember() {
    refreshFrame();  // the frame as it is now: maximized, a window manager draws another
    outerSizeToKeep_.reset();
    return outerGeometryTwips().size();
}

void WindowPlacement::keepOuterSizeOnceFramed() {
    if (!outerSizeToKeep_ || !window_.isVisible() || window_.isMinimized() || window_.isMaximized() ||
        window_.isFullScreen())
        return;
    // The platform's answer where it has one (the X server's, for a framed window),
    // else Qt's, which knows the title bar it draws itself on Wayland.
    const std::optional<QMargins> told = screen_.frameExtents(&window_);
    const QMargins frame = told ? *told : frameMargins();
    if (frame.isNull()) return;
    if (told) frame_ = *told;
    const QSize outer = *outerSizeToKeep_;
    outerSizeToKeep_.reset();
    stopFramePoll();
    window_.resize(outer.shrunkBy(frame));
}

void WindowPlacement::waitForFrame() {
    // A window manager may frame the window and tell it nothing: asked again a while.
    if (!outerSizeToKeep_ || framePoll_) return;
    framePoll_ = clock_.createTimer();
    framePoll_->setInterval(kFramePollMs);
    connect(framePoll_.get(), &platform::Timer::timeout, this, [this] {
        if (++framePolls_ * kFramePollMs >= kFramePollLimitMs) {
            outerSizeToKeep_.reset();
            stopFramePoll();
            return;
        }
        keepOuterSizeOnceFramed();
    });
    framePoll_->setEnabled(true);
}

void WindowPlacement::stopFramePoll() {
    // Perhaps from its own tick, so it is stopped, not deleted; it goes with this.
    if (framePoll_) framePoll_->setEnabled(false);
}

bool WindowPlacement::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_) {
        switch (event->type()) {
        case QEvent::Show:
            keepOuterSizeOnceFramed();
            waitForFrame();
            break;
        case QEvent::Resize:
        case QEvent::Move:  // a frame put around the window moves its client area
            keepOuterSizeOnceFramed();
            break;
        case QEvent::WindowStateChange:
            // Maximized or minimized before the frame came: the user's size now, not the stored one.
            outerSizeToKeep_.reset();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace app
