# The Debian packages the editor needs to build, run and test; sourced by the
# other scripts, which install whatever is missing.

BUILD_PACKAGES="cmake g++ make pkg-config qt6-base-dev qt6-translations-l10n libsdl2-dev libicu-dev libxcb1-dev
  fonts-ipafont-gothic fonts-ipafont-mincho fonts-liberation"
TEST_PACKAGES="libbenchmark-dev xvfb xdotool x11-utils python3-xlib python3-numpy imagemagick pulseaudio pulseaudio-utils pipewire pipewire-pulse wireplumber sox
  appstream desktop-file-utils ibus ibus-mozc dbus-x11 fcitx5 fcitx5-mozc fcitx5-frontend-qt6 openbox icewm wmctrl xclip gdb at-spi2-core python3-pyatspi orca
  lintian dpkg-dev file libsm-dev libice-dev
  sway weston xwayland qt6-wayland grim wtype x11-xkb-utils libwayland-dev"
# The libFuzzer build (scripts/fuzz): clang and its fuzzer and sanitizer runtimes.
FUZZ_PACKAGES="clang libclang-rt-14-dev"

# ensure_packages PKG... : installs the packages that are not installed yet.
ensure_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# configure_and_build : builds everything into build/ at the repository root.
configure_and_build() {
  cmake -S "$ROOT" -B "$ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$ROOT/build" -j"$(nproc)"
}
