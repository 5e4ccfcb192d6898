#!/usr/bin/env bash
# The command-line tool and the reading program start without the recognition engine, the
# window's libraries and the font libraries (saving opens those when it needs them):
#   linkedlibraries.sh EXECUTABLE...
set -euo pipefail
status=0
for exe in "$@"; do
  found=$(ldd "$exe" | grep -Eo 'lib(tesseract|lept|Qt6Gui|Qt6Widgets|harfbuzz[a-z-]*|freetype)\.so[^ ]*' | sort -u || true)
  if [ -n "$found" ]; then
    echo "$(basename "$exe") loads $(tr '\n' ' ' <<<"$found")" >&2
    status=1
  fi
done
exit "$status"
