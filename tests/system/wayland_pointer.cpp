// A pointer for the tests on a headless wlroots compositor (sway), which has no input
// device of its own: a virtual pointer (zwlr_virtual_pointer_v1), driven line by line
// on stdin:
//   wayland_pointer WIDTH HEIGHT      the layout's size, in pixels
//   reads   "click X Y"  moves there and clicks the left button
//   prints  "ready" once the pointer is there, "done" after each line it carried out
// The pointer lives as long as this program: a seat whose only pointer comes and
// goes would take it from the clients each time.

#include <wayland-client.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// The two interfaces of the protocol, as the compositor expects them; the requests in
// the protocol's order (the opcodes), the events: none.
extern const wl_interface managerInterface;
extern const wl_interface pointerInterface;

const wl_interface* createTypes[] = {&wl_seat_interface, &pointerInterface};
const wl_interface* noTypes[] = {nullptr, nullptr, nullptr, nullptr, nullptr};

const wl_message managerRequests[] = {
    {"create_virtual_pointer", "?on", createTypes},
    {"destroy", "", nullptr},
};
const wl_message pointerRequests[] = {
    {"motion", "uff", noTypes},   {"motion_absolute", "uuuuu", noTypes},
    {"button", "uuu", noTypes},   {"axis", "uuf", noTypes},
    {"frame", "", nullptr},       {"axis_source", "u", noTypes},
    {"axis_stop", "uu", noTypes}, {"axis_discrete", "uufi", noTypes},
    {"destroy", "", nullptr},
};
const wl_interface managerInterface = {"zwlr_virtual_pointer_manager_v1", 1, 2, managerRequests, 0, nullptr};
const wl_interface pointerInterface = {"zwlr_virtual_pointer_v1", 1, 9, pointerRequests, 0, nullptr};

enum PointerRequest : uint32_t { kMotionAbsolute = 1, kButton = 2, kFrame = 4 };
constexpr uint32_t kLeftButton = 0x110;  // BTN_LEFT

wl_proxy* manager = nullptr;

void global(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    if (std::strcmp(interface, managerInterface.name) == 0)
        manager = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &managerInterface, 1));
}
void globalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener registryListener = {global, globalRemove};

uint32_t now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint32_t(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

void say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: wayland_pointer WIDTH HEIGHT\n");
        return 2;
    }
    const uint32_t width = uint32_t(std::atoi(argv[1])), height = uint32_t(std::atoi(argv[2]));
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "wayland_pointer: no compositor to connect to\n");
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, nullptr);
    wl_display_roundtrip(display);
    if (!manager) {
        std::fprintf(stderr, "wayland_pointer: the compositor has no virtual pointers\n");
        return 1;
    }
    // No seat named: the compositor's default one.
    wl_proxy* pointer =
        wl_proxy_marshal_flags(manager, 0, &pointerInterface, 1, 0, static_cast<wl_proxy*>(nullptr), nullptr);
    auto moveTo = [&](uint32_t x, uint32_t y) {
        wl_proxy_marshal_flags(pointer, kMotionAbsolute, nullptr, 1, 0, now(), x, y, width, height);
        wl_proxy_marshal_flags(pointer, kFrame, nullptr, 1, 0);
    };
    moveTo(width / 2, height / 2);
    wl_display_roundtrip(display);
    say("ready");

    char line[256];
    while (std::fgets(line, sizeof line, stdin)) {
        unsigned x = 0, y = 0;
        if (std::sscanf(line, "click %u %u", &x, &y) == 2) {
            moveTo(x, y);
            for (uint32_t state : {1u, 0u}) {  // pressed, released
                wl_proxy_marshal_flags(pointer, kButton, nullptr, 1, 0, now(), kLeftButton, state);
                wl_proxy_marshal_flags(pointer, kFrame, nullptr, 1, 0);
            }
        }
        if (wl_display_roundtrip(display) < 0) return 1;
        say("done");
    }
    wl_display_disconnect(display);
    return 0;
}
