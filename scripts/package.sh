#!/usr/bin/env bash
# Builds the Debian package build/korvatelle_VERSION_amd64.deb (installs what is missing first).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
rm -f build/korvatelle_*.deb
(cd build && cpack >/dev/null)
ls build/korvatelle_*.deb
