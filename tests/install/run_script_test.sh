#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# ./run from another folder: the program starts in the folder the command was typed in, so a
# capture named relative to it opens, and gets its arguments unchanged; the build itself runs in
# the tree, where the presets are. A copy of ./run in a scratch tree, with stand-ins for the
# package installer, cmake and the program, shows where each ran and with what.
#   run_script_test.sh <source folder>
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
tree="$work/tree with blanks"
mkdir -p "$tree/scripts" "$tree/build-release/ui" "$work/bin" "$work/boards"
cp "$1/run" "$tree/run"
cat > "$tree/scripts/deps.sh" <<'STUB'
TAVREL_BUILD_PACKAGES=(cmake)
tavrel_install_packages() { :; }
STUB
cat > "$work/bin/cmake" <<'STUB'
#!/bin/sh
echo "cmake in $PWD: $*" >> "$LOG"
STUB
cat > "$tree/build-release/ui/tavrel" <<'STUB'
#!/bin/sh
echo "tavrel in $PWD:$(printf ' [%s]' "$@")" >> "$LOG"
STUB
chmod +x "$work/bin/cmake" "$tree/build-release/ui/tavrel"
export LOG=$work/log PATH=$work/bin:$PATH

(cd "$work/boards" && "$tree/run" board.bmp "two words")
cat "$LOG"
expected="cmake in $tree: --preset release
cmake in $tree: --build --preset release
tavrel in $work/boards: [board.bmp] [two words]"
[ "$(cat "$LOG")" = "$expected" ] || fail "expected:
$expected"
echo "PASS"
