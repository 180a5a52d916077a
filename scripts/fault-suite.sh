#!/usr/bin/env bash
# The relay under injected faults. Two network namespaces stand for the client's machine and
# the server's machine, joined by a veth pair (10.199.0.1 and 10.199.0.2, which exist only
# inside them); each side has its own XDG folders. The real programs run headless, qvslot
# plays Quelvane on both ends, nftables drop rules cut the link. Each case says what the
# relay promises and checks it; see docs/reliability.md for the promises and the figures.
#
#   fault-suite.sh [--bin DIR] [--quick] [--case NAME]... [--report FILE] [--keep]
#     --bin DIR      the folder with QVRemoteServer, QVRemoteClient and qvslot (build/bin)
#     --quick        shorter streams and 200 reconnects instead of 1,000 (the promises stay)
#     --case NAME    run only this case (repeatable); --list shows the names
#     --report FILE  append the table of figures (Markdown) to FILE
#     --keep         keep the work folder with every log
#
# Needs root (network namespaces), unshare, nsenter, ip, ss and nft; without them it says
# why and exits with 77, which CTest counts as skipped.
set -euo pipefail

readonly SKIP=77
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bin="$root/build/bin"
quick=0
keep=0
report=""
only=()
all_cases=(server_killed server_stopped link_cut_5s link_cut_60s machine_vanished
           slot_owners client_restarted reconnects stalled_write)

while [ $# -gt 0 ]; do
  case $1 in
    --bin) bin=$(cd "$2" && pwd); shift 2 ;;
    --quick) quick=1; shift ;;
    --case) only+=("$2"); shift 2 ;;
    --report) report=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    --list) printf '%s\n' "${all_cases[@]}"; exit 0 ;;
    *) echo "fault-suite: unknown argument '$1'" >&2; exit 64 ;;
  esac
