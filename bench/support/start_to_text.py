#!/usr/bin/python3
"""Exec to the first mapped window and exec to the file's text drawn in it, on this X display.

usage: start_to_text.py OUT PROGRAM [ARG...]

Appends "map_ms text_ms" to OUT for one start of PROGRAM. The time starts just before
the fork; the window is PROGRAM's first top-level window mapped (MapNotify on the root,
the window's _NET_WM_PID is the child's); the text counts as drawn in the first picture
of the window, taken after each of its XDamage reports, whose middle (away from menus,
scroll bars and the editor's strip at the bottom) is at least 5 % dark pixels. Fails
(exit 1, a line on stderr) when no window or no text comes within 10 s. The program is
ended with SIGTERM once its text is drawn.
"""
import os, select, signal, subprocess, sys, time

import numpy as np

from Xlib import X, display as xdisplay
from Xlib.ext import damage


def fail(message):
    print("start_to_text: " + message, file=sys.stderr)
    sys.exit(1)


def main():
    out, cmd = sys.argv[1], sys.argv[2:]
    d = xdisplay.Display()
    root = d.screen().root
    root.change_attributes(event_mask=X.SubstructureNotifyMask)
    d.damage_query_version()
    pid_atom = d.intern_atom("_NET_WM_PID")
    d.sync()
    t0 = time.monotonic()
    child = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = t0 + 10
    window = None
    t_map = None
    t_text = None
    while t_text is None and time.monotonic() < deadline:
        if not d.pending_events():
            # Blocks until the X connection has something; a short timeout keeps the deadline.
            select.select([d.fileno()], [], [], 0.05)
            if not d.pending_events():
                continue
        e = d.next_event()
        if window is None and e.type == X.MapNotify:
            prop = e.window.get_full_property(pid_atom, X.AnyPropertyType)
            if prop is None or prop.value[0] != child.pid:
                continue
            t_map = time.monotonic()
            window = e.window
            window.damage_create(damage.DamageReportNonEmpty)
            d.sync()
        elif window is not None and e.type == d.extension_event.DamageNotify:
            geometry = window.get_geometry()
            w, h = geometry.width, geometry.height
            x0, y0, x1, y1 = w * 5 // 100, h * 30 // 100, w * 80 // 100, h * 75 // 100
            image = window.get_image(x0, y0, x1 - x0, y1 - y0, X.ZPixmap, 0xFFFFFFFF)
            pixels = np.frombuffer(image.data, dtype=np.uint8).reshape(-1, 4)[:, :3].astype(np.int32)
            dark = int(np.count_nonzero(pixels.sum(axis=1) < 3 * 96))
            if dark * 20 >= (x1 - x0) * (y1 - y0):
                t_text = time.monotonic()
            # Ask for the next report.
            d.damage_subtract(e.damage, 0, 0)
    child.send_signal(signal.SIGTERM)
    try:
        child.wait(5)
    except subprocess.TimeoutExpired:
        child.kill()
    if t_map is None:
        fail("%s mapped no window within 10 s" % os.path.basename(cmd[0]))
    if t_text is None:
        fail("%s drew no text within 10 s" % os.path.basename(cmd[0]))
    with open(out, "a") as f:
        f.write("%.1f %.1f\n" % ((t_map - t0) * 1000, (t_text - t0) * 1000))


main()
