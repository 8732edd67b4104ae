#!/usr/bin/env bash
# Takes the README's screenshots from the real program: a Release build on the demo
# keyboard under a virtual X server, one PNG per tab in docs/ (tab-01.png is the first
# tab, tab-02.png the next, ...), the window at its default size and theme.
# Usage: scripts/screenshots.sh [display number, default 77]
set -euo pipefail
cd "$(dirname "$0")/.."
display=":${1:-77}"

./scripts/install_deps.sh --with-display
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_UNITY_BUILD=ON -DKELO_BUILD_TESTS=OFF > /dev/null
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
sleep 3  # the demo keyboard loads and the first tab paints

# Below the menu bar and the device selector, the tab bar's row (window coordinates);
# set KELO_TAB_ROW when a hint line above the tabs moves it.
row="${KELO_TAB_ROW:-76}"
strip() { convert "$1" -crop "1024x24+0+$((row - 12))" +repage "$2"; }
away() { xdotool mousemove 1279 899; }

mkdir -p docs
rm -f docs/tab-[0-9][0-9].png
# The first tab by a click, the next ones by the wheel over the tab bar, which stops at
# the last tab: when the tab bar no longer changes every tab has been taken.
xdotool mousemove 40 "$row" click 1
away
sleep 1
for n in $(seq -w 1 20); do
    import -display "$display" -window "$wid" "$work/shot.png"
    strip "$work/shot.png" "$work/strip.png"
    if [ "$n" != "01" ] && compare -metric AE "$work/strip.png" "$work/last.png" null: 2> /dev/null; then
        break
    fi
    cp "$work/strip.png" "$work/last.png"
    cp "$work/shot.png" "docs/tab-$n.png"
    echo "docs/tab-$n.png"
    xdotool mousemove 300 "$row" click 5
    away
    sleep 1.5
done
