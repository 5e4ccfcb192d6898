#!/usr/bin/env bash
# Builds the Debian package build/korvatelle_VERSION_amd64.deb: installs what is missing, builds
# what the package holds (CMake preset 'default', without the tests) and packs it with CPack.
set -euo pipefail
cd "$(dirname "$0")/.."
pdfium_dir=$(bash scripts/setup.sh package | tail -n 1)
cmake --preset default -DKORVATELLE_PDFIUM_DIR="$pdfium_dir" -DBUILD_TESTING=OFF >/dev/null
cmake --build --preset default -j"$(nproc)" --target packaged >/dev/null
rm -f build/korvatelle_*.deb
(cd build && cpack >/dev/null)
ls build/korvatelle_*.deb
