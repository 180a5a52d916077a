# What run.sh and idle.sh share: the processes they start and stop, bounded waits, the port
# checks and the machine line. Sourced after `root`, the run's temporary folder, is set;
# everything started here is stopped, and the folder removed, on exit.

pids=()

# Stops one process we started: SIGTERM, up to 10 s, then SIGKILL.
stop_pid() {
  local pid=$1
  kill -TERM "$pid" 2> /dev/null || return 0
  for _ in $(seq 100); do
    kill -0 "$pid" 2> /dev/null || { wait "$pid" 2> /dev/null || true; return 0; }
    sleep 0.1
  done
  kill -KILL "$pid" 2> /dev/null || true
  wait "$pid" 2> /dev/null || true
}
# Stops every process started here, the last started first (a client before its server).
stop_all() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; --i)); do stop_pid "${pids[i]}"; done
  pids=()
}
cleanup() {
  stop_all
  rm -rf "$root"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Waits up to 10 s for a condition (a command).
await() {
  for _ in $(seq 200); do
    "$@" && return 0
    sleep 0.05
  done
  return 1
}
port_free() { ! (exec 3<> "/dev/tcp/127.0.0.1/$1") 2> /dev/null; }
listening() { ss -Hltn "sport = :$1" | grep -q .; }

machine_line() {
  echo "machine: nproc $(nproc), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //')," \
    "load average $(cut -d' ' -f1-3 /proc/loadavg)"
}
