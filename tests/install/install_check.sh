#!/usr/bin/env bash
# Checks of the installed game, one per subcommand:
#   tree  BUILD WORK VERSION   cmake --install into a fresh prefix: the files, their
#                              metadata, the manual page, every icon at its size, and
#                              the executable starting from elsewhere
#   deb   BUILD WORK VERSION   cpack's .deb: its name, control fields and contents, and
#                              what lintian says of it when lintian is installed
#   run   BUILD WORK VERSION   the installed game, moved to another prefix, opens its
#                              window from another folder and finds its data (needs DISPLAY)
# Exit status 0 passes, 1 fails, 77 skips.
set -uo pipefail

mode=$1 build=$2 work=$3 version=$4
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
skip() {
    echo "skipped: $*"
    exit 77
}
finish() {
    if [ "$failures" -ne 0 ]; then
        echo "$failures check(s) failed"
        exit 1
    fi
    echo "all checks passed"
    exit 0
}

icon_sizes=(16 22 24 32 48 64 128 256)
app_id=org.tarvolo.tarvolo

# What every install holds, relative to its prefix. Like Debian's own games,
# the executable is in games/.
expected_files() {
    echo games/tarvolo
    echo share/tarvolo/gfx.png
    echo share/tarvolo/fonts/editundo.png
    echo share/tarvolo/sfx/ventricles.ogg
    for size in "${icon_sizes[@]}"; do
        echo "share/icons/hicolor/${size}x${size}/apps/tarvolo.png"
    done
    echo share/icons/hicolor/scalable/apps/tarvolo.svg
    echo "share/applications/$app_id.desktop"
    echo "share/metainfo/$app_id.metainfo.xml"
    echo share/man/man6/tarvolo.6.gz
    echo share/doc/tarvolo/copyright
    echo share/doc/tarvolo/changelog.gz
}

# The manual page renders without a single warning from groff or man.
check_manual() { # PAGE.gz
    [ -f "$1" ] || return
    command -v groff >/dev/null || {
        echo "groff not found: manual page not rendered"
        return
    }
    local out
    out=$(zcat "$1" | groff -ww -z -man 2>&1) || fail "groff cannot render $(basename "$1"): $out"
    [ -z "$out" ] || fail "groff -ww warns about $(basename "$1"): $out"
    if command -v man >/dev/null; then
        out=$(MANWIDTH=80 man --warnings -l "$1" 2>&1 >/dev/null) ||
            fail "man -l $(basename "$1") failed: $out"
        [ -z "$out" ] || fail "man --warnings -l $(basename "$1"): $out"
    fi
}

# --help and the manual page name the same options and the data folder's variable.
check_help() { # EXE PAGE.gz
    local help page
    help=$("${game_env[@]}" "$1" --help 2>&1) || fail "$1 --help failed: $help"
    [ -f "$2" ] || return
    page=$(zcat "$2")
    local opt
    for opt in $(grep -oE -- '(^| )--?[a-z][a-z-]*' <<<"$help" | tr -d ' ' | sort -u); do
        grep -qF -- "${opt//-/\\-}" <<<"$page" || fail "--help names $opt, the manual page does not"
    done
    for opt in $(grep -oE -- '^\.(B|BR|BI) \\-[^ ]+' <<<"$page" | sed 's/^[^ ]* //; s/\\//g; s/"//g; s/=$//' | sort -u); do
        grep -qE -- "(^| )$opt( |,|=|$)" <<<"$help" || fail "the manual page names $opt, --help does not"
    done
    for word in TARVOLO_DATA_DIR XDG_CONFIG_HOME keys.txt; do
        grep -qF "$word" <<<"$help" || fail "--help does not mention $word"
        grep -qF "$word" <<<"$page" || fail "the manual page does not mention $word"
    done
    # The README installed beside the copyright shows the same options.
    local readme=${2%/share/man/man6/tarvolo.6.gz}/share/doc/tarvolo/README.md
    [ -f "$readme" ] || return
    local listed wanted
    options() { grep -oE -- '(^| )--?[a-z][a-z-]*' | tr -d ' ' | sort -u; }
    listed=$(sed -n '/^## Command line/,/^## /p' "$readme" | sed -n '/^```$/,/^```$/p' | options)
    wanted=$(options <<<"$help" | grep -vx -- '--option')
    [ "$listed" = "$wanted" ] ||
        fail "the README's command line lists $(echo $listed), --help $(echo $wanted)"
}

