#!/usr/bin/env bash
# The operation confirmation of F5, F6 and Del takes the keyboard when it opens and gives it back
# to the main window when it closes, on a display without a window manager as tools/run meets
# one: the keys are real X key events (xdotool) to the program started as tools/run starts it.
set -uo pipefail
. "$(dirname "$0")/../../tools/lib/xdrive.sh"
work=$(mktemp -d)
trap 'xd_stop; rm -rf "$work"' EXIT
mkdir -p "$work/left" "$work/right"
echo x >"$work/left/one.txt"
fails=0
fail() { echo "FAIL: $*" >&2; fails=$((fails + 1)); }

QZ_XD_FRESH=1 xd_start -QZLeft "$work/left" -QZRight "$work/right" || exit 1
# The window lays itself out and lists its panes first.
for i in $(seq 1 100); do [ "$(xd_focus)" = "$((XD_MAIN))" ] && break; sleep 0.3; done
[ "$(xd_focus)" = "$((XD_MAIN))" ] || fail "the main window has no keyboard after its start (focus: $(xd_focus))"
for key in F5 F6 Delete; do
  xd_key End
  xd_key "$key"
  dlg=$(xd_window "Operation confirmation") || { fail "$key opened no confirmation"; continue; }
  focus=
  for i in $(seq 1 50); do focus=$(xd_focus); [ "$focus" = "$((dlg))" ] && break; sleep 0.2; done
  [ "$focus" = "$((dlg))" ] || fail "$key: the confirmation has no keyboard (focus: ${focus:-none} $(xd_name "${focus:-0}"))"
  xd_key Escape
  xd_gone "Operation confirmation" || { fail "$key: Esc left the confirmation open"; xdotool windowkill "$dlg"; }
  for i in $(seq 1 50); do focus=$(xd_focus); [ "$focus" = "$((XD_MAIN))" ] && break; sleep 0.2; done
  [ "$focus" = "$((XD_MAIN))" ] || fail "$key: the keyboard did not come back to the main window (focus: ${focus:-none})"
  [ -e "$work/left/one.txt" ] || fail "$key then Esc: the file went"
  [ ! -e "$work/right/one.txt" ] || fail "$key then Esc: the file was copied"
  echo "$key: confirmation took the keyboard, Esc closed it, the keyboard came back"
done
[ -z "${QZ_SHOTS:-}" ] || import -window root "$QZ_SHOTS/modal-focus.png" 2>/dev/null || true
exit $((fails > 0))
