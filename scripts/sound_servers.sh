# Private sound servers, each with a null sink "nul" as its default sink, whose monitor
# the sound tests and figures record: PulseAudio itself, and the PulseAudio protocol
# served by PipeWire, as current desktops have it. Sourced by scripts/test, scripts/bench
# and scripts/monkey.
#   start_pulseaudio DIR   sets PULSEAUDIO_SERVER
#   start_pipewire DIR     sets PIPEWIRE_SERVER
#   stop_sound_servers
# Each server keeps its sockets, bus and state in its own DIR (made here, mode 700), so
# servers of other runs on this machine are never touched. A failed start says why on
# stderr and returns non-zero; the address is set all the same.

SOUND_PIDS=()

# pulse_answers SERVER : whether SERVER answers pactl within 5 s.
pulse_answers() {
  local _
  for _ in $(seq 50); do
    pactl -s "$1" info >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

# wait_for_socket PATH : whether PATH is a socket within 5 s.
wait_for_socket() {
  local _
  for _ in $(seq 50); do
    [ -S "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

# sound_server_failed DIR WHAT : says so, with the end of the server logs in DIR.
sound_server_failed() {
  echo "warning: $2" >&2
  tail -n 5 "$1"/*.log >&2 2>/dev/null || true
  return 1
}

start_pulseaudio() {
  local dir="$1"
  mkdir -p "$dir"
  chmod 700 "$dir"
  PULSEAUDIO_SERVER="unix:$dir/pulse/native"
  XDG_RUNTIME_DIR="$dir" pulseaudio -n --daemonize=no --exit-idle-time=-1 --log-target=stderr \
    --load="module-null-sink sink_name=nul rate=48000" --load=module-native-protocol-unix \
    >/dev/null 2>"$dir/pulseaudio.log" &
  SOUND_PIDS+=($!)
  pulse_answers "$PULSEAUDIO_SERVER" || sound_server_failed "$dir" "PulseAudio does not answer at $PULSEAUDIO_SERVER" || return 1
  pactl -s "$PULSEAUDIO_SERVER" set-default-sink nul
}

start_pipewire() {
  local dir="$1" p
  mkdir -p "$dir/state" "$dir/config"
  chmod 700 "$dir"
  PIPEWIRE_SERVER="unix:$dir/pulse/native"
  # WirePlumber remembers default devices under XDG_STATE_HOME: a directory of its own
  # keeps this run's choices out of the user's and other runs' servers.
  local env=(env XDG_RUNTIME_DIR="$dir" XDG_STATE_HOME="$dir/state" XDG_CONFIG_HOME="$dir/config"
             DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/bus" PIPEWIRE_RUNTIME_DIR="$dir")
  dbus-daemon --session --nofork --nopidfile --address="unix:path=$dir/bus" >/dev/null 2>"$dir/dbus.log" &
  SOUND_PIDS+=($!)
  wait_for_socket "$dir/bus" || sound_server_failed "$dir" "no session bus for PipeWire" || return 1
  # The order matters: the session manager and the PulseAudio server are clients of pipewire.
  for p in pipewire wireplumber pipewire-pulse; do
    "${env[@]}" "$p" >/dev/null 2>"$dir/$p.log" &
    SOUND_PIDS+=($!)
    [ "$p" = pipewire ] && { wait_for_socket "$dir/pipewire-0" || sound_server_failed "$dir" "pipewire does not start" || return 1; }
  done
  pulse_answers "$PIPEWIRE_SERVER" || sound_server_failed "$dir" "PipeWire's PulseAudio server does not answer at $PIPEWIRE_SERVER" || return 1
  pactl -s "$PIPEWIRE_SERVER" load-module module-null-sink sink_name=nul rate=48000 >/dev/null \
    || sound_server_failed "$dir" "PipeWire takes no null sink" || return 1
  # The default is kept by WirePlumber, which may still be starting: ask until it sticks.
  local _
  for _ in $(seq 50); do
    pactl -s "$PIPEWIRE_SERVER" set-default-sink nul 2>/dev/null
    [ "$(pactl -s "$PIPEWIRE_SERVER" get-default-sink 2>/dev/null)" = nul ] && return 0
    sleep 0.1
  done
  sound_server_failed "$dir" "PipeWire keeps another default sink than nul"
}

stop_sound_servers() {
  local p
  for p in "${SOUND_PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${SOUND_PIDS[@]}"; do wait "$p" 2>/dev/null || true; done
  SOUND_PIDS=()
}
