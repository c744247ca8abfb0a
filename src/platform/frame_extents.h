#pragma once
// The frame a window manager draws around a top-level window, learnt before the
// window is first shown, so that its outer size and place can be set right from
// the start (Qt knows the frame only once the window is mapped).

#include <QMargins>
#include <QPoint>

#include <optional>

class QWidget;

namespace platform {

// The frame the window manager will put around `window`, in pixels: asked of it
// with _NET_REQUEST_FRAME_EXTENTS and read from _NET_FRAME_EXTENTS; for a window in
// its frame already, the one it tells or, where it tells none, where the frame is. No margins
// without a window manager; nullopt when a window manager is there but cannot tell
// before the window is mapped or does not answer in time, and off X11 (on Wayland
// Qt draws the frame itself, and knows it once the window is shown).
std::optional<QMargins> requestFrameExtents(QWidget* window);

// The frame around a top-level window: the one the window manager told, else the
// one Qt knows (Qt learns it only once the window is mapped, and may lag behind a
// change such as a maximize).
QMargins frameOf(const QWidget* window, const QMargins& told);

// Places a top-level window so that its frame's top left corner is there (pixels).
// Where the frame is known, by its client area: Qt's own frame-inclusive move goes
// wrong while it learns a frame it was not told about.
void moveFrameTo(QWidget* window, const QPoint& topLeft, const QMargins& told);

}  // namespace platform
