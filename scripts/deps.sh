# Installs the Debian packages Tarvolo needs to build and test, only those
# that are missing. Sourced by scripts/play and scripts/test.
TARVOLO_PACKAGES="build-essential cmake pkg-config libglfw3-dev libgl-dev libopenal-dev libopenal1
  libstb-dev libcairo2-dev libvorbis-dev libgtest-dev googletest"
TARVOLO_TEST_PACKAGES="xvfb xdotool x11-utils x11-apps imagemagick python3 libgl1-mesa-dri
  desktop-file-utils appstream dpkg-dev clang libclang-rt-14-dev"

tarvolo_install_missing() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo -n"
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq </dev/null
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
}
