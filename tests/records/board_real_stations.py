#!/usr/bin/python3
# The line board fed by real stations: the records service on SQLite on
# loopback, a line of 4 simulated modules programmed by the command line and
# one Qt wizard run (driven through AT-SPI), each reporting live with its own
# station token. The board in headless chromium records every state it draws
# of each port (a page hook on its DOM), so the test reads what a supervisor
# saw: each port's steps in the order the station went through them, a
# percentage while programming, each outcome in the records' words, the
# yield; and the records arrive in the service once each.
#
# Usage: board_real_stations.py BUILD_BIN_DIR SCREENSHOT_FOLDER
# Needs DISPLAY (a running X server) and a session bus with AT-SPI for the
# wizard; scripts/test-stages/46-board.sh starts both.
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "wizard"))
from atspi_tree import find, key, pump  # noqa: E402
from board_browser import Board, RecordsService, expect, wait_until  # noqa: E402

# Long enough for a loaded two-core machine: a whole line's run takes about 25 s alone.
RUN_SECONDS = 120
PACE = "230400"
# Each simulated module ends differently; the outcomes are the records' words.
LINE = [
    # simulator options of the module, its outcome, whether it reaches programming
    ([], "programmed", True),
    (["--fault", "silent:27"], "no answer", False),
    (["--boot-status", "0E"], "bootloader refused", False),
    (["--app-version", "100010109"], "events removed, no ISP", True),
]
CLI_STATION = "line-cli"
WIZARD_STATION = "bench-wizard"

# Every state the board draws of a tile, in order, kept in the page.
SEEN_HOOK = """
window.seenTiles = {};
const read = (tile) => {
  const shown = (selector) => { const el = tile.querySelector(selector); return el && !el.hidden ? el.textContent : null; };
  return {step: tile.dataset.step, caption: tile.querySelector('.caption').textContent,
          percent: tile.querySelector('.gauge').hidden ? null : tile.querySelector('.percent').textContent,
          outcome: shown('.outcome')};
};
const note = () => {
  for (const tile of document.querySelectorAll('article.tile')) {
    const name = tile.closest('section.station').dataset.station + ' ' + tile.dataset.port;
    const seen = (window.seenTiles[name] ||= []);
    const state = read(tile);
    if (!seen.length || JSON.stringify(seen[seen.length - 1]) !== JSON.stringify(state)) seen.push(state);
  }
};
new MutationObserver(note).observe(document.getElementById('stations'),
  {subtree: true, childList: true, attributes: true, characterData: true});
note();
"""


def without_repeats(items):
    return [item for i, item in enumerate(items) if i == 0 or item != items[i - 1]]


def is_subsequence(part, whole):
    rest = iter(whole)
    return all(item in rest for item in part)


def station_home(folder, name):
    """XDG folders of a station's own in the test's folder: nothing of the user's is read or written."""
    home = {"XDG_CONFIG_HOME": os.path.join(folder, name, "config"), "XDG_STATE_HOME": os.path.join(folder, name, "state")}
    for path in home.values():
        os.makedirs(path)
    return dict(os.environ, **home)


def start_simulator(bin_dir, folder, name, args):
    log = open(os.path.join(folder, f"{name}-sim.err"), "wb")
    sim = subprocess.Popen([os.path.join(bin_dir, "vurn480-sim"), *args], stdout=subprocess.PIPE, stderr=log, text=True)
    return sim


def start_line(bin_dir, folder, service, token_file):
    module_args = ["--modules", str(len(LINE)), "--pace", PACE]
    for number, (options, _, _) in enumerate(LINE, start=1):
        module_args += ["--module", str(number), *options]
    sim = start_simulator(bin_dir, folder, "line", module_args)
    ports = [sim.stdout.readline().strip() for _ in LINE]
    expect(all(ports), f"the simulator gave no ports: {ports}")
    command = [os.path.join(bin_dir, "flashvurn480-cli")]
    for port in ports:
        command += ["--port", port]
    command += ["--yes", "--results", os.path.join(folder, "line-results.jsonl"),
                "--records-server", service.url(""), "--records-token-file", token_file]
    out = open(os.path.join(folder, "line.out"), "w")
    cli = subprocess.Popen(command, stdout=out, stderr=subprocess.STDOUT, env=station_home(folder, CLI_STATION))
    return sim, ports, cli


def station_steps(folder, port):
    """The steps the command line printed for a port, in its order."""
    with open(os.path.join(folder, "line.out")) as out:
        return without_repeats([match.group(1) for match in
                                re.finditer(rf"^{re.escape(port)}: \[(\d+)\]", out.read(), re.MULTILINE)])


