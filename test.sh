#!/usr/bin/env bash
# Installs what is missing, runs each fuzz target briefly, checks the Windows sources with
# the cross compiler, builds the programs as ./run.sh does, builds the tests with
# AddressSanitizer and UndefinedBehaviorSanitizer and runs them with ctest on the
# offscreen platform; ctest's summary closes the output.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install_deps.sh
jobs="$(nproc)"
status=0

./scripts/run_fuzz.sh || status=$?

# The Windows-only sources, compiled as a check with the MinGW-w64 cross compiler.
./scripts/check_windows.sh || status=$?

# The user's own build, exactly as ./run.sh makes it, must compile too.
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_UNITY_BUILD=ON -DKELO_BUILD_TESTS=OFF > /dev/null
cmake --build build/release --target kelo-zq kelo-zq-cli -j"$jobs" || status=$?

cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_UNITY_BUILD=ON -DKELO_SANITIZE=ON > /dev/null
cmake --build build/test -j"$jobs"
export QT_QPA_PLATFORM=offscreen
(cd build/test && ctest --output-on-failure -j"$jobs") || status=$?
exit $status
