#!/usr/bin/env bash
# Bad input tried against the real programs, and what each one gets: frames on the wire,
# settings files, slot messages, command lines. Prints one line per trial; the results are
# written up in docs/reliability.md. Runs in a network namespace of its own (root), so
# port 19150 is its own; the settings trials run as the user "nobody", because root
# ignores file permissions.
#   bad-input-trials.sh [--bin DIR]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bin="$root/build/bin"
[ "${1:-}" = --bin ] && bin=$(cd "$2" && pwd)
if [ "${QVR_TRIALS_IN_NAMESPACE:-}" != 1 ]; then
  [ "$(id -u)" = 0 ] || { echo "bad-input-trials: needs root (a network namespace)" >&2; exit 77; }
  exec unshare -n env QVR_TRIALS_IN_NAMESPACE=1 bash "$0" --bin "$bin"
fi
ip link set lo up

work=$(mktemp -d /tmp/qvr-trials.XXXXXX)
chmod 755 "$work"
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do timeout 5 tail --pid="$pid" -f /dev/null 2>/dev/null || kill -KILL "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

export XDG_RUNTIME_DIR="$work/run" XDG_DATA_HOME="$work/data"
mkdir -m 700 "$XDG_RUNTIME_DIR" && mkdir "$XDG_DATA_HOME"
say() { printf -- '- %s\n' "$*"; }

wait_for() {
  local i
  for i in $(seq 100); do grep -q "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
  echo "bad-input-trials: timed out waiting for '$2' in $1" >&2
  return 1
}

# --- wire --------------------------------------------------------------------------------
"$bin/qvslot" listen --hex --timeout 600 'Quelvane\Messages' >"$work/arrived.hex" 2>"$work/listen.err" &
pids+=($!)
wait_for "$work/listen.err" "listening on"
"$bin/QVRemoteServer" --headless 2>"$work/server.err" &
server=$!
pids+=("$server")
wait_for "$work/server.err" "ready"

# raw <python expression for the bytes>: one connection to the server, those bytes, then
# the end of the stream; prints what the server did with the connection.
raw() {
  timeout 60 python3 - "$1" <<'EOF'
import socket, sys, time
data = eval(sys.argv[1])
s = socket.create_connection(("127.0.0.1", 19150), timeout=30)
try:
    s.sendall(data)
    s.shutdown(socket.SHUT_WR)
    got = b""
    while True:
        chunk = s.recv(65536)
        if not chunk:
            break
        got += chunk
    print("connection ended by the server after %d bytes from it" % len(got))
except Exception as e:
    print("connection: %s" % e)
EOF
}
arrived() { wc -l <"$work/arrived.hex"; }
settle() { sleep "${1:-1}"; }

before=$(arrived)
out=$(raw 'b"A" * 65535 + b"\x0c"')
settle
say "wire, a frame of 65,535 bytes (the largest message): $out; messages arrived: $(($(arrived) - before)) of 1 ($(tail -n1 "$work/arrived.hex" | awk '{print length($0) / 2}') bytes)"

before=$(arrived)
out=$(raw 'b"B" * 65536 + b"\x0c" + b"after\x0c"')
settle
say "wire, a frame of 65,536 bytes, then a good one: $out; messages arrived: $(($(arrived) - before)) (the oversize frame ends the connection; the frame after it on the same connection is not read)"

before=$(arrived)
out=$(raw 'b"C" * (10 * 1024 * 1024)')
settle
say "wire, 10 MiB without a terminator: $out; messages arrived: $(($(arrived) - before)); server still running: $(kill -0 "$server" 2>/dev/null && echo yes || echo no)"

before=$(arrived)
out=$(raw 'bytes(b for b in range(256) if b != 12) + b"\x0c"')
settle
sent_hex=$(python3 -c 'print(bytes(b for b in range(256) if b != 12).hex())')
got_hex=$(tail -n1 "$work/arrived.hex")
if [ "$got_hex" = "$sent_hex" ]; then same="byte for byte the same"; else
  same="changed: $(python3 -c "
a=bytes.fromhex('$sent_hex'); b=bytes.fromhex('$got_hex')
print('%d bytes sent, %d arrived; differing sent bytes: %s' % (len(a), len(b), ' '.join('%02x' % x for x in a if x not in b)))")"
fi
say "wire, every byte value but 0x0C in one frame: $out; messages arrived: $(($(arrived) - before)), $same"

