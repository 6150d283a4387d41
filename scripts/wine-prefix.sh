# Sourced: a headless wine prefix at $WINEPREFIX with its server kept running,
# so that each program starts in a fraction of a second.

wine_prefix_up() {
  mkdir -p "$WINEPREFIX"
  if [ ! -d "$WINEPREFIX/drive_c/windows/system32" ]; then
    # Without a display wineboot asks nothing and makes no windows. The server
    # it leaves behind lingers a few seconds and would refuse -p below.
    env -u DISPLAY wineboot -i >/dev/null 2>&1 || true
    timeout 60 wineserver -w 2>/dev/null || true
  fi
  # A server of this prefix that is still running keeps its own lingering
  # time and makes `wineserver -p` refuse (status 2): wineboot's, which
  # exits the moment its last program does, or one an ended run left. Each
  # program started then could meet a server on its way out. So whatever
  # runs for this prefix ends first, and the persistent one must start.
  local tries
  for tries in 1 2 3; do
    wine_prefix_down
    wineserver -p >/dev/null 2>&1 </dev/null && break
    if [ "$tries" -eq 3 ]; then
      echo "wine: no server of its own could be started for $WINEPREFIX" >&2
      return 1
    fi
  done
  # The first program under a server starts wine's services, which then live
  # as long as the server and keep whatever output they were given: started
  # by a build step under Ninja, they held its output pipe open and the build
  # waited for them forever. Started here, they hold nothing.
  wine cmd /c exit 0 </dev/null >/dev/null 2>&1 || true
}

# Ends only this prefix's server and its programs, and waits until they are
# gone (a display they used may go next).
wine_prefix_down() {
  wineserver -k 2>/dev/null || true
  timeout 60 wineserver -w 2>/dev/null || true
}
