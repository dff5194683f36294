#!/usr/bin/env bash
# Installs what is missing, checks the formatting of the sources, builds the
# whole tree with clang-14 and replays the fuzz targets' seed corpora
# (scripts/fuzz.sh), builds the test configuration (with the sanitizers,
# warnings as errors) and runs every test. Extra arguments go to ctest
# (-L storage ...).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/check-format.sh
scripts/fuzz.sh
scripts/build.sh test
cd build/test
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
ctest --output-on-failure --parallel "$(nproc)" "$@"
