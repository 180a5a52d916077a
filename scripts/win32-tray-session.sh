#!/usr/bin/env bash
# Both Windows tray programs in a real X session under Wine, driven as a user would: a virtual
# display (Xvfb) with a notification area (trayer), QVRemoteServer.exe and QVRemoteClient.exe
# started without arguments in a new Wine prefix, and xdotool for the mouse and keyboard.
#
#   scripts/win32-tray-session.sh [--bin DIR] [--pictures DIR] [--figures FILE]
#
# It checks that both icons dock in the notification area with no other window, that the
# mouse resting on each icon shows its tooltip, that the right button opens each menu (the
# server's "&Beenden", the client's "Einstellungen..." and "Beenden"), that a message written
# into the client's slot "Quelvane\RemoteSender" reaches the server's slot "Quelvane\Messages"
# over the relay port (qvslot.exe at both ends), that "Einstellungen..." and a double click
# open "Remote Sender Konfiguration", that a host typed there and confirmed with Enter is in
# the settings file below the prefix's local application data once "Beenden" has ended the
# client, and that "Beenden" ends each program with status 0 and takes its icon away.
# Texts on the screen are read where tesseract is installed.
# DIR holds the programs (default: build-windows/bin); --pictures keeps screenshots of the
# tray, tooltips, menus and dialog; --figures writes the measured figures (sizes, time to the
# docked icon, idle memory and CPU) there as well as to the output.
# The relay port 19150 must be free: run it in a network namespace of its own where other
# programs may hold it (unshare -n, see docs/windows.md).
# Exit status: 0 all checks passed, 1 a check failed, 77 a needed tool is missing.
# shellcheck disable=SC2317 # helper functions run only through wd_until or a trap
set -euo pipefail

QVR_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=scripts/lib/wine-desktop.sh
source "$QVR_ROOT/scripts/lib/wine-desktop.sh"
WD_NAME=win32-tray-session
bin="$QVR_ROOT/build-windows/bin"
WD_PICTURES=""
figures_file=""
while [ $# -gt 0 ]; do
  case "$1" in
    --bin) bin=$2; shift ;;
    --pictures) WD_PICTURES=$2; shift ;;
    --figures) figures_file=$2; shift ;;
    -h | --help) sed -n '2,24p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "$WD_NAME: unknown argument $1" >&2; exit 64 ;;
  esac
  shift
done

readonly HOST_TYPED="buehne-pc.example"
readonly HOST_READ="buehne-p?.example" # the reader takes this font's c for an e at times
readonly DIALOG="Remote Sender Konfiguration"
readonly SERVER=QVRemoteServer CLIENT=QVRemoteClient
# "Folie 12: Grüße" in Windows-1252, as Quelvane writes it: bytes above 127 that only the code
# page gives meaning to. As hex digits, so that no terminal or command line touches them.
readonly MESSAGE=466f6c69652031323a204772fcdf65

wd_require_tools Xvfb trayer xdotool xwininfo xprop
for program in $SERVER $CLIENT qvslot; do
  [ -f "$bin/$program.exe" ] || { echo "$WD_NAME: $bin/$program.exe not found; build first" >&2; exit 1; }
done
read_texts=1
for tool in tesseract import convert; do
  command -v "$tool" >/dev/null && continue
  read_texts=0
  echo "$WD_NAME: note: $tool is not installed (tesseract-ocr, imagemagick): texts on the screen are not read"
done
[ -n "$WD_PICTURES" ] && mkdir -p "$WD_PICTURES" && WD_PICTURES=$(cd "$WD_PICTURES" && pwd)

WD_WORK=$(mktemp -d /tmp/qvremote-win32-session.XXXXXX)
trap wd_finish EXIT
trap 'exit 1' INT TERM HUP

wd_require_free_port

