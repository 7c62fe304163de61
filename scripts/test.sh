#!/bin/sh
# Sets up, builds and runs every test: the unit and window tests, then the fuzz target over its corpus
# and for 30 seconds of new inputs.
set -e
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh
(cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2)
./scripts/fuzz.sh 30
