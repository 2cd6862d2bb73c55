#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Idempotent: apt-get
# skips what is already installed. Runs as root or through sudo.
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

packages=(
  build-essential cmake ninja-build pkg-config python3 ccache
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  glslang-tools spirv-cross
  libegl-dev libgl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri
  libpng-dev nlohmann-json3-dev libgcrypt20-dev libcurl4-openssl-dev
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  wine64 xvfb xauth openbox
  libx11-dev libx11-xcb-dev libxcb1-dev libxrandr-dev libxfixes-dev libxext-dev libxss-dev libdbus-1-dev dbus libgtk-3-dev
  xcompmgr x11-apps x11-utils x11-xserver-utils imagemagick xdotool xscreensaver
  trayer libxtst-dev
  clang libclang-rt-14-dev
  nsis osslsigncode zip openssl
  lintian appstream
  # Wayland: the layer surfaces through gtk-layer-shell (the protocol's maintained
  # client library: Debian ships no package with the layer-shell protocol file),
  # xdg-output generated from wayland-protocols, EGL on wl_egl_window; sway headless,
  # foot and grim for the tests.
  libwayland-dev wayland-protocols libgtk-layer-shell-dev
  sway foot grim
)

export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q "${packages[@]}"
# The mingw build of libgcrypt pulls in a full mingw toolchain (win32 thread
# model) through its recommendations; the posix compilers above are the ones used.
$SUDO apt-get install -y -q --no-install-recommends libgcrypt-mingw-w64-dev
