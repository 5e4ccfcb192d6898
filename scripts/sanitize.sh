#!/usr/bin/env bash
# Builds the library, the tools, the tests and the fuzz targets with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer into ./build-sanitize, and runs every test there, including one pass
# of each fuzz target over its seeds.
set -euo pipefail
cd "$(dirname "$0")/.."
pdfium_dir=$(bash scripts/setup.sh sanitize | tail -n 1)
cmake --preset sanitize -DKORVATELLE_PDFIUM_DIR="$pdfium_dir" >/dev/null
cmake --build --preset sanitize -j"$(nproc)" >/dev/null
# The end-to-end scenarios drive the normal build from outside; they are not repeated here.
ctest --preset sanitize -j"$(nproc)" -E '^e2e$' "$@"
