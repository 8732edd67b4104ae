#!/usr/bin/env bash
# Installs what is missing, builds the tests with AddressSanitizer and
# UndefinedBehaviorSanitizer, runs them with ctest on the offscreen platform, then runs
# each fuzz target briefly.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install_deps.sh
jobs="$(nproc)"

cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKELO_SANITIZE=ON > /dev/null
cmake --build build/test -j"$jobs"
export QT_QPA_PLATFORM=offscreen
status=0
(cd build/test && ctest --output-on-failure -j"$jobs") || status=$?

if [ -d fuzz ] && ls fuzz/*/CMakeLists.txt fuzz/CMakeLists.txt > /dev/null 2>&1; then
  ./scripts/run_fuzz.sh || status=$?
fi
exit $status
