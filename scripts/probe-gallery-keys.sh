#!/bin/sh
# Times the gallery's End and Page Down from outside (XTEST key, DAMAGE repaint) against sxiv's thumbnail
# mode over the same 1,000 snacks, in an X server of its own, and prints the ratios.
# Installs sxiv, Xvfb, xdotool and python3-xlib when missing, and builds the program when it is not built.
# usage: scripts/probe-gallery-keys.sh [probe_keys.py options: --rounds N --count N --frames DIR ...]
# PROBE names another probe of bench/ to run the same way (scripts/probe-gallery-typing.sh).
set -e
cd "$(dirname "$0")/.."
missing=""
for p in sxiv xvfb xauth xdotool python3-xlib python3-pil; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
    echo "Installing:$missing"
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
fi
if [ ! -x build/tastrell ] || [ ! -x build/tastrell-cli ]; then
    ./scripts/build.sh
fi
# A display number of its own: Xvfb writes the one it took to the descriptor given.
displayfile=$(mktemp)
Xvfb -displayfd 5 -screen 0 1700x700x24 -nolisten tcp 5>"$displayfile" >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; rm -f "$displayfile"' EXIT INT TERM
tries=0
while [ ! -s "$displayfile" ]; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ] || ! kill -0 "$xvfb" 2>/dev/null; then
        echo "Xvfb did not start" >&2
        exit 1
    fi
    sleep 0.1
done
DISPLAY=":$(cat "$displayfile")" /usr/bin/python3 "${PROBE:-bench/probe_keys.py}" --tastrell build/tastrell \
    --cli build/tastrell-cli "$@"
