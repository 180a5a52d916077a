#!/usr/bin/env bash
# Both tray programs in a real X session, driven as a user would: a virtual display (Xvfb)
# with a notification area, QVRemoteServer and QVRemoteClient in tray mode with their own
# temporary per-user folders, and xdotool for the mouse and keyboard.
#
#   scripts/tray-session.sh [--host xembed|sni] [--no-pictures] [--bin DIR] [OUTDIR]
#
# It checks that the tray icons show with tooltips and no other window, that the right
# button opens each menu (the client's has more entries than the server's one), that
# "Einstellungen..." and a double click open "Remote Sender Konfiguration", that a host typed
# there and confirmed with Enter ends up in the settings file when "Beenden" ends the client,
# and that "Beenden" ends the server. Screenshots (PNG) of the tray, the tooltips, the menus
# and the dialog go to OUTDIR (default: a new folder below /tmp, named at the end), unless
# --no-pictures is given. DIR holds the programs (default: build/bin).
# --host xembed (default): trayer, an XEmbed tray, with no D-Bus. --host sni: Xfce's panel
# with its status tray on a session bus of its own, where the programs show StatusNotifier
# items; the items, tooltips and menus are also read over D-Bus, and a single click (the
# host's "Activate") must open the dialog too.
# Exit status: 0 all checks passed, 1 a check failed, 77 a needed tool is missing.
# shellcheck disable=SC2317 # many functions run only through until_true or a trap
set -euo pipefail
shopt -s extglob

QVR_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bin="$QVR_ROOT/build/bin"
pictures=1
outdir=""
host=xembed
while [ $# -gt 0 ]; do
  case "$1" in
    --no-pictures) pictures=0 ;;
    --bin) bin=$2; shift ;;
    --bin=*) bin=${1#--bin=} ;;
    --host) host=${2:-}; shift ;;
    --host=*) host=${1#--host=} ;;
    -h | --help) sed -n '2,19p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "tray-session: unknown option $1" >&2; exit 64 ;;
    *) outdir=$1 ;;
  esac
  shift
done

case "$host" in
  xembed | sni) ;;
  *) echo "tray-session: --host is xembed or sni, not \"$host\"" >&2; exit 64 ;;
esac

readonly HOST_TYPED="buehne-pc.example"
readonly DIALOG="Remote Sender Konfiguration"
readonly WAIT=20 # seconds for anything that should take well under one

skip() {
  echo "tray-session: SKIPPED: $*" >&2
  exit 77
}
if [ "$host" = xembed ]; then
  tools=(Xvfb trayer xdotool xwininfo xprop)
  [ "$pictures" = 1 ] && tools+=(import convert)
  packages="xvfb trayer xdotool x11-utils imagemagick"
else
  # The icons are drawn by the panel itself: screenshots find them, with or without pictures.
  tools=(Xvfb xfce4-panel dbus-daemon dbus-send xdotool xwininfo xprop import convert compare)
  packages="xvfb xfce4-panel xfconf dbus-daemon dbus-bin xdotool x11-utils imagemagick"
fi
for tool in "${tools[@]}"; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (Debian: $packages)"
done
if [ "$host" = sni ]; then
  # The panel's settings daemon, started here rather than by the bus, so that it is this
  # script's own process and ends with it.
  xfconfd=$(find /usr/lib -path '*/xfce4/xfconf/xfconfd' -type f 2>/dev/null | head -n 1)
  [ -n "$xfconfd" ] || skip "xfconfd is not installed (Debian: $packages)"
fi
for program in QVRemoteServer QVRemoteClient; do
  [ -x "$bin/$program" ] || { echo "tray-session: $bin/$program not found; build first" >&2; exit 1; }
done
# Texts on the screen are read where tesseract is installed; without it, only the windows'
# presence, kind and size are checked.
read_texts=1
for tool in tesseract import convert; do
  command -v "$tool" >/dev/null && continue
  read_texts=0
  echo "tray-session: note: $tool is not installed (tesseract-ocr, imagemagick): texts on the screen are not read"
