#!/bin/sh
# Builds the Debian package from the build folder and runs lintian on it: no error and no warning.
# Usage: check_package.sh BUILD_DIR
set -eu
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cpack --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/*.deb)
# lintian complains on stderr when run as root; only its tags count.
lintian --no-cfg "$deb" >"$work/lintian.txt" 2>/dev/null || true
cat "$work/lintian.txt"
if grep -Eq '^[EW]: ' "$work/lintian.txt"; then
    echo "FAIL: lintian reports errors or warnings" >&2
    exit 1
fi
dpkg-deb -I "$deb" | sed -n 's/^ *\(Depends\|Recommends\|Installed-Size\):/\1:/p'
echo "lintian clean: $(basename "$deb"), $(stat -c %s "$deb") bytes"
