#!/bin/sh
# Times typing into the gallery's search from outside (XTEST key, DAMAGE repaint of the grid) over 50,000
# snacks: the first character right after the gallery opens, and characters typed once it is idle, each
# against a frame of 16 ms. Runs in an X server of its own, as the key probe does.
# usage: scripts/probe-gallery-typing.sh [probe_typing.py options: --rounds N --count N --folder DIR ...]
PROBE=bench/probe_typing.py exec "$(dirname "$0")/probe-gallery-keys.sh" "$@"
