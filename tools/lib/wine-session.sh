# Source it: qz_session_start brings up Xvfb (when no display is set), the Wine prefix and a
# persistent, pre-warmed wineserver; qz_session_stop ends exactly what was started, by process
# id and by prefix. Both are safe to call twice.
# Several sessions may share one prefix (two tools/run side by side): each is listed by its
# process id in the prefix's users folder while it runs, and only the last one to leave stops the
# server and what runs in the prefix. Joining and leaving take the prefix's session lock; the Wine
# commands run meanwhile do not inherit it (fd 9 closed), or the persistent server would hold it.
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"

QZ_XVFB_PID=
QZ_SESSION_UP=

qz_session_start() {
  mkdir -p "$QZ_WINE_DIR/users"
  # Joining a prefix that another session keeps up (a second tools/test or tools/run on the same
  # build folder) means joining its display as well: the prefix's desktop process lives on the
  # display of the session that started it, and when that display goes, the desktop process
  # dies under every program of the prefix, whose windows then name X windows that are gone
  # (X's BadWindow ends them). So the display is the prefix's too: the first session starts it,
  # later ones use it, and the last one to leave ends it (qz_session_stop).
  # tools/screenshot asks for a display of its own (QZ_OWN_XVFB), so that nothing else is on its
  # picture: it never joins one, and its display becomes the prefix's only when it comes first.
  local own= others= shared=
  [ -n "${DISPLAY:-}" ] && [ -z "${QZ_OWN_XVFB:-}" ] || own=1
  if [ -n "$own" ]; then
    exec {QZ_SESSION_LOCK_FD}>"$QZ_WINE_DIR/.session-lock"
    flock -x "$QZ_SESSION_LOCK_FD"
    : >"$QZ_WINE_DIR/users/$$"
    local xpid= xdisplay=
    ! qz_session_others || others=1
    if [ -n "$others" ] && [ -z "${QZ_OWN_XVFB:-}" ] && read -r xpid xdisplay 2>/dev/null < "$QZ_WINE_DIR/xvfb" &&
      [ "$(cat /proc/"$xpid"/comm 2>/dev/null)" = Xvfb ]; then
      export DISPLAY=$xdisplay
      shared=1
    fi
  fi
  if [ -n "$own" ] && [ -z "$shared" ]; then
    local fdfile; fdfile=$(mktemp)
    # The screen grows with the density, so that a window laid out for 1280x1024 still fits
    # (X draws nothing beyond the screen: a larger window's picture is black there).
    local sw=$((1280 * QZ_DPI / 96)) sh=$((1024 * QZ_DPI / 96))
    Xvfb -displayfd 3 -screen 0 "${sw}x${sh}x24" -nolisten tcp -noreset 3>"$fdfile" >/dev/null 2>&1 {QZ_SESSION_LOCK_FD}>&- &
    QZ_XVFB_PID=$!
    local i
    for i in $(seq 1 100); do [ -s "$fdfile" ] && break; sleep 0.05; done
    export DISPLAY=:$(head -n1 "$fdfile")
    rm -f "$fdfile"
    if [ "$DISPLAY" = ":" ]; then
      exec {QZ_SESSION_LOCK_FD}>&-
      qz_log "Xvfb did not start"
      return 1
    fi
    [ -n "$others" ] || echo "$QZ_XVFB_PID $DISPLAY" > "$QZ_WINE_DIR/xvfb"
  fi
  [ -z "${QZ_SESSION_LOCK_FD:-}" ] || { exec {QZ_SESSION_LOCK_FD}>&-; QZ_SESSION_LOCK_FD=; }
  QZ_SESSION_UP=1
  # Wine's own variables (prefix, HOME) apply to the Wine commands only, not to the caller.
  (
  flock -x 9
  : >"$QZ_WINE_DIR/users/$$"
  qz_wine_env
  mkdir -p "$HOME/.local/share" "$QZ_WINE_DIR"
  # The recycle bin needs ~/.local/share; media needs an audio device: the ALSA null device.
  [ -f "$HOME/.asoundrc" ] || printf 'pcm.!default { type null }\nctl.!default { type hw card 0 }\n' > "$HOME/.asoundrc"
  if [ ! -f "$WINEPREFIX/system.reg" ] || [ ! -f "$QZ_WINE_DIR/.prefix-done" ]; then
    qz_log "creating Wine prefix $WINEPREFIX"
    rm -rf "$WINEPREFIX" "$QZ_WINE_DIR/.prefix-settings"
    "$WINE64" wineboot -i >/dev/null 2>&1 9>&-
    "$WINESERVER64" -w 9>&-
    touch "$QZ_WINE_DIR/.prefix-done"
  fi
  # Settings of the prefix, applied again to older prefixes when they change (bump the version).
  local settings_version=6
  if [ "$(cat "$QZ_WINE_DIR/.prefix-settings" 2>/dev/null)" != "$settings_version" ]; then
    # An unhandled exception must end the program with a failure code. With Wine's debugger
    # attached a crashed program sometimes ends with exit code 0 (seen 2 times in 8), so the
    # debugger is pointed at a program that does not exist: Wine then ends the process with the
    # exception code (0xC0000005 -> exit status 5) every time.
    "$WINE64" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1 9>&-
    "$WINE64" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /t REG_SZ \
      /d qz-no-debugger.exe /f >/dev/null 2>&1 9>&-
    # Without a window manager Wine waits 2 s for one whenever a visible top-level window is
    # hidden or destroyed; unmanaged windows do not wait (0-3 ms).
    "$WINE64" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1 9>&-
    # Wine's own fonts (Tahoma, which the dialog font maps to, and Marlett, which draws the caption
    # buttons) are not found in Debian's data folder: without them every window falls back to a
    # wider font and the caption buttons show letters. The prefix gets its own copies.
    if [ -d /usr/share/wine/fonts ]; then
      cp -n /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
    fi
    # The faces a Windows user has: Arial, Times New Roman and Courier New are Debian's
    # metric-compatible Liberation faces under those names (without them the text grids ask for
    # Courier New and get a proportional face). Names in CJK scripts are drawn from WenQuanYi
    # Micro Hei, linked behind the faces that windows and dialogs use, as on Windows.
    local face
    for face in 'Arial=Liberation Sans' 'Times New Roman=Liberation Serif' 'Courier New=Liberation Mono'; do
      "$WINE64" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "${face%%=*}" /t REG_SZ /d "${face#*=}" /f \
        >/dev/null 2>&1 9>&-
    done
    for face in Tahoma 'MS Shell Dlg' 'MS Shell Dlg 2' 'Microsoft Sans Serif' 'Segoe UI' Arial 'Courier New' \
      'Liberation Sans' 'Liberation Mono'; do
      "$WINE64" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' /v "$face" \
        /t REG_MULTI_SZ /d 'wqy-microhei.ttc,WenQuanYi Micro Hei' /f >/dev/null 2>&1 9>&-
    done
    if [ "$QZ_DPI" != 96 ]; then
      "$WINE64" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$QZ_DPI" /f >/dev/null 2>&1 9>&-
      "$WINE64" reg add 'HKCC\Software\Fonts' /v LogPixels /t REG_DWORD /d "$QZ_DPI" /f >/dev/null 2>&1 9>&-
    fi
    "$WINESERVER64" -w 9>&-
    echo "$settings_version" > "$QZ_WINE_DIR/.prefix-settings"
  fi
  # Persistent server, pre-warmed outside any test so that the services Wine starts do not hold
  # a test's output pipes open.
  # Another session of this prefix may have it running already (wineserver then ends with exit
  # code 2): that server serves this session too.
  "$WINESERVER64" -p 9>&- || [ $? -eq 2 ]
  "$WINE64" cmd /c exit </dev/null >/dev/null 2>&1 9>&- || true
  # The wrapper that hands on a test program's exit code as Windows gave it (see exit-code.c).
  local wrapper=$QZ_WINE_DIR/exit-code.exe wsrc=$QZ_ROOT/tools/lib/exit-code.c
  if [ ! -f "$wrapper" ] || [ "$wsrc" -nt "$wrapper" ]; then
    x86_64-w64-mingw32-gcc -O2 -s -municode -o "$wrapper.tmp" "$wsrc" && mv -f "$wrapper.tmp" "$wrapper"
  fi
  # The desktop process, too, is started here and held for the session (see desktop-keeper.c):
  # started by a test, it would hold that test's standard error open after the test's end.
  local keeper=$QZ_WINE_DIR/desktop-keeper.exe src=$QZ_ROOT/tools/lib/desktop-keeper.c
  if [ ! -f "$keeper" ] || [ "$src" -nt "$keeper" ]; then
    x86_64-w64-mingw32-gcc -O2 -s -mwindows -o "$keeper.tmp" "$src" && mv -f "$keeper.tmp" "$keeper"
  fi
  if [ -f "$keeper" ]; then
    local ready=$QZ_WINE_DIR/desktop-ready.$$ i
    rm -f "$ready"
    "$WINE64" "$keeper" "Z:${ready//\//\\}" </dev/null >/dev/null 2>&1 9>&- &
    for i in $(seq 1 600); do [ -e "$ready" ] && break; sleep 0.1; done
    [ -e "$ready" ] || qz_log "the desktop did not come up within a minute"
    rm -f "$ready"
  fi
  ) 9>"$QZ_WINE_DIR/.session-lock"
}

