#!/bin/sh
# Sets up, builds and starts the editor. Arguments go to the program (-r: no settings, -d: debug mode).
set -e
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh
exec ./build/tastrell "$@"
