# Sourced: a virtual X display of a test stage's own.
#
# The server is told the first display number no live server holds
# (-displayfd), and it never resets (-noreset). By default an X server
# regenerates itself when its last client leaves and drops every connection
# that arrives meanwhile: a program started just as a short-lived client
# (xdotool, the accessibility library looking up its bus) left could not
# connect at all. virtual_display_down ends the server and checks that its
# sockets went with it, so that a stage that gets the same number next
# starts on a display of its own.

virtual_display_pid=
virtual_display_sockets=

# virtual_display_up WIDTHxHEIGHT LOG: starts the server and exports DISPLAY.
virtual_display_up() {
  local size=$1 log=$2 told
  told=$(mktemp)
  Xvfb -displayfd 3 -noreset -screen 0 "${size}x24" -nolisten tcp 3>"$told" >"$log" 2>&1 &
  virtual_display_pid=$!
  # The number comes as one line once the server takes clients.
  for _ in $(seq 600); do
    [ "$(wc -l <"$told")" -ge 1 ] && break
    kill -0 "$virtual_display_pid" 2>/dev/null || break
    sleep 0.05
  done
  if [ "$(wc -l <"$told")" -lt 1 ]; then
    rm -f "$told"
    cat "$log" >&2
    echo "Xvfb did not start (its output is above)" >&2
    return 1
  fi
  export DISPLAY=:$(head -n1 "$told")
  rm -f "$told"
  # Its listening sockets, to tell later that they are gone.
  virtual_display_sockets=$(find "/proc/$virtual_display_pid/fd" -lname 'socket:*' -printf '%l\n' | tr -dc '0-9\n')
  xdotool getdisplaygeometry >/dev/null || {
    cat "$log" >&2
    echo "Xvfb on $DISPLAY takes no clients (its output is above)" >&2
    return 1
  }
}

# Ends the server and waits for it; fails if a socket of it outlived it (a
# child that inherited it would still answer on the number).
virtual_display_down() {
  [ -n "$virtual_display_pid" ] || return 0
  kill -TERM "$virtual_display_pid" 2>/dev/null || true
  wait "$virtual_display_pid" 2>/dev/null || true
  virtual_display_pid=
  local inode left=
  for inode in $virtual_display_sockets; do
    awk -v inode="$inode" '$7 == inode { found = 1 } END { exit !found }' /proc/net/unix && left=1
  done
  virtual_display_sockets=
  if [ -n "$left" ]; then
    echo "the display $DISPLAY is still held after its server ended:" >&2
    grep -F "/tmp/.X11-unix/X${DISPLAY#:}" /proc/net/unix >&2 || true
    unset DISPLAY
    return 1
  fi
  unset DISPLAY
}

# virtual_display_for_stage NAME WIDTHxHEIGHT: a test stage's scratch folder
# ($work, named after the stage) and a display of its own, both gone when the
# stage ends; a display still held after its server ended fails the stage.
virtual_display_for_stage() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/flashvurn480-$1.XXXXXX")
  trap virtual_display_stage_end EXIT
  virtual_display_up "$2" "$work/xvfb.log"
}

virtual_display_stage_end() {
  local rc=$?
  virtual_display_down || rc=1
  rm -rf "$work"
  exit "$rc"
}
