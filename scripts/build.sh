#!/usr/bin/env bash
# Installs what is missing and builds the CMake preset 'default' into ./build. Prints nothing but
# errors on success.
#   bash scripts/build.sh [test|run]   test: everything (the default); run: the program and the
#                                      sample PDF, without the tests and what only they need
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-test}
pdfium_dir=$(bash scripts/setup.sh "$mode" | tail -n 1)
if [ "$mode" = run ]; then
  cmake --preset default -DKORVATELLE_PDFIUM_DIR="$pdfium_dir" -DBUILD_TESTING=OFF >/dev/null
  cmake --build --preset default -j"$(nproc)" --target korvatelle sample >/dev/null
else
  cmake --preset default -DKORVATELLE_PDFIUM_DIR="$pdfium_dir" -DBUILD_TESTING=ON >/dev/null
  cmake --build --preset default -j"$(nproc)" >/dev/null
fi
