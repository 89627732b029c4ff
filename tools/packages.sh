# shellcheck shell=bash
# Sourced by ./run and ./test: make sure the Debian packages that a command
# needs are installed.
#
#   ensure_packages WHO PACKAGE...
#
# Installs the missing ones with apt-get when run as root (apt-get update once,
# then install); otherwise prints the one apt-get command to run and exits 1.
# On a system without dpkg nothing is checked: the build will say what it
# misses. When another package manager (an apt-get, dpkg, the automatic
# upgrades of a fresh machine) holds the package locks, it says so in one
# line and waits for them, up to PACKAGES_LOCK_WAIT seconds (default 300).

package_installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

# The locks of apt and dpkg, as lslocks (util-linux) names the files.
PACKAGE_LOCKS='/var/lib/dpkg/lock|/var/lib/dpkg/lock-frontend|/var/lib/apt/lists/lock|/var/cache/apt/archives/lock'

package_locks_held() {
    command -v lslocks >/dev/null 2>&1 || return 1
    lslocks --noheadings --raw --output PATH 2>/dev/null | grep -qxE "$PACKAGE_LOCKS"
}

# Waits while another process holds a package lock, saying so once per run;
# false when it still holds one after $2 seconds. apt-get update would fail
# at once on a held lock, apt-get install waits itself (DPkg::Lock::Timeout)
# in case another one takes the lock again in between.
wait_for_package_locks() {
    local who="$1" limit="$2" waited=0
    while package_locks_held; do
        if [[ -z "${PACKAGES_WAIT_SAID:-}" ]]; then
            echo "$who: waiting for another package manager (apt-get, dpkg or automatic upgrades) to finish, up to $limit s" >&2
            PACKAGES_WAIT_SAID=1
        fi
        ((waited >= limit)) && return 1
        sleep 1
        waited=$((waited + 1))
    done
    return 0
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
    if [[ $(id -u) -ne 0 ]]; then
        echo "$who: missing packages ${missing[*]}; install them with: sudo apt-get install ${missing[*]}" >&2
        exit 1
    fi
    echo "$who: installing ${missing[*]}" >&2
    local wait="${PACKAGES_LOCK_WAIT:-300}"
    if ! [[ "$wait" =~ ^[0-9]+$ ]]; then
        echo "$who: PACKAGES_LOCK_WAIT must be a whole number of seconds, not '$wait'" >&2
        exit 1
    fi
    local still_held="$who: another package manager still holds the package lock after $wait s; run this again once it has finished"
    if [[ -z "${PACKAGES_UPDATED:-}" ]]; then
        wait_for_package_locks "$who" "$wait" || {
            echo "$still_held" >&2
            exit 1
        }
        DEBIAN_FRONTEND=noninteractive apt-get update -q >&2 || {
            echo "$who: apt-get update failed" >&2
            exit 1
        }
        export PACKAGES_UPDATED=1
    fi
    wait_for_package_locks "$who" "$wait" || {
        echo "$still_held" >&2
        exit 1
    }
    DEBIAN_FRONTEND=noninteractive apt-get -o "DPkg::Lock::Timeout=$wait" install -y --no-install-recommends -q \
        "${missing[@]}" >&2 || {
        echo "$who: could not install ${missing[*]}" >&2
        exit 1
    }
}
