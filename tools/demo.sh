#!/usr/bin/env bash
# Installs what is missing, builds Vorasta and runs the demo; the one argument names the scene
# (cubes, the default, scattering, shadowmap or clock).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
exec build/Vorasta.app/Contents/MacOS/vorasta "$@"