def start_wizard(bin_dir, folder, service, token_file):
    sim = start_simulator(bin_dir, folder, "wizard", ["--pace", PACE])
    port = sim.stdout.readline().strip()
    env = station_home(folder, WIZARD_STATION)
    conf = os.path.join(env["XDG_CONFIG_HOME"], "flashvurn480")
    os.makedirs(conf)
    with open(os.path.join(conf, "records.conf"), "w") as f:
        f.write(f"server = {service.url('')}\ntoken-file = {token_file}\n")
    env.update(QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
    log = open(os.path.join(folder, "wizard.log"), "wb")
    wizard = subprocess.Popen([os.path.join(bin_dir, "flashvurn480"), "C=" + port], env=env, stdout=log, stderr=log)
    return sim, port, wizard


def wizard_waits_for(what, probe, wizard):
    def probed():
        expect(wizard.poll() is None, f"the wizard ended (exit {wizard.returncode}) waiting for {what}")
        pump(0.05)
        return probe()
    return wait_until(f"the wizard: {what}", probed, timeout=RUN_SECONDS)


def answer_yes(what, wizard):
    """Yes to a question box, pressed through AT-SPI; done once the box is gone."""
    yes = wizard_waits_for(what, lambda: find("push button", "Yes"), wizard)
    yes.queryAction().doAction(0)
    wizard_waits_for(f"{what} answered", lambda: find("push button", "Yes") is None, wizard)


def drive_wizard(wizard):
    """As the accessibility stage does: the start message, Next, the port, then Yes to the version question."""
    wizard_waits_for("the start message", lambda: find("push button", "OK"), wizard)
    key("Return")
    wizard_waits_for("Next at step 4", lambda: find("push button", "Next"), wizard)
    key("Return")
    wizard_waits_for("the port box", lambda: find("combo box"), wizard)
    key("Return")
    # After Yes the run goes on through the ISP stage without another question.
    answer_yes("the version question", wizard)
    print("ok wizard driven through AT-SPI: start, Next, port, Yes")


def records_of(service, viewer, station):
    status, _, body = service.request("/api/v1/records?" + urllib.parse.urlencode({"station": station}), viewer)
    expect(status == 200, f"GET records of {station}: HTTP {status}: {body[:300]!r}")
    return json.loads(body)["records"]


def check_port(board, station, port, steps, outcome, programs):
    seen = board.js("return window.seenTiles[arguments[0]] || []", f"{station} {port}")
    shown_steps = without_repeats([s["step"] for s in seen if s["step"]])
    if steps is None:  # a run that goes well only goes forward
        steps = sorted(set(shown_steps), key=int)
    expect(is_subsequence(shown_steps, steps),
           f"{station} {port}: the board showed steps {shown_steps}, not in the station's order {steps}")
    expect(seen and seen[-1]["outcome"] == outcome, f"{station} {port}: last shown {seen[-1:]}, wanted {outcome}")
    percents = [int(s["percent"].split()[0]) for s in seen if s["percent"]]
    expect(percents == sorted(percents), f"{station} {port}: percentages shown out of order: {percents}")
    if programs:
        expect(len(shown_steps) >= 3, f"{station} {port}: only steps {shown_steps} shown")
        expect(any(0 < p < 100 for p in percents), f"{station} {port}: no percentage while programming: {percents}")
    print(f"ok {station} {port}: steps {' '.join(shown_steps)} in order, {len(percents)} percentages, {outcome!r}")


def tile_outcome(board, station, port):
    tile = board.tile(station, port)
    return tile and tile["outcome"]


def main():
    bin_dir, screenshots = sys.argv[1], sys.argv[2]
    os.makedirs(screenshots, exist_ok=True)
    folder = tempfile.mkdtemp(prefix="flashvurn480-board-real.")
    service = RecordsService(os.path.join(bin_dir, "flashvurn480-records"), folder)
    processes = []
    board = None
    try:
        token_files = {}
        for name in (CLI_STATION, WIZARD_STATION):
            token_files[name] = os.path.join(folder, f"{name}.token")
            with open(token_files[name], "w") as f:
                f.write(service.new_token("add-station", name) + "\n")
            os.chmod(token_files[name], 0o600)
        viewer = service.new_token("add-viewer", "wall")
        service.start()

        board = Board(folder, os.path.join(folder, "downloads"))
        board.open(service.url(f"/#token={viewer}"))
        board.wait_live()
        board.js(SEEN_HOOK)

        wizard_sim, wizard_port, wizard = start_wizard(bin_dir, folder, service, token_files[WIZARD_STATION])
        processes += [wizard_sim, wizard]
        line_sim, ports, cli = start_line(bin_dir, folder, service, token_files[CLI_STATION])
        processes += [line_sim, cli]
        drive_wizard(wizard)

        # Mid-run: the programming ports between 0 and 100 %.
        wait_until("the line programming", lambda: all(
            (lambda t: t and t["percent"] and 20 <= int(t["percent"].split()[0]) < 100)(board.tile(CLI_STATION, port))
            for port, (_, _, programs) in zip(ports, LINE) if programs and port != ports[1]), timeout=RUN_SECONDS)
        board.screenshot(os.path.join(screenshots, "board-real-stations-programming-1920x1080.png"))

        code = wait_until("the line's end", lambda: cli.poll() is not None and [cli.returncode], timeout=RUN_SECONDS)[0]
        with open(os.path.join(folder, "line.out")) as out:
            printed = out.read()
        expect(code == 4, f"the line's exit code {code} (the first failure is the silent module's 4):\n{printed}")
        for port, (_, outcome, _) in zip(ports, LINE):
            board.wait_tile(CLI_STATION, port, "the outcome", outcome=outcome)
        wait_until("the wizard's outcome", lambda: tile_outcome(board, WIZARD_STATION, wizard_port) == "programmed",
                   timeout=RUN_SECONDS)

        for port, (_, outcome, programs) in zip(ports, LINE):
            check_port(board, CLI_STATION, port, station_steps(folder, port), outcome, programs)
        check_port(board, WIZARD_STATION, wizard_port, None, "programmed", True)

        # The records: each once, as the line kept them itself; the wizard's one.
        with open(os.path.join(folder, "line-results.jsonl")) as f:
            kept = [json.loads(line) for line in f if line.strip()]
        stored = wait_until("the line's records in the service",
                            lambda: (lambda r: len(r) >= len(LINE) and r)(records_of(service, viewer, CLI_STATION)))
        expect(sorted(r["record_id"] for r in stored) == sorted(r["record_id"] for r in kept),
               f"stored {[(r['port'], r['record_id']) for r in stored]}, the line kept "
               f"{[(r['port'], r['record_id']) for r in kept]}")
        for port, (_, outcome, _) in zip(ports, LINE):
            mine = [r for r in stored if r["port"] == port]
            expect(len(mine) == 1 and mine[0]["outcome"] == outcome, f"{port}: stored {mine}")
        wizard_records = wait_until("the wizard's record in the service",
                                    lambda: records_of(service, viewer, WIZARD_STATION))
        expect(len(wizard_records) == 1 and wizard_records[0]["outcome"] == "programmed"
               and wizard_records[0]["port"] == wizard_port, f"the wizard's records: {wizard_records}")
        print(f"ok records stored once each: {len(stored)} of the line, {len(wizard_records)} of the wizard")

        yields = {CLI_STATION: ("Today: 1 of 4 programmed", ["no answer 1", "bootloader refused 1",
                                                             "events removed, no ISP 1"]),
                  WIZARD_STATION: ("Today: 1 of 1 programmed", [])}
        for station, (start, outcomes) in yields.items():
            text = wait_until(f"{station}'s yield", lambda: (lambda y: y and y.startswith(start) and y)(
                board.yield_of(station)))
            expect(all(o in text for o in outcomes), f"{station}'s yield {text!r} lacks one of {outcomes}")
            print(f"ok {station}: {text!r}")
        board.screenshot(os.path.join(screenshots, "board-real-stations-ended-1920x1080.png"))
        board.check_console()
    except BaseException:
        # What the stations and the board last showed, for whoever reads the failure.
        for name in ("line.out", "wizard.log"):
            path = os.path.join(folder, name)
            if os.path.exists(path):
                with open(path, errors="replace") as f:
                    print(f"--- {name} (last lines):\n" + "".join(f.readlines()[-30:]), file=sys.stderr)
        if board:
            for name, seen in (board.js("return window.seenTiles || {}") or {}).items():
                print(f"--- the board's {name}: {len(seen)} states, the last {seen[-3:]}", file=sys.stderr)
        raise
    finally:
        if board:
            board.quit()
        for process in processes:
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=15)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        if service.process and service.process.poll() is None:
            service.stop()
        shutil.rmtree(folder, ignore_errors=True)
    print("board with real stations: all checks passed")


if __name__ == "__main__":
    main()