before=$(arrived)
now0=$EPOCHREALTIME
out=$(raw 'b"\x0c" * 100000')
for i in $(seq 600); do [ $(($(arrived) - before)) -ge 100000 ] && break; sleep 0.1; done
took=$(awk -v a="$now0" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }')
rss=$(awk '/VmRSS/ {print $2 " kB"}' "/proc/$server/status")
say "wire, a form-feed flood (100,000 bytes 0x0C): $out; empty messages arrived: $(($(arrived) - before)) in $took s; server's resident memory after: $rss"

before=$(arrived)
out=$(timeout 60 python3 - <<'EOF'
import socket
conns = []
for i in range(200):
    try:
        conns.append(socket.create_connection(("127.0.0.1", 19150), timeout=5))
    except Exception as e:
        print("connection %d refused: %s" % (i, e)); break
s = socket.create_connection(("127.0.0.1", 19150), timeout=5)
s.sendall(b"still served\x0c"); s.shutdown(socket.SHUT_WR)
print("%d idle connections held open, then one more served" % len(conns))
EOF
)
settle
say "wire, 200 idle connections that never send: $out; messages arrived: $(($(arrived) - before)); server's threads after they closed: $(ls /proc/$server/task | wc -l)"

sleep 1
say "server after the wire trials: $(kill -0 "$server" 2>/dev/null && echo running || echo GONE); threads $(ls /proc/$server/task | wc -l), descriptors $(ls /proc/$server/fd | wc -l)"

# --- slot messages through the whole relay ---------------------------------------------
"$bin/QVRemoteClient" --headless 2>"$work/client.err" &
client=$!
pids+=("$client")
wait_for "$work/client.err" "ready"
slot_trial() {
  local what=$1 bytes=$2 status=0 before
  before=$(arrived)
  python3 -c "import sys; sys.stdout.buffer.write($bytes)" >"$work/message"
  "$bin/qvslot" send 'Quelvane\RemoteSender' <"$work/message" 2>"$work/send.err" || status=$?
  settle 1.5
  local got=$(($(arrived) - before))
  local detail=""
  [ "$got" -gt 0 ] && detail=" ($(tail -n "$got" "$work/arrived.hex" | awk '{ n[length($0) / 2]++ } END { for (l in n) { printf "%s%s%d bytes", sep, (n[l] > 1 ? n[l] " of " : ""), l; sep = ", " } }'))"
  if [ "$got" = 1 ] && [ "$(tail -n1 "$work/arrived.hex")" = "$(xxd -p "$work/message" | tr -d '\n')" ]; then
    detail="$detail, the same bytes"
  fi
  say "slot, $what: qvslot send status $status$( [ -s "$work/send.err" ] && echo " ($(head -c 120 "$work/send.err"))"); messages arrived: $got$detail"
}
slot_trial "an empty message" 'b""'
slot_trial "65,535 bytes" 'b"a" * 65535'
slot_trial "65,536 bytes" 'b"a" * 65536'
slot_trial "a message holding a form feed (\"a\\fb\")" 'b"a\x0cb"'
slot_trial "a message holding zero bytes (\"a\\0b\\0\")" 'b"a\x00b\x00"'
slot_trial "1,000 form feeds" 'b"\x0c" * 1000'
slot_trial "\"quit\" (the protocol's one command)" 'b"quit"'
slot_trial "a message after \"quit\"" 'b"after quit"'
slot_trial "Windows-1252 text (\"Grüße 12 €\")" '"Grüße 12 €".encode("cp1252")'
say "client after the slot trials: $(kill -0 "$client" 2>/dev/null && echo running || echo GONE); client's error lines: $(grep -c 'QVRemoteClient: ' "$work/client.err" | awk '{print $1 - 1}')"
kill -TERM "$client"; st=0; wait "$client" || st=$?
kill -TERM "$server"; sv=0; wait "$server" || sv=$?
say "SIGTERM afterwards: client status $st, server status $sv"

