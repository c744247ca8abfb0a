#include "platform/frame_extents.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace platform {
namespace {

// A window manager answers within a few milliseconds; a hung one must not keep
// the window from appearing.
constexpr int kAnswerTimeoutMs = 300;
constexpr int kPollMs = 2;

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    const Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The 32-bit values of a property, empty when it is not set.
std::vector<uint32_t> property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type) {
    const Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, 1024), nullptr), &std::free);
    if (!reply || reply->format != 32) return {};
    const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    return std::vector<uint32_t>(values, values + xcb_get_property_value_length(reply.get()) / 4);
}

// The frame around a window the window manager has put into a frame window of its
// own, from where the X server says the two are: right even under a window manager
// that tells the client nothing (weston's sends no ConfigureNotify after reparenting,
// and Qt's own idea of the frame is then as old as its last one). nullopt while the
// window is not in a frame.
std::optional<QMargins> reparentedFrame(xcb_connection_t* c, xcb_window_t win, xcb_window_t root) {
    xcb_window_t frame = win;
    for (;;) {  // up to the child of the root: the frame
        const Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, frame), nullptr),
                                                 &std::free);
        if (!tree) return std::nullopt;
        if (tree->parent == root) break;
        frame = tree->parent;
    }
    if (frame == win) return std::nullopt;
    const Reply<xcb_get_geometry_reply_t> outer(xcb_get_geometry_reply(c, xcb_get_geometry(c, frame), nullptr),
                                                &std::free);
    const Reply<xcb_get_geometry_reply_t> inner(xcb_get_geometry_reply(c, xcb_get_geometry(c, win), nullptr),
                                                &std::free);
    const Reply<xcb_translate_coordinates_reply_t> at(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, win, frame, 0, 0), nullptr), &std::free);
    if (!outer || !inner || !at) return std::nullopt;
    const int left = at->dst_x, top = at->dst_y;
    return QMargins(left, top, int(outer->width) - left - int(inner->width),
                    int(outer->height) - top - int(inner->height));
}

}  // namespace

QMargins frameOf(const QWidget* window, const QMargins& told) {
    if (!told.isNull()) return told;
    const QRect outer = window->frameGeometry(), inner = window->geometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom());
}

void moveFrameTo(QWidget* window, const QPoint& topLeft, const QMargins& told) {
    const QMargins frame = frameOf(window, told);
    // With no frame known yet, Qt's own move keeps the frame there once it learns it.
    if (frame.isNull())
        window->move(topLeft);
    else
        window->setGeometry(QRect(topLeft + QPoint(frame.left(), frame.top()), window->size()));
}

std::optional<QMargins> requestFrameExtents(QWidget* window) {
#if !QT_CONFIG(xcb)
    Q_UNUSED(window);
    return std::nullopt;
#else
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return std::nullopt;  // not X11: the frame is the platform's
    xcb_connection_t* c = x11->connection();
    // The native window, not mapped yet. (winId() marks a dialog native: main() keeps Qt
    // from making the children of its parent native with it.)
    const auto win = static_cast<xcb_window_t>(window->winId());

    const Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, win), nullptr), &std::free);
    if (!tree) return std::nullopt;
    const xcb_window_t root = tree->root;

    // No window manager: no frame at all.
    const std::vector<uint32_t> check = property(c, root, atom(c, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW);
    if (check.empty()) return QMargins();
    const xcb_atom_t extents = atom(c, "_NET_FRAME_EXTENTS");
    // Framed already: what the window manager says, else where the frame is.
    const std::vector<uint32_t> told = property(c, win, extents, XCB_ATOM_CARDINAL);
    if (told.size() >= 4) return QMargins(int(told[0]), int(told[2]), int(told[1]), int(told[3]));
    if (const std::optional<QMargins> framed = reparentedFrame(c, win, root)) return framed;
    const xcb_atom_t request = atom(c, "_NET_REQUEST_FRAME_EXTENTS");
    const std::vector<uint32_t> supported = property(c, root, atom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM);
    if (std::find(supported.begin(), supported.end(), request) == supported.end()) return std::nullopt;

    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = win;
    event.type = request;
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(c);

    QElapsedTimer waited;
    waited.start();
    do {
        const std::vector<uint32_t> v = property(c, win, extents, XCB_ATOM_CARDINAL);
        if (v.size() >= 4) return QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));  // left, right, top, bottom
        QThread::msleep(kPollMs);
    } while (waited.elapsed() < kAnswerTimeoutMs);
    return std::nullopt;
#endif
}

}  // namespace platform
