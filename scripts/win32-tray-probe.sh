#!/usr/bin/env bash
# Proves the mechanics of a Win32 tray program under Wine on a desktop, with the demo of the
# Win32 layer (win32_tray_demo.exe): a virtual display (Xvfb) with a notification area
# (trayer), a new Wine prefix, the demo started in it, its icon found where trayer docked it,
# a right click that opens its menu, "Einstellungen..." picked with the mouse, text typed into
# the dialog and confirmed with Enter, a double click that opens the dialog again, Escape,
# and "Beenden" that ends the program and takes the icon away. The demo writes each step
# into a log, which is what the checks read.
#
#   scripts/win32-tray-probe.sh [--exe PATH] [--pictures DIR] [--managed]
#
# --exe: the demo (default: build-windows/bin/win32_tray_demo.exe); --pictures: screenshots
# of the tray, the menu and the dialog go there; --managed: Wine leaves its windows to a
# window manager, as on a Linux desktop (there is none here: Wine then draws no title bars,
# waits two seconds at every hide and gives a dialog no keyboard focus by itself).
# It prints the figures it measured: the demo's size (as built and stripped), the time from
# start to the icon docked, and the memory of the idle program.
# Exit status: 0 all checks passed, 1 a check failed, 77 a needed tool is missing.
set -euo pipefail

QVR_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=scripts/lib/wine-desktop.sh
source "$QVR_ROOT/scripts/lib/wine-desktop.sh"
WD_NAME=win32-tray-probe
exe="$QVR_ROOT/build-windows/bin/win32_tray_demo.exe"
WD_PICTURES=""
wine_windows=unmanaged
while [ $# -gt 0 ]; do
  case "$1" in
    --exe) exe=$2; shift ;;
    --pictures) WD_PICTURES=$2; shift ;;
    --managed) wine_windows=managed ;;
    -h | --help) sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "$WD_NAME: unknown argument $1" >&2; exit 64 ;;
  esac
  shift
done

readonly HOST_TYPED="buehne-pc.example"
readonly DIALOG="Tray Demo Konfiguration"
readonly CLASS="win32_tray_demo.exe"

wd_require_tools Xvfb trayer xdotool xwininfo
[ -f "$exe" ] || { echo "$WD_NAME: $exe not found; build the Windows tests first" >&2; exit 1; }
[ -n "$WD_PICTURES" ] && mkdir -p "$WD_PICTURES" && WD_PICTURES=$(cd "$WD_PICTURES" && pwd)

WD_WORK=$(mktemp -d /tmp/qvremote-win32-probe.XXXXXX)
trap 'status=$?; [ "$status" = 0 ] || [ "$status" = 77 ] || { echo "--- demo log"; cat "$WD_WORK/demo.log" 2>/dev/null; } >&2; wd_cleanup; exit "$status"' EXIT
trap 'exit 1' INT TERM HUP
log="$WD_WORK/demo.log"
: >"$log"

# logged <pattern>: the demo's log has a line matching the pattern (grep -x).
logged() { grep -qx -- "$1" "$log"; }
wait_logged() { wd_until "$WD_WAIT" logged "$1" || wd_fail "the demo did not log \"$1\""; }

# --- desktop, Wine, the demo ----------------------------------------------------------------
wd_start_display
wd_start_tray
wd_start_wine "$wine_windows"
started=$(wd_now_ms)
wd_start_program demo "$exe" --log "$(wd_windows_path "$log")"
demo=$WD_LAST_PID
icon_docked() { [ "$(wd_icon_count)" = 1 ]; }
wd_until "$WD_WAIT" icon_docked || wd_fail "no icon docked in trayer's panel"
docked_ms=$(($(wd_now_ms) - started))
wait_logged "icon added"
icon=$(wd_docked_icons)
wd_pass "the icon is docked in the notification area after $docked_ms ms"
sleep 1
[ -z "$(wd_program_windows "$CLASS")" ] || wd_fail "the demo shows a window besides its icon"
wd_pass "the demo shows no window besides its icon"
wd_geometry "$WD_PANEL"
wd_picture tray
sleep 2 # idle
idle_memory=$(wd_memory "$demo")

