# X servers of a script's own (Xvfb, on a display it picks itself) and window managers
# on them, as users have. Sourced by scripts/test, scripts/bench and scripts/monkey.
#   start_xvfb FILE                           sets X_DISPLAY (":N")
#   start_window_manager DISPLAY PROGRAM [LOG]
#   stop_x_session
# FILE receives the display number from Xvfb; LOG the manager's output (default: none).
# A failed start says why on stderr and returns non-zero; X_DISPLAY is set all the same.
# stop_x_session stops what was started here, the window managers before their servers.

X_PIDS=()

start_xvfb() {
  local file="$1" fd _
  exec {fd}>"$file"
  # -noreset: a server resets when its last client leaves, and a client that connects
  # during that (most, on two busy cores) cannot reach it.
  Xvfb -displayfd "$fd" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  X_PIDS+=($!)
  exec {fd}>&-
  for _ in $(seq 100); do [ -s "$file" ] && break; sleep 0.1; done
  X_DISPLAY=":$(head -1 "$file")"
  [ "$X_DISPLAY" != ":" ] || { echo "warning: Xvfb gave no display within 10 s" >&2; return 1; }
}

# A manager is up once it says so on the root window.
start_window_manager() {
  local display="$1" program="$2" log="${3:-/dev/null}" _
  DISPLAY="$display" "$program" >"$log" 2>&1 &
  X_PIDS+=($!)
  for _ in $(seq 100); do
    DISPLAY="$display" xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && return 0
    sleep 0.1
  done
  echo "warning: $program does not manage $display within 10 s" >&2
  return 1
}

stop_x_session() {
  local i
  for ((i = ${#X_PIDS[@]} - 1; i >= 0; i--)); do kill "${X_PIDS[i]}" 2>/dev/null || true; done
  for ((i = ${#X_PIDS[@]} - 1; i >= 0; i--)); do wait "${X_PIDS[i]}" 2>/dev/null || true; done
  X_PIDS=()
}
