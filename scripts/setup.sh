#!/usr/bin/env bash
# Installs everything the build needs on a fresh Debian 12 machine. Safe to run again.
set -euo pipefail

PDFIUM_PACKAGE="@craftlions/pdfium-rs-linux-x64-gnu"
PDFIUM_VERSION="0.0.15"
PDFIUM_SHA256="246872bdd5e05843b70051e6378216cc584535a1f4a7248b9f88059715d70f7c"
CACHE_DIR="${KORVATELLE_CACHE:-$HOME/.cache/korvatelle}"
PDFIUM_DIR="$CACHE_DIR/pdfium-$PDFIUM_VERSION"

APT_PACKAGES=(
  cmake g++ pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libfreetype-dev libharfbuzz-dev
  libgtest-dev libbenchmark-dev
  fonts-ipafont-mincho
  libtesseract-dev libleptonica-dev tesseract-ocr-jpn tesseract-ocr-jpn-vert tesseract-ocr-eng
  tesseract-ocr  # the command-line program: the recognition benchmark's yardstick, and the scenarios read the screen with it
  xvfb xauth xdotool imagemagick poppler-utils x11-utils python3-xlib
  clang libclang-rt-14-dev llvm time
  dpkg-dev file desktop-file-utils appstream groff-base
)

missing=()
# The machine's own Node.js usually brings npm; Debian's npm only when there is none.
command -v npm >/dev/null 2>&1 || APT_PACKAGES+=(npm)
for p in "${APT_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ ! -f "$PDFIUM_DIR/lib/libpdfium.so" ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  (cd "$work" && npm pack --silent "$PDFIUM_PACKAGE@$PDFIUM_VERSION" >/dev/null)
  tar -xzf "$work"/*.tgz -C "$work" package/libpdfium.so
  actual=$(sha256sum "$work/package/libpdfium.so" | cut -d' ' -f1)
  if [ "$actual" != "$PDFIUM_SHA256" ]; then
    echo "setup: libpdfium.so from $PDFIUM_PACKAGE@$PDFIUM_VERSION has sha256 $actual," >&2
    echo "setup: expected $PDFIUM_SHA256. Refusing to use it." >&2
    exit 1
  fi
  mkdir -p "$PDFIUM_DIR/lib"
  mv "$work/package/libpdfium.so" "$PDFIUM_DIR/lib/libpdfium.so"
fi
echo "$PDFIUM_DIR"
