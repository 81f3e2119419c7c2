#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The window's print-dialog tests on a machine whose CUPS has a default queue, as many desktops
# have (a cups-pdf queue named PDF): they must not follow it. A private cupsd stands in for the
# machine's, which needs root to run the cups-pdf backend.
#   print_dialog_default_queue_test.sh HANDLERS_TEST CUPS_SERVER_SCRIPT
set -euo pipefail
handlers_test=$1
server=$2
[ "$(id -u)" -eq 0 ] || { echo "SKIP: needs root: cupsd runs the cups-pdf backend only as root"; exit 77; }
dir=$(mktemp -d)
trap '"$server" stop "$dir" || true; rm -rf "$dir"' EXIT
"$server" start "$dir"
lpadmin -h "$dir/cups.sock" -p PDF -E -v "cups-pdf:/tavrel-$(basename "$dir")" \
    -P /usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd 2> /dev/null
lpadmin -h "$dir/cups.sock" -d PDF
lpstat -h "$dir/cups.sock" -d | grep -q "destination: PDF" || { echo "FAIL: PDF is not the default queue"; exit 1; }
CUPS_SERVER=$dir/cups.sock "$handlers_test" --gtest_filter='*Print*:*Tavrel*'
