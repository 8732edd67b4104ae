#!/usr/bin/env bash
# Installs what is missing, builds a Release build of both programs (the window and
# kelo-zq-cli, beside it in build/release/src/cli/) and starts Kelo-ZQ with the demo
# keyboard available beside any real keyboard.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install_deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_UNITY_BUILD=ON -DKELO_BUILD_TESTS=OFF > /dev/null
cmake --build build/release --target kelo-zq kelo-zq-cli -j"$(nproc)"
export KELO_EMULATOR="${KELO_EMULATOR:-demo}"
exec build/release/src/app/kelo-zq "$@"
