#!/usr/bin/env bash
# The fuzz targets of fuzz/ (see fuzz/README.md). Builds the whole tree
# (libraries, program, tests, benches) with clang-14, warnings as errors, the
# sanitizers and libFuzzer's coverage, plus the fuzz targets, in build/fuzz;
# fails when a build step warns. Then:
#   scripts/fuzz.sh                          replays every seed corpus: each
#                                            file run once; fails on any fault
#   scripts/fuzz.sh run <seconds> [target...]
#                                            fuzzes each target (all without a
#                                            name) for that time, at most four
#                                            at once; new inputs go to
#                                            build/fuzz/corpus/<target>, faults
#                                            to build/fuzz/artifacts/<target>
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build/fuzz
all_targets=(dbf mdx xbase_expr sql sql_param restore csv language report)
# Memory and time of one input: past them libFuzzer reports the input.
limits=(-rss_limit_mb=2560 -timeout=30)

scripts/setup.sh
mkdir -p "$build"
cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g" "-DCMAKE_C_FLAGS_DEBUG=-O1 -g" \
  -DZL_FUZZ=ON -DZL_SANITIZE=OFF -DZL_TESTS=ON -DZL_BENCH=ON -DZL_WERROR=ON >"$build/configure.log" 2>&1 ||
  { cat "$build/configure.log" >&2; exit 1; }
if ! cmake --build "$build" --parallel "$(nproc)" >"$build/build.log" 2>&1; then
  cat "$build/build.log" >&2
  exit 1
fi
if grep -qiE 'warning:|^CMake Warning' "$build/configure.log" "$build/build.log"; then
  echo "The clang-14 build warns:" >&2
  grep -iE -B2 -A6 'warning:|^CMake Warning' "$build/configure.log" "$build/build.log" >&2
  exit 1
fi

export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

replay() {
  local failed=0 start=$SECONDS
  for t in "${all_targets[@]}"; do
    local log="$build/replay-$t.log"
    mapfile -t seeds < <(find "$root/fuzz/corpus/$t" -type f | sort)
    if [ ${#seeds[@]} -eq 0 ]; then
      echo "fuzz replay: $t has no seed" >&2
      failed=1
      continue
    fi
    if "$build/fuzz/fuzz_$t" "${limits[@]}" "${seeds[@]}" >"$log" 2>&1; then
      echo "fuzz replay: $t: ${#seeds[@]} inputs passed"
    else
      echo "fuzz replay: $t FAILED (log $log):" >&2
      tail -n 60 "$log" >&2
      failed=1
    fi
  done
  echo "fuzz replay: $((SECONDS - start)) s"
  return $failed
}

run_one() {
  local seconds=$1 t=$2
  mkdir -p "$build/corpus/$t" "$build/artifacts/$t"
  local dict=()
  [ -f "fuzz/dict/$t.dict" ] && dict=("-dict=$root/fuzz/dict/$t.dict")
  if "$build/fuzz/fuzz_$t" "${limits[@]}" "${dict[@]}" -max_total_time="$seconds" \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/$t/" \
    "$build/corpus/$t" "$root/fuzz/corpus/$t" >"$build/run-$t.log" 2>&1; then
    echo "fuzz run: $t: no fault in $seconds s"
  else
    echo "fuzz run: $t: FAULT (log $build/run-$t.log, input in $build/artifacts/$t/)"
    return 1
  fi
}

case "${1:-replay}" in
  replay)
    replay
    ;;
  run)
    seconds=${2:?usage: scripts/fuzz.sh run <seconds> [target...]}
    shift 2
    targets=("$@")
    [ ${#targets[@]} -eq 0 ] && targets=("${all_targets[@]}")
    status=0
    running=0
    for t in "${targets[@]}"; do
      if [ $running -ge 4 ]; then
        wait -n || status=1
        running=$((running - 1))
      fi
      run_one "$seconds" "$t" &
      running=$((running + 1))
    done
    while [ $running -gt 0 ]; do
      wait -n || status=1
      running=$((running - 1))
    done
    for t in "${targets[@]}"; do
      echo "== $t"
      grep -E '^(stat::|#[0-9]+ +DONE)|ERROR|fuzz check failed|Test unit written' "$build/run-$t.log" | head -20 || true
    done
    exit $status
    ;;
  *)
    echo "usage: scripts/fuzz.sh [replay | run <seconds> [target...]]" >&2
    exit 2
    ;;
esac
