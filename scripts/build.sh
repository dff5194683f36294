#!/usr/bin/env bash
# Builds one configuration: "release" (the program) or "test" (everything with
# the sanitizers and warnings as errors, for the tests). Usage: scripts/build.sh [release|test]
set -euo pipefail
cd "$(dirname "$0")/.."
config=${1:-release}
case "$config" in
  release) flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DZL_SANITIZE=OFF -DZL_TESTS=OFF -DZL_BENCH=OFF) ;;
  test)    flags=(-DCMAKE_BUILD_TYPE=Debug -DZL_SANITIZE=ON -DZL_TESTS=ON -DZL_BENCH=ON -DZL_WERROR=ON) ;;
  bench)   flags=(-DCMAKE_BUILD_TYPE=Release -DZL_SANITIZE=OFF -DZL_TESTS=OFF -DZL_BENCH=ON) ;;
  *) echo "usage: $0 [release|test|bench]" >&2; exit 2 ;;
esac
cmake -S . -B "build/$config" -G Ninja "${flags[@]}" >/dev/null
cmake --build "build/$config" --parallel "$(nproc)"
