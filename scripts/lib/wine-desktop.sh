# Functions for driving Windows tray programs under Wine on a virtual desktop: an Xvfb with a
# notification area (trayer), a Wine prefix of its own, the programs, and xdotool for mouse
# and keyboard. Sourced by scripts/win32-tray-probe.sh (and by desktop scripts after it).
#
# The caller sets WD_WORK (a folder for logs, the prefix and pictures, removed by wd_cleanup)
# and calls wd_cleanup from its EXIT trap. Every wait is bounded by WD_WAIT seconds.
# Facts this relies on (measured with Wine 8 on Debian 12):
# - a wineserver fixes its display when it starts: start it on the Xvfb before any program;
# - Wine's helper processes inherit the first program's pipes: start them on /dev/null first;
# - a docked icon is an X window of class "explorer.exe" inside trayer's "panel" window;
# - without a window manager a dialog gets no keyboard focus by itself (xdotool windowfocus);
# - a panel that grows and moves when the first icon docks can leave Wine with an old idea of
#   the panel's place, and Wine then drops every mouse event on the icon (about one start in
#   three): the panel here has a fixed width.
# shellcheck shell=bash
# shellcheck disable=SC2317 # helper functions run only through wd_until

WD_WAIT=${WD_WAIT:-20}
WD_PIDS=()

wd_skip() {
  echo "${WD_NAME:-wine-desktop}: SKIPPED: $*" >&2
  exit 77
}
wd_fail() {
  echo "${WD_NAME:-wine-desktop}: FAILED: $*" >&2
  [ -n "${WD_PICTURES:-}" ] && wd_picture failure
  exit 1
}
wd_pass() { echo "ok: $*"; }

# wd_require_tools <tool...>: exits with 77 when one is missing.
wd_require_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null ||
      wd_skip "$tool is not installed (Debian: xvfb trayer xdotool x11-utils imagemagick wine64)"
  done
}

