#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package from the build tree, checks it as Debian does (lintian, every error
# and warning fails), unpacks it into a scratch root, checks that the files sit where the desktop
# and software centres look for them and pass their validators, and that the installed program
# starts and keeps running.
set -euo pipefail
build_dir=$1
work=$(mktemp -d)
# CPack's install step writes its manifest into the build tree; the tree is left as found.
manifest=$build_dir/install_manifest.txt
[ -e "$manifest" ] && manifest=
trap 'kill "${pid:-0}" 2>/dev/null || true; rm -rf "$work" ${manifest:+"$manifest"}' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# Nothing the tools or the program write may land in the real home folder or /tmp (lintian
# leaves its mldbm-* files behind there).
mkdir -p "$work/home" "$work/tmp"
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache
export TMPDIR=$work/tmp

cpack --config "$build_dir/CPackConfig.cmake" -G DEB -B "$work/package" > "$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack could not build the package"; }
deb=$(ls "$work"/package/*.deb)
echo "Package: $(basename "$deb")"

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for needed in fonts-wine libqt6widgets6 libqt6printsupport6; do
    grep -q "$needed" <<<"$depends" || fail "Depends lacks $needed"
done

lintian --fail-on error,warning --tag-display-limit 0 "$deb" ||
    fail "lintian reports errors or warnings"

root=$work/root
dpkg -x "$deb" "$root"
desktop=usr/share/applications/io.github.tavrel.Tavrel.desktop
metainfo=usr/share/metainfo/io.github.tavrel.Tavrel.metainfo.xml
for file in usr/bin/tavrel "$desktop" "$metainfo" \
            usr/share/icons/hicolor/64x64/apps/tavrel.png \
            usr/share/icons/hicolor/scalable/apps/tavrel.svg \
            usr/share/man/man1/tavrel.1.gz \
            usr/share/doc/tavrel/copyright usr/share/doc/tavrel/changelog.gz \
            usr/share/doc/tavrel/examples/README.md \
            usr/share/doc/tavrel/examples/board-1000dpi.bmp; do
    [ -f "$root/$file" ] || fail "missing $file"
done
[ -x "$root/usr/bin/tavrel" ] || fail "usr/bin/tavrel is not executable"
file -b "$root/usr/share/icons/hicolor/64x64/apps/tavrel.png" | grep -q '64 x 64, 8-bit/color RGBA' ||
    fail "the 64x64 icon is not a 64 x 64 PNG with alpha"
desktop-file-validate "$root/$desktop" || fail "desktop entry does not validate"
grep -qx 'Exec=tavrel %f' "$root/$desktop" || fail "the desktop entry does not pass the file to open"
# validate-tree also checks that the launchable names the installed desktop entry; --strict
# fails on infos too; only pedantic hints pass (the chosen id has a capital letter).
appstreamcli validate-tree --no-net --strict "$root" || fail "AppStream metadata does not validate"
zgrep -q '/usr/share/doc/tavrel/examples' "$root/usr/share/man/man1/tavrel.1.gz" ||
    fail "the man page does not name the installed samples"
cmp -s "$root/usr/share/doc/tavrel/examples/board-1000dpi.bmp" \
    "$(dirname "$0")/../../samples/board-1000dpi.bmp" ||
    fail "the installed sample differs from samples/board-1000dpi.bmp"
# What a user reads before starting the program names every way of marking and measuring.
description=$(dpkg-deb -f "$deb" Description)
for gesture in Ctrl+R Shift+click Ctrl+click; do
    zgrep -qF "$gesture" "$root/usr/share/man/man1/tavrel.1.gz" || fail "the man page lacks $gesture"
    grep -qF "$gesture" "$root/$metainfo" || fail "the AppStream metadata lacks $gesture"
    grep -qF "$gesture" <<<"$description" || fail "the package description lacks $gesture"
done
version=$(dpkg-deb -f "$deb" Version)
zgrep -q "Tavrel $version" "$root/usr/share/man/man1/tavrel.1.gz" ||
    fail "man page does not carry version $version"
zcat "$root/usr/share/doc/tavrel/changelog.gz" | head -n 1 | grep -q "^tavrel ($version)" ||
    fail "the changelog's last entry is not version $version"
grep -q "release version=\"$version\"" "$root/$metainfo" ||
    fail "the AppStream metadata lacks release $version"

QT_QPA_PLATFORM=offscreen "$root/usr/bin/tavrel" > "$work/run.log" 2>&1 &
pid=$!
sleep 3
kill -0 "$pid" 2>/dev/null || { cat "$work/run.log"; fail "the installed program did not keep running"; }
echo "The installed program is running; ending it."
kill "$pid"
wait "$pid" 2>/dev/null || true
echo "PASS"
