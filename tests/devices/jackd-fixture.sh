#!/usr/bin/env bash
# Starts or stops the private JACK server (dummy driver, no real-time) that the device tests use.
# Synchronous mode (the server waits for every client each period), a long client timeout and
# 1024-frame periods keep a loaded or sanitizer-slowed machine from dropping clients or the data
# of a late client's period.
#   jackd-fixture.sh start NAME PIDFILE   start server NAME and wait until it answers
#   jackd-fixture.sh stop NAME PIDFILE    stop it (always succeeds)
set -u
action=$1 name=$2 pidfile=$3
export JACK_NO_START_SERVER=1

stop_server() {
  [ -f "$pidfile" ] || return 0
  local pid
  pid=$(cat "$pidfile")
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$pid" 2>/dev/null && kill -KILL "$pid" 2>/dev/null
  fi
  rm -f "$pidfile"
}

case "$action" in
  start)
    stop_server  # a server left over from an interrupted run
    log="${pidfile%.pid}.log"
    nohup jackd -n "$name" --no-realtime --sync -t 10000 -d dummy -r 48000 -p 1024 >"$log" 2>&1 &
    echo $! >"$pidfile"
    # Ask until the server answers, for up to 10 s: a probe that reaches a server still setting
    # itself up can fail at once instead of waiting.
    for _ in $(seq 5); do
      kill -0 "$(cat "$pidfile")" 2>/dev/null || break
      if jack_wait -s "$name" -w -t 2 >/dev/null 2>&1; then
        echo "JACK server $name running (pid $(cat "$pidfile"))"
        exit 0
      fi
      sleep 0.2
    done
    echo "JACK server $name did not start:" >&2
    cat "$log" >&2
    stop_server
    exit 1
    ;;
  stop)
    stop_server
    echo "JACK server $name stopped"
    exit 0
    ;;
esac
echo "usage: $0 start|stop NAME PIDFILE" >&2
exit 2