done
if [ "$pictures" = 1 ]; then
  [ -n "$outdir" ] || outdir=$(mktemp -d /tmp/qvremote-tray-session.XXXXXX)
  mkdir -p "$outdir"
  outdir=$(cd "$outdir" && pwd)
fi

work=$(mktemp -d /tmp/qvremote-tray-work.XXXXXX)
pids=()
session_bus="" # --host sni: the address of the session's own bus, once it runs
panel_pid=""

# bus <destination> <path> <interface.method> [arguments...]: a call on the session's own bus,
# the answer printed plainly; given up after a while.
bus() {
  local destination=$1 path=$2 method=$3
  shift 3
  timeout "$WAIT" dbus-send --session --reply-timeout=5000 --print-reply=literal \
    --dest="$destination" "$path" "$method" "$@"
}
bus_names() {
  bus org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus.ListNames |
    tr -s ' \n' '\n' | grep -v -e '^array$' -e '^\[$' -e '^\]$' -e '^$'
}
bus_pid() {
  bus org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus.GetConnectionUnixProcessID \
    string:"$1" | awk '{print $2}'
}
# session_processes: processes of the session that this script did not start itself, such
# as the panel's plugin process or a service the bus starts on request. All of them are on
# the session's own bus or below the panel.
session_processes() {
  [ -n "$session_bus" ] || return 0
  local name pid
  {
    for name in $(bus_names | grep '^:'); do bus_pid "$name"; done
    [ -z "$panel_pid" ] || ps -o pid= --ppid "$panel_pid"
  } 2>/dev/null | awk 'NF {print $1}' | sort -un | while read -r pid; do
    [ "$pid" != $$ ] && [[ " ${pids[*]} " != *" $pid "* ]] && kill -0 "$pid" 2>/dev/null && echo "$pid"
  done
  return 0
}
running() { kill -0 "$1" 2>/dev/null && ! grep -q '^[^)]*) Z' "/proc/$1/stat" 2>/dev/null; }

