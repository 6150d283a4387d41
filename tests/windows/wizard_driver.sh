# Sourced: drives FlashVurn480.exe under wine on a virtual X display with
# xdotool, as a user at the keyboard would (Alt keys, Enter, F1), and follows
# what the window shows through the line it writes for each shown step
# (OutputDebugString, which wine prints with WINEDEBUG=+debugstr).
#
# Needs WINEPREFIX set and "$work" as a scratch folder. The caller's exit
# trap must call wizard_down, then virtual_display_down once its wine
# programs have ended.
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/virtual-display.sh"

wizard_pid=
wizard_trace=
wizard_mark=0

wizard_fail() {
  echo "FlashVurn480.exe: $*" >&2
  if [ -n "$wizard_trace" ] && [ -f "$wizard_trace" ]; then
    echo "-- the last steps it showed:" >&2
    grep -F 'FlashVurn480:' "$wizard_trace" | tail -5 >&2 || true
  fi
  exit 1
}

# A display of its own (scripts/virtual-display.sh).
wizard_display_up() {
  virtual_display_up 1024x768 "$work/xvfb.log" || wizard_fail "no virtual display"
}

# Starts the program with "$@" as its command line, in "$work".
wizard_start() {
  wizard_trace=$work/wizard.trace
  : >"$wizard_trace"
  (cd "$work" && WINEDEBUG=-all,+debugstr LD_PRELOAD=${shim:-} exec wine "$bin/FlashVurn480.exe" "$@") \
    >"$wizard_trace" 2>&1 &
  wizard_pid=$!
  wizard_mark=0
}

# Prints the id of the visible window whose whole title is $1, waiting up to
# $2 seconds for it.
wizard_window() {
  local id
  for _ in $(seq $(($2 * 10))); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  wizard_fail "no window titled \"$1\" within $2 s"
}

# Keys $2... to the window $1.
wizard_keys() {
  local window=$1
  shift
  xdotool windowfocus --sync "$window" 2>/dev/null || wizard_fail "cannot focus window $window"
  xdotool key --clearmodifiers "$@"
}

# Waits up to $2 seconds for a shown-step line containing $1 written after the
# last mark, then marks the trace there.
wizard_expect() {
  local line
  for _ in $(seq $(($2 * 10))); do
    line=$(tail -n +$((wizard_mark + 1)) "$wizard_trace" | grep -nF -- "FlashVurn480: $1" | head -n1 || true)
    if [ -n "$line" ]; then
      wizard_mark=$((wizard_mark + ${line%%:*}))
      return 0
    fi
    kill -0 "$wizard_pid" 2>/dev/null || wizard_fail "ended while \"$1\" was awaited"
    sleep 0.1
  done
  wizard_fail "did not show \"$1\" within $2 s"
}

# Closes the window as a user would and waits for the program to end.
wizard_close() {
  # A click on the illustration makes the window the active one again after
  # another window (the About box) had the keyboard.
  xdotool mousemove --window "$1" 200 320 click 1
  wizard_keys "$1" alt+F4
  for _ in $(seq 100); do
    kill -0 "$wizard_pid" 2>/dev/null || { wait "$wizard_pid" 2>/dev/null || true; wizard_pid=; return 0; }
    sleep 0.1
  done
  wizard_fail "still running 10 s after its window was closed"
}

# Ends the program. Its display stays until the caller's other wine programs
# have ended too (virtual_display_down after wine_prefix_down).
wizard_down() {
  if [ -n "$wizard_pid" ]; then
    kill "$wizard_pid" 2>/dev/null || true
    wait "$wizard_pid" 2>/dev/null || true
    wizard_pid=
  fi
}