# No error and no warning; informational tags are printed but pass.
check_lintian() { # DEB
    if ! command -v lintian >/dev/null; then
        echo "lintian not found: package not checked"
        return
    fi
    local out
    out=$(lintian --info --tag-display-limit 0 "$1" 2>&1)
    [ -z "$out" ] || echo "lintian says: $out"
    if grep -qE '^[EW]: ' <<<"$out"; then
        fail "lintian finds errors or warnings: $(grep -E '^[EW]: ' <<<"$out")"
    fi
}

fresh_install() { # PREFIX
    rm -rf "$1"
    if ! cmake --install "$build" --prefix "$1" >"$work/install.log" 2>&1; then
        cat "$work/install.log"
        echo "FAIL: cmake --install $build --prefix $1"
        exit 1
    fi
}

# The game's environment without a hint about where its data is, and with its
# settings kept in the test's folder.
game_env=(env -u TARVOLO_DATA_DIR HOME="$work/home" XDG_DATA_HOME="$work/home/share"
    XDG_CONFIG_HOME="$work/home/config" XDG_STATE_HOME="$work/home/state" ALSOFT_DRIVERS="${ALSOFT_DRIVERS:-null}")

check_version() { # EXE
    mkdir -p "$work/elsewhere"
    local out status
    out=$(cd "$work/elsewhere" && "${game_env[@]}" "$1" --version </dev/null 2>&1)
    status=$?
    [ "$status" -eq 0 ] || fail "$1 --version from another folder: status $status: $out"
    [ "$out" = "tarvolo $version" ] || fail "$1 --version says '$out', not 'tarvolo $version'"
}

