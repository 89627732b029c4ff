# Sourced by ./run and ./test: the browser build.
#
#   build_web WHO [NAME [CMAKE_OPTION...]]
#                     build build/NAME/ (build/web/ without NAME) when missing
#                     or stale, with Debian's emscripten, in build/NAME-cmake
#                     (its log is build/NAME-cmake/build.log), configured the
#                     first time with the options. Its icons are made by the
#                     icon tool, built with the machine's own g++ and libpng.
#
# Facts of Debian 12's emscripten: emcc's JavaScript tools need
# NODE_PATH=/usr/share/nodejs; emcc is a Python program that needs Debian's
# own python3 (not another one first on PATH); and the Node that runs wasm
# programs for CMake needs --no-experimental-fetch.

build_web() {
    local who="$1" name="${2:-web}"
    shift
    [[ $# -eq 0 ]] || shift
    local src build out log
    src="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
    build="$src/build/$name-cmake"
    out="$src/build/$name"
    log="$build/build.log"
    ensure_packages "$who" emscripten cmake make nodejs g++ libpng-dev zlib1g-dev libboost-context-dev
    export NODE_PATH=/usr/share/nodejs EMSDK_PYTHON=/usr/bin/python3
    mkdir -p "$build"
    [[ -f "$out/index.html" ]] || echo "$who: building the web version in build/$name (the log goes to $log)" >&2
    if ! { [[ -f "$build/CMakeCache.txt" && -f "$build/Makefile" ]] ||
        emcmake cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DWEB_OUTPUT_DIR="$out" \
            "-DCMAKE_CROSSCOMPILING_EMULATOR=$(command -v node);--no-experimental-fetch" "$@"; } >"$log" 2>&1 ||
        ! cmake --build "$build" --target web -j "${WEB_JOBS:-$(nproc)}" >>"$log" 2>&1; then
        tail -n 40 "$log" >&2
        echo "$who: the web build failed (the whole log is in $log)" >&2
        return 1
    fi
}

# test_web WHO NATIVE_BUILD: build the tests' web build, build/web-test (as
# build/web, with warnings as errors), install the test's npm packages
# (playwright-core, exactly as package-lock.json says, driving Debian's
# chromium: no browser is downloaded), and run the tests in headless
# Chromium against the native programs of NATIVE_BUILD. The tests close with
# "N passed, N failed".
test_web() {
    local who="$1" native="$2"
    local src
    src="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
    ensure_packages "$who" chromium nodejs python3
    command -v npm >/dev/null 2>&1 || ensure_packages "$who" npm
    build_web "$who" web-test -DWERROR=ON || return 1
    (cd "$src/tests/web" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error) ||
        { echo "$who: npm ci in tests/web failed" >&2; return 1; }
    node "$src/tests/web/run.mjs" --site "$src/build/web-test" \
        --vellumix "$native/editor/vellumix" --tumblorb2 "$native/game/tumblorb2"
}
