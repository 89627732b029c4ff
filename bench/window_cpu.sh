#!/usr/bin/env bash
# bench/window_cpu.sh [BUILD_DIR]: how much of one core the window takes while
# a program sits on a screen that polls the keys, under a virtual X server:
# the game's title menu and the editor's file browser. Each program is
# brought to its screen by a key script; its CPU time (user and system, from
# /proc) is then read over 10 s and printed as a share of one core.
#
# BUILD_DIR defaults to build/release (built here when missing).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=tools/packages.sh
source "$here/tools/packages.sh"
ensure_packages "bench/window_cpu.sh" cmake make g++ pkg-config libsdl2-dev libx11-dev libpng-dev libgif-dev xvfb

build="${1:-$here/build/release}"
if [[ ! -x "$build/editor/vellumix" || ! -x "$build/game/tumblorb2" ]]; then
    cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$build" --target vellumix tumblorb2 -j 6 >/dev/null
fi

tmp="$(mktemp -d)"
xvfb=""
cleanup() {
    [[ -n "$xvfb" ]] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT

# A virtual X server on a display of its own choosing.
Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp >"$tmp/display" 2>"$tmp/xvfb.err" &
xvfb=$!
for _ in $(seq 100); do
    [[ -s "$tmp/display" ]] && break
    sleep 0.1
done
[[ -s "$tmp/display" ]] || { echo "window_cpu: Xvfb did not start: $(cat "$tmp/xvfb.err")" >&2; exit 1; }
display=":$(head -n 1 "$tmp/display")"

ticks="$(getconf CLK_TCK)"
# CPU time of a process in nanoseconds: from schedstat where the kernel keeps
# it, else from the clock ticks of stat.
cpu_ns() {
    if [[ -r "/proc/$1/schedstat" ]]; then
        cut -d' ' -f1 "/proc/$1/schedstat"
    else
        # Fields 14 and 15 (user, system) follow the command name in brackets.
        local rest
        rest="$(sed 's/^.*) //' "/proc/$1/stat")"
        read -r -a f <<<"$rest"
        echo $(((f[11] + f[12]) * 1000000000 / ticks))
    fi
}

# measure NAME PROGRAM SCRIPT-TO-THE-SCREEN [OPTIONS...]
measure() {
    local name="$1" program="$2" to_screen="$3"
    shift 3
    rm -f "$tmp/ready.txt"
    printf '%s\nscreen %s/ready.txt\nwait 13s\n' "$to_screen" "$tmp" >"$tmp/keys"
    DISPLAY="$display" SDL_VIDEODRIVER=x11 "$program" --script "$tmp/keys" "$@" >/dev/null 2>"$tmp/$name.err" &
    local pid=$!
    for _ in $(seq 300); do
        [[ -f "$tmp/ready.txt" ]] && break
        sleep 0.1
    done
    [[ -f "$tmp/ready.txt" ]] || { echo "window_cpu: $name: the screen was not reached: $(cat "$tmp/$name.err")" >&2; exit 1; }
    sleep 1
    local c0 t0 c1 t1
    c0="$(cpu_ns "$pid")"
    t0="$(date +%s%N)"
    sleep 10
    c1="$(cpu_ns "$pid")"
    t1="$(date +%s%N)"
    wait "$pid" || true
    awk -v n="$name" -v c=$((c1 - c0)) -v t=$((t1 - t0)) \
        'BEGIN { printf "%-28s %5.2f %% of one core over %.1f s\n", n ":", 100 * c / t, t / 1e9 }'
}

measure "game, title menu" "$build/game/tumblorb2" "sync"
measure "editor, file browser" "$build/editor/vellumix" "sync
tap F6
sync
tap F3
sync" --memory "$tmp/memory.img"
