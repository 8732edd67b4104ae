#!/usr/bin/env bash
# Draws the pictures shipped with the program: with ImageMagick (and qrencode) the three
# of the no-devices page (200 x 230 each), from the SVG the icon in every size.
# Run from anywhere; writes the PNG files next to this script.
set -euo pipefail
cd "$(dirname "$0")"

bg="none"
card="#3a3d46"
cap="#e8e6e3"
accent="#fe0000"

# The no-devices page tells the user to scan a code: each picture carries a QR code of
# the vendor's shop address (the first argument, by default the build's default) under
# the feature it advertises.
url="${1:-$(sed -n 's/^set(VENDOR_SHOP_URL "\([^"]*\)".*/\1/p' ../CMakeLists.txt)}"
cjk=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc
qr=$(mktemp --suffix=.png)
trap 'rm -f "$qr"' EXIT
qrencode -l M -s 4 -m 2 -o "$qr" "$url"

picture() {
    # title output
    convert -size 200x230 xc:"$bg" \
        -fill "$card" -draw "roundrectangle 10,10 190,220 14,14" \
        -fill "$cap" -font "$cjk" -pointsize 17 -gravity north -annotate +0+20 "$1" \
        \( "$qr" -filter point -resize 128x128 \) -gravity north -geometry +0+54 -composite \
        -fill "$accent" -font "$cjk" -pointsize 15 -gravity south -annotate +0+20 "扫码咨询" \
        "$2"
}

picture "旋钮 · 定制键盘" no_devices_1.png
picture "滚轮 · 摇杆" no_devices_2.png
picture "OLED 屏幕" no_devices_3.png

# The program's icon comes from kelo-zq.svg: the sizes desktops look for in the hicolor
# theme (rsvg-convert, package librsvg2-bin); the window takes the 64 px one.
mkdir -p icons
for size in 16 24 32 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" kelo-zq.svg -o "icons/kelo-zq-$size.png"
done
