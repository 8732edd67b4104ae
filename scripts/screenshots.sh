#!/usr/bin/env bash
# Takes the README's screenshots from the real program: a Release build on the demo
# keyboard under a virtual X server, one PNG per tab in docs/ (tab-01.png is the first
# tab, tab-02.png the next, ...), each window 1024 x 768.
# Usage: scripts/screenshots.sh [display number, default 77]
set -euo pipefail
cd "$(dirname "$0")/.."
display=":${1:-77}"

./scripts/install_deps.sh --with-display
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELO_BUILD_TESTS=OFF > /dev/null
cmake --build build/release --target kelo-zq -j"$(nproc)"

work=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

Xvfb "$display" -screen 0 1280x900x24 -nolisten tcp > /dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do xdpyinfo -display "$display" > /dev/null 2>&1 && break; sleep 0.1; done

# A clean user: default size, theme and keyboard language, nothing remembered.
export DISPLAY="$display" HOME="$work" XDG_CONFIG_HOME="$work/config" \
       XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" KELO_EMULATOR=demo
build/release/src/app/kelo-zq > "$work/app.log" 2>&1 &
app_pid=$!

wid=""
for _ in $(seq 100); do
    wid=$(xdotool search --onlyvisible --name '^Kelo-ZQ$' 2>/dev/null | head -n1 || true)
    [ -n "$wid" ] && break
    sleep 0.2
done
[ -n "$wid" ] || { echo "the window did not appear; log:" >&2; cat "$work/app.log" >&2; exit 1; }
xdotool windowmove "$wid" 0 0
xdotool windowfocus --sync "$wid" 2>/dev/null || xdotool windowfocus "$wid"
sleep 2  # the demo keyboard loads and the first tab paints

mkdir -p docs
rm -f docs/tab-[0-9][0-9].png
# Ctrl+Tab walks the tabs; back at the first one every tab has been taken.
for n in $(seq -w 1 20); do
    import -display "$display" -window "$wid" "$work/shot.png"
    if [ "$n" != "01" ] && compare -metric AE "$work/shot.png" docs/tab-01.png null: 2>/dev/null; then
        break
    fi
    cp "$work/shot.png" "docs/tab-$n.png"
    echo "docs/tab-$n.png"
    xdotool key --window "$wid" ctrl+Tab
    sleep 1
done