# --- helpers --------------------------------------------------------------------------------
class_of() { tr '[:upper:]' '[:lower:]' <<<"$1.exe"; }
declare -A icon_of pid_of
# popups_of <program>: its visible windows besides the docked icon (menus, dialogs).
popups_of() { wd_program_windows "$(class_of "$1")"; }
# tooltips: visible windows of Wine's desktop process other than the docked icons; the
# notification area's tooltips are its own.
tooltips() {
  local w docked
  docked=" $(wd_docked_icons | while read -r id; do printf '%d ' "$id"; done)"
  for w in $(wd_xdo search --onlyvisible --classname '^explorer\.exe$' 2>/dev/null || true); do
    [[ "$docked" == *" $w "* ]] || echo "$w"
  done
}
has_tooltip() { test -n "$(tooltips)"; }
no_tooltip() { test -z "$(tooltips)"; }
# window_text <window>: the text shown in the window, read from the screen (OCR) in a few
# ways (with and without the window's frame line, two page layouts) and joined: a glob over
# it matches when one reading is right.
window_text() {
  wd_geometry "$1"
  import -window root "$WD_WORK/ocr-screen.png"
  local shave
  for shave in 0x0 1x1; do
    convert "$WD_WORK/ocr-screen.png" -crop "${W}x${H}+${X}+${Y}" +repage -shave "$shave" \
      -resize 300% -colorspace gray -bordercolor white -border 20 "$WD_WORK/ocr.png"
    tesseract "$WD_WORK/ocr.png" - --psm 6 2>/dev/null
    tesseract "$WD_WORK/ocr.png" - --psm 11 2>/dev/null
    echo "|"
  done | tr -d ' \t\r\n'
}
# check_text <window> <what> <glob>: the window's text, without blanks, matches the glob.
check_text() {
  [ "$read_texts" = 1 ] || return 0
  local text
  sleep 0.5 # it may still be drawing
  text=$(window_text "$1")
  # shellcheck disable=SC2053 # the pattern is a glob on purpose
  [[ "$text" == $3 ]] || wd_fail "$2 does not read as expected ($3); read: \"$text\""
  local reading
  IFS='|' read -r -a readings <<<"$text"
  for reading in "${readings[@]}"; do [ -n "$reading" ] && break; done
  wd_pass "$2 reads \"$reading\""
}
# click_icon <program> <button> [repeat]
click_icon() { wd_click_window "${icon_of[$1]}" "$2" "${3:-1}"; }
# open_menu <program>: right click until the menu shows (the first click may come before the
# program is ready for it); sets MENU and MX MY MW MH.
open_menu() {
  local attempt
  for attempt in 1 2 3; do
    wd_mouse_away
    click_icon "$1" 3
    has_menu() { test -n "$(popups_of "$1")"; }
    if wd_until 5 has_menu "$1"; then
      MENU=$(popups_of "$1" | head -n 1)
      wd_geometry "$MENU"
      MX=$X MY=$Y MW=$W MH=$H
      return 0
    fi
    echo "   (no menu of $1 after attempt $attempt, again)"
  done
  wd_fail "a right click on the icon of $1 opens no menu"
}
# pick <entry> <entries>: clicks the entry (counted from 1) of the open menu.
pick() { wd_xdo mousemove --sync $((MX + MW / 2)) $((MY + MH * (2 * $1 - 1) / (2 * $2))) click 1; }
close_menu() {
  wd_xdo key Escape
  no_menu() { test -z "$(popups_of "$1")"; }
  wd_until "$WD_WAIT" no_menu "$1" || wd_fail "Escape does not close the menu of $1"
}
dialog_open() { test -n "$(wd_window_named "$DIALOG")"; }
dialog_closed() { test -z "$(wd_window_named "$DIALOG")"; }
# cpu_ticks <pid>: user and system time the process has used, in clock ticks.
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

# --- desktop, Wine, the programs ------------------------------------------------------------
wd_start_display
wd_start_tray
wd_start_wine unmanaged
appdata=$("$WD_WINE" cmd /c 'echo %LOCALAPPDATA%' </dev/null 2>/dev/null | tr -d '\r')
appdata_unix="$WINEPREFIX/drive_c/${appdata#C:\\}"
settings_file="${appdata_unix//\\//}/Quelvane/Remote Sender/RemoteSender.cfg"

# Quelvane's side of the server: the slot the server writes into.
wd_start_program listen "$bin/qvslot.exe" listen --hex --count 1 --timeout 300 'Quelvane\Messages'
listener=$WD_LAST_PID
listening() { grep -q "listening on" "$WD_WORK/listen.out"; }
wd_until "$WD_WAIT" listening || wd_fail "qvslot.exe does not listen on Quelvane\\Messages"

