#!/usr/bin/env bash
# The run command: installs what is missing, builds, and plays the bundled
# demo game headless with vorn-host. Extra arguments go to vorn-host.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -G Ninja -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DVORN_TESTS=OFF -DVORN_BENCH=OFF >/dev/null
cmake --build build/release --target vorn-host -j"$(nproc)"
exec build/release/host/vorn-host --res examples/demo/res --writable build/demo-writable "$@"