png_size() { # FILE -> "WIDTH HEIGHT" from the PNG header
    local b
    read -r -a b < <(od -An -tu1 -j16 -N8 "$1")
    [ ${#b[@]} -eq 8 ] || return 1
    echo "$(((b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3]))" \
        "$(((b[4] << 24) | (b[5] << 16) | (b[6] << 8) | b[7]))"
}

pick_one() { # VAR DESCRIPTION GLOB... -> VAR is the single match, or empty after a failure
    local var=$1 what=$2 found=()
    shift 2
    for f in "$@"; do [ -e "$f" ] && found+=("$f"); done
    printf -v "$var" '%s' ""
    if [ ${#found[@]} -ne 1 ]; then
        fail "expected one $what, found ${#found[@]}: ${found[*]:-}"
        return 1
    fi
    printf -v "$var" '%s' "${found[0]}"
}

check_tree() {
    local prefix=$work/prefix
    fresh_install "$prefix"

    while read -r f; do
        [ -f "$prefix/$f" ] || fail "missing $f"
    done < <(expected_files)
    [ -x "$prefix/games/tarvolo" ] || fail "games/tarvolo is not executable"

    # Nothing but the game lands in a shared prefix such as /usr.
    local extra
    extra=$(cd "$prefix" && find . ! -type d | sed 's|^\./||' | sort | grep -vE \
        '^(games/tarvolo|share/(tarvolo|doc/tarvolo)/.*|share/applications/[^/]+\.desktop|share/metainfo/[^/]+\.metainfo\.xml|share/icons/hicolor/([0-9]+x[0-9]+/apps/tarvolo\.png|scalable/apps/tarvolo\.svg)|share/man/man6/tarvolo\.6\.gz)$')
    [ -z "$extra" ] || fail "unexpected files installed: $extra"

    # A theme folder says the icon's size; the picture in it must have that size.
    for size in "${icon_sizes[@]}"; do
        local icon=$prefix/share/icons/hicolor/${size}x${size}/apps/tarvolo.png got
        [ -f "$icon" ] || continue
        got=$(png_size "$icon") || got="not a PNG"
        [ "$got" = "$size $size" ] || fail "${size}x${size} icon is $got"
        # Up to 32 pixels the icon is laid out on its pixel grid: flat colours
        # but for the badge's round corners, where a smooth drawing scaled down
        # has a blend in nearly every pixel.
        if [ "$size" -le 32 ] && command -v convert >/dev/null; then
            local colours
            colours=$(convert "$icon" -format %k info: 2>/dev/null)
            [ -n "$colours" ] && [ "$colours" -lt $((3 * size)) ] ||
                fail "${size}x${size} icon has ${colours:-?} colours: a large drawing scaled down?"
        fi
    done
    # The scalable one is drawn, not a picture wrapped in SVG.
    local svg=$prefix/share/icons/hicolor/scalable/apps/tarvolo.svg
    if [ -f "$svg" ]; then
        grep -q '<svg' "$svg" || fail "the scalable icon is not an SVG"
        grep -q '<path' "$svg" || fail "the scalable icon draws no paths"
        ! grep -q '<image' "$svg" || fail "the scalable icon holds pixel pictures"
        # Another renderer than the one that drew it shows the same picture.
        local big=$prefix/share/icons/hicolor/256x256/apps/tarvolo.png
        if command -v rsvg-convert >/dev/null && command -v compare >/dev/null && [ -f "$big" ]; then
            local rmse
            if rsvg-convert -w 256 -h 256 "$svg" -o "$work/svg-256.png"; then
                rmse=$(compare -metric RMSE "$work/svg-256.png" "$big" null: 2>&1 |
                    sed -n 's/.*(\([0-9.e-]*\)).*/\1/p')
                awk -v e="${rmse:-1}" 'BEGIN { exit !(e < 0.02) }' ||
                    fail "the scalable icon at 256 pixels is not the 256-pixel one (RMSE ${rmse:-?})"
            else
                fail "rsvg-convert cannot render the scalable icon"
            fi
        fi
    fi

    check_manual "$prefix/share/man/man6/tarvolo.6.gz"
    check_help "$prefix/games/tarvolo" "$prefix/share/man/man6/tarvolo.6.gz"

    local desktop metainfo
    pick_one desktop "desktop entry" "$prefix"/share/applications/*
    pick_one metainfo "metainfo file" "$prefix"/share/metainfo/*

    if [ -n "$desktop" ]; then
        # The validator reads the entry alone; that it starts the installed game
        # with the installed icon only shows against the tree.
        local exec icon
        exec=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop" | head -1)
        icon=$(sed -n 's/^Icon=//p' "$desktop" | head -1)
        { [ -n "$exec" ] && [ -x "$prefix/games/$exec" ]; } ||
            fail "the desktop entry runs '$exec', which is not in games/"
        { [ -n "$icon" ] && [ -f "$prefix/share/icons/hicolor/48x48/apps/$icon.png" ]; } ||
            fail "the desktop entry shows icon '$icon', which is not in the hicolor theme"
        if command -v desktop-file-validate >/dev/null; then
            local out
            { out=$(desktop-file-validate "$desktop" 2>&1) && [ -z "$out" ]; } ||
                fail "desktop-file-validate $(basename "$desktop"): $out"
        else
            echo "desktop-file-validate not found (desktop-file-utils): entry not validated"
        fi
    fi

    if [ -n "$metainfo" ]; then
        local id launchable
        id=$(sed -n 's|.*<id>\(.*\)</id>.*|\1|p' "$metainfo" | head -1)
        launchable=$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' \
            "$metainfo" | head -1)
        [ "$(basename "${metainfo%.metainfo.xml}")" = "$id" ] ||
            fail "$(basename "$metainfo") is not named after its id '$id'"
        [ "$launchable" = "$id.desktop" ] ||
            fail "the metainfo launches '$launchable', not the entry named after its id '$id'"
        local binary
        binary=$(sed -n 's|.*<binary>\(.*\)</binary>.*|\1|p' "$metainfo" | head -1)
        { [ -n "$binary" ] && [ -x "$prefix/games/$binary" ]; } ||
            fail "the metainfo provides the binary '$binary', which is not in games/"
        grep -q '<content_rating type="oars-1\.1">' "$metainfo" ||
            fail "the metainfo has no OARS content rating"
        grep -qE '<release version="[^"]+" date="[0-9]{4}-[0-9]{2}-[0-9]{2}"' "$metainfo" ||
            fail "the metainfo's releases have no dates"
        { [ -n "$launchable" ] && [ -f "$prefix/share/applications/$launchable" ]; } ||
            fail "the metainfo launches '$launchable', which is not in share/applications/"
        grep -q "<release version=\"$version\"" "$metainfo" ||
            fail "the metainfo has no release $version (the project's version)"
        if command -v appstreamcli >/dev/null; then
            local out
            # Pedantic: notes count too, and the validator ends with status 0 on them.
            out=$(appstreamcli validate --pedantic --no-net "$metainfo" 2>&1)
            { [ $? -eq 0 ] && ! grep -qE '^[EWIP]: ' <<<"$out"; } ||
                fail "appstreamcli validate --pedantic $(basename "$metainfo"): $out"
        else
            echo "appstreamcli not found (appstream): metadata not validated"
        fi
    fi

    check_version "$prefix/games/tarvolo"
    finish
}

check_deb() {
    command -v dpkg-deb >/dev/null || skip "dpkg-deb not found"
    [ -f "$build/CPackConfig.cmake" ] || skip "no CPackConfig.cmake in $build"
    rm -rf "$work/deb"
    mkdir -p "$work/deb"
    if ! (cd "$build" && cpack --config CPackConfig.cmake -B "$work/deb") >"$work/cpack.log" 2>&1; then
        cat "$work/cpack.log"
        echo "FAIL: cpack"
        exit 1
    fi
    local arch deb
    arch=$(dpkg --print-architecture)
    pick_one deb ".deb" "$work"/deb/*.deb || finish
    [ "$(basename "$deb")" = "tarvolo_${version}_${arch}.deb" ] ||
        fail "the package is called $(basename "$deb"), not tarvolo_${version}_${arch}.deb"

    field() { dpkg-deb -f "$deb" "$1"; }
    [ "$(field Package)" = tarvolo ] || fail "Package: $(field Package)"
    [ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
    [ "$(field Section)" = games ] || fail "Section: $(field Section)"
    [ -n "$(field Maintainer)" ] || fail "no Maintainer"
    # A package that forgets a library installs fine and then cannot start.
    local depends
    depends=$(field Depends)
    for lib in libglfw3 libopenal1 libgl1 libc6; do
        grep -qE "(^|, )$lib( |,|$)" <<<"$depends" || fail "Depends lacks $lib: $depends"
    done

    local listing
    listing=$(dpkg-deb -c "$deb")
    while read -r f; do
        grep -qE " \./usr/$f$" <<<"$listing" || fail "the package lacks /usr/$f"
    done < <(expected_files)
    grep -qE ' \./usr/share/applications/[^/]+\.desktop$' <<<"$listing" ||
        fail "the package has no desktop entry"
    grep -qE ' \./usr/share/metainfo/[^/]+\.xml$' <<<"$listing" ||
        fail "the package has no metainfo"
    local foreign
    foreign=$(awk '$2 != "root/root"' <<<"$listing")
    [ -z "$foreign" ] || fail "files not owned by root: $foreign"

    # The packaged (stripped) executable still starts, wherever it is unpacked.
    rm -rf "$work/unpacked"
    dpkg-deb -x "$deb" "$work/unpacked" || fail "dpkg-deb -x"
    check_version "$work/unpacked/usr/games/tarvolo"
    check_lintian "$deb"
    finish
}

check_run() {
    [ -n "${DISPLAY:-}" ] || skip "no DISPLAY"
    command -v xdotool >/dev/null || skip "xdotool not found"
    fresh_install "$work/installed"
    # Moved after installing: the game may rely on nothing but its own layout.
    rm -rf "$work/moved"
    mv "$work/installed" "$work/moved"
    mkdir -p "$work/elsewhere"

    (cd "$work/elsewhere" && exec "${game_env[@]}" "$work/moved/games/tarvolo" \
        </dev/null >"$work/game.stdout" 2>"$work/game.stderr") &
    local pid=$!
    # The data folder is looked for with the first picture, in the first updates
    # after the window opens; F4 goes in well after that, past a focus and a pause.
    local wid=""
    for _ in $(seq 200); do
        kill -0 "$pid" 2>/dev/null || break
        wid=$(xdotool search --onlyvisible --pid "$pid" --name '^Tarvolo$' 2>/dev/null | head -1)
        [ -n "$wid" ] && break
        sleep 0.1
    done
    if [ -z "$wid" ]; then
        kill "$pid" 2>/dev/null
        wait "$pid"
        fail "no window appeared (status $?): $(cat "$work/game.stderr")"
        finish
    fi
    local status=""
    for _ in 1 2 3 4 5; do
        xdotool windowfocus "$wid" 2>/dev/null
        sleep 0.2
        xdotool key F4
        for _ in $(seq 40); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        if ! kill -0 "$pid" 2>/dev/null; then
            wait "$pid"
            status=$?
            break
        fi
    done
    if [ -z "$status" ]; then
        kill "$pid" 2>/dev/null
        wait "$pid"
        fail "the installed game did not end on F4"
    elif [ "$status" -ne 0 ]; then
        fail "the installed game ended with status $status"
    fi
    # The game says what it could not find or load on lines of its own.
    if grep -q "^tarvolo:" "$work/game.stderr"; then
        fail "the installed game complained: $(cat "$work/game.stderr")"
    fi
    finish
}

mkdir -p "$work/home"
case "$mode" in
tree) check_tree ;;
deb) check_deb ;;
run) check_run ;;
*)
    echo "usage: $0 tree|deb|run BUILD WORK VERSION" >&2
    exit 2
    ;;
esac
