#!/usr/bin/env bash
# The Windows setup under Wine, as an administrator would use it, in a new prefix on a virtual
# display (Xvfb) with a notification area (trayer):
#   1. silent install (/S): the programs, the license, Start menu entries, start at logon and
#      the entry in the list of installed programs are there;
#   2. the installed programs, started as the logon starts them (--headless), relay a message
#      from Quelvane\RemoteSender to Quelvane\Messages (qvslot.exe at both ends);
#   3. setup again over the running headless programs: they are ended and replaced;
#   4. setup again over the running tray programs: they end in order (status 0) when setup
#      closes their windows;
#   5. silent uninstall (the QuietUninstallString) with a program running: no program file,
#      Start menu entry, start at logon or uninstall entry is left;
#   6. /COMPONENTS= chooses the programs of a silent install; one left out of a later install
#      is removed; a list naming neither is refused (status 2).
# The user's settings file and bug report are the same bytes before and after each run of
# setup and of the uninstaller. Wine 8's netsh is a stub (it only logs "stub"), so the
# firewall rule is not seen here.
#   installer_wine.sh SETUP_EXE BIN_DIR VERSION      (BIN_DIR holds qvslot.exe)
# Exit status: 0 passed, 1 failed, 77 a needed tool is missing.
# shellcheck disable=SC2317 # helper functions run only through wd_until or a trap
set -euo pipefail

