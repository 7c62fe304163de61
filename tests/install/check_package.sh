#!/bin/sh
# Builds the Debian package from the build folder and runs lintian on it at every level, pedantic and
# informational tags included: any tag but the ones explained in docs/desktop.md fails. Prints the
# package's sizes.
# Usage: check_package.sh BUILD_DIR
set -eu
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cpack --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/*.deb)
# lintian complains on stderr when run as root; only its tags count.
lintian --no-cfg -I -E --pedantic "$deb" >"$work/lintian.txt" 2>/dev/null || true
cat "$work/lintian.txt"
# The tags that stay, each explained in docs/desktop.md.
explained='^I: tastrell: hardening-no-fortify-functions \[usr/bin/'
if grep -E '^[EWIPX]: ' "$work/lintian.txt" | grep -Evq "$explained"; then
    echo "FAIL: lintian reports tags not explained in docs/desktop.md" >&2
    exit 1
fi
dpkg-deb -I "$deb" | sed -n 's/^ *\(Depends\|Recommends\|Installed-Size\):/\1:/p'
echo "lintian clean: $(basename "$deb"), $(stat -c %s "$deb") bytes"
