#!/usr/bin/env bash
# The test command: installs what is missing, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs the whole suite; the threaded suites
# also run in a ThreadSanitizer tree (first, so the full run reports last).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
JOBS=$(nproc)

cmake -G Ninja -S . -B build/tsan -DVORN_SANITIZE=thread -DVORN_BENCH=OFF >/dev/null
cmake --build build/tsan --target threaded_tests -j"$JOBS"
(cd build/tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --output-on-failure -L threaded -j"$JOBS")

cmake -G Ninja -S . -B build/asan -DVORN_SANITIZE=address >/dev/null
cmake --build build/asan -j"$JOBS"
(cd build/asan && ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1" ctest --output-on-failure -j"$JOBS")
