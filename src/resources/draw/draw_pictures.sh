#!/bin/sh
# Redraws the PNGs in src/resources from draw_pictures.cpp. Not part of the build.
set -e
here=$(cd "$(dirname "$0")" && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
g++ -std=c++20 -Wall -Wextra -Werror -fPIC "$here/draw_pictures.cpp" -o "$out/draw_pictures" \
    $(pkg-config --cflags --libs Qt6Gui)
QT_QPA_PLATFORM=offscreen "$out/draw_pictures" "$here/.."
