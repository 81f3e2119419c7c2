#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The arrows between the folders (README, "For developers"): every include of ours is written
# from the project root, names a file that is there, and goes only where its folder may reach:
#   core                nothing but core
#   platform/controls   core
#   platform/jobs       core, controls
#   platform/marking    core, controls, jobs
#   platform/pictures   core, controls, jobs
#   platform/printing   core, controls, jobs
#   platform (others)   core, platform
#   ui                  core, platform
# A file at the top of platform/, not yet in a folder, may be used by every folder of platform/.
# Lists every include that breaks them.
set -euo pipefail
cd "$1"
files=$(git ls-files -- 'core/*' 'platform/*' 'ui/*' 'tests/*' 'bench/*' 'fuzz/*' 'tools/*' \
    2>/dev/null | grep -E '\.(cpp|h)$') || { echo "SKIP: not a git checkout"; exit 77; }

# The folders a file in $1 may include from, as path prefixes.
allowed() {
    case $1 in
        core/*) echo "core/" ;;
        platform/controls/*) echo "core/ platform/controls/" ;;
        platform/jobs/*) echo "core/ platform/controls/ platform/jobs/" ;;
        platform/marking/*) echo "core/ platform/controls/ platform/jobs/ platform/marking/" ;;
        platform/pictures/*) echo "core/ platform/controls/ platform/jobs/ platform/pictures/" ;;
        platform/printing/*) echo "core/ platform/controls/ platform/jobs/ platform/printing/" ;;
        platform/*) echo "core/ platform/" ;;
        ui/*) echo "core/ platform/ ui/" ;;
        *) echo "" ;; # tests, benchmarks, fuzzers and tools may include anything of ours
    esac
}

broken=()
while IFS= read -r file; do
    [ -n "$file" ] || continue
    prefixes=$(allowed "$file")
    while IFS= read -r included; do
        [ -n "$included" ] || continue
        [[ $included == *.moc ]] && continue
        if [ ! -f "$included" ]; then
            broken+=("$file: \"$included\" is not a path from the project root")
            continue
        fi
        [ -n "$prefixes" ] || continue
        ok=0
        [[ $file == platform/* && $included =~ ^platform/[^/]+$ ]] && ok=1
        for prefix in $prefixes; do
            [[ $included == "$prefix"* ]] && ok=1
        done
        [ $ok -eq 1 ] || broken+=("$file: \"$included\" is outside $prefixes")
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done <<<"$files"
if [ ${#broken[@]} -ne 0 ]; then
    echo "FAIL: ${#broken[@]} includes break the folders' rules:"
    printf '  %s\n' "${broken[@]}"
    exit 1
fi
echo "PASS: the includes of $(wc -l <<<"$files") files follow the folders' rules"
