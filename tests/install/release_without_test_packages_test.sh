#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The release preset configures and builds the program and its Debian package on a machine
# with the build packages only, as ./run and the package route do on a fresh Debian: every file
# of the test packages that the build packages do not pull in themselves (GoogleTest, GoogleMock,
# Google Benchmark, ...) is hidden by an overlay of /usr in a private mount namespace, which
# needs root. The build goes into a folder of its own; ccache only where the caller set it up
# (CMAKE_CXX_COMPILER_LAUNCHER).
#   release_without_test_packages_test.sh <source folder> <scratch parent folder>
set -euo pipefail
source_dir=$1
[ "$(id -u)" -eq 0 ] ||
    { echo "SKIP: needs root to hide the test packages in a private mount namespace"; exit 77; }
unshare -m true 2> /dev/null ||
    { echo "SKIP: cannot make a private mount namespace here"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d "$2/release-without-test-packages.XXXXXX")
trap 'rm -rf --one-file-system "$work"' EXIT
mkdir -p "$work/home" "$work/tmp" "$work/whiteouts"

source "$source_dir/scripts/deps.sh"
needed_by_build=$(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts \
    --no-breaks --no-replaces --no-enhances "${TAVREL_BUILD_PACKAGES[@]}" | grep -v '^ ')
hidden=()
for package in "${TAVREL_TEST_PACKAGES[@]}"; do
    grep -qxF "$package" <<<"$needed_by_build" && continue
    dpkg-query -W -f='${Status}' "$package" 2> /dev/null | grep -q 'install ok installed' ||
        continue
    hidden+=("$package")
done
for library in libgtest-dev libgmock-dev libbenchmark-dev; do
    [[ " ${hidden[*]} " == *" $library "* ]] || fail "$library is not installed, so nothing proves it unneeded"
done
echo "Hidden: ${hidden[*]}"
# An overlay whiteout (a character device 0:0) for every file and link they installed where a
# build looks: all of /usr but the data in /usr/share (thousands of files of lintian and git),
# whose CMake and pkg-config files stay hidden.
dpkg -L "${hidden[@]}" | grep -E '^/usr/' | grep -Ev '^/usr/share/' |
    cat - <(dpkg -L "${hidden[@]}" | grep -E '^/usr/share/(cmake|pkgconfig|[^/]+/cmake)/') |
    sort -u | while IFS= read -r path; do
        [ -d "$path" ] && [ ! -L "$path" ] && continue
        whiteout=$work/whiteouts/${path#/usr/}
        [ -d "${whiteout%/*}" ] || mkdir -p "${whiteout%/*}"
        [ -e "$whiteout" ] || mknod "$whiteout" c 0 0
    done

export HOME=$work/home TMPDIR=$work/tmp
build=$work/build
# Inside: /usr without them, then the release preset as the package route runs it.
status=0
unshare -m --propagation private bash -euo pipefail -c '
        mount -t overlay tavrel-hide -o "lowerdir=$1/whiteouts:/usr" /usr ||
            { echo "SKIP: cannot lay an overlay over /usr here"; exit 77; }
        for gone in /usr/include/gtest/gtest.h /usr/include/gmock/gmock.h \
                     /usr/include/benchmark/benchmark.h; do
            [ ! -e "$gone" ] || { echo "$gone is still seen"; exit 1; }
        done
        cd "$2"
        cmake --preset release -B "$1/build" > "$1/configure.log" 2>&1 ||
            { cat "$1/configure.log"; echo "the release preset does not configure"; exit 1; }
        cmake --build "$1/build" > "$1/build.log" 2>&1 ||
            { tail -n 40 "$1/build.log"; echo "the release preset does not build"; exit 1; }
        cpack --config "$1/build/CPackConfig.cmake" -G DEB -B "$1/package" > "$1/cpack.log" 2>&1 ||
            { cat "$1/cpack.log"; echo "cpack could not build the package"; exit 1; }
    ' hide "$work" "$source_dir" || status=$?
[ "$status" -ne 77 ] || exit 77
[ "$status" -eq 0 ] || fail "without the test packages (see above)"
deb=$(ls "$work"/package/*.deb) || fail "cpack left no package"
echo "Package: $(basename "$deb"), built without: ${hidden[*]}"
"$build/ui/tavrel" --version || fail "the program built does not start"
echo "PASS"
