#!/usr/bin/env bash
# tools/ci/timetravel.sh [BUILD...]: build and run the time-travel tests (the
# test program test_timetravel, ctest label `timetravel`: undo, redo, rewind,
# session files, --resume) on more builds than the sanitizer build, as the
# time-travel core leans on how the compiler lays out the programs' code and
# stack. Each build is a folder of its own and makes only test_timetravel and
# what it needs (the layer, the programs' libraries, vellumix and tumblorb2):
#
#   release   build/tt-release    the release build as ./run makes it (Release)
#   lto       build/tt-lto        g++ -O3 -flto: link-time optimisation of the
#                                 libraries, the programs and the tests
#   clang     build/tt-clang      clang++ -O3 (Release), with libstdc++
#   hardened  build/tt-hardened   Debian's hardening flags (dpkg-buildflags
#                                 with hardening=+all) and -fcf-protection=full
#                                 -fstack-clash-protection
#
# Without arguments all four. The builds go side by side, sharing the
# machine's cores; each build's tests run as soon as it is built. Warnings are
# errors (WERROR=ON). The log of build NAME is build/tt-NAME/build.log and
# that of its tests build/tt-NAME/ctest.log. Ends with one line per build;
# exits non-zero when any build or test failed.
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
# shellcheck source=tools/packages.sh
source "$here/tools/packages.sh"
all=(release lto clang hardened)

usage() { echo "usage: tools/ci/timetravel.sh [BUILD...]   (BUILD: ${all[*]})" >&2; }
builds=("$@")
[[ ${#builds[@]} -gt 0 ]] || builds=("${all[@]}")
for b in "${builds[@]}"; do
    case "$b" in
        release | lto | clang | hardened) ;;
        -h | --help) usage; exit 0 ;;
        *) echo "tools/ci/timetravel.sh: unknown build '$b'; the builds are ${all[*]}" >&2; usage; exit 2 ;;
    esac
done

# The compilers and tools of the builds, and what the tests use (the window
# tests run on an Xvfb of their own, driven by xdotool).
ensure_packages "tools/ci/timetravel.sh" cmake make g++ clang binutils dpkg-dev pkg-config \
    libsdl2-dev libx11-dev libpng-dev libgif-dev zlib1g-dev libboost-context-dev googletest libgtest-dev libgmock-dev \
    xvfb xdotool xauth xfonts-base x11-utils

cores="$(nproc)"
# The cores shared out among the builds that go at once (at least one each).
jobs=$(((cores + ${#builds[@]} - 1) / ${#builds[@]}))

# The configure options of build NAME (printed one a line).
options_of() {
    local common=(-DBUILD_TESTS=ON -DWERROR=ON)
    case "$1" in
        release)
            printf '%s\n' -DCMAKE_BUILD_TYPE=Release "${common[@]}"
            ;;
        lto)
            printf '%s\n' -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=Release \
                "-DCMAKE_C_FLAGS_RELEASE=-O3 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELEASE=-O3 -DNDEBUG" \
                -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=ON "${common[@]}"
            ;;
        clang)
            printf '%s\n' -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Release \
                "-DCMAKE_C_FLAGS_RELEASE=-O3 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELEASE=-O3 -DNDEBUG" "${common[@]}"
            ;;
        hardened)
            # As a Debian package is built: build type None (no flags of
            # CMake's own), the flags all from dpkg-buildflags. Its
            # -ffile-prefix-map names the folder it runs in: the source tree.
            local cxx cpp ld extra="-fcf-protection=full -fstack-clash-protection"
            cxx="$(cd "$here" && DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CXXFLAGS)" &&
                cpp="$(cd "$here" && DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CPPFLAGS)" &&
                ld="$(cd "$here" && DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get LDFLAGS)" || return 1
            printf '%s\n' -DCMAKE_BUILD_TYPE=None "-DCMAKE_C_FLAGS=$cpp $cxx $extra" "-DCMAKE_CXX_FLAGS=$cpp $cxx $extra" \
                "-DCMAKE_EXE_LINKER_FLAGS=$ld" "${common[@]}"
            ;;
    esac
}

