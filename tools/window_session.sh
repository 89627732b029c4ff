# shellcheck shell=bash
# Sourced by the scripts that run the programs' real window on a virtual X
# server (tools/window_pictures.sh, bench/window_cpu.sh).
#
#   window_build BUILD           build vellumix and tumblorb2 in BUILD (a
#                                release build) when they are missing
#   window_display WHO           make the scratch folder $tmp, start Xvfb on a
#                                display of its own choosing and export DISPLAY
#                                and SDL_VIDEODRIVER; both go when the script
#                                exits. XDG_CONFIG_HOME points into $tmp, so
#                                that the windows have the built-in keys
#                                whatever key file the user keeps
#   window_to_screen WHO NAME WAIT PROGRAM SCRIPT [OPTIONS...]
#                                start PROGRAM in the window with the key
#                                script SCRIPT, then a wait of WAIT (a key
#                                script time, such as 3s); returns once the
#                                script has reached its end, with the
#                                program's id in $window_pid and its errors in
#                                $tmp/NAME.err
#
# WHO names the script in its error lines, which end the script.

window_build() {
    local build="$1" src
    src="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
    if [[ ! -x "$build/editor/vellumix" || ! -x "$build/game/tumblorb2" ]]; then
        cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
        cmake --build "$build" --target vellumix tumblorb2 -j 6 >/dev/null
    fi
}

window_cleanup() {
    if [[ -n "${window_xvfb:-}" ]]; then kill "$window_xvfb" 2>/dev/null || true; fi
    if [[ -n "${tmp:-}" ]]; then rm -rf "$tmp"; fi
}

window_display() {
    local who="$1"
    tmp="$(mktemp -d)"
    window_xvfb=""
    trap window_cleanup EXIT
    Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp >"$tmp/display" 2>"$tmp/xvfb.err" &
    window_xvfb=$!
    for _ in $(seq 100); do
        [[ -s "$tmp/display" ]] && break
        sleep 0.1
    done
    [[ -s "$tmp/display" ]] || { echo "$who: Xvfb did not start: $(cat "$tmp/xvfb.err")" >&2; exit 1; }
    DISPLAY=":$(head -n 1 "$tmp/display")"
    export DISPLAY
    export SDL_VIDEODRIVER=x11
    export XDG_CONFIG_HOME="$tmp/config"
}

window_to_screen() {
    local who="$1" name="$2" wait="$3" program="$4" script="$5"
    shift 5
    rm -f "$tmp/ready.txt"
    printf '%s\nscreen %s/ready.txt\nwait %s\n' "$script" "$tmp" "$wait" >"$tmp/keys"
    "$program" --script "$tmp/keys" "$@" >/dev/null 2>"$tmp/$name.err" &
    # shellcheck disable=SC2034  # for the sourcing script
    window_pid=$!
    for _ in $(seq 300); do
        [[ -f "$tmp/ready.txt" ]] && break
        sleep 0.1
    done
    [[ -f "$tmp/ready.txt" ]] ||
        { echo "$who: $name: the screen was not reached: $(cat "$tmp/$name.err")" >&2; exit 1; }
}
