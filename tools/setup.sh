# Set-up steps of kelvasto.sh (sourced): Debian packages, minizip's sources and the Wine prefix.
# Every step checks first and does nothing when its result is present.

NATIVE_PACKAGES=(cmake ninja-build g++ googletest libgtest-dev libbenchmark-dev zlib1g-dev dpkg-dev
    clang libclang-rt-14-dev python3 libexpat1-dev)
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64 fonts-wine xvfb imagemagick
    fonts-wqy-microhei)
MINIZIP_DIR=$DEPS/minizip
EXPAT_DIR=$DEPS/expat

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; elif command -v sudo >/dev/null; then sudo "$@"; else
        die "needs root to run: $*"; fi
}

install_packages() {
    local missing=() package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    log "installing ${missing[*]}"
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# The Debian mirror the system already uses (deb822 or one-line sources).
debian_mirror() {
    local uri
    uri=$(grep -h -E '^URIs:' /etc/apt/sources.list.d/*.sources 2>/dev/null | awk '{print $2}' |
        grep -v security | head -n 1)
    [ -n "$uri" ] || uri=$(grep -h -E '^deb ' /etc/apt/sources.list 2>/dev/null | grep -v security |
        sed -E 's/^deb (\[[^]]*\] )?//' | awk '{print $1}' | head -n 1)
    echo "${uri:-http://deb.debian.org/debian}"
}

# Unpacks Debian's source package PACKAGE into the folder WORK, through a private deb-src list for
# bookworm main only: with the security suite listed apt picks a version this mirror does not serve.
fetch_debian_source() {  # fetch_debian_source PACKAGE WORK
    local apt=$DEPS/apt
    rm -rf "$apt" "$2"
    mkdir -p "$apt/lists/partial" "$2"
    echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $(debian_mirror) bookworm main" \
        >"$apt/sources.list"
    local options=(-o Dir::Etc::SourceList="$apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
        -o Dir::State::Lists="$apt/lists" -o APT::Sandbox::User=root -qq)
    apt-get "${options[@]}" update
    (cd "$2" && apt-get "${options[@]}" source "$1" >/dev/null)
    rm -rf "$apt"
}

# contrib/minizip of Debian's zlib source package.
fetch_minizip() {
    [ -f "$MINIZIP_DIR/unzip.c" ] && [ -f "$MINIZIP_DIR/zip.c" ] && return 0
    log "fetching zlib's source package for minizip"
    local work=$DEPS/zlib-source
    fetch_debian_source zlib "$work"
    local contrib
    contrib=$(find "$work" -maxdepth 3 -type d -path '*/contrib/minizip' | head -n 1)
    [ -f "$contrib/unzip.c" ] || die "zlib source package has no contrib/minizip"
    rm -rf "$MINIZIP_DIR"
    mkdir -p "$MINIZIP_DIR"
    cp "$contrib"/{unzip.c,unzip.h,zip.c,zip.h,ioapi.c,ioapi.h,iowin32.c,iowin32.h,crypt.h} "$MINIZIP_DIR"/
    rm -rf "$work"
}

# The lib folder of Debian's expat source package, which the Windows build compiles (the native
# build links the system's libexpat).
fetch_expat() {
    [ -f "$EXPAT_DIR/xmlparse.c" ] && return 0
    log "fetching expat's source package"
    local work=$DEPS/expat-source
    fetch_debian_source expat "$work"
    local lib
    lib=$(find "$work" -maxdepth 4 -type f -path '*/lib/xmlparse.c' | head -n 1)
    [ -n "$lib" ] || die "expat source package has no lib/xmlparse.c"
    rm -rf "$EXPAT_DIR"
    mkdir -p "$EXPAT_DIR"
    cp "$(dirname "$lib")"/*.[ch] "$EXPAT_DIR"/
    # The version, for the build's configuration header.
    cp "$(dirname "$(dirname "$lib")")/COPYING" "$EXPAT_DIR"/ 2>/dev/null || true
    rm -rf "$work"
}

setup_native() {
    mkdir -p "$DEPS"
    install_packages "${NATIVE_PACKAGES[@]}"
    fetch_minizip
    fetch_expat
}

setup_all() {
    setup_native
    install_packages "${WINDOWS_PACKAGES[@]}"
    wine_prefix_setup
}