cleanup() {
  local status=$? i others=()
  if [ -n "$session_bus" ]; then mapfile -t others < <(session_processes); fi
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill -TERM "${pids[i]}" 2>/dev/null || true; done
  for pid in "${others[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  for pid in "${others[@]}"; do
    for _ in $(seq 50); do running "$pid" || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
  done
  if [ "$status" != 0 ] && [ "$status" != 77 ]; then
    for log in "$work"/*.log; do
      [ -s "$log" ] && { echo "--- $(basename "$log")"; tail -n 20 "$log"; } >&2
    done
  fi
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

fail() {
  echo "tray-session: FAILED: $*" >&2
  if [ "$pictures" = 1 ]; then import -window root "$outdir/failure.png" 2>/dev/null || true; fi
  exit 1
}
pass() { echo "ok: $*"; }

# until_true <seconds> <command...>: runs the command every 0.2 s until it succeeds.
until_true() {
  local deadline=$((SECONDS + $1))
  shift
  while ! "$@" 2>/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.2
  done
}

# xdo <xdotool arguments>: xdotool, given up after a while (a --sync may wait for an event
# that never comes).
xdo() { timeout "$WAIT" xdotool "$@"; }

# A session of its own: no desktop settings, per-user folders that vanish afterwards, and no
# D-Bus but the session's own bus (--host sni). Without one (--host xembed, so that Qt uses
# the XEmbed tray, which trayer hosts), the address names a bus that is not there: with no
# address at all, the D-Bus library would start a bus for the display (dbus-launch
# --autolaunch), which outlives the session for a while.
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY SESSION_MANAGER XDG_CURRENT_DESKTOP \
  XDG_SESSION_TYPE QT_QPA_PLATFORMTHEME QT_STYLE_OVERRIDE
export QT_QPA_PLATFORM=xcb
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus"
# The panel's toolkit (GTK): no accessibility bus, file system and settings daemons.
[ "$host" = sni ] && export NO_AT_BRIDGE=1 GIO_USE_VFS=local GSETTINGS_BACKEND=memory
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run" XDG_DATA_HOME="$work/home/.local/share"
export XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
mkdir -p "$HOME" "$XDG_DATA_HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
settings_file="$XDG_DATA_HOME/Quelvane/Remote Sender/RemoteSender.cfg"

# The server needs the relay port; another program's hold on it is usually brief.
port_free() { ! (exec 3<>/dev/tcp/127.0.0.1/19150) 2>/dev/null; }
until_true 180 port_free || fail "port 19150 stays taken by another program; the server could not listen"


# --- the display ----------------------------------------------------------------------------
display_number() { grep -qE '^[0-9]+$' "$work/display"; }
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp -noreset -wr \
  3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
until_true "$WAIT" display_number || fail "Xvfb did not start"
DISPLAY=":$(head -n 1 "$work/display")"
export DISPLAY

start_trayer() {
  trayer --edge bottom --align right --widthtype request --height 32 --transparent false \
    --tint 0xd8d8d8 --SetDockType true --SetPartialStrut true >"$work/trayer.log" 2>&1 &
  pids+=($!)
  panel_id() { xdo search --classname '^panel$' | head -n 1; }
  panel_there() { test -n "$(panel_id)"; }
  until_true "$WAIT" panel_there || fail "trayer's panel did not appear"
  panel=$(panel_id)
  sleep 1 # trayer takes the tray selection right after its panel exists
}

# --- the StatusNotifier host (--host sni): Xfce's panel with only its status tray ----------
# The panel draws the items' icons itself, inside its own window: they are found on
# screenshots of the panel, as the patches that differ from the empty panel, and told apart
# by their pictures (learned as each program's icon appears).
write_panel_config() {
  local folder="$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml"
  mkdir -p "$folder"
  cat >"$folder/xfce4-panel.xml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=10;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="32"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray">
      <property name="square-icons" type="bool" value="true"/>
    </property>
  </property>
</channel>
EOF
}
bus_there() { test -s "$work/bus"; }
# host_registered: the watcher is on the bus and has a host, as Qt asks before it shows a
# StatusNotifierItem.
host_registered() {
  bus_names | grep -qxF org.kde.StatusNotifierWatcher &&
    bus org.kde.StatusNotifierWatcher /StatusNotifierWatcher org.freedesktop.DBus.Properties.Get \
      string:org.kde.StatusNotifierWatcher string:IsStatusNotifierHostRegistered |
    grep -q 'boolean true'
}
largest_panel_window() {
  local w best="" area best_area=0
  for w in $(xdo search --onlyvisible --classname '^xfce4-panel$'); do
    geometry "$w"
    area=$((W * H))
    [ "$area" -gt "$best_area" ] && best=$w best_area=$area
  done
  echo "$best"
}
panel_window_there() { test -n "$(largest_panel_window)"; }
# strip <file>: the panel as drawn now.
strip() {
  import -window root "$work/shot.png" &&
    convert "$work/shot.png" -crop "${PW}x${PH}+${PX}+${PY}" +repage "$1"
}
same_image() { compare -metric AE "$1" "$2" null: >/dev/null 2>&1; }
# strip_settled: two looks at the panel a moment apart agree; the look is left in strip.png.
strip_settled() {
  strip "$work/strip-before.png" && sleep 0.3 && strip "$work/strip.png" &&
    same_image "$work/strip-before.png" "$work/strip.png"
}
# icon_boxes <strip>: "x y w h" on the strip of each icon: each patch (neighbouring pixels
# joined) where the strip differs from the empty panel.
icon_boxes() {
  convert "$work/empty.png" "$1" -compose difference -composite -separate \
    -evaluate-sequence max -threshold 0 "$work/mask.png" || return 1
  local box
  convert "$work/mask.png" -morphology Dilate Square:3 \
    -define connected-components:verbose=true -connected-components 8 null: |
    awk '$NF == "gray(255)" {print $2}' | while read -r box; do
    convert "$work/mask.png" -crop "$box" -trim -format '%X %Y %w %h\n' info:
  done | tr -d '+'
}
icon_count_is() { strip_settled && [ "$(icon_boxes "$work/strip.png" | wc -l)" -eq "$1" ]; }
# learn_icon <program> <icons>: once the panel shows that many icons, the one whose picture
# is no other program's is this program's; its picture is kept to find it again.
learn_icon() {
  local x y w h other known
  until_true "$WAIT" icon_count_is "$2" || fail "the panel does not show $2 icon(s) once $1 runs"
  while read -r x y w h; do
    convert "$work/strip.png" -crop "${w}x${h}+${x}+${y}" +repage "$work/candidate.png"
    known=0
    for other in "$work"/icon-*.png; do
      [ -e "$other" ] && same_image "$work/candidate.png" "$other" && known=1
    done
    if [ "$known" = 0 ]; then
      cp "$work/candidate.png" "$work/icon-$1.png"
      return 0
    fi
  done < <(icon_boxes "$work/strip.png")
  fail "no icon on the panel is new once $1 runs"
}
# find_icon <program>: sets X Y W H to the program's icon on the panel, where it is now.
find_icon() {
  local x y w h
  strip "$work/now.png" || return 1
  while read -r x y w h; do
    convert "$work/now.png" -crop "${w}x${h}+${x}+${y}" +repage "$work/candidate.png"
    if same_image "$work/candidate.png" "$work/icon-$1.png"; then
      X=$((PX + x)) Y=$((PY + y)) W=$w H=$h
      return 0
    fi
  done < <(icon_boxes "$work/now.png")
  return 1
}
# item_of <pid>: "service path" of the StatusNotifierItem that the process registered with
# the host's watcher.
item_of() {
  local entry service
  for entry in $(bus org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
    org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher \
    string:RegisteredStatusNotifierItems | tr -s ' \n' '\n' | grep /); do
    service=${entry%%/*}
    if [ "$(bus_pid "$service")" = "$1" ]; then
      echo "$service /${entry#*/}"
      return 0
    fi
  done
  return 1
}
item_registered() { item_of "$1" >/dev/null; }
# item_get <pid> <property>: a property of the process's item.
item_get() {
  local service path
  read -r service path < <(item_of "$1") || return 1
  bus "$service" "$path" org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierItem \
    string:"$2"
}
# menu_labels <pid>: the labels of the item's menu (com.canonical.dbusmenu), joined by "|".
menu_labels() {
  local service path menu
  read -r service path < <(item_of "$1") || return 1
  menu=$(item_get "$1" Menu | awk '{print $2}')
  [ -n "$menu" ] || return 1
  bus "$service" "$menu" com.canonical.dbusmenu.GetLayout int32:0 int32:-1 array:string: |
    sed -n 's/^ *label  *variant  *\(.*[^ ]\) *)$/\1/p' | paste -sd '|'
}

