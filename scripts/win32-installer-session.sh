#!/usr/bin/env bash
# The Windows setup run by hand, as a user clicks through it, under Wine on a virtual display
# (Xvfb, with trayer as notification area), in a new prefix:
#   1. in English (LANG=en_US.UTF-8): every page with Enter (Welcome, License "I Agree",
#      Components, Directory "Install", Finish); the programs are installed;
#   2. the installed client runs as a tray program; setup again, in German (LANG=de_DE.UTF-8,
#      a locale made with localedef in the work folder): on "Installieren" it asks whether to
#      end the running programs; "OK" ends the client in order (status 0) and setup goes on;
#   3. the uninstaller, in English, with the installed server running: it asks the same on
#      its confirmation page; after "OK" nothing of QVRemote is left in Program Files.
# The language of each run is read from its window title ("QVRemote Setup", "Installation von
# QVRemote"). With --pictures DIR it keeps each page's window there, and the pages of both runs
# side by side (installer-en.png, installer-de-upgrade.png; ImageMagick's montage).
#
#   scripts/win32-installer-session.sh [--setup FILE] [--pictures DIR]
#
# FILE: the setup (default: build-windows/QVRemote-<version>-setup.exe, the newest there).
# Port 19150 must be free (the server binds it): run it in a network namespace of its own where
# other programs may hold it (unshare -n, see docs/windows.md).
# Exit status: 0 all checks passed, 1 a check failed, 77 a needed tool is missing.
# shellcheck disable=SC2317 # helper functions run only through wd_until or a trap
set -euo pipefail

QVR_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=scripts/lib/wine-desktop.sh
source "$QVR_ROOT/scripts/lib/wine-desktop.sh"
WD_NAME=win32-installer-session
setup=""
WD_PICTURES=""
while [ $# -gt 0 ]; do
  case "$1" in
    --setup) setup=$2; shift ;;
    --pictures) WD_PICTURES=$2; shift ;;
    -h | --help) sed -n '2,22p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "$WD_NAME: unknown argument $1" >&2; exit 64 ;;
  esac
  shift
done
if [ -z "$setup" ]; then
  setup=$(find "$QVR_ROOT/build-windows" -maxdepth 1 -name 'QVRemote-*-setup.exe' -printf '%T@ %p\n' \
    2>/dev/null | sort -n | tail -n 1 | cut -d' ' -f2-)
fi
[ -f "$setup" ] || { echo "$WD_NAME: no setup found; cmake --build build-windows --target installer" >&2; exit 1; }
setup=$(cd "$(dirname "$setup")" && pwd)/$(basename "$setup")
wd_require_tools Xvfb trayer xdotool xwininfo localedef
[ -f /usr/share/i18n/locales/de_DE ] || wd_skip "the locale sources are missing (Debian package locales)"
[ -n "$WD_PICTURES" ] && mkdir -p "$WD_PICTURES" && WD_PICTURES=$(cd "$WD_PICTURES" && pwd)

WD_WORK=$(mktemp -d /tmp/qvremote-installer-session.XXXXXX)
trap wd_finish EXIT
trap 'exit 1' INT TERM HUP

wd_require_free_port

# German texts need a German locale, which Debian does not make by default: one of our own.
mkdir -p "$WD_WORK/locale"
timeout 120 localedef -i de_DE -f UTF-8 "$WD_WORK/locale/de_DE.UTF-8" 2>"$WD_WORK/localedef.log" ||
  wd_fail "localedef could not make de_DE.UTF-8"
export LOCPATH="$WD_WORK/locale"

wd_start_display
wd_start_tray
wd_start_wine unmanaged
program_files=$("$WD_WINE" cmd /c 'echo %ProgramW6432%' </dev/null 2>/dev/null | tr -d '\r')
install_dir="$WINEPREFIX/drive_c/${program_files#C:\\}/QVRemote"

