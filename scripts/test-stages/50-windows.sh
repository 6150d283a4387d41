#!/usr/bin/env bash
# The Windows programs, cross-built with mingw-w64 and run under wine: the
# core's tests, the Win32 serial layer against the simulator on a COM port
# that wine maps onto the simulator's pseudo-terminal, the process layer,
# whole command-line runs that must leave the simulator's flash byte-exact,
# and the release: signed programs and their installer.
set -euo pipefail
source "$(dirname "$0")/../stage-errors.sh"
cd "$(dirname "$0")/../.."
root=$PWD
source scripts/deps.sh
ensure_windows_deps
ensure_build_deps

jobs=${JOBS:-2}
# Each part says what it checks when it starts and its time when the next
# one starts, so a slow part shows in the log.
part_started=
part() {
  [ -z "$part_started" ] || echo "   ($((SECONDS - part_started)) s)"
  part_started=$SECONDS
  [ -z "${1:-}" ] || echo "-- $1"
}
part "the Windows programs, the simulator, the records service and the wine prefix"
core_tests=(firmware_tests trust_tests protocol_tests protocol_threaded_tests device_tests fault_tests window_actions_tests
  wizard_core_tests process_win32_tests port_list_win32_tests output_file_win32_tests)
scripts/build-windows.sh flashvurn480_win32 window_probe flashvurn480-cli vurnh vurnpack serial_win32_tests \
  records_client_win32_tests "${core_tests[@]}"

# The simulator and the records service are the Linux build.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs" --target vurn480-sim flashvurn480-records >/dev/null
sim=$root/build/bin/vurn480-sim
records=$root/build/bin/flashvurn480-records
source scripts/records-service.sh

out=$root/build-windows
bin=$out/bin
export WINEPREFIX=$out/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
source scripts/wine-prefix.sh
wine_prefix_up

# Wine takes a pty's missing modem lines for a broken port; the shim
# answers for them (see the comment at its top).
shim=$out/ptymodem_shim.so
gcc -shared -fPIC -O2 -o "$shim" tests/windows/ptymodem_shim.c -ldl

work=$(mktemp -d)
sim_pid=
stop_sim() {
  if [ -n "$sim_pid" ]; then
    kill -TERM "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
    sim_pid=
  fi
}
source tests/windows/wizard_driver.sh
high_dpi=
stand_in_pid=
cleanup() {
  local rc=$?
  if [ -n "$stand_in_pid" ]; then kill "$stand_in_pid" 2>/dev/null || true; fi
  stop_records_service
  wizard_down
  stop_sim
  if [ -n "$high_dpi" ]; then wine reg delete 'HKCU\Control Panel\Desktop' /v LogPixels /f >/dev/null 2>&1 || true; fi
  rm -f "$WINEPREFIX/dosdevices/com5" "$WINEPREFIX/dosdevices/com12"
  rm -rf "$bin/trusted-keys" "$bin/records.conf" "$WINEPREFIX/drive_c/ProgramData/FlashVurn480"
  # No client of the display may outlive it: the wine programs end first.
  wine_prefix_down
  virtual_display_down || rc=1
  # What the programs said is kept for a failed run.
  if [ "$rc" -eq 0 ]; then rm -rf "$work"; else echo "50-windows: the programs' output is kept in $work" >&2; fi
  exit "$rc"
}
trap cleanup EXIT

# Starts the simulator with "$@" and maps its pty as COM5 and COM12.
start_sim() {
  rm -f "$work/port"
  "$sim" --link "$work/port" "$@" >"$work/sim.out" 2>&1 &
  sim_pid=$!
  for _ in $(seq 600); do [ -e "$work/port" ] && break; sleep 0.05; done
  [ -e "$work/port" ] || { cat "$work/sim.out"; echo "the simulator did not start" >&2; exit 1; }
  ln -sfn "$(readlink -f "$work/port")" "$WINEPREFIX/dosdevices/com5"
  ln -sfn "$(readlink -f "$work/port")" "$WINEPREFIX/dosdevices/com12"
}

