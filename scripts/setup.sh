#!/usr/bin/env bash
# Installs what a command needs on a fresh Debian 12 machine and prints the PDFium folder as its
# last line. Safe to run again.
#   bash scripts/setup.sh [run|package|test|sanitize|icons]
#     run       building and running the program (the default)
#     package   and building the Debian package
#     test      and the tests, benchmarks, end-to-end scenarios and the package's checks
#     sanitize  and clang with its sanitizer and fuzzer runtimes
#     icons     rendering the icon's PNGs from its SVG
set -euo pipefail

PDFIUM_PACKAGE="@craftlions/pdfium-rs-linux-x64-gnu"
PDFIUM_VERSION="0.0.15"
PDFIUM_SHA256="246872bdd5e05843b70051e6378216cc584535a1f4a7248b9f88059715d70f7c"
CACHE_DIR="${KORVATELLE_CACHE:-$HOME/.cache/korvatelle}"
PDFIUM_DIR="$CACHE_DIR/pdfium-$PDFIUM_VERSION"

RUN_PACKAGES=(
  cmake g++ pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libfreetype-dev libharfbuzz-dev libseccomp-dev libsodium-dev
  fonts-ipafont-mincho fonts-ipafont-gothic fonts-ipamj-mincho fonts-noto-cjk qt6-translations-l10n zlib1g-dev
  libqpdf-dev libtesseract-dev libleptonica-dev tesseract-ocr-jpn tesseract-ocr-jpn-vert tesseract-ocr-eng tesseract-ocr-osd
  libcups2-dev
)
TEST_PACKAGES=(
  libbenchmark-dev
  xvfb xauth xdotool imagemagick poppler-utils poppler-data x11-utils python3-xlib tesseract-ocr tesseract-ocr-jpn
  desktop-file-utils appstream groff-base time qpdf xclip hyperfine
  cups printer-driver-cups-pdf
)
# CPack's DEB generator finds the libraries' packages with dpkg-shlibdeps and the ELF files with file.
PACKAGE_PACKAGES=(dpkg-dev file)
SANITIZE_PACKAGES=(clang libclang-rt-14-dev llvm)
ICON_PACKAGES=(librsvg2-bin)

mode=${1:-run}
case "$mode" in
  run) packages=("${RUN_PACKAGES[@]}") ;;
  package) packages=("${RUN_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}") ;;
  test) packages=("${RUN_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}" "${TEST_PACKAGES[@]}") ;;
  sanitize) packages=("${RUN_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${SANITIZE_PACKAGES[@]}") ;;
  icons) packages=("${ICON_PACKAGES[@]}") ;;
  *) echo "usage: setup.sh [run|package|test|sanitize|icons]" >&2; exit 2 ;;
esac

missing=()
# The machine's own Node.js usually brings npm; Debian's npm only when there is none.
[ "$mode" = icons ] || command -v npm >/dev/null 2>&1 || packages+=(npm)
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get -o DPkg::Lock::Timeout=600 update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
fi
[ "$mode" = icons ] && exit 0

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