# --- helpers ----------------------------------------------------------------------------------
ended() { wd_ended "$1"; }
# windows_named <title>: the visible windows with this title, one id a line. Setup adds the
# page's caption after a blank (empty for most pages).
windows_named() { wd_xdo search --onlyvisible --name "^$1( .*)?\$" 2>/dev/null || true; }
count_is() { [ "$(windows_named "$1" | wc -l)" = "$2" ]; }
shots=()
# shot <name> <window>: the window's picture, kept for the montage.
shot() {
  [ -n "$WD_PICTURES" ] || return 0
  sleep 0.5 # it may still be drawing
  wd_picture "$1" "$2"
  shots+=("$WD_PICTURES/$1.png")
}
# press <title> <key> <picture name>: the key in the window (the first with the title).
press() {
  local window
  wd_until 20 count_is "$1" 1 || wd_fail "no window \"$1\""
  window=$(windows_named "$1" | head -n 1)
  shot "$3" "$window"
  wd_focus "$window"
  wd_xdo key "$2"
  sleep 1 # the next page builds
}
# montage_of <file>: the pictures taken since the last montage, side by side.
montage_of() {
  if [ -z "$WD_PICTURES" ] || ! command -v montage >/dev/null; then
    shots=()
    return 0
  fi
  montage "${shots[@]}" -tile 3x -geometry +6+6 -background '#d8d8d8' "$WD_PICTURES/$1"
  echo "   picture: $WD_PICTURES/$1"
  shots=()
}
# start_tray_program <name> <program>: from the install folder, as the Start menu starts it.
declare -A pid_of
start_tray_program() {
  local icons
  icons=$(wd_icon_count)
  wd_start_program "$1" "$install_dir/$2.exe"
  pid_of[$2]=$WD_LAST_PID
  more_icons() { [ "$(wd_icon_count)" -gt "$icons" ]; }
  wd_until 60 more_icons || wd_fail "the icon of the installed $2 did not dock"
}

# walk_to_install <locale> <title> <tag> <language>: starts the setup under that locale and
# presses Enter on the four pages before the install; sets setup_pid.
walk_to_install() {
  LANG=$1 wd_start_program "setup-$3" "$setup"
  setup_pid=$WD_LAST_PID
  wd_until 60 count_is "$2" 1 || wd_fail "no window \"$2\" ($4)"
  wd_pass "setup speaks $4 under the locale $1: \"$2\""
  local page
  for page in 1-welcome 2-license 3-components 4-directory; do press "$2" Return "setup-$3-$page"; done
}

# --- 1. English, every page with Enter ----------------------------------------------------------
title="QVRemote Setup"
walk_to_install en_US.UTF-8 "$title" en English
on_finish_page() { [ -f "$install_dir/uninstall.exe" ] && count_is "$title" 1; }
wd_until 60 on_finish_page || wd_fail "setup did not install"
sleep 3 # the last files, then the finish page
press "$title" Return setup-en-5-finish
wd_until 30 ended "$setup_pid" || wd_fail "Finish does not end setup"
for program in QVRemoteClient QVRemoteServer; do
  [ -f "$install_dir/$program.exe" ] || wd_fail "$program.exe is not installed"
done
wd_pass "Enter on each page installed QVRemote into $program_files\\QVRemote"
montage_of installer-en.png

# --- 2. German, over the running client --------------------------------------------------------
start_tray_program tray-client QVRemoteClient
title="Installation von QVRemote"
walk_to_install de_DE.UTF-8 "$title" de German
# The question is a message box with the same title, in front of the setup window.
wd_until 30 count_is "$title" 2 || wd_fail "setup did not ask to end the running client"
question=$(windows_named "$title" | tail -n 1)
shot setup-de-5-question "$question"
wd_focus "$question"
wd_xdo key Return
wd_until 30 ended "${pid_of[QVRemoteClient]}" || wd_fail "OK did not end the running client"
status=0
wait "${pid_of[QVRemoteClient]}" || status=$?
[ "$status" = 0 ] || wd_fail "the client ended with status $status, not in order (0)"
wd_pass "setup asked before it ended the running client; the client ended in order"
wd_until 60 count_is "$title" 1 || wd_fail "setup did not go on after OK"
sleep 3 # installing
press "$title" Return setup-de-6-finish
wd_until 30 ended "$setup_pid" || wd_fail "\"Fertig stellen\" does not end setup"
montage_of installer-de-upgrade.png

# --- 3. the uninstaller, in English, over the running server ---------------------------------------
start_tray_program tray-server QVRemoteServer
title="QVRemote Uninstall"
LANG=en_US.UTF-8 wd_start_program uninstall "$install_dir/uninstall.exe"
wd_until 60 count_is "$title" 1 || wd_fail "no window \"$title\""
press "$title" Return uninstall-1-confirm
wd_until 30 count_is "$title" 2 || wd_fail "the uninstaller did not ask to end the running server"
question=$(windows_named "$title" | tail -n 1)
shot uninstall-2-question "$question"
wd_focus "$question"
wd_xdo key Return
wd_until 30 ended "${pid_of[QVRemoteServer]}" || wd_fail "OK did not end the running server"
gone() { [ ! -e "$install_dir" ]; }
wd_until 60 gone || wd_fail "the uninstaller left $(find "$install_dir" | tr '\n' ' ')"
sleep 1
press "$title" Return uninstall-3-done
wd_pass "the uninstaller asked before it ended the running server and removed QVRemote"
montage_of uninstall-en.png
