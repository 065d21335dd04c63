#!/usr/bin/env bash
# Starts or stops the private X server (Xvfb) of the real-window test. The server picks a free
# display itself (-displayfd), so tests running side by side never share one.
#   xvfb-fixture.sh start PIDFILE DISPLAYFILE   start it; DISPLAYFILE gets the display number
#   xvfb-fixture.sh stop PIDFILE DISPLAYFILE    stop it (always succeeds)
set -u
action=$1 pidfile=$2 displayfile=$3

stop_server() {
  [ -f "$pidfile" ] || return 0
  local pid
  pid=$(cat "$pidfile")
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$pid" 2>/dev/null && kill -KILL "$pid" 2>/dev/null
  fi
  rm -f "$pidfile" "$displayfile"
}

case "$action" in
  start)
    stop_server  # a server left over from an interrupted run
    rm -f "$displayfile"
    log="${pidfile%.pid}.log"
    nohup Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$displayfile" >"$log" 2>&1 &
    echo $! >"$pidfile"
    for _ in $(seq 100); do
      if [ -s "$displayfile" ] && DISPLAY=":$(tr -d '\n' <"$displayfile")" xdpyinfo >/dev/null 2>&1; then
        echo "Xvfb running on :$(tr -d '\n' <"$displayfile") (pid $(cat "$pidfile"))"
        exit 0
      fi
      sleep 0.1
    done
    echo "Xvfb did not start:" >&2
    cat "$log" >&2
    stop_server
    exit 1
    ;;
  stop)
    stop_server
    echo "Xvfb stopped"
    exit 0
    ;;
esac
echo "usage: $0 start|stop PIDFILE DISPLAYFILE" >&2
exit 2
