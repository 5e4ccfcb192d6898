#!/usr/bin/env bash
# Builds the program and starts it on the bundled sample PDF, or on the file named.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh run
exec ./build/korvatelle "${1:-build/sample.pdf}"
