# Sourced by ./run and ./test: make sure the Debian packages that a command
# needs are installed.
#
#   ensure_packages WHO PACKAGE...
#
# Installs the missing ones with apt-get when run as root (apt-get update once,
# then install); otherwise prints the one apt-get command to run and exits 1.
# On a system without dpkg nothing is checked: the build will say what it
# misses.

package_installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

ensure_packages() {
    local who="$1"
    shift
    command -v dpkg-query >/dev/null 2>&1 || return 0
    local missing=()
    local p
    for p in "$@"; do
        package_installed "$p" || missing+=("$p")
    done
    [[ ${#missing[@]} -eq 0 ]] && return 0
    local cmd="apt-get install -y --no-install-recommends ${missing[*]}"
    if [[ $(id -u) -ne 0 ]]; then
        echo "$who: missing packages ${missing[*]}; install them with: sudo apt-get install ${missing[*]}" >&2
        exit 1
    fi
    echo "$who: installing ${missing[*]}" >&2
    if [[ -z "${PACKAGES_UPDATED:-}" ]]; then
        DEBIAN_FRONTEND=noninteractive apt-get update -q >&2 || {
            echo "$who: apt-get update failed" >&2
            exit 1
        }
        export PACKAGES_UPDATED=1
    fi
    DEBIAN_FRONTEND=noninteractive $cmd -q >&2 || {
        echo "$who: could not install ${missing[*]}" >&2
        exit 1
    }
}
