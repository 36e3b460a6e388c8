#!/usr/bin/env bash
# Runs the libFuzzer targets (tests/fuzz, one vorn_add_fuzzer line each).
#
#   bash tools/fuzz.sh TARGET SECONDS   one target, e.g. image or image_fuzz
#   bash tools/fuzz.sh all SECONDS      each target in turn, SECONDS each
#   bash tools/fuzz.sh list             the target names
#
# Builds them in build/fuzz with clang (-fsanitize=fuzzer,address,undefined;
# libvorn with the fuzzer's coverage instrumentation). Each run starts from
# the committed seeds (tests/fuzz/corpus/TARGET, read only; with the
# dictionary tests/fuzz/dict/TARGET.dict when there is one) and keeps what it
# learns in build/fuzz/work/TARGET; a crash, hang (over FUZZ_TIMEOUT seconds,
# default 2), leak, or allocation over FUZZ_MALLOC_MB (default 512) stops the
# target and leaves the input in build/fuzz/artifacts/TARGET/. Mend the
# fault, then copy that input into tests/fuzz/corpus/TARGET/ so the normal
# suite replays it. Exit status 1 when any target found something.
#
# FUZZ_FLAGS adds libFuzzer flags, e.g. "-fork=1 -ignore_crashes=1" to keep
# going after a finding (each one still lands in the artifacts folder);
# FUZZ_SKIP_BUILD=1 runs what was built before (several runs side by side).
set -euo pipefail
cd "$(dirname "$0")/.."
what=${1:-}
seconds=${2:-60}
if [ -z "$what" ]; then
  sed -n '2,/^set -euo/p' "$0" | grep -v '^set' | sed 's/^# \{0,1\}//'
  exit 2
fi
if [ -z "${FUZZ_SKIP_BUILD:-}" ]; then
  bash tools/setup.sh
  CC=clang CXX=clang++ cmake -G Ninja -S . -B build/fuzz -DVORN_SANITIZE=address -DVORN_BENCH=OFF >/dev/null
  cmake --build build/fuzz --target fuzzers -j"${FUZZ_JOBS:-$(nproc)}"
fi

names() { for f in build/fuzz/fuzz/*_fuzz; do basename "$f" _fuzz; done; }
if [ "$what" = list ]; then names; exit 0; fi

run_one() {
  local t=${1%_fuzz}
  local bin=build/fuzz/fuzz/${t}_fuzz
  [ -x "$bin" ] || { echo "fuzz.sh: no target $t (try: bash tools/fuzz.sh list)" >&2; return 2; }
  local work=build/fuzz/work/$t art=build/fuzz/artifacts/$t tmp=build/fuzz/tmp/$t
  rm -rf "$tmp"
  mkdir -p "$work" "$art" "$tmp"
  echo "== $t: $seconds s (seeds tests/fuzz/corpus/$t, new inputs $work)"
  local rc=0 dict=() before
  before=$(ls "$art" | wc -l)
  [ -f "tests/fuzz/dict/$t.dict" ] && dict=(-dict="tests/fuzz/dict/$t.dict")
  TMPDIR=$PWD/$tmp ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=0" \
    UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    "$bin" "$work" "tests/fuzz/corpus/$t" -max_total_time="$seconds" -timeout="${FUZZ_TIMEOUT:-2}" \
    -rss_limit_mb="${FUZZ_RSS_MB:-2048}" -malloc_limit_mb="${FUZZ_MALLOC_MB:-512}" \
    -artifact_prefix="$art/" -print_final_stats=1 -close_fd_mask=1 "${dict[@]}" ${FUZZ_FLAGS:-} || rc=$?
  rm -rf "$tmp"
  # In fork mode (FUZZ_FLAGS="-fork=1 -ignore_crashes=1 ...") findings do
  # not stop the run: they show as new artifacts.
  [ $rc -eq 0 ] && [ "$(ls "$art" | wc -l)" -gt "$before" ] && rc=1
  if [ $rc -ne 0 ]; then echo "== $t: FOUND something (exit $rc), see $art/"; else echo "== $t: clean"; fi
  return $rc
}

if [ "$what" = all ]; then
  failed=()
  for t in $(names); do run_one "$t" || failed+=("$t"); done
  if [ ${#failed[@]} -gt 0 ]; then echo "fuzz.sh: findings in: ${failed[*]}"; exit 1; fi
  echo "fuzz.sh: every target ran clean for $seconds s"
else
  run_one "$what"
fi