# True when another session of this prefix is still running (its users entry names a live
# process); entries of sessions that ended without leaving are dropped. Call it under the lock.
qz_session_others() {
  local user
  for user in "$QZ_WINE_DIR"/users/*; do
    [ -e "$user" ] || continue
    [ "${user##*/}" != $$ ] || continue
    if kill -0 "${user##*/}" 2>/dev/null; then return 0; fi
    rm -f "$user"
  done
  return 1
}

# True when a window manager runs on $DISPLAY (it names itself on the root window, as EWMH asks).
# Wine leaves the keyboard focus of the windows it lets a manager frame to that manager: told so
# on a display that has none, it gives no window the keyboard, and a dialog that opens gets no key.
qz_display_has_wm() {
  local id
  id=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | sed -n 's/.*window id # \(0x[0-9a-f]*\).*/\1/p')
  [ -n "$id" ] && xprop -id "$id" _NET_WM_NAME >/dev/null 2>&1
}
# Wine's "Managed" setting for the windows on $DISPLAY.
qz_managed_setting() { if qz_display_has_wm; then echo Y; else echo N; fi; }

qz_session_stop() {
  [ -n "$QZ_SESSION_UP" ] || return 0
  QZ_SESSION_UP=
  local last=1
  (
  flock -x 9
  rm -f "$QZ_WINE_DIR/users/$$"
  # Another session still running keeps the prefix and its display up (exit 3: this session's
  # own display is that display; 4: it is not, and goes).
  if qz_session_others; then
    local xpid= xdisplay=
    read -r xpid xdisplay 2>/dev/null < "$QZ_WINE_DIR/xvfb" || true
    [ -n "$QZ_XVFB_PID" ] && [ "$xpid" = "$QZ_XVFB_PID" ] && exit 3
    exit 4
  fi
  local prefix=$QZ_WINE_DIR/prefix
  ( qz_wine_env; "$WINESERVER64" -k >/dev/null 2>&1 9>&- || true )
  # Anything of this prefix still alive (a process that ignored the server's end) goes by PID.
  local pid left=
  for pid in $(pgrep -f 'wine|\.exe' 2>/dev/null); do
    if { tr "\0" "\n" < /proc/$pid/environ; } 2>/dev/null | grep -qxF "WINEPREFIX=$prefix"; then
      left="$left $pid"
    fi
  done
  [ -z "$left" ] || kill -9 $left 2>/dev/null || true
  # The prefix's display, which this session may have joined rather than started.
  local xpid= xdisplay=
  if read -r xpid xdisplay 2>/dev/null < "$QZ_WINE_DIR/xvfb"; then
    rm -f "$QZ_WINE_DIR/xvfb"
    [ "$(cat /proc/"$xpid"/comm 2>/dev/null)" != Xvfb ] || kill "$xpid" 2>/dev/null || true
  fi
  ) 9>"$QZ_WINE_DIR/.session-lock" || last=$?
  if [ -n "$QZ_XVFB_PID" ]; then
    # A display this session started that is the prefix's, while others still use it, stays up;
    # the last one to leave ends it.
    if [ "$last" != 3 ]; then
      kill "$QZ_XVFB_PID" 2>/dev/null || true
      wait "$QZ_XVFB_PID" 2>/dev/null || true
    fi
    QZ_XVFB_PID=
  fi
}