# The build's own checks that it is what it says: the LTO build's libraries
# hold GCC's intermediate code and its programs went through the link-time
# optimiser; the hardened build's code has the flags.
check_build() {
    local name="$1" dir="$2" lib
    case "$name" in
        lto)
            for lib in calc/libcalc.a editor/libeditor.a editor/libeditor_gfx.a editor/libeditor_zones.a game/libgame.a; do
                [[ "$(readelf -S --wide "$dir/$lib" 2>/dev/null)" == *.gnu.lto_* ]] ||
                    { echo "$name: $lib holds no link-time optimisation code" >&2; return 1; }
            done
            # What the link-time optimiser made private gets a .lto_priv name.
            local program
            for program in editor/vellumix game/tumblorb2 tests/test_timetravel; do
                [[ "$(nm "$dir/$program" 2>/dev/null)" == *.lto_priv.* ]] ||
                    { echo "$name: ${program#*/} was not linked by the link-time optimiser" >&2; return 1; }
            done
            ;;
        hardened)
            local want
            for want in -fstack-protector-strong -D_FORTIFY_SOURCE=2 -fcf-protection=full -fstack-clash-protection; do
                grep -q -- "$want" "$dir/calc/CMakeFiles/calc.dir/flags.make" ||
                    { echo "$name: the layer is not built with $want" >&2; return 1; }
            done
            grep -q -- '-z,now' "$dir/editor/CMakeFiles/vellumix.dir/link.txt" ||
                { echo "$name: vellumix is not linked with -z now" >&2; return 1; }
            ;;
    esac
}

# Configure, build and test build NAME; its outcome goes to DIR/outcome.
run_one() {
    local name="$1" dir="$here/build/tt-$1"
    local log="$dir/build.log" opts start
    start=$SECONDS
    mkdir -p "$dir"
    rm -f "$dir/outcome" "$dir/ctest.log"
    mapfile -t opts < <(options_of "$name")
    if [[ ${#opts[@]} -eq 0 ]]; then
        echo "$name: FAILED: dpkg-buildflags did not answer" >"$dir/outcome"
        return 1
    fi
    if ! cmake -S "$here" -B "$dir" "${opts[@]}" >"$log" 2>&1; then
        echo "$name: FAILED: configuring failed (the log is in ${log#"$here"/})" >"$dir/outcome"
        return 1
    fi
    if ! cmake --build "$dir" --target test_timetravel -j "$jobs" >>"$log" 2>&1; then
        echo "$name: FAILED: the build failed (the log is in ${log#"$here"/})" >"$dir/outcome"
        return 1
    fi
    if ! check_build "$name" "$dir" 2>>"$log"; then
        echo "$name: FAILED: $(tail -n 1 "$log")" >"$dir/outcome"
        return 1
    fi
    local built=$((SECONDS - start))
    if ! ctest --test-dir "$dir" -L timetravel --output-on-failure --no-tests=error -j "$jobs" >"$dir/ctest.log" 2>&1; then
        local failed
        # ctest closes with "The following tests FAILED:" and a line for each.
        failed="$(awk '/^The following tests FAILED:/ { on = 1; next }
            on && $2 == "-" { printf "%s%s", sep, $3; sep = " " }' "$dir/ctest.log")"
        echo "$name: FAILED: ${failed:-the tests did not run} (built in ${built}s, tested in $((SECONDS - start - built))s; the log is in build/tt-$name/ctest.log)" >"$dir/outcome"
        return 1
    fi
    local ran skipped
    ran="$(sed -n 's/.* tests failed out of \([0-9]*\).*/\1/p' "$dir/ctest.log")"
    skipped="$(awk '/^The following tests did not run:/ { on = 1; next } on && $2 == "-" { n++ } END { print n + 0 }' \
        "$dir/ctest.log")"
    echo "$name: passed (${ran:-?} tests, $skipped of them skipped; built in ${built}s, tested in $((SECONDS - start - built))s)" \
        >"$dir/outcome"
}

pids=()
for b in "${builds[@]}"; do
    run_one "$b" &
    pids+=($!)
done
status=0
for p in "${pids[@]}"; do
    wait "$p" || status=1
done
# What went wrong, for a log that is all one sees (CI): the end of a failed
# build's log, or the output of the tests that failed.
for b in "${builds[@]}"; do
    dir="$here/build/tt-$b"
    grep -q FAILED "$dir/outcome" 2>/dev/null || continue
    if [[ -f "$dir/ctest.log" && "$dir/ctest.log" -nt "$dir/build.log" ]]; then
        echo "---- $b: the tests that failed (build/tt-$b/ctest.log)" >&2
        grep -v -e '^ *Start ' -e '  *Passed  *[0-9.]* sec$' "$dir/ctest.log" >&2
    else
        echo "---- $b: the end of build/tt-$b/build.log" >&2
        tail -n 40 "$dir/build.log" >&2
    fi
done
for b in "${builds[@]}"; do
    if [[ -f "$here/build/tt-$b/outcome" ]]; then
        echo "time-travel tests on $(cat "$here/build/tt-$b/outcome")"
    else
        echo "time-travel tests on $b: FAILED: the run ended without an outcome"
        status=1
    fi
done
exit $status
