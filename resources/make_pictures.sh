#!/usr/bin/env bash
# Draws the pictures shipped with the program with ImageMagick (and qrencode): the three
# of the no-devices page (200 x 230 each) and the icon.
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

# The program's icon: a key cap with the brand letters, 256 x 256.
convert -size 256x256 xc:none \
    -fill "#1c1d21" -draw "roundrectangle 8,8 248,248 40,40" \
    -fill "$card" -draw "roundrectangle 28,24 228,212 30,30" \
    -fill "$cap" -draw "roundrectangle 48,36 208,180 22,22" \
    -fill "$accent" -font DejaVu-Sans-Bold -pointsize 84 -gravity center -annotate +0-22 "ZQ" \
    kelo-zq.png