declare -A docked_ms
start_tray_program() {
  local program=$1 count=$2 started
  started=$(wd_now_ms)
  wd_start_program "$program" "$bin/$program.exe"
  pid_of[$program]=$WD_LAST_PID
  icons_are() { [ "$(wd_icon_count)" = "$count" ]; }
  wd_until "$WD_WAIT" icons_are || wd_fail "no icon of $program docked in trayer's panel"
  docked_ms[$program]=$(($(wd_now_ms) - started))
  # The icon that was not there before is this program's.
  local id
  for id in $(wd_docked_icons); do
    [[ " ${icon_of[*]} " == *" $id "* ]] || icon_of[$program]=$id
  done
  wd_pass "the icon of $program is docked in the notification area after ${docked_ms[$program]} ms"
}
start_tray_program $SERVER 1
start_tray_program $CLIENT 2
sleep 1
for program in $SERVER $CLIENT; do
  [ -z "$(popups_of "$program")" ] || wd_fail "$program shows a window besides its icon"
done
wd_pass "neither program shows a window besides its icon"
wd_geometry "$WD_PANEL"
wd_picture tray

# --- idle ------------------------------------------------------------------------------------
declare -A ticks_before memory
for program in $SERVER $CLIENT; do ticks_before[$program]=$(cpu_ticks "${pid_of[$program]}"); done
sleep 10
declare -A idle_cpu_ms
hertz=$(getconf CLK_TCK)
for program in $SERVER $CLIENT; do
  ticks=$(($(cpu_ticks "${pid_of[$program]}") - ticks_before[$program]))
  idle_cpu_ms[$program]=$((ticks * 1000 / hertz))
  memory[$program]=$(wd_memory "${pid_of[$program]}")
done

# --- tooltips ----------------------------------------------------------------------------------
for program in $SERVER $CLIENT; do
  shown=0
  for attempt in 1 2 3; do
    wd_mouse_away
    wd_until "$WD_WAIT" no_tooltip || true
    wd_geometry "${icon_of[$program]}"
    wd_xdo mousemove --sync $((X + W / 2 - 2)) $((Y + H / 2))
    wd_xdo mousemove --sync $((X + W / 2)) $((Y + H / 2))
    if wd_until 10 has_tooltip; then
      shown=1
      break
    fi
  done
  [ "$shown" = 1 ] || wd_fail "the mouse resting on the icon of $program shows no tooltip"
  tip=$(tooltips | head -n 1)
  if [ "$program" = $SERVER ]; then
    check_text "$tip" "the server's tooltip" "*QuelvaneRemoteServer*"
  else
    check_text "$tip" "the client's tooltip" "*QuelvaneRemoteClient?Sender?*"
  fi
  wd_pass "the mouse resting on the icon of $program shows its tooltip"
  wd_picture "tooltip-$program"
done
wd_mouse_away

# --- menus --------------------------------------------------------------------------------------
open_menu $SERVER
server_menu_height=$MH
check_text "$MENU" "the server's menu" "*Beenden*"
wd_picture menu-$SERVER
close_menu $SERVER
wd_pass "a right click on the server's icon opens its menu (${MW}x${MH}); Escape closes it"
open_menu $CLIENT
check_text "$MENU" "the client's menu" "*Einstellungen*Beenden*"
wd_picture menu-$CLIENT
close_menu $CLIENT
[ $((2 * MH)) -ge $((3 * server_menu_height)) ] ||
  wd_fail "the client's menu ($MH px) is not taller than the server's one-entry menu ($server_menu_height px) by about one entry"
wd_pass "a right click on the client's icon opens its menu (${MW}x${MH}), an entry taller than the server's"

# --- a message from slot to slot, between the two tray programs ---------------------------------
"$WD_WINE" "$bin/qvslot.exe" send --hex 'Quelvane\RemoteSender' "$MESSAGE" </dev/null \
  >"$WD_WORK/send.out" 2>&1 || wd_fail "qvslot.exe send failed"
