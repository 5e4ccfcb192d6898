#!/usr/bin/env bash
# Installs what is missing and builds into ./build. Prints nothing but errors on success.
set -euo pipefail
cd "$(dirname "$0")/.."
pdfium_dir=$(bash scripts/setup.sh | tail -n 1)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVATELLE_PDFIUM_DIR="$pdfium_dir" >/dev/null
cmake --build build -j"$(nproc)" >/dev/null
