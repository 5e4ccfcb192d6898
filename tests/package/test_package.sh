#!/usr/bin/env bash
# Builds the Debian package from this build tree, checks its control fields and file list,
# unpacks it into a throw-away root and runs what it installed there.
#   test_package.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset LD_LIBRARY_PATH

fail() { echo "package: $*" >&2; exit 1; }

if ! cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  fail "cpack failed"
fi
deb="$work/out/korvatelle_${version}_amd64.deb"
[ -f "$deb" ] || fail "no korvatelle_${version}_amd64.deb; cpack made: $(cd "$work/out" && ls -- *.deb)"

# Control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = korvatelle ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = amd64 ] || fail "Architecture: $(field Architecture)"
[ -n "$(field Maintainer)" ] && [ -n "$(field Description)" ] || fail "Maintainer or Description missing"
depends=$(field Depends)
names=$(tr ',|' '\n\n' <<<"$depends" | awk '{ print $1 }')
for need in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libharfbuzz0b libharfbuzz-subset0 libfreetype6 \
            libtesseract5 fonts-ipafont-mincho fonts-ipafont-gothic fonts-ipamj-mincho fonts-noto-cjk qt6-translations-l10n \
            tesseract-ocr-jpn tesseract-ocr-jpn-vert tesseract-ocr-osd; do
  grep -qxF "$need" <<<"$names" || fail "Depends lacks $need: $depends"
done
! grep -qi pdfium <<<"$depends" || fail "Depends names PDFium, which the package carries: $depends"

# File list: exactly these, owned by root, executables 755 and the rest 644.
sizes="16 24 32 48 64 128 256"
{
  echo /usr/bin/korvatelle
  echo /usr/bin/korvatelle-text
  echo /usr/lib/korvatelle/korvatelle-reader
  echo /usr/lib/korvatelle/korvatelle-text-ocr
  echo /usr/lib/korvatelle/libpdfium.so
  echo /usr/share/applications/korvatelle.desktop
  for n in $sizes; do echo "/usr/share/icons/hicolor/${n}x${n}/apps/korvatelle.png"; done
  echo /usr/share/icons/hicolor/scalable/apps/korvatelle.svg
  echo /usr/share/man/man1/korvatelle-text.1.gz
  echo /usr/share/man/man1/korvatelle.1.gz
  echo /usr/share/metainfo/org.korvatelle.korvatelle.metainfo.xml
} | sort >"$work/expected"
dpkg-deb -c "$deb" | grep -v '^d' >"$work/listing" || true
awk '{ sub(/^\./, "", $6); print $6 }' "$work/listing" | sort >"$work/files"
diff -u "$work/expected" "$work/files" >&2 || fail "the package's files differ from the list above"
while read -r mode owner _ _ _ path _; do
  [ "$owner" = root/root ] || fail "$path is owned by $owner"
  case "$path" in
    ./usr/bin/* | ./usr/lib/korvatelle/korvatelle-reader | ./usr/lib/korvatelle/korvatelle-text-ocr) want=-rwxr-xr-x ;;
    *) want=-rw-r--r-- ;;
  esac
  [ "$mode" = "$want" ] || fail "$path has mode $mode, not $want"
done <"$work/listing"

root="$(realpath "$work")/root"
dpkg -x "$deb" "$root"

# The executables find PDFium in the private folder, and nothing else of the build.
for exe in bin/korvatelle bin/korvatelle-text lib/korvatelle/korvatelle-reader lib/korvatelle/korvatelle-text-ocr; do
  dynamic=$(readelf -d "$root/usr/$exe")
  runpath=$(sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p' <<<"$dynamic")
  case $exe in
    bin/*) want='$ORIGIN/../lib/korvatelle' ;;
    *) want='$ORIGIN' ;;
  esac
  [ "$runpath" = "$want" ] || fail "$exe has RUNPATH '$runpath'"
  ! grep -q '(RPATH)' <<<"$dynamic" || fail "$exe has an RPATH"
  libs=$(ldd "$root/usr/$exe")
  ! grep -q 'not found' <<<"$libs" || fail "$exe misses libraries: $libs"
  pdfium=$(sed -n 's/^[[:space:]]*libpdfium\.so => \([^ ]*\) .*/\1/p' <<<"$libs")
  [ -n "$pdfium" ] && [ "$(realpath "$pdfium")" = "$root/usr/lib/korvatelle/libpdfium.so" ] ||
    fail "$exe does not take the packaged PDFium: $libs"
