#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every source, script and CMake file names its licence on its first line (the second after a
# shebang): "SPDX-License-Identifier: MIT". Lists every file that does not.
set -euo pipefail
cd "$1"
command -v git > /dev/null || { echo "SKIP: git is not installed (Debian package git)"; exit 77; }
# The list is git's own; a tree owned by another user (a root run) is still ours to read.
files=$(git -c safe.directory='*' ls-files -- '*.cpp' '*.h' '*.sh' '*.cmake' '*CMakeLists.txt' \
    test run .ci/run 'scripts/*' 2>/dev/null) || { echo "SKIP: not a git checkout"; exit 77; }
missing=()
while IFS= read -r file; do
    [ -n "$file" ] || continue
    first=$(head -n 1 "$file")
    [[ $first == '#!'* ]] && first=$(sed -n 2p "$file")
    [[ $first == *'SPDX-License-Identifier: MIT'* ]] || missing+=("$file")
done <<<"$files"
if [ ${#missing[@]} -ne 0 ]; then
    echo "FAIL: ${#missing[@]} files lack 'SPDX-License-Identifier: MIT' on their first line:"
    printf '  %s\n' "${missing[@]}"
    exit 1
fi
echo "PASS: $(wc -l <<<"$files") files carry the licence line"