run_wine() {
  LD_PRELOAD=$shim timeout 600 wine "$@"
}
# Looks at the running wizard from outside (tests/windows/window_probe.cpp).
# Its lines reach the file they go to as they come: the stage waits for
# "listening" while the probe listens, and tr, writing to a file, kept every
# line until the probe had ended.
probe() {
  run_wine "$bin/window_probe.exe" "$@" | sed -u 's/\r//g'
}

# The full random soak runs in the Linux build; here a sample checks the
# Windows build of the same code.
export VURN_FAULT_RUNS=${VURN_FAULT_RUNS:-200}
part "the core tests under wine, $jobs at a time"
# The core tests, JOBS programs at a time as ctest runs the Linux ones (each
# test's scratch folder is its process's own): one after the other they left
# a core idle through wine's start of each and through the runs that wait on
# a line's pace. Each program's output is shown when it ends, with its time.
run_core_test() {  # run_core_test NAME: output in $work/NAME.log
  local t=$1 started=$SECONDS rc=0
  run_wine "$bin/$t.exe" --gtest_brief=1 >"$work/$t.log" 2>&1 || rc=$?
  echo "-- $t: $((SECONDS - started)) s$([ "$rc" -eq 0 ] || echo ", FAILED with status $rc")" >>"$work/$t.log"
  return "$rc"
}
core_failed=0
core_pids=()
core_names=()
core_done() {  # waits for the oldest running core test and shows its output
  wait "${core_pids[0]}" || core_failed=1
  cat "$work/${core_names[0]}.log"
  core_pids=("${core_pids[@]:1}")
  core_names=("${core_names[@]:1}")
}
for t in "${core_tests[@]}"; do
  run_core_test "$t" &
  core_pids+=($!)
  core_names+=("$t")
  if [ ${#core_pids[@]} -ge "$jobs" ]; then core_done; fi
done
while [ ${#core_pids[@]} -gt 0 ]; do core_done; done
[ "$core_failed" -eq 0 ] || { echo "core tests failed under wine (see above)" >&2; exit 1; }

part "records_client_win32_tests (WinHTTP to a stand-in records service on loopback)"
python3 tests/windows/records_stand_in.py "$work/stand-in.port" &
stand_in_pid=$!
for _ in $(seq 300); do [ -s "$work/stand-in.port" ] && break; sleep 0.1; done
[ -s "$work/stand-in.port" ] || { echo "the records stand-in did not listen within 30 s" >&2; exit 1; }
VURN_RECORDS_TEST_URL=http://127.0.0.1:$(cat "$work/stand-in.port")/api/v1/records run_wine "$bin/records_client_win32_tests.exe" --gtest_brief=1
kill "$stand_in_pid"
wait "$stand_in_pid" 2>/dev/null || true
stand_in_pid=

part "serial_win32_tests (simulator on COM5 and COM12)"
start_sim --app-version 124010125
VURN_TEST_COM=COM5 VURN_TEST_COM_HIGH=COM12 run_wine "$bin/serial_win32_tests.exe" --gtest_brief=1
stop_sim

expect_in() {
  grep -qF -- "$1" "$2" || { cat "$2"; echo "expected \"$1\" in the output" >&2; exit 1; }
}
# run_against_sim RC OUT PROGRAM ARGS...: runs PROGRAM in $work with its
# output in OUT, then stops the simulator; PROGRAM must exit with RC.
run_against_sim() {
  local want=$1 out=$2 rc=0
  shift 2
  (cd "$work" && run_wine "$@" >"$out" 2>&1) || rc=$?
  stop_sim
  [ "$rc" -eq "$want" ] || { cat "$out"; echo "$(basename "$1"): exit code $rc, expected $want" >&2; exit 1; }
}
# Output to a file or a pipe: the progress comes as lines of its own, never
# with the escape sequences or bare carriage returns that rewrite a
# console's line.
plain_output() {
  python3 - "$1" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
if b"\x1b" in data or b"\r" in data.replace(b"\r\n", b""):
    sys.exit(f"{sys.argv[1]}: escape sequence or bare carriage return in output to a file or pipe")
PY
}

part "flashvurn480-cli.exe --deliver-records to the Linux records service on loopback"
records_db=sqlite:$work/records.db
"$records" add-station wine-station --database "$records_db" | tail -1 >"$work/station.token"
chmod 600 "$work/station.token"
viewer=$("$records" add-viewer wine-viewer --database "$records_db" | tail -1)
start_records_service "$records" "$records_db" "$work/records.log"
python3 - "$work/outbox.jsonl" <<'PY'
import json, sys, uuid
with open(sys.argv[1], "w", newline="\n") as out:
    for module in ("SN-W1", "SN-W2"):
        out.write(json.dumps({"schema": 1, "record_id": str(uuid.uuid4()), "started": "2026-12-18T10:02:00Z",
                              "time": "2026-12-18T10:02:41Z", "code": 0, "outcome": "programmed",
                              "front_end": "cli", "port": "COM5", "module_id": module}) + "\n")
PY
printf 'file = Z:%s/outbox.jsonl\r\nserver = http://127.0.0.1:%s\r\ntoken-file = Z:%s/station.token\r\n' \
  "$work" "$RECORDS_SERVICE_PORT" "$work" >"$bin/records.conf"
rc=0
run_wine "$bin/flashvurn480-cli.exe" --deliver-records >"$work/deliver.out" 2>&1 || rc=$?
rm -f "$bin/records.conf"
[ "$rc" -eq 0 ] || { cat "$work/deliver.out" "$work/records.log"; echo "--deliver-records: exit code $rc" >&2; exit 1; }
expect_in "2 records delivered to the records service" "$work/deliver.out"
# Each record once, as the token's station, read back through a viewer's token.
python3 - "$RECORDS_SERVICE_PORT" "$viewer" "$work/outbox.jsonl" <<'PY'
import json, sys, urllib.request
port, viewer, outbox = sys.argv[1:]
request = urllib.request.Request(f"http://127.0.0.1:{port}/api/v1/records?station=wine-station",
                                 headers={"Authorization": f"Bearer {viewer}"})
rows = json.load(urllib.request.urlopen(request, timeout=30))["records"]
sent = sorted(json.loads(line)["record_id"] for line in open(outbox))
stored = sorted(row["record_id"] for row in rows)
assert stored == sent, (stored, sent)
assert all(row["station"] == "wine-station" for row in rows), rows
print(f"{len(rows)} records stored once each as wine-station")
PY
[ "$(cat "$work/outbox.jsonl.delivered")" = "$(stat -c %s "$work/outbox.jsonl")" ] ||
  { echo "the outbox's .delivered does not hold its size" >&2; exit 1; }
stop_records_service

part "flashvurn480-cli.exe: programming and the ISP stage with vurnh.exe"
start_sim --app-version 124010125 --flash-out "$work/flash1.hex"
run_against_sim 0 "$work/run1.out" "$bin/flashvurn480-cli.exe" --port COM5 --yes
expect_in "[ISP] ISP programing .ISP programming completed (lime)" "$work/run1.out"
expect_in "[39] Disconnect RS 232 wire" "$work/run1.out"
python3 tests/windows/same_flash.py firmware/builtin_firmware.hex "$work/flash1.hex"
plain_output "$work/run1.out"
expect_in "Flash programming 50% completed..." "$work/run1.out"

part "flashvurn480-cli.exe: events removal with a package from vurnpack.exe"
python3 - "$work/small.hex" <<'PY'
import sys
records = []
for line in range(40):
    data = bytes((line * 7 + b * 13) & 0xFF for b in range(32))
    raw = bytes([32, (line * 32) >> 8, (line * 32) & 0xFF, 0]) + data
    records.append(":" + (raw + bytes([-sum(raw) & 0xFF])).hex().upper())
records.append(":00000001FF")
open(sys.argv[1], "w").write("\n".join(records) + "\n")
PY
(cd "$work" && run_wine "$bin/vurnpack.exe" build --version 1.25 --build-time 1765886400 --seed 7 small.hex -o small.bin)
# Signed by the vendor with openssl; the key trusted beside the programs.
openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$work/vendor.pem" 2>/dev/null
mkdir -p "$bin/trusted-keys"
openssl pkey -in "$work/vendor.pem" -pubout -out "$bin/trusted-keys/vendor.pub.pem"
openssl dgst -sha256 -sign "$work/vendor.pem" -out "$work/small.bin.sig" "$work/small.bin"
(cd "$work" && run_wine "$bin/vurnpack.exe" verify small.bin >"$work/verify.out" 2>&1) ||
  { cat "$work/verify.out"; echo "vurnpack.exe verify refused the openssl signature" >&2; exit 1; }
expect_in "small.bin: signed by vendor.pub.pem (" "$work/verify.out"
start_sim --app-version 100010109 --flash-out "$work/flash2.hex"
rc=0
# The port by its number alone, as the wizard's C= takes it; output to a pipe.
(cd "$work" && run_wine "$bin/flashvurn480-cli.exe" --port 5 P=small.bin --yes 2>&1 | cat >"$work/run2.out") || rc=$?
stop_sim
[ "$rc" -eq 9 ] || { cat "$work/run2.out"; echo "exit code $rc, expected 9 (events removed)" >&2; exit 1; }
expect_in "[32] Events removed" "$work/run2.out"
expect_in "from small.bin, signed by vendor.pub.pem (" "$work/run2.out"
expect_in ", port COM5" "$work/run2.out"
plain_output "$work/run2.out"
python3 tests/windows/same_flash.py "$work/small.hex" "$work/flash2.hex"
part "help, version and version resources"
run_wine "$bin/flashvurn480-cli.exe" '/?' >"$work/help.out" 2>&1
expect_in "usage: flashvurn480-cli --port COMn" "$work/help.out"
expect_in "--port COM3, or --port 3" "$work/help.out"
expect_in "exit codes:" "$work/help.out"
! grep -q "/dev/" "$work/help.out" || { cat "$work/help.out"; echo "the help names Linux ports" >&2; exit 1; }
run_wine "$bin/vurnpack.exe" '/?' >"$work/vurnpack-help.out" 2>&1 || { cat "$work/vurnpack-help.out"; exit 1; }
expect_in "vurnpack verify" "$work/vurnpack-help.out"
source scripts/project-version.sh
version=$(project_version)
for program in flashvurn480-cli vurnpack vurnh; do
  got=$(run_wine "$bin/$program.exe" --version | tr -d '\r')
  [ "$got" = "$program $version" ] || { echo "$program.exe --version said \"$got\"" >&2; exit 1; }
done
for exe in FlashVurn480.exe flashvurn480-cli.exe vurnpack.exe vurnh.exe; do
  python3 tests/windows/version_resource.py "$bin/$exe" "$version"
done

source tests/windows/release_checks.sh
python3 - "$zip" "FlashVurn480-$version" <<'PY'
import sys, zipfile
names = zipfile.ZipFile(sys.argv[1]).namelist()
top = sys.argv[2] + "/"
outside = [n for n in names if not n.startswith(top)]
assert not outside, f"outside the top folder: {outside}"
for want in ["FlashVurn480.exe", "flashvurn480-cli.exe", "vurnpack.exe", "README.txt"]:
    assert top + want in names, f"{want} missing from {names}"
readme = zipfile.ZipFile(sys.argv[1]).read(top + "README.txt").decode()
for linux in ["apt-get", "./run.sh", "wine", "cmake"]:
    assert linux not in readme, f"README.txt speaks of {linux}"
print(f"{sys.argv[1]}: {len(names)} entries under {top}")
PY

part "flashvurn480-cli.exe: a changed signed package is refused before anything is sent"
cp "$work/small.bin" "$work/changed.bin"
cp "$work/small.bin.sig" "$work/changed.bin.sig"
printf 'x' >>"$work/changed.bin"
start_sim --app-version 100010109 --report "$work/report.jsonl"
run_against_sim 2 "$work/run-changed.out" "$bin/flashvurn480-cli.exe" --port COM5 P=changed.bin --yes
expect_in "the signature in changed.bin.sig does not match the file" "$work/run-changed.out"
[ ! -s "$work/report.jsonl" ] || { cat "$work/report.jsonl"; echo "the module received bytes" >&2; exit 1; }

part "flashvurn480-cli.exe: a trusted-keys folder or key that every user may change is not used"
for modes in "777 644" "755 666"; do
  read -r folder_mode key_mode <<<"$modes"
  chmod "$folder_mode" "$bin/trusted-keys"
  chmod "$key_mode" "$bin/trusted-keys/vendor.pub.pem"
  rm -f "$work/report.jsonl"
  start_sim --app-version 100010109 --report "$work/report.jsonl"
  run_against_sim 2 "$work/run-open-keys.out" "$bin/flashvurn480-cli.exe" --port COM5 P=small.bin --yes --require-signed
  expect_in 'its access list lets the group "Everyone" change it' "$work/run-open-keys.out"
  [ ! -s "$work/report.jsonl" ] || { cat "$work/report.jsonl"; echo "the module received bytes" >&2; exit 1; }
done
chmod 755 "$bin/trusted-keys"
chmod 644 "$bin/trusted-keys/vendor.pub.pem"

part "FlashVurn480.exe under Xvfb: a whole update, then an abort and Start again"
ensure_wizard_test_deps
wizard_display_up
start_sim --app-version 124010125 --flash-out "$work/flash3.hex"
# The site's records setting beside the .exe: each run keeps its record.
printf 'file = Z:%s/records.jsonl\r\nstation = wine bench\r\n' "$work" >"$bin/records.conf"
wizard_start C=5
wizard_window "VURN-480 module firmware update utility v.1.25" 30 >/dev/null
start_box=$(wizard_window FlashVurn480 30)
wizard_keys "$start_box" Return
wizard_expect "step 4 |" 10
main=$(wizard_window "VURN-480 module firmware update utility v.1.25" 5)
wizard_keys "$main" alt+n
wizard_expect "step 6 |" 10
wizard_keys "$main" Return  # Enter is Next
wizard_expect "step 9 |" 10
wizard_keys "$(wizard_window Warning 20)" Return  # Yes to the update
wizard_expect "step 27 |" 60
# The log follows the data and keeps the start of its lines in view.
wizard_keys "$main" alt+l
log=$(wizard_window Form2 5)
probe logview 2 || wizard_fail "the log window scrolled away from the start of its lines"
wizard_keys "$log" alt+F4
wizard_expect "step 39 | ISP panel: ISP programing .ISP programming completed (lime)" 180
stop_sim
python3 tests/windows/same_flash.py firmware/builtin_firmware.hex "$work/flash3.hex"

start_sim --app-version 124010125
wizard_keys "$main" alt+s
wizard_expect "step 4 | ISP panel: ISP programing (grey)" 10
wizard_keys "$main" alt+n
wizard_expect "step 6 |" 10
wizard_keys "$main" alt+n
wizard_keys "$(wizard_window Warning 30)" Return
wizard_expect "step 27 |" 60
wizard_keys "$main" alt+a
wizard_keys "$(wizard_window Warning 10)" y  # Yes to the abort question
wizard_expect "step 1 |" 10
wizard_keys "$main" alt+s
wizard_expect "step 4 |" 10
wizard_close "$main"
stop_sim
rm -f "$bin/records.conf"
# The whole update, then the abort: two records, the package's bytes named
# by their SHA-256 (the built-in package's, as it was embedded).
python3 - "$work/records.jsonl" "$out/resources/RC_DANE.bin" <<'PY' || exit 1
import hashlib, json, sys
records = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8")]
builtin = hashlib.sha256(open(sys.argv[2], "rb").read()).hexdigest()
want = [{"code": 0, "outcome": "programmed"}, {"code": 8, "outcome": "aborted"}]
assert len(records) == 2, records
for record, fields in zip(records, want):
    for name, value in dict(fields, front_end="wizard", station="wine bench", port="COM5", schema=1,
                            package_sha256=builtin, package_file=None, module_id=None).items():
        assert record[name] == value, (name, record)
    assert len(record["record_id"]) == 36 and record["started"] <= record["time"], record
PY

part "FlashVurn480.exe at 144 DPI: fits a 1024 x 768 screen, names its controls, keys, step changes"
# Each program reads the DPI when it starts.
high_dpi=1
run_wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null
wizard_start
wizard_window "VURN-480 module firmware update utility v.1.25" 30 >/dev/null
wizard_keys "$(wizard_window FlashVurn480 30)" Return
wizard_expect "step 4 |" 10
main=$(wizard_window "VURN-480 module firmware update utility v.1.25" 5)
probe fits 144 || wizard_fail "does not fit the screen at 144 DPI"
probe names >"$work/names.out" || { cat "$work/names.out"; wizard_fail "a control without a name"; }
for name in "label: COM port" "name: Connect RS 232 wire to PC port and VURN-480 module: current step" \
  "name: Select COM port: not reached" "name: --> Log" "name: About" "name: Next"; do
  expect_in "$name" "$work/names.out"
done
# Esc closes the About box.
wizard_keys "$main" F1
for _ in $(seq 50); do probe shown FlashVurn480About >/dev/null && break; sleep 0.1; done
probe shown FlashVurn480About >/dev/null || wizard_fail "F1 did not open the About box"
xdotool key Escape
for _ in $(seq 30); do probe shown FlashVurn480About >/dev/null || break; sleep 0.1; done
probe shown FlashVurn480About >/dev/null && wizard_fail "Esc did not close the About box"
# The step change reaches a listener outside the program.
probe event 10 >"$work/event.out" &
event_pid=$!
# The keys go only once it listens: a change before that reaches no one.
for _ in $(seq 300); do
  grep -q listening "$work/event.out" && break
  kill -0 "$event_pid" 2>/dev/null || break
  sleep 0.1
done
grep -q listening "$work/event.out" || { cat "$work/event.out"; wizard_fail "window_probe event did not listen within 30 s"; }
wizard_keys "$main" alt+n
wizard_expect "step 6 |" 10
wait "$event_pid" || { cat "$work/event.out"; wizard_fail "the step change was not announced"; }
expect_in "change: Select COM port: current step" "$work/event.out"
# A click before the "no port" text and a typed name: the name alone.
read -r x y < <(probe spot 120)
xdotool mousemove "$x" "$y" click 1
xdotool type --delay 20 COM3
typed=$(probe text 120)
[ "$typed" = COM3 ] || wizard_fail "the port box holds \"$typed\" after COM3 was typed"
wizard_close "$main"
run_wine reg delete 'HKCU\Control Panel\Desktop' /v LogPixels /f >/dev/null
high_dpi=

part "FlashVurn480.exe: closed during the events removal, it ends without the ISP stage"
# The module leaves the removal unanswered, so the run would wait 20 s and
# then run the ISP stage: a closed window must end it at once instead.
start_sim --app-version 100010109 --fault silent:31
wizard_start C=5 P=small.bin
wizard_window "VURN-480 module firmware update utility v.1.25" 30 >/dev/null
wizard_keys "$(wizard_window FlashVurn480 30)" Return
wizard_expect "step 4 |" 10
main=$(wizard_window "VURN-480 module firmware update utility v.1.25" 5)
wizard_keys "$main" alt+n
wizard_expect "step 6 |" 10
wizard_keys "$main" alt+n
wizard_keys "$(wizard_window Warning 30)" Return  # Yes to the update
wizard_expect "step 31 |" 60
wizard_close "$main"
if tail -n +$((wizard_mark + 1)) "$wizard_trace" | grep -qE 'FlashVurn480: step (3[2-9]|[12]) '; then
  wizard_fail "went on with the run after its window was closed"
fi
stop_sim
# small.bin is signed: the window above loaded it only because its key is
# trusted beside the programs.
rm -rf "$bin/trusted-keys"

source tests/windows/installer_checks.sh

# The ISP copy lives in a private directory under the temporary folder and
# must be gone after every run.
leftovers=$(find "$WINEPREFIX/drive_c" -ipath '*temp*' -iname 'flashvurn480-*' 2>/dev/null || true)
[ -z "$leftovers" ] || { echo "left behind: $leftovers" >&2; exit 1; }
part
echo "windows stage passed"
