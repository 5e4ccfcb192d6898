#!/usr/bin/env bash
# Builds the program and starts it on the bundled sample PDF.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
exec ./build/korvatelle "${1:-build/sample.pdf}"