done

# The installed tool reads and writes as the build tree's does.
installed="$root/usr/bin/korvatelle-text"
for command in extract info; do
  "$build/korvatelle-text" "$command" "$build/sample.pdf" >"$work/built.$command"
  "$installed" "$command" "$build/sample.pdf" >"$work/installed.$command" ||
    fail "installed korvatelle-text $command failed"
  [ -s "$work/installed.$command" ] || fail "installed korvatelle-text $command printed nothing"
  cmp -s "$work/built.$command" "$work/installed.$command" ||
    fail "installed korvatelle-text $command differs from the build tree's"
done
# The installed tool reads through the installed reading program: a stand-in that leaves a mark.
reader="$root/usr/lib/korvatelle/korvatelle-reader"
mv "$reader" "$reader.real"
printf '#!/bin/sh\ntouch "%s"\nexec "%s" "$@"\n' "$work/reader-ran" "$reader.real" >"$reader"
chmod 755 "$reader"
"$installed" extract "$build/sample.pdf" >/dev/null || fail "installed korvatelle-text read nothing through its reader"
[ -e "$work/reader-ran" ] || fail "installed korvatelle-text did not read through $reader"
mv "$reader.real" "$reader"
# Its recognition is the program in the private folder.
"$installed" ocr --help >"$work/ocr-help.txt" || fail "installed korvatelle-text ocr did not start its recognition"
grep -q 'korvatelle-text ocr' "$work/ocr-help.txt" || fail "installed korvatelle-text ocr --help printed $(cat "$work/ocr-help.txt")"
printf '縦書きと横書き\r\nKorvatelle 0.1\r\n' >"$work/in.txt"
"$installed" write --a4 "$work/in.txt" "$work/out.pdf" || fail "installed korvatelle-text write failed"
"$installed" extract "$work/out.pdf" >"$work/back.txt"
cmp -s "$work/in.txt" "$work/back.txt" || fail "text written and read back by the installed tool changed"

# Desktop entry, icons, metadata and manual pages as the desktop and man read them.
entry="$root/usr/share/applications/korvatelle.desktop"
report=$(desktop-file-validate --no-hints "$entry" 2>&1) && [ -z "$report" ] || fail "desktop-file-validate: $report"
grep -qx 'Icon=korvatelle' "$entry" || fail "the desktop entry does not name the icon korvatelle"
grep -qx 'Exec=korvatelle %f' "$entry" || fail "the desktop entry does not run korvatelle %f"
# A program outside the system folders registers itself at start under the packaged entry's
# name, so it must say the same, but for the path it runs and the TryExec that hides it once gone.
home="$work/home"
user_entry="$home/data/applications/korvatelle.desktop"
HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home" \
  QT_QPA_PLATFORM=offscreen "$root/usr/bin/korvatelle" >/dev/null 2>&1 &
pid=$!
for _ in $(seq 300); do [ -s "$user_entry" ] && break; sleep 0.1; done
kill "$pid" && wait "$pid" || true
[ -s "$user_entry" ] || fail "the installed program wrote no korvatelle.desktop at start"
diff -u <(grep -v '^Exec=' "$entry") <(grep -v '^\(Try\)\?Exec=' "$user_entry") >&2 ||
  fail "the entry written at start differs from the packaged one"
grep -q "^Exec=.*$root/usr/bin/korvatelle.* %f\$" "$user_entry" || fail "the entry written at start runs $(grep '^Exec=' "$user_entry")"
grep -qx "TryExec=$root/usr/bin/korvatelle" "$user_entry" || fail "the entry written at start tries $(grep '^TryExec=' "$user_entry")"
for n in $sizes; do
  size=$(identify -format '%wx%h' "$root/usr/share/icons/hicolor/${n}x${n}/apps/korvatelle.png")
  [ "$size" = "${n}x${n}" ] || fail "the ${n}x${n} icon is $size"
done
report=$(appstreamcli validate-tree --no-net "$root" 2>&1) || fail "appstreamcli validate-tree: $report"
metainfo="$root/usr/share/metainfo/org.korvatelle.korvatelle.metainfo.xml"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo has no release $version"
for page in korvatelle korvatelle-text; do
  report=$(zcat "$root/usr/share/man/man1/$page.1.gz" | groff -k -mandoc -Tutf8 -ww -z 2>&1)
  [ -z "$report" ] || fail "$page.1: $report"
done