start_status_tray() {
  dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$work/bus" \
    >"$work/dbus.log" 2>&1 &
  pids+=($!)
  until_true "$WAIT" bus_there || fail "the session bus did not start"
  session_bus=$(head -n 1 "$work/bus")
  export DBUS_SESSION_BUS_ADDRESS="$session_bus"
  write_panel_config
  "$xfconfd" >"$work/xfconfd.log" 2>&1 &
  pids+=($!)
  xfconf_there() { bus_names | grep -qxF org.xfce.Xfconf; }
  until_true "$WAIT" xfconf_there || fail "xfconfd did not come onto the session bus"
  xfce4-panel --disable-wm-check >"$work/panel.log" 2>&1 &
  panel_pid=$!
  pids+=("$panel_pid")
  # Qt decides once, when a program makes its tray icon, whether a StatusNotifier host is
  # there: the programs start only after it is.
  until_true "$WAIT" host_registered ||
    fail "xfce4-panel's status tray did not register as StatusNotifier host on the session bus"
  pass "xfce4-panel's status tray is the session's StatusNotifier host"
  until_true "$WAIT" panel_window_there || fail "xfce4-panel shows no panel"
  panel=$(largest_panel_window)
  geometry "$panel"
  PX=$X PY=$Y PW=$W PH=$H
  until_true "$WAIT" strip_settled || fail "the panel does not settle"
  cp "$work/strip.png" "$work/empty.png"
}