ended() { wd_ended "$1"; }
wd_until 60 ended "$listener" || wd_fail "the message did not reach Quelvane\\Messages"
wait "$listener" || true
grep -qxF "$MESSAGE" <(tr -d '\r' <"$WD_WORK/listen.out") ||
  wd_fail "Quelvane\\Messages got \"$(tr -d '\r' <"$WD_WORK/listen.out")\" instead of $MESSAGE"
wd_pass "the bytes $MESSAGE went from Quelvane\\RemoteSender through both tray programs to Quelvane\\Messages unchanged"

# --- the settings dialog: "Einstellungen...", a host typed, Enter --------------------------------
opened=0
for attempt in 1 2 3; do
  open_menu $CLIENT
  pick 1 2
  if wd_until "$WD_WAIT" dialog_open; then opened=1; break; fi
done
[ "$opened" = 1 ] || wd_fail "\"Einstellungen...\" does not open \"$DIALOG\""
dialog=$(wd_window_named "$DIALOG")
wd_pass "\"Einstellungen...\" opens \"$DIALOG\""
wd_focus "$dialog"
wd_xdo key --clearmodifiers ctrl+a
wd_xdo type --delay 40 "$HOST_TYPED"
check_text "$dialog" "the dialog with the host typed" "*Netzwerkeinstellungen*Host:*$HOST_READ*"
wd_picture dialog-host-typed "$dialog"
wd_xdo key --clearmodifiers Return
wd_until "$WD_WAIT" dialog_closed || wd_fail "Enter does not close the dialog"
wd_pass "the host typed and Enter close the dialog"

# --- the settings dialog: double click, Escape ----------------------------------------------------
opened=0
for attempt in 1 2 3; do
  wd_mouse_away
  click_icon $CLIENT 1 2
  if wd_until 10 dialog_open; then opened=1; break; fi
  echo "   (no dialog after double click $attempt, again)"
done
[ "$opened" = 1 ] || wd_fail "a double click on the client's icon does not open \"$DIALOG\""
dialog=$(wd_window_named "$DIALOG")
wd_focus "$dialog"
wd_xdo key --clearmodifiers End # the text unselected, to be read like the rest
check_text "$dialog" "the dialog opened again" "*Host:*$HOST_READ*"
wd_picture dialog-opened-again "$dialog"
wd_xdo key --clearmodifiers Escape
wd_until "$WD_WAIT" dialog_closed || wd_fail "Escape does not close the dialog"
wd_pass "a double click opens the dialog with the stored host; Escape closes it"

# --- Beenden ----------------------------------------------------------------------------------------
# end_program <program> <entry> <entries>
end_program() {
  local program=$1 pid=${pid_of[$1]} attempt status=0
  for attempt in 1 2 3; do
    open_menu "$program"
    pick "$2" "$3"
    wd_until "$WD_WAIT" ended "$pid" && break
  done
  ended "$pid" || wd_fail "\"Beenden\" does not end $program"
  wait "$pid" || status=$?
  [ "$status" = 0 ] || wd_fail "$program ended with status $status"
  icon_gone() { ! wd_docked_icons | grep -qx "${icon_of[$program]}"; }
  wd_until "$WD_WAIT" icon_gone || wd_fail "the icon of $program stays after its end"
  wd_pass "\"Beenden\" ends $program (status 0) and its icon leaves the notification area"
}
end_program $CLIENT 2 2
expected_line="  Host = '$HOST_TYPED'"
tr -d '\r' <"$settings_file" 2>/dev/null | grep -qxF "$expected_line" ||
  wd_fail "the settings file lacks the line \"$expected_line\": $(cat "$settings_file" 2>&1)"
wd_pass "the settings file ${appdata}\\Quelvane\\Remote Sender\\RemoteSender.cfg holds \"$expected_line\""
end_program $SERVER 1 1
wd_geometry "$WD_PANEL"
wd_picture tray-at-end

# --- figures ----------------------------------------------------------------------------------------
{
  for program in $SERVER $CLIENT; do
    echo "figures: $program.exe $(stat -c %s "$bin/$program.exe") bytes;" \
      "icon docked ${docked_ms[$program]} ms after start;" \
      "idle: ${memory[$program]}, ${idle_cpu_ms[$program]} ms CPU in 10 s"
  done
} | tee "${figures_file:-/dev/null}"
echo "$WD_NAME: all checks passed"
