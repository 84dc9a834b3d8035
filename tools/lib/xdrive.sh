# Source it: drives the program as a user does, with real X input (xdotool) on a display of its
# own, started as tools/run starts it on a machine without a desktop (Xvfb, no window manager).
#
#   xd_start [ARGS...]        set up, start Quazelbrook.exe with ARGS, wait for its main window
#   xd_window NAME            the id of the viewable window titled exactly NAME (waits for it)
#   xd_gone NAME              waits until no viewable window is titled NAME (false if one stays)
#   xd_focus                  the id of the top-level window holding the X keyboard focus
#   xd_key KEY...             real key presses (xdotool names: F5, Escape, ctrl+a, ...)
#   xd_click ID X Y           a real click at X,Y inside window ID
#   xd_stop                   ends what xd_start started
# QZ_XD_FRESH=1 removes the program's settings first (a first start). QZ_XD_WM=1 runs a window
# manager on the display, as on a desktop. QZ_XD_MANAGED=1 has Wine leave the windows to a window
# manager although none runs (as tools/run does on a display of the user's own that has none).
# shellcheck disable=SC2034
export QZ_WINE_SUFFIX=${QZ_WINE_SUFFIX:-xdrive}
. "$(dirname "${BASH_SOURCE[0]}")/wine-session.sh"

XD_PID=
XD_WM_PID=
XD_MAIN=
XD_LOG=
XD_PATIENCE=${XD_PATIENCE:-90}

xd_fail() { echo "xdrive: $*" >&2; return 1; }

xd_start() {
  export QZ_OWN_XVFB=1
  unset DISPLAY
  # Nothing the session leaves running (the server, the display) may hold the caller's output:
  # a test runner waits for its end.
  qz_session_start </dev/null >/dev/null 2>&1
  local settings
  settings=$(qz_wine_env; echo "$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/Quazelbrook")
  [ -z "${QZ_XD_FRESH:-}" ] || rm -rf "$settings"
  if [ -n "${QZ_XD_WM:-}" ]; then
    command -v "${QZ_XD_WM_PROG:-openbox}" >/dev/null || xd_fail "no window manager (${QZ_XD_WM_PROG:-openbox})" || return 1
    "${QZ_XD_WM_PROG:-openbox}" >/dev/null 2>&1 &
    XD_WM_PID=$!
    sleep 1
  fi
  # As tools/run decides it: managed windows where a window manager runs.
  local managed
  managed=$(qz_managed_setting)
  [ -z "${QZ_XD_MANAGED:-}" ] || managed=Y
  ( qz_wine_env; "$WINE64" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d "$managed" /f \
    >/dev/null 2>&1 ) || true
  XD_LOG=$(mktemp)
  local args=() a
  for a in "$@"; do
    if [[ $a == /* ]] && [ -e "$a" ]; then a="Z:${a//\//\\}"; fi
    args+=("$a")
  done
  "$QZ_ROOT/tools/wine" "$QZ_BUILD/bin/Quazelbrook.exe" ${args[@]+"${args[@]}"} >/dev/null 2>"$XD_LOG" &
  XD_PID=$!
  XD_MAIN=$(xd_window "Quazelbrook [0-9].*") || return 1
}

# Viewable windows titled NAME (WM_NAME exactly), one id per line.
xd_ids() {
  local id
  for id in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null); do echo "$id"; done
}

xd_window() {
  local deadline=$(( $(date +%s) + XD_PATIENCE )) id
  while [ "$(date +%s)" -lt "$deadline" ]; do
    id=$(xd_ids "$1" | head -n1)
    [ -z "$id" ] || { echo "$id"; return 0; }
    if [ -n "$XD_PID" ] && ! kill -0 "$XD_PID" 2>/dev/null; then xd_fail "the program ended (waiting for \"$1\")"; return 1; fi
    sleep 0.2
  done
  xd_fail "no window \"$1\" within $XD_PATIENCE s"
}

xd_gone() {
  local deadline=$(( $(date +%s) + XD_PATIENCE ))
  while [ "$(date +%s)" -lt "$deadline" ]; do
    [ -n "$(xd_ids "$1")" ] || return 0
    sleep 0.2
  done
  return 1
}

# The top-level window (a child of the root, or the client a window manager framed) that holds
# the keyboard focus; empty when none does.
xd_focus() {
  local w root parent i
  w=$(xdotool getwindowfocus -f 2>/dev/null) || return 0
  root=$(xwininfo -root | awk '/Window id:/ {print $4}')
  for i in 1 2 3 4 5 6 7 8; do
    [ -n "$w" ] && [ "$((w))" -gt 1 ] && [ "$((w))" != "$((root))" ] || return 0
    # A window manager's frame is no answer: the named client inside it is.
    if xprop -id "$w" WM_NAME 2>/dev/null | grep -q '^WM_NAME([^)]*) = '; then echo "$((w))"; return 0; fi
    parent=$(xwininfo -id "$w" -children 2>/dev/null | awk '/Parent window id:/ {print $4}')
    [ -n "$parent" ] && [ "$((parent))" != "$((root))" ] || { echo "$((w))"; return 0; }
    w=$parent
  done
}

xd_name() { xprop -id "$1" WM_NAME 2>/dev/null | sed -n 's/^WM_NAME([^)]*) = "\(.*\)"$/\1/p'; }

xd_key() { xdotool key --delay 80 "$@"; sleep 0.3; }

xd_click() { xdotool mousemove --window "$1" "$2" "$3" click 1; sleep 0.3; }

xd_stop() {
  if [ -n "$XD_PID" ]; then
    local i
    for i in $(seq 1 50); do kill -0 "$XD_PID" 2>/dev/null || break; sleep 0.1; done
    kill "$XD_PID" 2>/dev/null || true
    XD_PID=
  fi
  [ -z "$XD_WM_PID" ] || { kill "$XD_WM_PID" 2>/dev/null || true; XD_WM_PID=; }
  ( qz_wine_env; "$WINE64" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1 ) || true
  qz_session_stop
  [ -z "$XD_LOG" ] || rm -f "$XD_LOG"
}
