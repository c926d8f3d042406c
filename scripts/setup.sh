#!/usr/bin/env bash
# Installs everything Veltoro needs to build and test on Debian 12, then builds
# libpd (from Debian's puredata source package) into a cache outside the checkout.
# Idempotent: a second run only checks and returns.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
top="$(dirname "$here")"
cache="${VELTORO_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/veltoro}"

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

packages=(
  build-essential dpkg-dev cmake ninja-build pkg-config clang-format
  libgtest-dev libgmock-dev libbenchmark-dev
  libasound2-dev libpulse-dev
  libsqlite3-dev libsqlitecpp-dev sqlcipher
  libavformat-dev libavcodec-dev libswresample-dev libavutil-dev libswscale-dev ffmpeg
  qt6-base-dev qt6-charts-dev libqt6opengl6-dev qt6-svg-dev qt6-tools-dev
  ableton-link-dev libasio-dev
  xvfb xauth desktop-file-utils
  openbox x11-utils xdotool   # a window manager and its tools, for the two-process window test
  jackd2 libjack-jackd2-dev    # an audio server the tests can stop under a running stream
  libasound2-plugins           # ALSA's pulse PCM: a stand-in sound card at the real pace, for the ALSA device's tests
  xdg-utils shared-mime-info
  fonts-roboto-unhinted
  iproute2 util-linux dbus-daemon pulseaudio pulseaudio-utils
  strace                       # holds a JACK client inside its open of JACK's store, for the tests of a locked store
  pipewire wireplumber pipewire-pulse   # the desktop's other sound server, for the device's tests (not pipewire-alsa)
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

# libpd: Debian ships Pure Data's source, which carries libpd's C core; we build it
# with our own CMake file as a single-instance static library.
# The marker holds the digest of the build file it was built with, so a change to
# that file builds libpd again.
libpd_prefix="$cache/libpd"
libpd_recipe="$(sha256sum "$top/cmake/libpd/CMakeLists.txt" | cut -d ' ' -f 1)"
src_root="$cache/puredata-src"
need_libpd=0
need_source=0
if [ "$(cat "$libpd_prefix/.built" 2>/dev/null)" != "$libpd_recipe" ]; then
  need_libpd=1
  ls -d "$src_root"/puredata-*/src >/dev/null 2>&1 || need_source=1
fi
if [ "$need_source" -eq 1 ] && ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ \
  && ! grep -qs '^deb-src' /etc/apt/sources.list; then
  # Enable source packages from the machine's own Debian sources entry.
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
      | as_root tee /etc/apt/sources.list.d/veltoro-deb-src.sources >/dev/null
  elif [ -f /etc/apt/sources.list ]; then
    grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' \
      | as_root tee /etc/apt/sources.list.d/veltoro-deb-src.list >/dev/null
  fi
fi
# One update serves both: the package lists may be missing or hold no source entries
# yet (a new entry, or lists removed after the packages were installed).
if [ "${#missing[@]}" -gt 0 ] || [ "$need_source" -eq 1 ]; then
  as_root apt-get update -q
fi
if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

if [ "$need_libpd" -eq 1 ]; then
  if [ "$need_source" -eq 1 ]; then
    rm -rf "$src_root" && mkdir -p "$src_root"
    (cd "$src_root" && apt-get source -q --download-only puredata && dpkg-source -x puredata_*.dsc >/dev/null)
  fi
  pd_src="$(ls -d "$src_root"/puredata-*/ | head -n 1)"
  echo "setup: building libpd from $pd_src"
  # A fresh build folder: an old one may have been made from another checkout.
  rm -rf "$cache/libpd-build"
  cmake -S "$top/cmake/libpd" -B "$cache/libpd-build" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release -DPD_SOURCE_DIR="$pd_src" -DCMAKE_INSTALL_PREFIX="$libpd_prefix" >/dev/null
  cmake --build "$cache/libpd-build"
  cmake --install "$cache/libpd-build" >/dev/null
  echo "$libpd_recipe" >"$libpd_prefix/.built"
fi
echo "setup: libpd ready in $libpd_prefix"
