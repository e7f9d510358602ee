# The Debian packages Tarvolo needs, and a way to install the missing ones
# that asks before it acts. Sourced by scripts/play and scripts/test.
#
# TARVOLO_PACKAGES builds and runs the game; TARVOLO_TEST_PACKAGES adds what
# the tests, the sanitizers, the fuzzers and the install checks use.
TARVOLO_PACKAGES="build-essential cmake pkg-config libglfw3-dev libgl-dev libx11-dev libopenal-dev libopenal1
  libstb-dev libcairo2-dev libvorbis-dev"
TARVOLO_TEST_PACKAGES="libgtest-dev googletest xvfb xdotool x11-utils x11-apps imagemagick python3
  libgl1-mesa-dri desktop-file-utils appstream dpkg-dev lintian groff-base man-db librsvg2-bin
  clang libclang-rt-14-dev clang-format"

# Installs those of the named packages that are missing. As root it goes
# straight ahead; otherwise it says what it will install and lets sudo ask for
# the password. Without sudo it stops with one line naming the packages.
tarvolo_install_missing() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local apt=(env DEBIAN_FRONTEND=noninteractive apt-get)
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing: ${missing[*]}"
        "${apt[@]}" update -qq </dev/null
        "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}" </dev/null
        return
    fi
    if ! command -v sudo >/dev/null 2>&1; then
        echo "Please install these Debian packages as root first: ${missing[*]}" >&2
        return 1
    fi
    echo "Tarvolo needs these Debian packages: ${missing[*]}"
    echo "Installing them with sudo (it may ask for your password)..."
    sudo "${apt[@]}" update -qq
    sudo "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}"
}
