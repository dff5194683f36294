#!/usr/bin/env bash
# Installs with apt-get whatever the build, the tests and the program need and
# is missing. Quiet when everything is there.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev qt6-base-dev libzint-dev libsqlite3-dev
  # Qt's own dialog and message-box texts in the interface's languages.
  qt6-translations-l10n
  python3-dbfread zbar-tools poppler-utils fonts-dejavu-core
  locales
  # The formatting check of the tests (this version exactly: another may format
  # differently).
  clang-format-14
  # The fuzz targets and the proof that clang builds the tree (scripts/fuzz.sh).
  clang-14 libclang-rt-14-dev
  # Profiling the engine against the benches (libsqlite3-dev above is their
  # reference).
  linux-perf strace valgrind
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
