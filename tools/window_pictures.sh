#!/usr/bin/env bash
# tools/window_pictures.sh [BUILD_DIR]: the pictures of the README's window
# section, taken from the real window on a virtual X server: docs/window-
# vellumix.png (a drawing in the editor, SHIFT held) and docs/window-
# tumblorb2.png (the game's title menu), each at scale 3 with the keypad.
#
# BUILD_DIR defaults to build/release (built here when missing).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=tools/packages.sh
source "$here/tools/packages.sh"
# shellcheck source=tools/window_session.sh
source "$here/tools/window_session.sh"
ensure_packages "tools/window_pictures.sh" cmake make g++ pkg-config libsdl2-dev libx11-dev libpng-dev libgif-dev \
    xvfb xdotool imagemagick

build="${1:-$here/build/release}"
window_build "$build"
window_display window_pictures

mkdir -p "$here/docs"

# picture NAME PROGRAM SCRIPT [OPTIONS...]: runs PROGRAM in the window with
# SCRIPT, which is followed by a pause in which the window is taken.
picture() {
    local name="$1" program="$2" script="$3"
    shift 3
    window_to_screen window_pictures "$name" 3s "$program" "$script" --scale 3 "$@"
    local pid=$window_pid
    sleep 0.5
    local id
    id="$(xdotool search --onlyvisible --name "^$name" | head -n 1)"
    import -window "$id" "$here/docs/window-$name.png"
    wait "$pid"
    echo "docs/window-$name.png"
}

# The editor: a small house, drawn with the pen while SHIFT is held.
picture vellumix "$build/editor/vellumix" "sync
down DOWN RIGHT
wait 450ms
up DOWN RIGHT
down SHIFT
down LEFT
wait 600ms
up LEFT
down UP
wait 600ms
up UP
down RIGHT UP
wait 300ms
up UP
down DOWN
wait 300ms
up RIGHT DOWN
down DOWN
wait 600ms
up DOWN
down LEFT
wait 60ms
up LEFT
sync" --memory "$tmp/memory.img"

picture tumblorb2 "$build/game/tumblorb2" "sync"