# --- settings files, as the user nobody -------------------------------------------------
# A prefix, not a function: "${as_nobody[@]}" prog & makes the program's own process.
as_nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
sdir="$work/nobody"
mkdir -p "$sdir"
chown nobody:nogroup "$sdir"
cfg_dir="$sdir/data/Quelvane/Remote Sender"
cfg="$cfg_dir/RemoteSender.cfg"
# settings_trial <what> <prepare command>: prepares the file, runs the client for a moment,
# stops it; prints its lines, its status, and what became of the file.
settings_trial() {
  local what=$1
  shift
  rm -rf "$sdir/data" "$sdir/run"
  "${as_nobody[@]}" mkdir -p "$cfg_dir"
  "${as_nobody[@]}" mkdir -m 700 "$sdir/run"
  "$@"
  local before
  before=$(stat -c '%F %s %a' "$cfg" 2>/dev/null || echo "no file")
  "${as_nobody[@]}" env HOME="$sdir" XDG_DATA_HOME="$sdir/data" XDG_RUNTIME_DIR="$sdir/run" \
    "$bin/QVRemoteClient" --headless 2>"$work/settings.err" &
  local pid=$! status=0
  pids+=("$pid")
  sleep 1
  kill -TERM "$pid"
  timeout 10 tail --pid="$pid" -f /dev/null || kill -KILL "$pid"
  wait "$pid" || status=$?
  local after lines
  after=$(stat -c '%F %s %a' "$cfg" 2>/dev/null || echo "no file")
  lines=$(grep -v 'ready, reading' "$work/settings.err" | tr '\n' ' ' | cut -c1-200 || true)
  say "settings, $what: status $status; said: ${lines:-nothing}; file before: $before, after: $after"
}
binary() { head -c 4096 /dev/urandom | "${as_nobody[@]}" tee "$cfg" >/dev/null; }
big() { { printf 'object Settings: TSettings\r\n  Host = %s\r\n' "'big'"; head -c 1100000 /dev/zero | tr '\0' ' '; printf 'end\r\n'; } | "${as_nobody[@]}" tee "$cfg" >/dev/null; }
good() { printf 'object Settings: TSettings\r\n  Host = %s\r\nend\r\n' "'10.0.0.9'" | "${as_nobody[@]}" tee "$cfg" >/dev/null; }
readonly_file() { good; chmod 444 "$cfg"; }
no_access() { good; chmod 000 "$cfg"; }
fifo_link() { "${as_nobody[@]}" mkfifo "$sdir/fifo"; ln -sf "$sdir/fifo" "$cfg"; }
null_link() { ln -sf /dev/null "$cfg"; }
dangling_link() { ln -sf "$sdir/nowhere.cfg" "$cfg"; }
file_link() { good; "${as_nobody[@]}" mv "$cfg" "$sdir/elsewhere.cfg"; ln -sf "$sdir/elsewhere.cfg" "$cfg"; }
folder_readonly() { good; chmod 555 "$cfg_dir"; }
settings_trial "4 KiB of random bytes" binary
settings_trial "more than 1 MiB" big
settings_trial "a good file, read-only (0444)" readonly_file
settings_trial "a good file, mode 000" no_access
settings_trial "a symbolic link to a FIFO" fifo_link
settings_trial "a symbolic link to /dev/null" null_link
settings_trial "a dangling symbolic link" dangling_link
settings_trial "a symbolic link to a good file elsewhere" file_link
say "settings, the link's target afterwards: $(stat -c '%F %s' "$sdir/elsewhere.cfg" 2>/dev/null || echo gone); the link: $(stat -c '%F' "$cfg" 2>/dev/null || echo gone)"
settings_trial "a good file in a read-only folder (0555)" folder_readonly

# --- command lines ----------------------------------------------------------------------
cmd_trial() {
  local status=0 out
  out=$(timeout 10 "$@" 2>&1 </dev/null | head -n 2 | tr '\n' ' ' | cut -c1-120) || true
  timeout 10 "$@" >/dev/null 2>&1 </dev/null || status=$?
  say "command line, $(printf '%q ' "${@#$bin/}"): status $status; says: ${out:-nothing}"
}
cmd_trial "$bin/QVRemoteClient" --bogus
cmd_trial "$bin/QVRemoteClient" ""
cmd_trial "$bin/QVRemoteClient" --headless --bogus
cmd_trial "$bin/QVRemoteServer" -x
cmd_trial "$bin/QVRemoteServer" ""
cmd_trial "$bin/QVRemoteServer" --help extra
cmd_trial "$bin/qvslot" --bogus
cmd_trial "$bin/qvslot" send ""
cmd_trial "$bin/qvslot" send 'Quelvane\RemoteSender' --count 3
cmd_trial "$bin/qvslot" listen --count -1 x
cmd_trial "$bin/qvslot" listen --timeout nan x
cmd_trial "$bin/qvslot" ""