# --- helpers on windows ------------------------------------------------------------------
# geometry <window>: sets X Y W H from the window's place on the screen.
geometry() {
  local info
  info=$(xwininfo -id "$1")
  X=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
  Y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
  W=$(awk '/Width:/ {print $2}' <<<"$info")
  H=$(awk '/Height:/ {print $2}' <<<"$info")
}
# tray_icon <program>: the program's window embedded in the panel.
tray_icon() {
  xwininfo -tree -id "$panel" | awk -v p="\"$1\": (\"$1\"" 'index($0, p) {print $1; exit}'
}
# popups <program> <kind>: the program's visible windows other than its tray icon; kind
# "tooltip" keeps only tooltips, "other" everything else. A StatusNotifier host draws the
# tooltips and menus of the items itself: there they are the host's tooltips and menus.
popups() {
  [ "$host" = sni ] && { host_popups "$2"; return 0; }
  local icon w
  icon=$(printf '%d' "$(tray_icon "$1")")
  for w in $(xdo search --onlyvisible --classname "^$1\$"); do
    [ "$w" = "$icon" ] && continue
    if xprop -id "$w" _NET_WM_WINDOW_TYPE | grep -q _NET_WM_WINDOW_TYPE_TOOLTIP; then
      [ "$2" = tooltip ] && echo "$w"
    else
      [ "$2" = other ] && echo "$w"
    fi
  done
  return 0
}
host_popups() {
  local w type
  for w in $(xdo search --onlyvisible --classname '^(wrapper-2\.0|xfce4-panel)$'); do
    type=$(xprop -id "$w" _NET_WM_WINDOW_TYPE)
    case "$1:$type" in
      tooltip:*_TOOLTIP*) echo "$w" ;;
      other:*_POPUP_MENU* | other:*_DROPDOWN_MENU* | other:*_WINDOW_TYPE_MENU*) echo "$w" ;;
    esac
  done
  return 0
}
# own_windows <program>: the program's visible windows other than its tray icon.
own_windows() {
  if [ "$host" = sni ]; then
    xdo search --onlyvisible --classname "^$1\$" || true
  else
    popups "$1" other
  fi
}
# icon_geometry <program>: sets X Y W H to the program's tray icon on the screen.
icon_geometry() {
  if [ "$host" = sni ]; then
    # Under the mouse, the panel draws the icon on a lit button. (Moving the mouse where it
    # is already would wait for a motion that never comes.)
    local pointer_y
    pointer_y=$(xdo getmouselocation --shell | sed -n 's/^Y=//p')
    [ "${pointer_y:-$PY}" -lt "$PY" ] || mouse_away
    until_true "$WAIT" find_icon "$1" || fail "the icon of $1 is not on the panel"
  else
    geometry "$(tray_icon "$1")"
  fi
}
# icon_there / icon_gone <program>: with a StatusNotifier host, the item is registered (or
# not) with the host's watcher, and its picture is on the panel (or not).
icon_there() {
  if [ "$host" = sni ]; then
    item_registered "${pid_of[$1]}" && find_icon "$1"
  else
    test -n "$(tray_icon "$1")"
  fi
}
icon_gone() {
  if [ "$host" = sni ]; then
    ! item_registered "${pid_of[$1]}" && ! find_icon "$1"
  else
    test -z "$(tray_icon "$1")"
  fi
}
# tray_area: sets X Y W H to the notification area (with a StatusNotifier host, the left end
# of the panel, where its status tray is).
tray_area() {
  if [ "$host" = sni ]; then
    X=$PX Y=$PY W=$((PW < 200 ? PW : 200)) H=$PH
  else
    geometry "$panel"
  fi
}
has_popup() { test -n "$(popups "$1" "$2")"; }
no_popup() { test -z "$(popups "$1" "$2")"; }
dialog_id() { xdo search --onlyvisible --name "^$DIALOG\$" | head -n 1; }
dialog_open() { test -n "$(dialog_id)"; }
dialog_closed() { test -z "$(dialog_id)"; }
ended() { ! kill -0 "$1" 2>/dev/null || grep -q '^[^)]*) Z' "/proc/$1/stat" 2>/dev/null; }