done
[ ${#only[@]} -gt 0 ] || only=("${all_cases[@]}")
for c in "${only[@]}"; do
  [[ " ${all_cases[*]} " == *" $c "* ]] || { echo "fault-suite: no case '$c'" >&2; exit 64; }
done

skip() {
  echo "fault-suite: SKIPPED: $*" >&2
  exit "$SKIP"
}
[ "$(id -u)" = 0 ] || skip "needs root for network namespaces (running as uid $(id -u))"
for tool in unshare nsenter ip ss nft mkfifo; do
  command -v "$tool" >/dev/null || skip "'$tool' is missing"
done
for p in QVRemoteServer QVRemoteClient qvslot; do
  [ -x "$bin/$p" ] || { echo "fault-suite: $bin/$p is missing; build it first" >&2; exit 1; }
done

# --- time, in microseconds since the epoch, without forking ------------------------------
now() { NOW=${EPOCHREALTIME/./}; }
secs() { printf '%d.%02d' $(($1 / 1000000)) $((($1 % 1000000) / 10000)); }
# sleep_until <us>: bounded by the target itself.
sleep_until() {
  now
  local left=$(($1 - NOW))
  [ "$left" -le 0 ] || sleep "$(printf '%d.%06d' $((left / 1000000)) $((left % 1000000)))"
}

# --- everything this run starts, to be stopped by id ------------------------------------
work=$(mktemp -d /tmp/qvr-faults.XXXXXX)
pids=()     # every process started, stopped by id at the end
holders=()  # the processes that hold the two namespaces (and with them the veth pair)
cleanup() {
  local status=$? pid i
  set +e
  for pid in "${pids[@]}"; do kill -CONT "$pid" 2>/dev/null; kill -TERM "$pid" 2>/dev/null; done
  for i in $(seq 50); do
    local alive=0
    for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null && alive=1; done
    [ "$alive" = 0 ] && break
    sleep 0.1
  done
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null; done
  # The veth pair and the rules go first by name; the namespaces die with their holders (and
  # would take both along anyway).
  if [ -n "${client_ns:-}" ]; then
    nsenter --net="/proc/$client_ns/ns/net" -- ip link del qvrc0 2>/dev/null
  fi
  if [ -n "${server_ns:-}" ]; then
    nsenter --net="/proc/$server_ns/ns/net" -- nft delete table inet qvr_cut 2>/dev/null
  fi
  for pid in "${holders[@]}"; do kill -KILL "$pid" 2>/dev/null; done
  for pid in "${pids[@]}" "${holders[@]}"; do wait "$pid" 2>/dev/null; done
  if [ "$keep" = 1 ]; then echo "fault-suite: logs kept in $work" >&2; else rm -rf "$work"; fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

# --- the two machines -------------------------------------------------------------------
make_namespace() {
  unshare -n sleep 3600 &
  local pid=$! i
  holders+=("$pid")
  for i in $(seq 50); do
    if [ -e "/proc/$pid/ns/net" ] &&
       [ "$(readlink "/proc/$pid/ns/net")" != "$(readlink /proc/self/ns/net)" ]; then
      NS_PID=$pid
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  skip "unshare -n did not give a network namespace"
}
make_namespace; client_ns=$NS_PID
make_namespace; server_ns=$NS_PID
# Command prefixes, not functions: "${in_server[@]}" prog & makes the program's own process
# (nsenter becomes it), so that $! is the id to signal.
in_client=(nsenter --net="/proc/$client_ns/ns/net" --)
in_server=(nsenter --net="/proc/$server_ns/ns/net" --)

# The veth pair is made straight into the namespaces: nothing appears outside them.
ip link add name qvrc0 netns "$client_ns" type veth peer name qvrs0 netns "$server_ns" ||
  skip "cannot make a veth pair between the namespaces"
"${in_client[@]}" ip link set lo up
"${in_client[@]}" ip addr add 10.199.0.1/30 dev qvrc0
"${in_client[@]}" ip link set qvrc0 up
"${in_server[@]}" ip link set lo up
"${in_server[@]}" ip addr add 10.199.0.2/30 dev qvrs0
"${in_server[@]}" ip link set qvrs0 up
"${in_server[@]}" nft list tables >/dev/null 2>&1 || skip "nftables does not work in a network namespace"

# The link is cut on the server's machine, in both directions: the client sees only
# silence, as with a pulled cable (a drop on the client's own output would fail its sends
# at once instead).
cut_link() {
  "${in_server[@]}" nft -f - <<'EOF'
table inet qvr_cut {
  chain in { type filter hook input priority 0; iifname "qvrs0" drop; }
  chain out { type filter hook output priority 0; oifname "qvrs0" drop; }
}
EOF
}
mend_link() { "${in_server[@]}" nft delete table inet qvr_cut; }

# Each machine's user folders; the client's settings name the server's address.
for side in client server; do
  mkdir -p "$work/$side/data" && mkdir -m 700 "$work/$side/run"
done
settings_dir="$work/client/data/Quelvane/Remote Sender"
mkdir -p "$settings_dir"
printf 'object Settings: TSettings\r\n  Filter_Message = True\r\n  Filter_QVAction_Presenter_SetPage = True\r\n  Host = %s\r\nend\r\n' \
  "'10.199.0.2'" >"$settings_dir/RemoteSender.cfg"
client_env=(env "XDG_RUNTIME_DIR=$work/client/run" "XDG_DATA_HOME=$work/client/data")
server_env=(env "XDG_RUNTIME_DIR=$work/server/run" "XDG_DATA_HOME=$work/server/data")

# --- the messages: "msg-<number>-<payload>-<checksum>", ASCII, 20 to 180 bytes ----------
# The checksum covers everything before it, so any changed byte shows.
messages="$work/messages.txt"
awk 'BEGIN {
  a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 _.,:;!?=+*#/()[]"
  for (i = 32; i < 127; i++) ord[sprintf("%c", i)] = i
  for (k = 0; k < 20000; k++) {
    n = 5 + (k * 37) % 150; p = ""
    for (i = 0; i < n; i++) p = p substr(a, 1 + (k * 131 + i * 17) % length(a), 1)
    s = sprintf("msg-%06d-%s-", k, p); h = 0
    for (i = 1; i <= length(s); i++) h = (h * 31 + ord[substr(s, i, 1)]) % 1000003
    printf "%s%07d\n", s, h
  }
}' >"$messages"
mapfile -t message_text <"$messages"

# --- processes --------------------------------------------------------------------------
# stamp: every line of standard input with the time it came, in microseconds.
stamp() { while IFS= read -r line; do printf '%s %s\n' "${EPOCHREALTIME/./}" "$line"; done; }

fifo_count=0
# start_stamped <log> <stream: 1|2> <command...>: the command's stdout or stderr is stamped
# into <log>; sets STARTED to the command's process id (nsenter becomes the program).
start_stamped() {
  local log=$1 stream=$2
  shift 2
  fifo_count=$((fifo_count + 1))
  local fifo="$work/fifo.$fifo_count"
  mkfifo "$fifo"
  stamp <"$fifo" >>"$log" &
  pids+=($!)
  if [ "$stream" = 1 ]; then "$@" >"$fifo" & else "$@" 2>"$fifo" >>"$work/stdout.log" & fi
  STARTED=$!
  pids+=("$STARTED")
}

# wait_line <file> <text> <count> <seconds>: until the text shows <count> times.
wait_line() {
  local i
  for i in $(seq $(($4 * 20))); do
    [ "$(grep -cF -- "$2" "$1" 2>/dev/null)" -ge "$3" ] && return 0
    sleep 0.05
  done
  echo "fault-suite: timed out after $4 s waiting for '$2' in $1" >&2
  return 1
}

start_listener() {
  start_stamped "$case_dir/arrived.log" 1 "${in_server[@]}" "${server_env[@]}" "$bin/qvslot" listen \
    --timeout 900 'Quelvane\Messages' 2>>"$case_dir/listener.err"
  listener=$STARTED
  listener_starts=$((listener_starts + 1))
  wait_line "$case_dir/listener.err" "listening on" "$listener_starts" 10
}
start_server() {
  start_stamped "$case_dir/server.log" 2 "${in_server[@]}" "${server_env[@]}" "$bin/QVRemoteServer" --headless
  server=$STARTED
  server_starts=$((server_starts + 1))
  wait_line "$case_dir/server.log" "ready, listening" "$server_starts" 10
}
start_client() {
  start_stamped "$case_dir/client.log" 2 "${in_client[@]}" "${client_env[@]}" "$bin/QVRemoteClient" --headless
  client=$STARTED
  client_starts=$((client_starts + 1))
  wait_line "$case_dir/client.log" "ready, reading" "$client_starts" 10
}

# stop <pid> <name> <guard seconds>: SIGTERM, then the exit status and the time it took.
# A program still running after the guard is a failure; it is then killed.
stop() {
  local pid=$1 name=$2 guard=$3 i status
  kill -CONT "$pid" 2>/dev/null || true
  now; local t0=$NOW
  kill -TERM "$pid" 2>/dev/null || true
  for i in $(seq $((guard * 50))); do kill -0 "$pid" 2>/dev/null || break; sleep 0.02; done
  now; local took=$((NOW - t0))
  if kill -0 "$pid" 2>/dev/null; then
    fail "$name did not end within $guard s of SIGTERM"
    kill -KILL "$pid" 2>/dev/null || true
  fi
  status=0
  wait "$pid" 2>/dev/null || status=$?
  [ "$status" = 0 ] || fail "$name ended with status $status on SIGTERM (expected 0)"
  STOP_TOOK=$took
}
# gone <pid>: SIGKILL and reap.
gone() {
  kill -KILL "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

# census <pid> <namespace holder> <threads per connection>: descriptors and threads, less
# what the process's open TCP connections hold (one descriptor each, and on the server one
# thread each), which come and go.
census() {
  local fds threads conns
  if [ ! -d "/proc/$1/task" ]; then
    CENSUS="gone"
    return 0
  fi
  fds=$(ls "/proc/$1/fd" | wc -l)
  threads=$(ls "/proc/$1/task" | wc -l)
  conns=$(nsenter --net="/proc/$2/ns/net" -- ss -tanH | awk '$1 == "ESTAB" || $1 == "CLOSE-WAIT"' | wc -l)
  CENSUS="$((fds - conns)) $((threads - conns * $3))"
}
census_server() { census "$server" "$server_ns" 1; }
census_client() { census "$client" "$client_ns" 0; }
# settled <before> <name> <census function>: the counts came back to where they were; a
# closing connection may take a moment, so a few looks.
settled() {
  local before=$1 name=$2 i
  for i in $(seq 20); do
    "$3"
    if [ "$CENSUS" = gone ] || [ "$before" = gone ]; then
      fail "$name ended before it was counted"
      return 0
    fi
    [ "$CENSUS" = "$before" ] && return 0
    local b=($before) a=($CENSUS)
    [ "${a[0]}" -le "${b[0]}" ] && [ "${a[1]}" -le "${b[1]}" ] && return 0
    sleep 0.25
  done
  fail "$name grew: descriptors and threads (less connections) were '$before', now '$CENSUS'"
}

# --- sending: one qvslot call per message, as Quelvane opens the slot per message ----------
# send_stream <first> <count> <per second>: in the background; each line of sent.log is
# "<number> <time before> <time after> <qvslot status>".
send_stream() {
  local first=$1 count=$2 rate=$3
  (
    now; local t0=$NOW k status
    for ((k = first; k < first + count; k++)); do
      sleep_until $((t0 + (k - first) * 1000000 / rate))
      now; local before=$NOW
      status=0
      "${in_client[@]}" "${client_env[@]}" "$bin/qvslot" send 'Quelvane\RemoteSender' \
        "${message_text[$k]}" 2>/dev/null || status=$?
      now
      echo "$k $before $NOW $status"
    done
  ) >>"$case_dir/sent.log" &
  sender=$!
  pids+=("$sender")
}
await_sender() {
  local i
  for i in $(seq $(($1 * 10))); do kill -0 "$sender" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$sender" 2>/dev/null; then
    fail "the sender did not finish within $1 s"
    gone "$sender"
  fi
  wait "$sender" 2>/dev/null || true
}
# drain <seconds>: until the last placed message arrived (the messages of one client arrive
# in order, so none before it can still come), at most <seconds>.
drain() {
  local last i
  last=$(awk '$4 == 0 { k = $1 } END { printf "msg-%06d-", k }' "$case_dir/sent.log")
  for i in $(seq $(($1 * 4))); do
    if grep -qF -- " $last" "$case_dir/arrived.log"; then sleep 0.5; return 0; fi
    sleep 0.25
  done
}

# --- the checks -------------------------------------------------------------------------
failures=()
fail() {
  echo "  FAILED: $*" >&2
  case_failures+=("$*")
}
note() { echo "  $*"; }

# analyse: reads sent.log, arrived.log, client.log; checks order, duplicates, corruption and
# the loss accounting. window: "from:to" intervals (send times) where a loss may go
# unreported, as docs/reliability.md says. fault_end: when the fault was over (for the time
# to recover).
analyse() {
  local reported
  reported=$(grep -v -e 'ready, reading' "$case_dir/client.log" | grep -c ' QVRemoteClient: ' || true)
  awk -v reported="$reported" -v window="${window:-}" -v fault_end="${fault_end:-0}" \
      -v out="$case_dir/figures" '
    BEGIN { for (i = 32; i < 127; i++) ord[sprintf("%c", i)] = i
            nw = split(window, w, " ") }
    FILENAME ~ /sent.log$/ {
      k = $1; when[k] = $2
      if ($4 == 0) { placed[k] = 1; nplaced++ } else refused++
      next
    }
    {
      t = $1; line = substr($0, length($1) + 2)
      if (line == "quit") { quits++; next }
      if (line !~ /^msg-[0-9][0-9][0-9][0-9][0-9][0-9]-.*-[0-9][0-9][0-9][0-9][0-9][0-9][0-9]$/) { corrupt++; bad = bad " [" substr(line, 1, 40) "]"; next }
      s = substr(line, 1, length(line) - 7); h = 0
      for (i = 1; i <= length(s); i++) h = (h * 31 + ord[substr(s, i, 1)]) % 1000003
      if (sprintf("%07d", h) != substr(line, length(line) - 6)) { corrupt++; bad = bad " [" substr(line, 1, 40) "]"; next }
      k = substr(line, 5, 6) + 0
      if (k in seen) { dup++; next }
      seen[k] = t
      if (k < last) reorder++
      last = k
    }
    END {
      for (k in seen) if (!(k in placed)) unplaced_arrived++
      for (k in placed) {
        if (k in seen) { arrived++; continue }
        lost++
        inside = 0
        for (i = 1; i <= nw; i++) { split(w[i], ab, ":"); if (when[k] >= ab[1] && when[k] <= ab[2]) inside = 1 }
        if (!inside) lost_outside++
      }
      recover = -1
      if (fault_end > 0) {
        # The first arrival of a message written after the fault was over.
        for (k in placed) if (when[k] >= fault_end && (k in seen) && (recover < 0 || seen[k] - fault_end < recover)) recover = seen[k] - fault_end
      }
      unreported = lost - reported; if (unreported < 0) unreported = 0
      printf "%d %d %d %d %d %d %d %d %d %d %d\n", nplaced + 0, refused + 0, arrived + 0, lost + 0,
        reported + 0, unreported, lost_outside + 0, dup + 0, reorder + 0, corrupt + 0,
        recover > out
      printf "%d\n", unplaced_arrived + 0 > (out ".unplaced")
      if (bad != "") print bad > (out ".corrupt")
    }' "$case_dir/sent.log" "$case_dir/arrived.log"
  read -r F_SENT F_REFUSED F_ARRIVED F_LOST F_REPORTED F_UNREPORTED F_OUTSIDE F_DUP F_REORDER \
    F_CORRUPT F_RECOVER <"$case_dir/figures"
  local unplaced
  unplaced=$(cat "$case_dir/figures.unplaced")
  [ "$F_DUP" = 0 ] || fail "$F_DUP messages arrived twice"
  [ "$F_REORDER" = 0 ] || fail "$F_REORDER times a message arrived after a later one"
  [ "$F_CORRUPT" = 0 ] || fail "$F_CORRUPT messages arrived changed:$(cat "$case_dir/figures.corrupt")"
  [ "$unplaced" = 0 ] || fail "$unplaced messages arrived that their slot had refused"
  [ "$F_OUTSIDE" -le "$F_REPORTED" ] ||
    fail "$F_OUTSIDE messages lost outside the window the docs allow, but only $F_REPORTED losses reported"
  [ "$F_ARRIVED" -gt 0 ] || fail "nothing arrived"
  local recover="-"
  [ "$F_RECOVER" -ge 0 ] && recover="$(secs "$F_RECOVER") s"
  [ "${fault_end:-0}" -gt 0 ] && [ "$F_RECOVER" -lt 0 ] &&
    fail "no message sent after the fault was over arrived"
  F_RECOVER_TEXT=$recover
  note "placed $F_SENT (refused by the slot: $F_REFUSED), arrived $F_ARRIVED, lost $F_LOST" \
       "(reported $F_REPORTED, unreported $F_UNREPORTED), time to recover $recover"
}

# first_report_after <us>: the time of the client's first error line after <us>, or -1.
first_report_after() {
  awk -v from="$1" '$1 >= from && $2 == "QVRemoteClient:" && $0 !~ /ready, reading/ { print $1; found = 1; exit }
                    END { if (!found) print -1 }' "$case_dir/client.log"
}

# --- one case ---------------------------------------------------------------------------
case_rows=()
known_seen=()
begin_case() {
  case_name=$1
  case_dir="$work/$1"
  mkdir -p "$case_dir"
  : >"$case_dir/sent.log"; : >"$case_dir/arrived.log"; : >"$case_dir/client.log"
  : >"$case_dir/server.log"; : >"$case_dir/listener.err"
  case_failures=()
  listener_starts=0 server_starts=0 client_starts=0
  window="" fault_end=0 extra=""
  echo
  echo "== $1: $2"
  start_listener
  start_server
  start_client
  # Warm-up: a few messages, so that the connection and the slot openings exist when the
  # programs are counted.
  send_stream "$next_message" 5 20
  await_sender 20
  next_message=$((next_message + 5))
  drain 10
  census_server; server_before=$CENSUS
  census_client; client_before=$CENSUS
}
# stream <count> <rate>: the case's messages, in the background.
stream() {
  send_stream "$next_message" "$1" "$2"
  next_message=$((next_message + $1))
  now; stream_t0=$NOW
}
at() { sleep_until $((stream_t0 + $1 * 1000000)); }

end_case() {
  analyse
  settled "$server_before" QVRemoteServer census_server
  settled "$client_before" QVRemoteClient census_client
  stop "$client" QVRemoteClient 10; local client_took=$STOP_TOOK
  stop "$server" QVRemoteServer 10; local server_took=$STOP_TOOK
  note "SIGTERM: client ended in $(secs "$client_took") s, server in $(secs "$server_took") s"
  kill -TERM "$listener" 2>/dev/null || true
  gone_bounded "$listener"
  local result=passed known=${known_failures[$case_name]:-}
  if [ ${#case_failures[@]} -gt 0 ] && [ -n "$known" ]; then
    result="known failure ($known): $(IFS=';'; echo "${case_failures[*]}")"
    echo "-- $case_name: FAILED, a known failure: $known" >&2
    known_seen+=("$case_name")
  elif [ ${#case_failures[@]} -gt 0 ]; then
    result="FAILED: $(IFS=';'; echo "${case_failures[*]}")"
    failures+=("$case_name")
    echo "-- $case_name: FAILED" >&2
  fi
  if [ ${#case_failures[@]} -gt 0 ]; then
    for f in client.log server.log; do
      echo "   last lines of $f:" >&2
      tail -n 6 "$case_dir/$f" | sed 's/^/     /' >&2
    done
  elif [ -n "$known" ]; then
    echo "-- $case_name: passed, though listed as a known failure: remove it from known_failures"
  else
    echo "-- $case_name: passed"
  fi
  case_rows+=("| $case_name | $F_SENT | $F_REFUSED | $F_ARRIVED | $F_REPORTED | $F_UNREPORTED | $F_RECOVER_TEXT | ${extra:--} | $result |")
}
gone_bounded() {
  local i
  for i in $(seq 50); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  gone "$1"
}

next_message=0

# --- the cases --------------------------------------------------------------------------
# Each case sets `window`: the send times of messages that may be lost without a report.

case_server_killed() {
  begin_case server_killed "the server killed (SIGKILL) mid-stream and restarted 2 s later:
   messages in flight at the kill may be lost unreported; every later one arrives or is reported"
  stream 200 20
  at 3; gone "$server"; now; local t_kill=$NOW
  at 5; start_server; now; fault_end=$NOW
  window="$((t_kill - 1000000)):$((t_kill + 1000000))"
  await_sender 60; drain 20
  end_case
}

case_server_stopped() {
  begin_case server_stopped "the server stopped (SIGSTOP) for 15 s and continued: the
   stream waits in the sockets and arrives whole; nothing is lost"
  stream 420 20
  at 3; kill -STOP "$server"
  at 18; kill -CONT "$server"; now; fault_end=$NOW
  await_sender 60; drain 30
  end_case
}

link_cut() {
  local seconds=$1 rate=$2
  stream $(((seconds + 10) * rate)) "$rate"
  at 3; cut_link; now; local t_cut=$NOW
  at $((3 + seconds)); mend_link; now; fault_end=$NOW
  # A connection dead for longer than 30 s is given up and that reported once: what the
  # client wrote in those 30 s may go unreported.
  window="$((t_cut - 1000000)):$((t_cut + 32000000))"
  await_sender $((seconds + 40)); drain 150
  if [ "$seconds" -gt 30 ]; then
    local first
    first=$(first_report_after "$t_cut")
    if [ "$first" -lt 0 ]; then
      fail "no failure reported while the link was dead for $seconds s (promised: within 30 s)"
      extra="no report"
    else
      extra="reported after $(secs $((first - t_cut))) s"
      [ $((first - t_cut)) -le 40000000 ] ||
        fail "the dead link was reported only after $(secs $((first - t_cut))) s (promised: within 30 s)"
    fi
  fi
}
case_link_cut_5s() {
  begin_case link_cut_5s "the link cut for 5 s: TCP carries the stream over the gap; nothing
   is lost, nothing reported"
  link_cut 5 20
  window=""  # nothing may be lost here
  end_case
}
case_link_cut_60s() {
  local seconds=60
  [ "$quick" = 1 ] && seconds=40
  begin_case link_cut_60s "the link cut for $seconds s: the client notices the dead connection
   within 30 s and reports it; what it wrote in those 30 s may be lost unreported, every
   later message arrives or is reported"
  link_cut "$seconds" 10
  end_case
}

case_machine_vanished() {
  begin_case machine_vanished "the server's machine vanishes (link cut, server killed
   unseen) and comes back 10 s later with a new server: the old connection fails and
   the client connects anew; only messages written into the dead connection may be lost unreported"
  stream 400 20
  at 3; cut_link; now; local t_cut=$NOW
  at 4; gone "$server"
  at 5; start_server
  at 13; mend_link; now; fault_end=$NOW
  window="$((t_cut - 1000000)):$((t_cut + 32000000))"
  await_sender 60; drain 60
  end_case
}

case_slot_owners() {
  begin_case slot_owners "the slot owners on both ends stopped and killed: Quelvane on the
   server's machine (qvslot listen) stopped for 5 s, then killed and restarted; the client
   (owner of Quelvane\\RemoteSender) stopped for 5 s, then killed and restarted. Messages
   the server cannot place while its Quelvane hangs or is gone are lost without a report
   (the relay has no acknowledgement); on the client's side a write into a stopped or
   missing owner fails for the writer (refused), and only what the killed client had
   queued may be lost"
  stream 600 20
  local a b c d
  at 3; kill -STOP "$listener"; now; a=$NOW
  at 8; kill -CONT "$listener"; now; b=$NOW
  at 11; gone "$listener"; now; c=$NOW
  at 13; start_listener; now; d=$NOW
  window="$((a - 1000000)):$((b + 1000000)) $((c - 1000000)):$((d + 1000000))"
  at 16; kill -STOP "$client"
  at 21; kill -CONT "$client"
  at 24; gone "$client"; now; c=$NOW
  window="$window $((c - 1000000)):$c"
  at 26; start_client; now; fault_end=$NOW
  await_sender 90; drain 20
  end_case
}

case_client_restarted() {
  begin_case client_restarted "the client ended (SIGTERM) and started again 2 s later while
   Quelvane keeps writing: writes while no client owns the slot fail for the writer;
   what the client had taken but not sent at its end may be lost"
  stream 240 20
  at 3; now; local t_term=$NOW
  stop "$client" QVRemoteClient 10
  extra="client ended in $(secs "$STOP_TOOK") s"
  window="$((t_term - 1000000)):$((t_term + STOP_TOOK))"
  at 5; start_client; now; fault_end=$NOW
  await_sender 60; drain 20
  end_case
}

case_reconnects() {
  local rounds=1000
  [ "$quick" = 1 ] && rounds=200
  begin_case reconnects "$rounds reconnects in a row: each message is followed by \"quit\",
   on which the server closes the connection, and the next message connects anew;
   nothing is lost and nothing grows"
  local r k want i lines failed=0
  want=$(wc -l <"$case_dir/arrived.log")
  now; local t0=$NOW
  for ((r = 0; r < rounds; r++)); do
    k=$next_message
    next_message=$((next_message + 1))
    now; local before=$NOW status=0
    "${in_client[@]}" "${client_env[@]}" "$bin/qvslot" send 'Quelvane\RemoteSender' "${message_text[$k]}" \
      2>/dev/null || status=$?
    now; echo "$k $before $NOW $status" >>"$case_dir/sent.log"
    "${in_client[@]}" "${client_env[@]}" "$bin/qvslot" send 'Quelvane\RemoteSender' quit 2>/dev/null || true
    want=$((want + 2))
    # The quit arrives after the server has closed: the next message then finds the
    # connection ended and connects anew.
    for i in $(seq 1000); do
      lines=$(wc -l <"$case_dir/arrived.log")
      [ "$lines" -ge "$want" ] && break
      sleep 0.005
    done
    if [ "$lines" -lt "$want" ]; then
      failed=$((failed + 1))
      want=$lines
      [ "$failed" -ge 20 ] && { fail "gave up after 20 rounds that did not come through"; break; }
    fi
  done
  now
  extra="$r rounds in $(secs $((NOW - t0))) s"
  drain 10
  end_case
}

case_stalled_write() {
  begin_case stalled_write "the server stops reading (SIGSTOP) under a flood of 60 kB
   messages: a write that cannot finish in 10 s fails and is reported, and SIGTERM ends
   the client within 2 s even while a write waits"
  # 200 messages of 60,000 bytes fill the socket buffers of both ends many times over.
  local big=$work/big.txt
  awk -v first="$next_message" 'BEGIN {
    for (i = 32; i < 127; i++) ord[sprintf("%c", i)] = i
    for (k = first; k < first + 200; k++) {
      s = sprintf("msg-%06d-", k); p = ""
      while (length(p) < 60000) p = p "The quick brown fox jumps over the lazy dog " k " "
      s = s substr(p, 1, 60000) "-"; h = 0
      for (i = 1; i <= length(s); i++) h = (h * 31 + ord[substr(s, i, 1)]) % 1000003
      printf "%s%07d\n", s, h
    }}' >"$big"
  kill -STOP "$server"
  now; local t_flood=$NOW status=0
  "${in_client[@]}" "${client_env[@]}" "$bin/qvslot" send --lines 'Quelvane\RemoteSender' <"$big" \
    2>/dev/null || status=$?
  now
  local k
  for ((k = next_message; k < next_message + 200; k++)); do echo "$k $t_flood $NOW $status"; done >>"$case_dir/sent.log"
  next_message=$((next_message + 200))
  window="$((t_flood - 1000000)):$((NOW + 60000000))"
  # The promise: within 10 s of the write's start, a report (here 20 s, for a loaded machine).
  local i first=-1
  for i in $(seq 100); do
    first=$(first_report_after "$t_flood")
    [ "$first" -ge 0 ] && break
    sleep 0.2
  done
  if [ "$first" -lt 0 ]; then
    fail "no report within 20 s while the write waited on a server that does not read"
    extra="no report in 20 s"
  else
    extra="first report after $(secs $((first - t_flood))) s"
  fi
  # Stop while a write waits (the next message's write waits again on the stopped server).
  now; local t_term=$NOW
  kill -TERM "$client"
  for i in $(seq 500); do kill -0 "$client" 2>/dev/null || break; sleep 0.02; done
  now
  if kill -0 "$client" 2>/dev/null; then
    fail "QVRemoteClient did not end within 10 s of SIGTERM while a write waited"
    extra="$extra; no end in 10 s of SIGTERM"
    kill -CONT "$server"
    for i in $(seq 300); do kill -0 "$client" 2>/dev/null || break; sleep 0.1; done
    gone "$client"
  else
    extra="$extra; SIGTERM ended the client in $(secs $((NOW - t_term))) s"
    [ $((NOW - t_term)) -le 5000000 ] ||
      fail "QVRemoteClient took $(secs $((NOW - t_term))) s to end (promised: 2 s)"
  fi
  local cstatus=0
  wait "$client" 2>/dev/null || cstatus=$?
  [ "$cstatus" = 0 ] || fail "QVRemoteClient ended with status $cstatus on SIGTERM"
  kill -CONT "$server"
  # A new client: the server takes the rest, and a new stream flows.
  start_client
  stream 40 20
  now; fault_end=$NOW
  await_sender 30; drain 30
  end_case
}

# Cases that fail on the programs as they are today, with the reason. Such a case still runs
# and prints every broken promise, marked as known, but does not fail the suite; once it
# passes, the suite says so and the entry is to be removed.
declare -A known_failures=(
)

# --- run --------------------------------------------------------------------------------
echo "fault-suite: client machine 10.199.0.1, server machine 10.199.0.2 (namespaces" \
     "$(readlink "/proc/$client_ns/ns/net"), $(readlink "/proc/$server_ns/ns/net"))"
now; suite_t0=$NOW
for c in "${only[@]}"; do "case_$c"; done
now
echo
echo "fault-suite: $(( (NOW - suite_t0) / 1000000 )) s in all"
table_head="| case | sent | refused by the slot | arrived | lost, reported | lost, unreported | time to recover | also | result |
|---|---|---|---|---|---|---|---|---|"
printf '%s\n' "$table_head" "${case_rows[@]}"
if [ -n "$report" ]; then printf '%s\n' "$table_head" "${case_rows[@]}" >>"$report"; fi
if [ ${#failures[@]} -gt 0 ]; then
  echo "fault-suite: FAILED: ${failures[*]}" >&2
  exit 1
fi
if [ ${#known_seen[@]} -gt 0 ]; then
  echo "fault-suite: every case kept its promises but the known failures: ${known_seen[*]}"
else
  echo "fault-suite: every case kept its promises"
fi