QVR_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# shellcheck source=scripts/lib/wine-desktop.sh
source "$QVR_ROOT/scripts/lib/wine-desktop.sh"
WD_NAME=windows-installer
[ $# = 3 ] || { echo "usage: $0 SETUP_EXE BIN_DIR VERSION" >&2; exit 64; }
setup=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
bin=$2
version=$3
[ -f "$setup" ] || { echo "$WD_NAME: $setup not found; build the target installer" >&2; exit 1; }
[ -f "$bin/qvslot.exe" ] || { echo "$WD_NAME: $bin/qvslot.exe not found" >&2; exit 1; }
wd_require_tools Xvfb trayer xdotool xwininfo

readonly PROGRAMS=(QVRemoteClient QVRemoteServer)
readonly UNINSTALL_KEY='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\QVRemote'
readonly RUN_KEY='HKLM\Software\Microsoft\Windows\CurrentVersion\Run'
# "Grüße, €5 ÿ" in Windows-1252: bytes above 127 only the code page gives meaning to.
readonly MESSAGE=47727cfcdf652c20803520ff

WD_WORK=$(mktemp -d /tmp/qvremote-installer.XXXXXX)
trap wd_finish EXIT
trap 'exit 1' INT TERM HUP

wd_require_free_port

wd_start_display
wd_start_tray
wd_start_wine unmanaged

# --- helpers ----------------------------------------------------------------------------------
# win <program> [arguments]: a Windows program to its end (at most 5 min), its output without
# carriage returns.
win() {
  local status=0
  timeout 300 "$WD_WINE" "$@" </dev/null 2>>"$WD_WORK/wine.log" | tr -d '\r' || status=$?
  return "$status"
}
# unix_path <C:\...>: where a path of drive C: is in the prefix.
unix_path() {
  local rest=${1#[Cc]:}
  printf '%s/drive_c%s' "$WINEPREFIX" "${rest//\\//}"
}
# reg_value <key> <name>: the value's data as "reg query" shows it; fails when it is missing.
reg_value() {
  local shown
  shown=$(win reg query "$1" /v "$2") || return 1
  sed -n "s/^ *$2 \{4\}REG_[A-Z_]* \{4\}//p" <<<"$shown"
}
reg_missing() { ! win reg query "$1" /v "$2" >/dev/null; }
key_missing() { ! win reg query "$1" >/dev/null; }
expect_value() {
  local data
  data=$(reg_value "$1" "$2") || wd_fail "$1\\$2 is missing"
  [ "$data" = "$3" ] || wd_fail "$1\\$2 is \"$data\", not \"$3\""
}
user_data_sum() { md5sum "$settings_file" "$bug_report" | awk '{print $1}' | tr '\n' ' '; }
expect_user_data() {
  [ "$(user_data_sum)" = "$1" ] || wd_fail "$2 changed the settings file or the bug report"
}
ended() { wd_ended "$1"; }
# await_end <pid> <what>: waits for the program's end (at most 30 s); sets STATUS to its exit
# status. Not in a subshell: only this shell can wait for its jobs.
await_end() {
  wd_until 30 ended "$1" || wd_fail "$2 (process $1) still runs"
  STATUS=0
  wait "$1" || STATUS=$?
}
# start_installed <name> <program> [arguments]: the program as the logon starts it: the
# command in the Run key (the quoted path of the installed program).
start_installed() {
  local name=$1 program=$2 command
  shift 2
  command=$(reg_value "$RUN_KEY" "$program") || wd_fail "$program has no start at logon"
  command=${command#\"}
  wd_start_program "$name" "${command%\"}" "$@"
}
log_line() { grep -q "$2" "$WD_WORK/$1.out" 2>/dev/null; }

# --- where things go ----------------------------------------------------------------------------
program_files=$(win cmd /c 'echo %ProgramW6432%')
install_win="$program_files\\QVRemote"
install_dir=$(unix_path "$install_win")
start_menu=$(unix_path "$(win cmd /c 'echo %ProgramData%')")"/Microsoft/Windows/Start Menu/Programs/QVRemote"
appdata=$(unix_path "$(win cmd /c 'echo %LOCALAPPDATA%')")
settings_file="$appdata/Quelvane/Remote Sender/RemoteSender.cfg"
bug_report="$appdata/Quelvane/Remote Server/bugreport.txt"
[ -d "$appdata" ] || wd_fail "no local application data folder at $appdata"
mkdir -p "$(dirname "$settings_file")" "$(dirname "$bug_report")"
printf "object Settings: TSettings\r\n  Filter_Message = True\r\n  Filter_QVAction_Presenter_SetPage = False\r\n  Host = '127.0.0.1'\r\nend\r\n" \
  >"$settings_file"
printf '2026-12-01 10:00:00 an earlier report the user keeps\r\n' >"$bug_report"
user_data=$(user_data_sum)

# --- 1. silent install ----------------------------------------------------------------------------
win "$(wd_windows_path "$setup")" /S >"$WD_WORK/setup-1.out" || wd_fail "setup /S failed"
expect_user_data "$user_data" "setup"
# mark_old: the installed programs get an old time and the uninstall entry an old version, as
# an earlier version would have left them; setup writes the files with the build's time and
# its own version.
mark_old() {
  touch -d 2001-01-01 "$install_dir"/QVRemote*.exe
  win reg add "$UNINSTALL_KEY" /v DisplayVersion /d 0.0.1 /f >/dev/null || wd_fail "reg add failed"
}
check_installed() {
  local program
  for program in "${PROGRAMS[@]}"; do
    [ "$(stat -c %Y "$install_dir/$program.exe")" != "$(date -d 2001-01-01 +%s)" ] ||
      wd_fail "$program.exe was not replaced"
    cmp -s "$bin/$program.exe" "$install_dir/$program.exe" ||
      wd_fail "$install_dir/$program.exe is not the built program"
    expect_value "$RUN_KEY" "$program" "\"$install_win\\$program.exe\""
  done
  cmp -s "$QVR_ROOT/LICENSE" "$install_dir/LICENSE.txt" || wd_fail "LICENSE.txt is not installed"
  [ -f "$install_dir/uninstall.exe" ] || wd_fail "no uninstall.exe"
  local link target
  for link in "QVRemote Client (Sender).lnk:QVRemoteClient" "QVRemote Server.lnk:QVRemoteServer"; do
    target="$install_win\\${link#*:}.exe"
    link="$start_menu/${link%%:*}"
    [ -f "$link" ] || wd_fail "no Start menu entry $link"
    grep -qaF "$target" "$link" || wd_fail "$link does not start $target"
  done
  expect_value "$UNINSTALL_KEY" DisplayName QVRemote
  expect_value "$UNINSTALL_KEY" DisplayVersion "$version"
  expect_value "$UNINSTALL_KEY" Publisher "The QVRemote authors"
  expect_value "$UNINSTALL_KEY" DisplayIcon "$install_win\\uninstall.exe,0"
  expect_value "$UNINSTALL_KEY" UninstallString "\"$install_win\\uninstall.exe\""
  expect_value "$UNINSTALL_KEY" QuietUninstallString "\"$install_win\\uninstall.exe\" /S"
  # The size in KiB: at least what the two programs take.
  local size programs_kib
  size=$(reg_value "$UNINSTALL_KEY" EstimatedSize) || wd_fail "no EstimatedSize"
  programs_kib=$(($(cat "$install_dir"/QVRemote*.exe | wc -c) / 1024))
  if [ $((size)) -lt "$programs_kib" ] || [ $((size)) -ge $((programs_kib * 2)) ]; then
    wd_fail "EstimatedSize is $((size)) KiB for $programs_kib KiB of programs"
  fi
  wd_pass "installed: programs, LICENSE.txt, uninstall.exe, Start menu entries, start at logon, uninstall entry ($version, $((size)) KiB)"
}
check_installed
echo "note: Wine's netsh is a stub: the firewall rule is not seen here"

# --- 2. the installed programs relay a message ------------------------------------------------------
wd_start_program listen "$bin/qvslot.exe" listen --hex --count 1 --timeout 120 'Quelvane\Messages'
listener=$WD_LAST_PID
wd_until 60 log_line listen "listening on" || wd_fail "qvslot.exe does not listen"
start_installed server QVRemoteServer --headless
server=$WD_LAST_PID
wd_until 60 log_line server "ready, listening on port 19150" || wd_fail "the installed server did not start"
start_installed client QVRemoteClient --headless
client=$WD_LAST_PID
wd_until 60 log_line client "ready, reading" || wd_fail "the installed client did not start"
win "$bin/qvslot.exe" send --hex 'Quelvane\RemoteSender' "$MESSAGE" >/dev/null ||
  wd_fail "qvslot.exe send failed"
await_end "$listener" "qvslot.exe listen"
[ "$STATUS" = 0 ] || wd_fail "the message did not arrive"
received=$(grep -v "listening on" "$WD_WORK/listen.out" | tr -d '\r\n')
[ "$received" = "$MESSAGE" ] || wd_fail "Quelvane\\Messages got '$received', not '$MESSAGE'"
wd_pass "the installed programs relayed $MESSAGE unchanged"

# --- 3. setup over running headless programs -----------------------------------------------------------
user_data=$(user_data_sum)
mark_old
win "$(wd_windows_path "$setup")" /S >"$WD_WORK/setup-2.out" || wd_fail "setup /S over running programs failed"
await_end "$server" "the headless server"
await_end "$client" "the headless client"
expect_user_data "$user_data" "setup over running programs"
check_installed
wd_pass "setup ended the running headless programs and replaced them"

# --- 4. setup over running tray programs -------------------------------------------------------------
start_installed tray-server QVRemoteServer
server=$WD_LAST_PID
icons_are() { [ "$(wd_icon_count)" = "$1" ]; }
wd_until 60 icons_are 1 || wd_fail "the installed server's tray icon did not dock"
start_installed tray-client QVRemoteClient
client=$WD_LAST_PID
wd_until 60 icons_are 2 || wd_fail "the installed client's tray icon did not dock"
bug_report_sum=$(md5sum <"$bug_report")
mark_old
win "$(wd_windows_path "$setup")" /S >"$WD_WORK/setup-3.out" || wd_fail "setup /S over the tray programs failed"
for pair in "$server:tray server" "$client:tray client"; do
  await_end "${pair%%:*}" "the ${pair#*:}"
  [ "$STATUS" = 0 ] || wd_fail "the ${pair#*:} ended with status $STATUS, not in order (0)"
done
wd_until 10 icons_are 0 || wd_fail "tray icons stayed after the programs ended"
# The client writes its settings as it ends; what it wrote is still the user's host.
grep -q "Host = '127.0.0.1'" "$settings_file" || wd_fail "the client's settings lost the host"
[ "$(md5sum <"$bug_report")" = "$bug_report_sum" ] || wd_fail "setup changed the bug report"
check_installed
wd_pass "setup closed the running tray programs (status 0: ended in order) and replaced them"
user_data=$(user_data_sum)

# --- 5. silent uninstall ---------------------------------------------------------------------------------
start_installed server-2 QVRemoteServer --headless
server=$WD_LAST_PID
wd_until 60 log_line server-2 "ready, listening on port 19150" || wd_fail "the installed server did not start"
# uninstall: the uninstall entry's QuietUninstallString, as an administrator's script runs it.
# The uninstaller copies itself to the temporary folder, starts the copy and ends: wait for the
# copy's work to be done.
uninstall() {
  local quiet uninstaller
  quiet=$(reg_value "$UNINSTALL_KEY" QuietUninstallString) || wd_fail "no QuietUninstallString"
  uninstaller=${quiet%\" /S}
  uninstaller=${uninstaller#\"}
  win "$uninstaller" /S >"$WD_WORK/uninstall.out" || wd_fail "$quiet failed"
  uninstalled() { key_missing "$UNINSTALL_KEY" && [ ! -e "$install_dir" ]; }
  wd_until 120 uninstalled || wd_fail "after $quiet: $(find "$install_dir" 2>&1 | tr '\n' ' ')"
}
uninstall
await_end "$server" "the headless server"
for program in "${PROGRAMS[@]}"; do
  reg_missing "$RUN_KEY" "$program" || wd_fail "$program still starts at logon"
done
[ ! -e "$start_menu" ] || wd_fail "the Start menu folder stayed: $(find "$start_menu" | tr '\n' ' ')"
expect_user_data "$user_data" "the uninstaller"
wd_pass "silent uninstall left no program file, Start menu entry, start at logon or uninstall entry; the settings file and bug report stay"

# --- 6. chosen components -------------------------------------------------------------------------------
declare -A link_of=([QVRemoteClient]="QVRemote Client (Sender).lnk" [QVRemoteServer]="QVRemote Server.lnk")
# expect_only <installed program> <absent program>
expect_only() {
  if ! { [ -f "$install_dir/$1.exe" ] && reg_value "$RUN_KEY" "$1" >/dev/null &&
    [ -f "$start_menu/${link_of[$1]}" ]; }; then
    wd_fail "$1 is not installed in full"
  fi
  if ! { [ ! -e "$install_dir/$2.exe" ] && reg_missing "$RUN_KEY" "$2" &&
    [ ! -e "$start_menu/${link_of[$2]}" ]; }; then
    wd_fail "something of $2 is installed"
  fi
}
status=0
win "$(wd_windows_path "$setup")" /S /COMPONENTS=monitor >/dev/null || status=$?
[ "$status" = 2 ] || wd_fail "/COMPONENTS=monitor ended with status $status, not 2"
if [ -e "$install_dir" ] || ! key_missing "$UNINSTALL_KEY"; then
  wd_fail "/COMPONENTS=monitor installed something"
fi
win "$(wd_windows_path "$setup")" /S /COMPONENTS=server >/dev/null || wd_fail "/COMPONENTS=server failed"
expect_only QVRemoteServer QVRemoteClient
win "$(wd_windows_path "$setup")" /S /COMPONENTS=client >/dev/null || wd_fail "/COMPONENTS=client failed"
expect_only QVRemoteClient QVRemoteServer
uninstall
expect_user_data "$user_data" "setup and uninstaller with /COMPONENTS"
wd_pass "/COMPONENTS=server and /COMPONENTS=client install that program only and remove the other; an unknown list is refused"