# --- menu -------------------------------------------------------------------------------------
# open_menu: right click on the icon until a menu shows (the first click may come before the
# program is ready); sets MENU and MX MY MW MH.
open_menu() {
  local attempt
  for attempt in 1 2 3; do
    wd_mouse_away
    wd_click_window "$icon" 3
    has_menu() { test -n "$(wd_program_windows "$CLASS")"; }
    if wd_until 5 has_menu; then
      MENU=$(wd_program_windows "$CLASS" | head -n 1)
      wd_geometry "$MENU"
      MX=$X MY=$Y MW=$W MH=$H
      return 0
    fi
    echo "   (no menu after attempt $attempt, again)"
  done
  wd_fail "a right click on the icon opens no menu"
}
# pick <entry> <entries>: clicks the entry (counted from 1) of the open menu.
pick() { wd_xdo mousemove --sync $((MX + MW / 2)) $((MY + MH * (2 * $1 - 1) / (2 * $2))) click 1; }

open_menu
wd_pass "a right click on the icon opens its menu (${MW}x${MH} at $MX,$MY)"
wd_picture menu
pick 1 2
wait_logged "menu: 1"
wait_logged "dialog opened"
dialog_open() { test -n "$(wd_window_named "$DIALOG")"; }
wd_until "$WD_WAIT" dialog_open || wd_fail "\"Einstellungen...\" shows no \"$DIALOG\""
dialog=$(wd_window_named "$DIALOG")
wd_pass "\"Einstellungen...\" opens \"$DIALOG\""

# --- the dialog: type, Enter ----------------------------------------------------------------
wd_focus "$dialog"
wd_xdo key --clearmodifiers ctrl+a
wd_xdo type --delay 40 "$HOST_TYPED"
wd_picture dialog-host-typed
wd_xdo key --clearmodifiers Return
wait_logged "stored: $HOST_TYPED"
dialog_closed() { test -z "$(wd_window_named "$DIALOG")"; }
wd_until "$WD_WAIT" dialog_closed || wd_fail "Enter does not close the dialog"
wd_pass "text typed into the dialog and Enter store \"$HOST_TYPED\" and close it"

# --- double click, Escape ---------------------------------------------------------------------
opened=0
for attempt in 1 2 3; do
  wd_mouse_away
  wd_click_window "$icon" 1 2
  if wd_until 5 logged "double click"; then opened=1; break; fi
  echo "   (no double click after attempt $attempt, again)"
done
[ "$opened" = 1 ] || wd_fail "a double click on the icon does not reach the demo"
wd_until "$WD_WAIT" dialog_open || wd_fail "a double click shows no \"$DIALOG\""
[ "$(grep -cx "dialog opened" "$log")" = 2 ] || wd_fail "the dialog did not open a second time"
wd_focus "$(wd_window_named "$DIALOG")"
wd_xdo key --clearmodifiers Escape
wait_logged "dialog cancelled"
wd_until "$WD_WAIT" dialog_closed || wd_fail "Escape does not close the dialog"
wd_pass "a double click opens the dialog again; Escape cancels it"

# --- Beenden ----------------------------------------------------------------------------------
open_menu
pick 2 2
wait_logged "menu: 2"
ended() { wd_ended "$demo"; }
wd_until "$WD_WAIT" ended || wd_fail "\"Beenden\" does not end the demo"
status=0
wait "$demo" || status=$?
[ "$status" = 0 ] || wd_fail "the demo ended with status $status"
wait_logged "quit"
icon_gone() { [ "$(wd_icon_count)" = 0 ]; }
wd_until "$WD_WAIT" icon_gone || wd_fail "the icon stays in the panel after the end"
wd_pass "\"Beenden\" ends the demo (status 0) and its icon leaves the notification area"

# --- figures ----------------------------------------------------------------------------------
size=$(stat -c %s "$exe")
stripped="$WD_WORK/stripped.exe"
stripped_size="?"
if command -v x86_64-w64-mingw32-strip >/dev/null && x86_64-w64-mingw32-strip -o "$stripped" "$exe"; then
  stripped_size=$(($(stat -c %s "$stripped") / 1024))
fi
echo "figures: $(basename "$exe") $((size / 1024)) KiB as built, $stripped_size KiB stripped;" \
  "icon docked $docked_ms ms after start; idle: $idle_memory;" \
  "the program's own count: $(sed -n 's/^working set: //p' "$log" | head -n 1) working set"
echo "$WD_NAME: all checks passed"
