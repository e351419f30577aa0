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

# A started wine process would otherwise start the server and its services, which inherit the
# test runner's output pipes: CTest then waits for them after every test.
wine_session_start() {
    wineserver -p </dev/null >/dev/null 2>&1
    wine cmd /c exit </dev/null >/dev/null 2>&1 || true
    (wine explorer /desktop=Default,1280x800 </dev/null >/dev/null 2>&1 &)
}

wine_session_stop() {
    wineserver -k >/dev/null 2>&1 || true
}
