#!/bin/sh
# Sets up, builds and runs every test: the unit, window and end-to-end tests, then all of them again
# built with AddressSanitizer and UndefinedBehaviorSanitizer, then the fuzz targets over their corpora and
# for 30 seconds of new inputs.
set -e
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh
(cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2)
./scripts/sanitize.sh
./scripts/fuzz.sh 30
