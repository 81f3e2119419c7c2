#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Without dpkg-shlibdeps, building the Debian package fails, says why, and leaves no package:
# CPack alone would write one that declares none of the libraries the program needs. The tool
# is hidden by mounting /dev/null over it in a private mount namespace, which needs root.
set -euo pipefail
build_dir=$1
[ "$(id -u)" -eq 0 ] ||
    { echo "SKIP: needs root to hide dpkg-shlibdeps in a private mount namespace"; exit 77; }
unshare -m true 2> /dev/null ||
    { echo "SKIP: cannot make a private mount namespace here"; exit 77; }
shlibdeps=$(readlink -f "$(command -v dpkg-shlibdeps)") ||
    { echo "FAIL: dpkg-shlibdeps is not installed, so nothing is hidden" >&2; exit 1; }
work=$(mktemp -d)
# CPack's install step writes its manifest into the build tree; the tree is left as found.
manifest=$build_dir/install_manifest.txt
[ -e "$manifest" ] && manifest=
trap 'rm -rf "$work" ${manifest:+"$manifest"}' EXIT
mkdir -p "$work/home" "$work/tmp"
export HOME=$work/home TMPDIR=$work/tmp

if unshare -m --propagation private sh -c 'mount --bind /dev/null "$1" && shift && exec "$@"' \
        hide "$shlibdeps" cpack --config "$build_dir/CPackConfig.cmake" -G DEB \
        -B "$work/package" > "$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    echo "FAIL: cpack built a package without dpkg-shlibdeps" >&2
    exit 1
fi
cat "$work/cpack.log"
grep -q "dpkg-shlibdeps is missing" "$work/cpack.log" || { echo "FAIL: the failure does not say why" >&2; exit 1; }
if ls "$work"/package/*.deb > /dev/null 2>&1; then
    echo "FAIL: a package was left: $(ls "$work"/package/*.deb)" >&2
    exit 1
fi
echo "PASS"