# wd_until <seconds> <command...>: runs the command every 0.1 s until it succeeds.
wd_until() {
  local deadline=$((SECONDS + $1))
  shift
  while ! "$@" 2>/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# wd_xdo <arguments>: xdotool, given up after a while (--sync may wait for ever).
wd_xdo() { timeout "$WD_WAIT" xdotool "$@"; }

# wd_now_ms: milliseconds since the epoch.
wd_now_ms() { date +%s%3N; }

# wd_ended <pid>: gone, or a zombie nobody has reaped.
wd_ended() { ! kill -0 "$1" 2>/dev/null || grep -q '^[^)]*) Z' "/proc/$1/stat" 2>/dev/null; }

# wd_start_display: an Xvfb of its own; sets DISPLAY.
wd_start_display() {
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$WD_WORK/display" \
    </dev/null >"$WD_WORK/xvfb.log" 2>&1 &
  WD_PIDS+=($!)
  _wd_display_written() { grep -qE '^[0-9]+$' "$WD_WORK/display"; }
  wd_until "$WD_WAIT" _wd_display_written || wd_fail "Xvfb did not start"
  DISPLAY=":$(head -n 1 "$WD_WORK/display")"
  export DISPLAY
}

# wd_start_tray: trayer at the bottom right, of fixed width (see above); sets WD_PANEL.
wd_start_tray() {
  trayer --edge bottom --align right --widthtype pixel --width 128 --height 32 --transparent false \
    --tint 0xd8d8d8 --SetDockType true --SetPartialStrut true \
    </dev/null >"$WD_WORK/trayer.log" 2>&1 &
  WD_PIDS+=($!)
  _wd_panel() { wd_xdo search --classname '^panel$' | head -n 1; }
  _wd_panel_there() { test -n "$(_wd_panel)"; }
  wd_until "$WD_WAIT" _wd_panel_there || wd_fail "trayer's panel did not appear"
  WD_PANEL=$(_wd_panel)
  sleep 1 # trayer takes the tray selection right after its panel exists
}

# wd_start_wine [managed|unmanaged]: a new prefix in WD_WORK/prefix whose wineserver, desktop
# process and helpers run on DISPLAY. "unmanaged": Wine keeps its windows from a window
# manager, draws their title bars itself and gives a new dialog the keyboard focus, as
# Windows does; "managed" leaves them to a window manager, which is missing here: no title
# bars, no focus by itself, and a two-second wait for the manager at every hide.
wd_start_wine() {
  WD_WINE=${WD_WINE:-$(command -v wine64 || echo /usr/lib/wine/wine64)}
  [ -x "$WD_WINE" ] || wd_skip "wine64 is not installed"
  WD_WINESERVER=$(dirname "$WD_WINE")/wineserver
  [ -x "$WD_WINESERVER" ] || WD_WINESERVER=$(command -v wineserver)
  export WINEPREFIX="$WD_WORK/prefix" WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  timeout 120 "$WD_WINE" wineboot -i </dev/null >"$WD_WORK/wineboot.log" 2>&1 ||
    wd_fail "wineboot -i failed"
  if [ "${1:-unmanaged}" = unmanaged ]; then
    "$WD_WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f \
      </dev/null >>"$WD_WORK/wineboot.log" 2>&1
  fi
  timeout 60 "$WD_WINESERVER" -w
  "$WD_WINESERVER" -p60 </dev/null >/dev/null 2>&1
  timeout 120 "$WD_WINE" wineboot </dev/null >/dev/null 2>&1 || wd_fail "wineboot failed"
}

# wd_windows_path <path>: the path as the Windows programs see it (drive Z: is "/").
wd_windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# wd_start_program <name> <exe> [arguments...]: starts it under Wine, its output in
# WD_WORK/<name>.out; sets WD_LAST_PID.
wd_start_program() {
  local name=$1
  shift
  "$WD_WINE" "$@" </dev/null >"$WD_WORK/$name.out" 2>&1 &
  WD_LAST_PID=$!
  WD_PIDS+=("$WD_LAST_PID")
}

# wd_docked_icons: the windows docked in the panel (Wine docks each icon as an
# "explorer.exe" window), one id a line, in the panel's order.
wd_docked_icons() {
  xwininfo -tree -id "$WD_PANEL" | awk '/\("explorer\.exe" "[Ee]xplorer\.exe"\)/ {print $1}'
}
wd_icon_count() { wd_docked_icons | wc -l; }

# wd_geometry <window>: sets X Y W H from the window's place on the screen.
wd_geometry() {
  local info
  info=$(xwininfo -id "$1")
  X=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
  Y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
  W=$(awk '/Width:/ {print $2}' <<<"$info")
  H=$(awk '/Height:/ {print $2}' <<<"$info")
}

# wd_mouse_away: the mouse where no icon, menu or dialog is.
wd_mouse_away() { wd_xdo mousemove --sync 20 20; }

# wd_click_window <window> <button> [repeat]: clicks the middle of the window.
wd_click_window() {
  wd_geometry "$1"
  wd_xdo mousemove --sync $((X + W / 2)) $((Y + H / 2)) click --repeat "${3:-1}" --delay 100 "$2"
}

# wd_program_windows <class>: the visible top-level windows of a program (its X class is
# the executable's name in lower case), other than docked icons.
wd_program_windows() { wd_xdo search --onlyvisible --classname "^$1\$" 2>/dev/null || true; }

# wd_window_named <title>: a visible window with exactly this title.
wd_window_named() { wd_xdo search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1; }

# wd_focus <window>: gives the window the keyboard, as a click into it would.
wd_focus() {
  local window=$1
  wd_xdo windowfocus --sync "$window" 2>/dev/null || true
  _wd_focused() { [ "$(wd_xdo getwindowfocus 2>/dev/null)" = "$window" ]; }
  wd_until "$WD_WAIT" _wd_focused || wd_fail "window $window does not get the keyboard focus"
}

# wd_picture <name> [window]: a screenshot of the screen (or one window) when WD_PICTURES
# names a folder.
wd_picture() {
  [ -n "${WD_PICTURES:-}" ] || return 0
  command -v import >/dev/null || return 0
  mkdir -p "$WD_PICTURES"
  import -window "${2:-root}" "$WD_PICTURES/$1.png" 2>/dev/null || return 0
  echo "   picture: $WD_PICTURES/$1.png"
}

# wd_memory <pid>: the resident set of a process, its proportional share (shared libraries
# divided among their users) and its anonymous part (its own heap, stacks and relocated
# images, without Wine's and Linux's shared libraries), in KiB.
wd_memory() {
  local rss pss anonymous
  rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$1/status" 2>/dev/null)
  pss=$(awk '/^Pss:/ {print $2}' "/proc/$1/smaps_rollup" 2>/dev/null)
  anonymous=$(awk '/^Anonymous:/ {print $2}' "/proc/$1/smaps_rollup" 2>/dev/null)
  echo "${rss:-?} KiB resident, ${pss:-?} KiB proportional, ${anonymous:-?} KiB anonymous"
}

# wd_cleanup: ends what was started, the last first, and removes WD_WORK.
wd_cleanup() {
  local i pid
  if [ -n "${WD_WINESERVER:-}" ] && [ -n "${WINEPREFIX:-}" ]; then
    "$WD_WINESERVER" -k >/dev/null 2>&1 || true
  fi
  for ((i = ${#WD_PIDS[@]} - 1; i >= 0; i--)); do kill -TERM "${WD_PIDS[i]}" 2>/dev/null || true; done
  for pid in "${WD_PIDS[@]}"; do
    for _ in $(seq 50); do wd_ended "$pid" && break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  [ -n "${WD_WORK:-}" ] && rm -rf "$WD_WORK"
}

# wd_finish: the EXIT trap of a session. After a failure the last lines of each program's
# output go to standard error before the work folder goes; then wd_cleanup.
wd_finish() {
  local status=$? out
  if [ "$status" != 0 ] && [ "$status" != 77 ]; then
    for out in "$WD_WORK"/*.out; do
      [ -s "$out" ] && { echo "--- $(basename "$out")"; tail -n 20 "$out"; } >&2
    done
  fi
  wd_cleanup
  exit "$status"
}

# wd_require_free_port: the relay port, which the programs bind, must be free here.
wd_require_free_port() {
  ! (exec 3<>/dev/tcp/127.0.0.1/19150) 2>/dev/null ||
    wd_fail "port 19150 is taken; run it in a network namespace of its own"
}
