#!/usr/bin/env bash
# bench/window_cpu.sh [BUILD_DIR]: how much of one core the window takes while
# a program sits on a screen that polls the keys, under a virtual X server:
# the game's title menu and the editor's file browser. Each program is
# brought to its screen by a key script; its CPU time (user and system, from
# /proc) is then read over 10 s and printed as a share of one core.
#
# BUILD_DIR defaults to build/release (built here when missing).
#
# bench/window_cpu.sh --web [BUILD_DIR]: the same, and beside it the web page
# on the game's title menu in Debian's headless Chromium (bench/web_page.mjs:
# the browser's processes over 10 s; builds build/web and installs the web
# tests' npm packages when needed).
set -euo pipefail

web=no
if [[ "${1:-}" == "--web" ]]; then
    web=yes
    shift
fi

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=tools/packages.sh
source "$here/tools/packages.sh"
# shellcheck source=tools/window_session.sh
source "$here/tools/window_session.sh"
ensure_packages "bench/window_cpu.sh" cmake make g++ pkg-config libsdl2-dev libx11-dev libpng-dev libgif-dev xvfb

build="${1:-$here/build/release}"
window_build "$build"
window_display window_cpu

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
    window_to_screen window_cpu "$name" 13s "$program" "$to_screen" "$@"
    local pid=$window_pid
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

if [[ "$web" == yes ]]; then
    # shellcheck source=tools/web.sh
    source "$here/tools/web.sh"
    ensure_packages "bench/window_cpu.sh" chromium nodejs python3
    command -v npm >/dev/null 2>&1 || ensure_packages "bench/window_cpu.sh" npm
    build_web "bench/window_cpu.sh"
    (cd "$here/tests/web" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
    node "$here/bench/web_page.mjs" --site "$here/build/web" --cpu
fi
