#!/usr/bin/env bash
# The run command: installs what is missing, builds, starts the demo game
# server and the demo update server on loopback, and plays the bundled demo
# game headless with vorn-host, saving screenshots of frames 150 and 250
# under build/. Extra arguments go to vorn-host.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -G Ninja -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DVORN_TESTS=OFF -DVORN_BENCH=OFF >/dev/null
cmake --build build/release --target vorn-host -j"$(nproc)"

mkdir -p build/demo-writable
port_file=build/demo-writable/demo_server_port
rm -f "$port_file"
python3 tools/demo_server.py --port 0 --port-file "$port_file" --timeout 60 &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -s "$port_file" ] && break; sleep 0.1; done
if [ -s "$port_file" ]; then export VORN_DEMO_PORT="$(cat "$port_file")"; fi

update_port_file=build/demo-writable/demo_update_port
rm -f "$update_port_file"
python3 tools/demo_update/serve_update.py --port 0 --port-file "$update_port_file" --root build/demo-update --timeout 60 &
update_server=$!
trap 'kill "$server" "$update_server" 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -s "$update_port_file" ] && break; sleep 0.1; done
if [ -s "$update_port_file" ]; then export VORN_DEMO_UPDATE_URL="http://127.0.0.1:$(cat "$update_port_file")"; fi

# The picture of frame 150 (the atlas panel, the label and the backdrop).
# Frame 250: the builder-file popup open over the screen.
shot=build/demo-screenshot.png
popup_shot=build/demo-popup.png
build/release/host/vorn-host --res examples/demo/res --writable build/demo-writable --screenshot "150:$shot" \
    --screenshot "250:$popup_shot" "$@"
echo "run-demo: the screenshot of frame 150 is $shot, of frame 250 (the builder popup) $popup_shot"
