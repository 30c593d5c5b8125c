#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks what a desktop finds
# there: both programs, a valid menu entry that starts the installed window,
# the icon in every size, a valid AppStream description and the man page.
# Usage: check-install.sh BUILD_DIR PREFIX [CMAKE]
set -euo pipefail
build=$1
prefix=$2
cmake=${3:-cmake}
id=io.github.tervala.Tervala

fail() { echo "FAIL: $*" >&2; exit 1; }

# A prefix the menu entry could not name is refused before anything is copied.
refused="$prefix-\$HOME"
rm -rf "$refused"
if output=$("$cmake" --install "$build" --prefix "$refused" 2>&1); then
  fail "installed into $refused"
fi
grep -qF 'The install prefix may not contain' <<< "$output" || fail "no clear message for $refused: $output"
[ ! -e "$refused" ] || fail "a refused install wrote into $refused"

rm -rf "$prefix"
"$cmake" --install "$build" --prefix "$prefix" > /dev/null

for file in bin/tervala bin/tervala-cli \
            share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
            share/icons/hicolor/scalable/apps/$id.svg \
            share/icons/hicolor/48x48/apps/$id.png share/icons/hicolor/256x256/apps/$id.png \
            share/man/man1/tervala-cli.1; do
  [ -s "$prefix/$file" ] || fail "not installed: $file"
done
[ -x "$prefix/bin/tervala" ] && [ -x "$prefix/bin/tervala-cli" ] || fail "the programs are not executable"

# A PNG states its width and height in bytes 16 to 23.
for size in 48 256; do
  read -r -a header <<< "$(od -An -tu1 -j16 -N8 "$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png")"
  width=$(( (header[2] << 8) | header[3] ))
  height=$(( (header[6] << 8) | header[7] ))
  [ "$width" = "$size" ] && [ "$height" = "$size" ] || fail "the ${size}x${size} icon is ${width}x${height}"
done

entry="$prefix/share/applications/$id.desktop"
report=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $report"
[ -z "$report" ] || fail "desktop-file-validate: $report"
# The entry starts the program just installed, quoted when the path needs it.
expected="$prefix/bin/tervala"
case "$expected" in *' '*) expected="\"$expected\"" ;; esac
grep -qxF "Exec=$expected" "$entry" || fail "Exec is not $expected: $(grep '^Exec=' "$entry")"

report=$(appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" 2>&1) \
  || fail "appstreamcli validate: $report"

man="$prefix/share/man/man1/tervala-cli.1"
grep -q '^\.TH TERVALA-CLI "1"' "$man" || fail "the man page has no title line"
grep -qF -- '\-\-dest' "$man" || fail "the man page lacks the options"
! grep -q '??' "$man" || fail "the man page lost characters: $(grep -m1 '??' "$man")"

version=$("$prefix/bin/tervala-cli" --version) || fail "the installed tervala-cli --version failed"
[[ "$version" == "tervala-cli "* ]] || fail "unexpected version text: $version"
echo "installed and checked: $prefix"
