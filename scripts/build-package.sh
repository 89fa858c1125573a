#!/usr/bin/env bash
# Builds the Debian package in BUILD_DIR, as `make package` does (in build/package) and as the package's
# test checks it: only the program, without the test hooks, in a build folder of its own, so that the
# tests' build folder is never configured for the package (nor the package's for the tests) and each
# rebuilds only what changed since its own last build. It says what it does at each step, with the time
# since it began, and the build shows its progress.
#   build-package.sh BUILD_DIR [JOBS]
# CMAKE and CPACK name the tools when they are not the ones on the PATH.
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: build-package.sh BUILD_DIR [JOBS]" >&2
  exit 2
fi
build=$1
jobs=${2:-$(nproc)}
cmake=${CMAKE:-cmake}
cpack=${CPACK:-cpack}
source_dir=$(cd "$(dirname "$0")/.." && pwd)

began=$SECONDS
step() {
  printf '==> %s (%d s)\n' "$1" $((SECONDS - began))
}

step "Configuring the package's build in $build, without the test hooks"
# A folder made before keeps the generator it was made with.
generator=()
[ -f "$build/CMakeCache.txt" ] || generator=(-G Ninja)
"$cmake" -S "$source_dir" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DAMBERTROVE_TEST_HOOKS=OFF -DAMBERTROVE_BUILD_TESTS=OFF -DAMBERTROVE_BUILD_BENCH=OFF >/dev/null
# moc's step does not notice sources added since the last build (CMake 3.25 with Ninja): let it look again,
# which costs little when nothing changed.
rm -f "$build"/*/*_autogen/timestamp

step "Building the program with $jobs jobs (the first build takes minutes; later ones only what changed)"
# Ninja's line: edges finished of all, the share done, and the seconds since the build began.
NINJA_STATUS='[%f/%t %p %es] ' "$cmake" --build "$build" -j "$jobs" --target ambertrove

step "Making the Debian package: the program stripped, its library dependencies found"
rm -f "$build"/ambertrove_*.deb
(cd "$build" && "$cpack" -G DEB)

step "Built $(ls "$build"/ambertrove_*.deb)"
