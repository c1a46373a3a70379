#!/bin/sh
# Installs what building, running and testing need; does nothing when all is present.
set -eu
cd "$(dirname "$0")/.."

BUILD_PACKAGES="cmake g++ make pkg-config libwebkit2gtk-4.1-dev libgtk-3-dev libsoup-3.0-dev libsecret-1-dev
  libbrotli-dev nlohmann-json3-dev libgtest-dev nodejs npm"
RUN_PACKAGES="gstreamer1.0-plugins-bad gstreamer1.0-libav gstreamer1.0-gl"
TEST_PACKAGES="xvfb xauth x11-utils libx11-dev dbus-x11 dbus libglib2.0-bin procps gnome-keyring libsecret-tools webkit2gtk-driver xdotool imagemagick
  chromium iproute2 desktop-file-utils appstream ffmpeg python3-gi gir1.2-atspi-2.0 openbox"

case "${1:-all}" in
  run) wanted="$BUILD_PACKAGES $RUN_PACKAGES" ;;
  # The demo service makes its clips with ffmpeg.
  demo) wanted="$BUILD_PACKAGES $RUN_PACKAGES ffmpeg" ;;
  *) wanted="$BUILD_PACKAGES $RUN_PACKAGES $TEST_PACKAGES" ;;
esac

missing=""
for pkg in $wanted; do
  # Node may come from elsewhere than Debian's package; a working node and npm will do.
  case "$pkg" in
    nodejs) command -v node >/dev/null 2>&1 && continue ;;
    npm) command -v npm >/dev/null 2>&1 && continue ;;
  esac
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing="$missing $pkg"
done

if [ -n "$missing" ]; then
  echo "Installing:$missing"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  # shellcheck disable=SC2086
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
fi

# npm ci only when the installed tree is not the one the lock file describes.
for dir in page testing; do
  if [ ! -f "$dir/node_modules/.package-lock.json" ] || [ "$dir/package-lock.json" -nt "$dir/node_modules/.package-lock.json" ]; then
    (cd "$dir" && npm ci --no-audit --no-fund)
  fi
done
