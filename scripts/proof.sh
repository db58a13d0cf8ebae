#!/usr/bin/env bash
# The proof of behaviour, in four parts, each timed:
#   1. the golden replays give their digests with a gcc debug build, a gcc
#      optimised build and a clang optimised build (determinism across builds),
#      and with each build the sync test: every golden, and 100 robot matches
#      against their straight runs, going back R ticks at every match pass and
#      playing them again (R 8 for the goldens; for the robots 4 in the debug
#      build, which is slow, and 15 in the others);
#   2. with address and undefined-behaviour sanitizers (ZV_SANITIZE): every
#      unit test, the window host's unit tests, the fuzz corpus replays, and
#      one start and quit of the live program under Xvfb (the window host's
#      parts skipped, saying so, where the build with it does not configure);
#   3. the soak: every combination of planet, gravity and robots for 30
#      minutes of game time each, invariants checked on every tick, sanitized;
#   4. the fuzz targets (input log, key stream, network packets) under
#      libFuzzer for a bounded time each.
# Any difference, sanitizer report, invariant fault or fuzzer finding fails it.
#
#   scripts/proof.sh [PART...]   PART: golden sanitize soak fuzz (default: all)
#   ZV_FUZZ_SECONDS (60), ZV_SOAK_MINUTES (30), ZV_PROOF_JOBS (nproc)
#
# Builds live in build-proof/. Pictures of a golden difference go to
# build-proof/golden-diff/BUILD/NAME/; fuzzer findings to build-proof/fuzz-work/.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
OUT=$ROOT/build-proof
JOBS=${ZV_PROOF_JOBS:-$(nproc)}
FUZZ_SECONDS=${ZV_FUZZ_SECONDS:-60}
SOAK_MINUTES=${ZV_SOAK_MINUTES:-30}
PARTS=("$@")
[[ ${#PARTS[@]} -gt 0 ]] || PARTS=(golden sanitize soak fuzz)

scripts/deps.sh test

export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

TIMES=()
FAILED=()
timed() {
  local name=$1 start status=0
  shift
  start=$(date +%s)
  echo "==== $name"
  "$@" || status=$?
  TIMES+=("$(printf '%-28s %5d s%s' "$name" $(( $(date +%s) - start )) "$([[ $status == 0 ]] || echo '   FAILED')")")
  [[ $status == 0 ]] || FAILED+=("$name")
}

# configure DIR CXX BUILD_TYPE CXXFLAGS [cmake options...]
configure() {
  local dir=$1 cxx=$2 type=$3 flags=$4
  shift 4
  cmake -S "$ROOT" -B "$OUT/$dir" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE="$type" \
    -DCMAKE_CXX_FLAGS="$flags" -DZV_LIVE=OFF "$@" >"$OUT/$dir.configure.log" 2>&1 ||
    { cat "$OUT/$dir.configure.log"; return 1; }
}

build() {
  local dir=$1
  shift
  cmake --build "$OUT/$dir" -j "$JOBS" --target "$@" >"$OUT/$dir.build.log" 2>&1 ||
    { tail -50 "$OUT/$dir.build.log"; return 1; }
}

golden_with() {
  local dir=$1 cxx=$2 type=$3
  configure "$dir" "$cxx" "$type" "" && build "$dir" zorvanek_golden &&
    "$OUT/$dir/tests/zorvanek_golden" check "$ROOT/tests/data/golden" --out "$OUT/golden-diff/$dir"
}

# sync_with DIR ROBOT_R: the sync test of the goldens and of 100 robot matches.
sync_with() {
  local dir=$1 robotsBack=$2
  # Each golden's line but the "ok" ones: what differs, and the totals.
  "$OUT/$dir/tests/zorvanek_golden" check "$ROOT/tests/data/golden" --sync-test 8 --out "$OUT/golden-diff/$dir-sync" |
    grep -v '^ok ' &&
    "$OUT/$dir/tests/zorvanek_golden" sync-robots 100 "$robotsBack" 2 "$JOBS"
}

# With the window host where it configures (SDL and the rest present).
SAN_LIVE=OFF
sanitized_build() {
  local targets=(zorvanek_tests zorvanek_soak zorvanek_fuzz_input_log zorvanek_fuzz_key_stream zorvanek_fuzz_packet)
  SAN_LIVE=ON
  if ! configure sanitize g++ RelWithDebInfo "" -DZV_SANITIZE=ON -DZV_LIVE=ON; then
    echo "SKIP the window host: the build with it does not configure (see above)"
    SAN_LIVE=OFF
    configure sanitize g++ RelWithDebInfo "" -DZV_SANITIZE=ON || return 1
  fi
  [[ $SAN_LIVE == OFF ]] || targets+=(zorvanek zorvanek_live_tests)
  build sanitize "${targets[@]}"
}

sanitized_tests() {
  local t="$OUT/sanitize/tests"
  "$t/zorvanek_tests" --gtest_brief=1 &&
    { [[ $SAN_LIVE == OFF ]] || "$t/zorvanek_live_tests" --gtest_brief=1; } &&
    "$t/zorvanek_fuzz_input_log" "$ROOT/tests/fuzz/corpus/input_log" &&
    "$t/zorvanek_fuzz_key_stream" "$ROOT/tests/fuzz/corpus/key_stream" &&
    "$t/zorvanek_fuzz_packet" "$ROOT/tests/fuzz/corpus/packet"
}

sanitized_live() {
  if [[ $SAN_LIVE == OFF ]]; then
    echo "SKIP live start and quit: no window host in the sanitized build"
    return 0
  fi
  bash "$ROOT/tests/proof/live_start_quit.sh" "$OUT/sanitize/zorvanek" "$OUT/live-work"
}

soak() {
  mkdir -p "$OUT/soak-logs"
  "$OUT/sanitize/tests/zorvanek_soak" --minutes "$SOAK_MINUTES" --logs "$OUT/soak-logs"
}

fuzz_build() {
  configure fuzz clang++ RelWithDebInfo "-fsanitize=fuzzer-no-link" -DZV_SANITIZE=ON -DZV_LIBFUZZER=ON &&
    build fuzz zorvanek_fuzz_input_log zorvanek_fuzz_key_stream zorvanek_fuzz_packet
}

# fuzz TARGET: fuzzes from a copy of the committed corpus; prints the speed.
fuzz_one() {
  local target=$1 work="$OUT/fuzz-work/$1" status=0
  rm -rf "$work"
  mkdir -p "$work/corpus" "$work/findings"
  cp "$ROOT/tests/fuzz/corpus/$target/"* "$work/corpus/"
  "$OUT/fuzz/tests/zorvanek_fuzz_$target" -seed=1 -max_total_time="$FUZZ_SECONDS" -timeout=30 -rss_limit_mb=2048 \
    -max_len=4096 -print_final_stats=1 -artifact_prefix="$work/findings/" "$work/corpus" \
    >"$work/fuzz.log" 2>&1 || status=$?
  local runs speed
  runs=$(awk '/stat::number_of_executed_units/ {print $2}' "$work/fuzz.log")
  speed=$(awk '/stat::average_exec_per_sec/ {print $2}' "$work/fuzz.log")
  echo "fuzz $target: ${runs:-?} runs, ${speed:-?} per second, corpus $(ls "$work/corpus" | wc -l) inputs," \
    "findings: $(ls "$work/findings" | wc -l)"
  if [[ $status != 0 ]]; then
    tail -40 "$work/fuzz.log"
    echo "fuzz $target: FINDING, see $work/findings/ and $work/fuzz.log"
    return 1
  fi
}

mkdir -p "$OUT"
for part in "${PARTS[@]}"; do
  case $part in
    golden)
      timed "golden: gcc debug" golden_with gcc-debug g++ Debug
      timed "sync test: gcc debug" sync_with gcc-debug 4
      timed "golden: gcc optimised" golden_with gcc-release g++ Release
      timed "sync test: gcc optimised" sync_with gcc-release 15
      timed "golden: clang optimised" golden_with clang-release clang++ Release
      timed "sync test: clang optimised" sync_with clang-release 15
      ;;
    sanitize)
      timed "sanitize: build" sanitized_build
      timed "sanitize: unit tests" sanitized_tests
      timed "sanitize: live start, quit" sanitized_live
      ;;
    soak)
      [[ -x "$OUT/sanitize/tests/zorvanek_soak" ]] || timed "sanitize: build" sanitized_build
      timed "soak: ${SOAK_MINUTES} min x 16" soak
      ;;
    fuzz)
      timed "fuzz: build" fuzz_build
      timed "fuzz: input log ${FUZZ_SECONDS} s" fuzz_one input_log
      timed "fuzz: key stream ${FUZZ_SECONDS} s" fuzz_one key_stream
      timed "fuzz: packets ${FUZZ_SECONDS} s" fuzz_one packet
      ;;
    *) echo "usage: $0 [golden|sanitize|soak|fuzz]..." >&2; exit 2 ;;
  esac
done

echo "==== proof of behaviour: times"
printf '%s\n' "${TIMES[@]}" | tee "$OUT/proof-times.txt"
if [[ ${#FAILED[@]} -gt 0 ]]; then
  echo "proof of behaviour FAILED: ${FAILED[*]}"
  exit 1
fi
echo "proof of behaviour: ok"