# picture <name> [x y w h]: a screenshot of the screen, or of one part of it, enlarged twice.
picture() {
  [ "$pictures" = 1 ] || return 0
  local file="$outdir/$1.png"
  import -window root "$work/screen.png"
  if [ $# -gt 1 ]; then
    convert "$work/screen.png" -crop "${4}x${5}+${2}+${3}" +repage -filter point -resize 200% "$file"
  else
    cp "$work/screen.png" "$file"
  fi
  echo "   picture: $file"
}
# popup_picture <name> <x> <y> <w>: a tooltip or menu at x y, w wide, with the tray below it
# (trayer's is at the right end of the screen, Xfce's status tray at the left end).
popup_picture() {
  if [ "$host" = sni ]; then
    local top=$(($3 > 8 ? $3 - 8 : 0))
    picture "$1" 0 "$top" $(($2 + $4 + 8)) $((600 - top))
  else
    picture "$1" $(($2 - 8)) $(($3 - 8)) $((800 - $2 + 8)) $((600 - $3 + 8))
  fi
}
# window_text <window>: the text shown in the window, read from the screen (OCR).
window_text() {
  geometry "$1"
  import -window root "$work/ocr-screen.png"
  local negate=()
  # Light text on a dark ground (the panel's tooltips) is read as dark text on a light one.
  [ "$(convert "$work/ocr-screen.png" -crop "${W}x${H}+${X}+${Y}" -colorspace gray \
    -format '%[fx:mean < 0.5]' info:)" = 1 ] && negate=(-negate)
  convert "$work/ocr-screen.png" -crop "${W}x${H}+${X}+${Y}" +repage -shave 1x1 -resize 300% \
    -colorspace gray "${negate[@]}" -bordercolor white -border 20 "$work/ocr.png"
  # Two page layouts: a block of lines, and scattered words; one of them reads each text.
  { tesseract "$work/ocr.png" - --psm 6; tesseract "$work/ocr.png" - --psm 11; } 2>/dev/null | tr -d ' \t\r\n'
}
# check_text <window> <what> <pattern>: the window's text, without blanks, matches the glob.
check_text() {
  [ "$read_texts" = 1 ] || return 0
  local text
  sleep 0.5 # a tooltip or menu may still be drawing
  text=$(window_text "$1")
  # shellcheck disable=SC2053 # the pattern is a glob on purpose
  [[ "$text" == $3 ]] || fail "$2 does not read as expected ($3); read: \"$text\""
  pass "$2 reads \"$text\""
}
# Mouse away from every icon, so that tooltips close.
mouse_away() { xdo mousemove --sync 20 20; }
# click_icon <program> <button> [repeat]
click_icon() {
  icon_geometry "$1"
  xdo mousemove --sync $((X + W / 2)) $((Y + H / 2)) click --repeat "${3:-1}" --delay 100 "$2"
}
# open_menu <program>: right click until the menu is there (the first click may come before
# the program is ready for it); sets MENU and its geometry.
open_menu() {
  local attempt
  for attempt in 1 2 3 4; do
    mouse_away
    click_icon "$1" 3
    if until_true 5 has_popup "$1" other; then
      MENU=$(popups "$1" other | head -n 1)
      geometry "$MENU"
      MX=$X MY=$Y MW=$W MH=$H
      return 0
    fi
    echo "   (menu of $1 not open after attempt $attempt, again)"
  done
  fail "right click on the tray icon of $1 opens no menu"
}
# pick <program> <entry> <entries>: clicks the entry (counted from 1) of the open menu.
pick() {
  xdo mousemove --sync $((MX + MW / 2)) $((MY + MH * (2 * $2 - 1) / (2 * $3))) click 1
}
# focus_dialog: the keyboard goes to the dialog, as after a click into it.
focus_dialog() {
  local dialog
  dialog=$(dialog_id)
  geometry "$dialog"
  DX=$X DY=$Y DW=$W DH=$H
  xdo mousemove --sync $((X + W / 2)) $((Y + 8))
  xdo windowfocus --sync "$dialog" 2>/dev/null || true
  focused() { [ "$(xdo getwindowfocus 2>/dev/null)" = "$dialog" ]; }
  until_true "$WAIT" focused || fail "the dialog does not get the keyboard focus"
}

# --- the notification area ------------------------------------------------------------------
if [ "$host" = xembed ]; then
  start_trayer
else
  start_status_tray
fi

# --- the programs ---------------------------------------------------------------------------
declare -A pid_of
"$bin/QVRemoteServer" >"$work/server.log" 2>&1 &
server=$!
pids+=("$server")
pid_of[QVRemoteServer]=$server
# The panel draws the icons itself: each is learned as it appears, the server's first.
[ "$host" = sni ] && learn_icon QVRemoteServer 1
"$bin/QVRemoteClient" >"$work/client.log" 2>&1 &
client=$!
pids+=("$client")
pid_of[QVRemoteClient]=$client
[ "$host" = sni ] && learn_icon QVRemoteClient 2

for program in QVRemoteServer QVRemoteClient; do
  until_true "$WAIT" icon_there "$program" || fail "no tray icon of $program in the panel"
done
pass "both tray icons are in the notification area"
sleep 1 # let the panel settle before the picture and the checks
for program in QVRemoteServer QVRemoteClient; do
  [ -z "$(own_windows "$program")" ] || fail "$program shows a window besides its tray icon"
done
pass "neither program shows a window besides its tray icon"
tray_area
picture tray "$X" "$Y" "$W" "$H"
picture screen-at-start

# --- the items over D-Bus (StatusNotifier host) ------------------------------------------------
# item_check <program> <tooltip> <menu labels joined by |>
item_check() {
  local pid=${pid_of[$1]} tooltip labels
  tooltip=$(item_get "$pid" ToolTip) || fail "$1 has no StatusNotifierItem"
  grep -qF "$2" <<<"$tooltip" || fail "the ToolTip of $1's item lacks \"$2\": $tooltip"
  labels=$(menu_labels "$pid") || fail "the menu of $1's item cannot be read over D-Bus"
  [ "$labels" = "$3" ] || fail "the menu of $1's item reads \"$labels\", not \"$3\""
  pass "$1 is a StatusNotifierItem ($(item_of "$pid")): tooltip \"$2\", menu \"$labels\""
}
if [ "$host" = sni ]; then
  # dbusmenu marks a mnemonic with "_": the server's entry is "&Beenden" in Qt.
  item_check QVRemoteServer "Quelvane Remote Server" "_Beenden"
  item_check QVRemoteClient "Quelvane Remote Client (Sender)" "Einstellungen...|Beenden"
fi

# --- tooltips ----------------------------------------------------------------------------------
for program in QVRemoteServer QVRemoteClient; do
  shown=0
  for attempt in 1 2 3; do
    mouse_away
    until_true "$WAIT" no_popup "$program" tooltip || true
    icon_geometry "$program"
    xdo mousemove --sync $((X + W / 2 - 2)) $((Y + H / 2))
    xdo mousemove --sync $((X + W / 2)) $((Y + H / 2))
    if until_true 10 has_popup "$program" tooltip; then
      shown=1
      break
    fi
  done
  [ "$shown" = 1 ] || fail "hovering over the tray icon of $program shows no tooltip"
  tip=$(popups "$program" tooltip | head -n 1)
  geometry "$tip"
  pass "$program shows a tooltip (${W}x${H}) when the mouse rests on its icon"
  if [ "$program" = QVRemoteServer ]; then
    check_text "$tip" "the server's tooltip" "*QuelvaneRemoteServer*"
  else
    check_text "$tip" "the client's tooltip" "*QuelvaneRemoteClient?Sender?*"
  fi
  geometry "$tip"
  popup_picture "tooltip-$program" "$X" "$Y" "$W"
done
mouse_away

# --- the menus ------------------------------------------------------------------------------
open_menu QVRemoteServer
server_menu_height=$MH
pass "right click on the server's icon opens its menu (${MW}x${MH})"
check_text "$MENU" "the server's menu" "*Beenden*"
check_text "$MENU" "the server's menu (no second entry)" "!(*Einstellungen*)"
popup_picture menu-QVRemoteServer "$MX" "$MY" "$MW"
xdo key Escape
until_true "$WAIT" no_popup QVRemoteServer other || fail "Escape does not close the server's menu"

open_menu QVRemoteClient
client_menu_height=$MH
pass "right click on the client's icon opens its menu (${MW}x${MH})"
check_text "$MENU" "the client's menu" "*Einstellungen*Beenden*"
popup_picture menu-QVRemoteClient "$MX" "$MY" "$MW"
[ $((2 * client_menu_height)) -ge $((3 * server_menu_height)) ] ||
  fail "the client's menu ($client_menu_height px) is not taller than the server's one-entry menu ($server_menu_height px) by about one entry"
pass "the client's menu has about twice the entries of the server's (Einstellungen..., Beenden)"

# --- the settings dialog: "Einstellungen..." ------------------------------------------------
opened=0
for attempt in 1 2 3; do
  [ "$attempt" = 1 ] || open_menu QVRemoteClient
  pick QVRemoteClient 1 2
  if until_true "$WAIT" dialog_open; then
    opened=1
    break
  fi
done
[ "$opened" = 1 ] || fail "\"Einstellungen...\" does not open \"$DIALOG\""
pass "\"Einstellungen...\" opens \"$DIALOG\""
focus_dialog
xdo key --clearmodifiers ctrl+a
xdo type --delay 40 "$HOST_TYPED"
check_text "$(dialog_id)" "the dialog with the host typed" "*Netzwerkeinstellungen*Host:*$HOST_TYPED*"
picture dialog-host-typed "$DX" "$DY" "$DW" "$DH"
xdo key --clearmodifiers Return
until_true "$WAIT" dialog_closed || fail "Enter does not close the dialog"
pass "the host typed and Enter close the dialog"

# --- the settings dialog: double click (and Activate) -------------------------------------------
# open_by_click <clicks> <what> <picture>: that many clicks on the client's icon open the
# dialog, which shows the host typed before; Escape closes it.
open_by_click() {
  local opened=0 attempt
  for attempt in 1 2 3; do
    mouse_away
    click_icon QVRemoteClient 1 "$1"
    if until_true 10 dialog_open; then
      opened=1
      break
    fi
  done
  [ "$opened" = 1 ] || fail "$2 on the client's icon does not open \"$DIALOG\""
  pass "$2 on the client's icon opens \"$DIALOG\""
  focus_dialog
  xdo key --clearmodifiers End # the text unselected, to be read like the rest
  check_text "$(dialog_id)" "the dialog opened again" "*Host:*$HOST_TYPED*"
  picture "$3" "$DX" "$DY" "$DW" "$DH"
  xdo key --clearmodifiers Escape
  until_true "$WAIT" dialog_closed || fail "Escape does not close the dialog"
  pass "Escape closes the dialog"
}
# A StatusNotifier host has no double click: its "Activate", one click, opens the dialog.
[ "$host" = sni ] && open_by_click 1 "a single click (the host's \"Activate\")" dialog-activated
open_by_click 2 "a double click" dialog-opened-again

# --- Beenden ------------------------------------------------------------------------------------
# end_program <program> <pid> <entry> <entries>
end_program() {
  local attempt
  for attempt in 1 2 3; do
    open_menu "$1"
    pick "$1" "$3" "$4"
    until_true "$WAIT" ended "$2" && break
  done
  ended "$2" || fail "\"Beenden\" does not end $1"
  local status=0
  wait "$2" || status=$?
  [ "$status" = 0 ] || fail "$1 ended with status $status"
  until_true "$WAIT" icon_gone "$1" || fail "the tray icon of $1 stays after its end"
  pass "\"Beenden\" ends $1 (status 0) and its icon leaves the notification area"
}
end_program QVRemoteClient "$client" 2 2
expected_line="  Host = '$HOST_TYPED'"
# The file's lines end in CR LF, as on Windows.
tr -d '\r' <"$settings_file" 2>/dev/null | grep -qxF "$expected_line" ||
  fail "the settings file lacks the line \"$expected_line\": $(cat "$settings_file" 2>&1)"
pass "the settings file holds \"$expected_line\""
end_program QVRemoteServer "$server" 1 1
tray_area
picture tray-at-end "$X" "$Y" "$W" "$H"

echo "tray-session: all checks passed"
[ "$pictures" = 1 ] && echo "tray-session: pictures in $outdir"
exit 0
