#!/usr/bin/env bash
# Draws the pictures shipped with the program: with ImageMagick the three of the
# no-devices page (200 x 230 each), from the SVG the icon in every size.
# Run from anywhere; writes the PNG files next to this script.
set -euo pipefail
cd "$(dirname "$0")"

bg="none"
card="#3a3d46"
cap="#e8e6e3"
cap_dark="#b9b6b1"
accent="#fe0000"

keycaps() {
    # A grid of key caps: x0 y0 columns rows size gap
    local x0=$1 y0=$2 cols=$3 rows=$4 size=$5 gap=$6 out=""
    for ((r = 0; r < rows; r++)); do
        for ((c = 0; c < cols; c++)); do
            local x=$((x0 + c * (size + gap))) y=$((y0 + r * (size + gap)))
            out+=" roundrectangle $x,$y $((x + size)),$((y + size)) 3,3"
        done
    done
    echo "$out"
}

# 1: a compact keyboard with a rotary knob.
convert -size 200x230 xc:"$bg" \
    -fill "$card" -draw "roundrectangle 10,10 190,220 14,14" \
    -fill "#55585f" -draw "roundrectangle 22,70 178,170 8,8" \
    -fill "$cap" -draw "$(keycaps 30 80 5 4 17 4)" \
    -fill "$cap_dark" -draw "$(keycaps 135 80 1 4 17 4)" \
    -fill "#1c1d21" -draw "circle 150,40 150,20" \
    -fill "#6d7079" -draw "circle 150,40 150,26" \
    -stroke "$accent" -strokewidth 3 -draw "line 150,40 150,28" -stroke none \
    -fill "$accent" -font DejaVu-Sans-Bold -pointsize 22 -annotate +28+50 "ZQ" \
    -fill "$cap" -font DejaVu-Sans-Bold -pointsize 13 -gravity south -annotate +0+22 "KNOB" \
    no_devices_1.png

# 2: a scroll wheel and a joystick module.
convert -size 200x230 xc:"$bg" \
    -fill "$card" -draw "roundrectangle 10,10 190,220 14,14" \
    -fill "#1c1d21" -draw "roundrectangle 36,40 76,150 10,10" \
    -fill "#6d7079" -draw "roundrectangle 44,50 68,140 8,8" \
    -stroke "#2b2d33" -strokewidth 2 \
    -draw "line 46,62 66,62" -draw "line 46,74 66,74" -draw "line 46,86 66,86" \
    -draw "line 46,98 66,98" -draw "line 46,110 66,110" -draw "line 46,122 66,122" \
    -stroke none \
    -fill "#1c1d21" -draw "circle 135,95 135,55" \
    -fill "#55585f" -draw "circle 135,95 135,72" \
    -fill "$accent" -draw "circle 135,95 135,83" \
    -fill "$cap" -draw "polygon 135,60 129,68 141,68" -draw "polygon 135,130 129,122 141,122" \
    -draw "polygon 100,95 108,89 108,101" -draw "polygon 170,95 162,89 162,101" \
    -fill "$cap" -font DejaVu-Sans-Bold -pointsize 13 -gravity south -annotate +0+22 "WHEEL · STICK" \
    no_devices_2.png

# 3: a keyboard with an OLED screen.
convert -size 200x230 xc:"$bg" \
    -fill "$card" -draw "roundrectangle 10,10 190,220 14,14" \
    -fill "#0b0c0e" -draw "roundrectangle 30,26 170,76 6,6" \
    -fill "#7fd8ff" -font DejaVu-Sans-Bold -pointsize 18 -annotate +46+50 "LAYER 1" \
    -fill "#7fd8ff" -draw "rectangle 46,60 154,64" \
    -fill "#1c1d21" -draw "rectangle 46,60 120,64" \
    -fill "#55585f" -draw "roundrectangle 22,90 178,176 8,8" \
    -fill "$cap" -draw "$(keycaps 31 98 7 3 17 4)" \
    -fill "$cap" -font DejaVu-Sans-Bold -pointsize 13 -gravity south -annotate +0+22 "OLED" \
    no_devices_3.png

# The program's icon comes from kelo-zq.svg: the window's 256 x 256 picture and the
# sizes desktops look for in the hicolor theme (rsvg-convert, package librsvg2-bin).
rsvg-convert -w 256 -h 256 kelo-zq.svg -o kelo-zq.png
mkdir -p icons
for size in 16 24 32 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" kelo-zq.svg -o "icons/kelo-zq-$size.png"
done
