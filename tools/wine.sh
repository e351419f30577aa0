# Wine steps of kelvasto.sh (sourced): the private prefix and a session around a test run.
source "$ROOT/tools/wine-env.sh"

wine_reg() { wine reg add "$@" /f >/dev/null 2>&1; }

wine_prefix_setup() {
    [ -f "$WINEPREFIX/.kelvasto-ready" ] && return 0
    log "preparing the Wine prefix in $WINEPREFIX"
    rm -rf "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1 </dev/null
    wineserver -w
    wine winecfg /v win10 >/dev/null 2>&1 </dev/null
    # A crash must end the process, not open a dialog that blocks the test run.
    wine_reg 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0
    # One virtual desktop for all processes of the prefix: windows get frames, closing is fast, and
    # a second instance sees the first one.
    wine_reg 'HKCU\Software\Wine\Explorer' /v Desktop /d Default
    wine_reg 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1280x800
    # Debian's Wine does not find its own fonts; link the dialog fonts to fonts with Greek,
    # Cyrillic and CJK glyphs.
    local fonts=$WINEPREFIX/drive_c/windows/Fonts
    mkdir -p "$fonts"
    cp /usr/share/wine/fonts/*.ttf "$fonts"/ 2>/dev/null || true
    local link='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' face
    for face in Tahoma "MS Shell Dlg" "MS Shell Dlg 2"; do
        wine_reg "$link" /v "$face" /t REG_MULTI_SZ /d 'DejaVuSans.ttf,DejaVu Sans\0wqy-microhei.ttc,WenQuanYi Micro Hei'
    done
    # Desktop, Documents and Downloads are links into the Linux home: make them plain folders so that
    # nothing run here writes into the real home.
    local user_dir
    for user_dir in "$WINEPREFIX"/drive_c/users/*/{Desktop,Documents,Downloads,Music,Pictures,Videos}; do
        if [ -L "$user_dir" ]; then rm -f "$user_dir" && mkdir -p "$user_dir"; fi
    done
    wineserver -w
    touch "$WINEPREFIX/.kelvasto-ready"
}

# The X display for Wine: when none is set, a private Xvfb (it picks a free display number and
# reports it through -displayfd) that wine_xvfb_stop ends again.
KELVASTO_XVFB_PID=
wine_xvfb_start() {
    [ -n "${DISPLAY:-}" ] && return 0
    command -v Xvfb >/dev/null || die "Xvfb is missing (package xvfb)"
    local number_file
    number_file=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$number_file" </dev/null >/dev/null 2>&1 &
    KELVASTO_XVFB_PID=$!
    local tries=0
    while [ ! -s "$number_file" ]; do
        tries=$((tries + 1))
        if [ "$tries" -gt 100 ] || ! kill -0 "$KELVASTO_XVFB_PID" 2>/dev/null; then
            rm -f "$number_file"
            die "Xvfb did not start"
        fi
        sleep 0.1
    done
    export DISPLAY=":$(head -n 1 "$number_file")"
    rm -f "$number_file"
}

wine_xvfb_stop() {
    [ -n "$KELVASTO_XVFB_PID" ] || return 0
    kill "$KELVASTO_XVFB_PID" 2>/dev/null || true
    wait "$KELVASTO_XVFB_PID" 2>/dev/null || true
    KELVASTO_XVFB_PID=
    unset DISPLAY
}

# A started wine process would otherwise start the server and its services, which inherit the
# test runner's output pipes: CTest then waits for them after every test. The program's tests
# create windows, so the session has a display (a private Xvfb when there is none).
wine_session_start() {
    wine_xvfb_start
    wineserver -p </dev/null >/dev/null 2>&1
    wine cmd /c exit </dev/null >/dev/null 2>&1 || true
    (wine explorer /desktop=Default,1280x800 </dev/null >/dev/null 2>&1 &)
}

wine_session_stop() {
    wineserver -k >/dev/null 2>&1 || true
    wine_xvfb_stop
}

# A Linux path as the program sees it: absolute, on drive Z: (which maps to /), with "\".
wine_path() {
    local path
    path=$(realpath -m -- "$1")
    printf 'Z:%s' "${path//\//\\}"
}

# ./kelvasto.sh run [documents and folders...]: starts the program in the project's prefix. With a
# display it runs until it is closed; without one it runs on a private Xvfb for
# KELVASTO_RUN_SECONDS seconds (default 20) and is then closed as by Esc. Either way a screenshot
# of the screen once the main window shows is saved to build/screenshots/kelvasto-run.png.
wine_run_program() {
    local program=$BUILD/windows/bin/Kelvasto.exe
    local window_tool=$BUILD/windows/bin/kelvasto-window.exe
    [ -f "$program" ] || die "missing $program"
    local headless=0
    [ -z "${DISPLAY:-}" ] && headless=1
    local arguments=() path
    for path in "$@"; do arguments+=("$(wine_path "$path")"); done

    wine_session_start
    trap wine_session_stop EXIT
    log "starting Kelvasto on display $DISPLAY${arguments[*]:+ with ${arguments[*]}}"
    wine "$program" "${arguments[@]}" </dev/null >/dev/null 2>&1 &
    local program_pid=$!

    local screenshot=$BUILD/screenshots/kelvasto-run.png
    mkdir -p "$(dirname "$screenshot")"
    if wine "$window_tool" wait 60 </dev/null >/dev/null 2>&1; then
        sleep 3  # the first paint of the list, the tabs and the visible thumbnails
        if import -window root "$screenshot" 2>/dev/null; then
            log "screenshot saved to $screenshot"
        else
            log "no screenshot (imagemagick's import failed)"
        fi
    else
        log "the main window did not show within 60 s"
    fi

    if [ "$headless" -eq 1 ]; then
        local seconds=${KELVASTO_RUN_SECONDS:-20}
        log "no display of your own: closing the program after $seconds s (KELVASTO_RUN_SECONDS)"
        local waited=0
        while [ "$waited" -lt "$seconds" ] && kill -0 "$program_pid" 2>/dev/null; do
            sleep 1
            waited=$((waited + 1))
        done
        if kill -0 "$program_pid" 2>/dev/null; then
            wine "$window_tool" close </dev/null >/dev/null 2>&1 || true
        fi
    fi
    local status=0
    wait "$program_pid" || status=$?
    log "Kelvasto ended (exit status $status; Wine keeps the low 8 bits: 64250 reads as 250)"
    wine_session_stop
    trap - EXIT
}
