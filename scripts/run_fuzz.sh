#!/usr/bin/env bash
# Builds every libFuzzer target with clang and runs each one briefly.
# FUZZ_SECONDS sets the time per target (default 20).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${FUZZ_SECONDS:-20}"

targets=$(grep -ho 'add_executable(fuzz_[A-Za-z0-9_]*' fuzz/*/CMakeLists.txt 2>/dev/null | sed 's/add_executable(//' | sort -u)
if [ -z "$targets" ]; then
  echo "no fuzz targets"
  exit 0
fi

CC=clang-14 CXX=clang++-14 cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_UNITY_BUILD=ON -DKELO_BUILD_FUZZ=ON -DKELO_SANITIZE=ON -DKELO_BUILD_TESTS=OFF > /dev/null
# shellcheck disable=SC2086
cmake --build build/fuzz -j"$(nproc)" --target $targets

# Runs one target; its output goes to build/fuzz/<target>.log, its exit status to
# build/fuzz/<target>.status.
fuzz_one() {
  local t=$1
  local exe corpus dir
  exe=$(find build/fuzz/fuzz -type f -name "$t" -perm -u+x | head -n 1)
  corpus="build/fuzz/corpus/$t"
  mkdir -p "$corpus"
  local seeds=()
  dir=$(dirname "$(grep -l "add_executable($t" fuzz/*/CMakeLists.txt | head -n 1)")
  [ -d "$dir/seeds" ] && seeds=("$dir/seeds")
  local status=0
  ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen "$exe" -max_total_time="$seconds" \
    -rss_limit_mb=4096 -print_final_stats=0 "$corpus" "${seeds[@]}" > "build/fuzz/$t.log" 2>&1 ||
    status=$?
  echo "$status" > "build/fuzz/$t.status"
}

# One target per core at a time.
jobs="$(nproc)"
for t in $targets; do
  echo "fuzzing $t for ${seconds}s"
  rm -f "build/fuzz/$t.status"
  fuzz_one "$t" &
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
done
wait

failed=0
for t in $targets; do
  if [ "$(cat "build/fuzz/$t.status" 2>/dev/null)" != 0 ]; then
    echo "FUZZ FAILURE in $t:"
    tail -n 60 "build/fuzz/$t.log"
    failed=1
  fi
done
[ $failed -eq 0 ] && echo "fuzzing: all targets ran clean"
exit $failed
