#!/usr/bin/python3
# The line board in a real browser (Debian's chromium through chromedriver):
# the records service runs on SQLite on loopback with two stations and a
# viewer; the test posts a line of 4 ports' events and records as stations
# do, and reads the board as a supervisor would: each port's steps in order,
# the percentage while programming, each outcome with its reason, today's
# yield, a service restart mid-run, a reload, search and CSV export,
# keyboard and screen-reader names, and wrong tokens.
#
# Usage: board_browser.py RECORDS_PROGRAM SCREENSHOT_FOLDER
# python3-selenium is Debian's, for Debian's /usr/bin/python3 only.
import datetime
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request
import uuid

from selenium import webdriver
from selenium.webdriver.chrome.service import Service as DriverService
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

WAIT_SECONDS = 20
# The board shows a station as quiet after 30 s without a word.
QUIET_WAIT_SECONDS = 90
PORTS = [f"/dev/ttyUSB{i}" for i in range(4)]


def wait_until(what, check, timeout=WAIT_SECONDS):
    """check()'s first truthy value; polled, so no fixed sleep decides anything."""
    deadline = time.monotonic() + timeout
    last = None
    while time.monotonic() < deadline:
        try:
            last = check()
        except Exception as error:  # the page may be mid-change
            last = error
        else:
            if last:
                return last
        time.sleep(0.05)
    raise AssertionError(f"timed out after {timeout} s waiting for {what} (last seen: {last!r})")


def expect(condition, what):
    if not condition:
        raise AssertionError(what)


def iso_now(milliseconds=True):
    now = datetime.datetime.now(datetime.timezone.utc)
    if milliseconds:
        return now.strftime("%Y-%m-%dT%H:%M:%S.") + f"{now.microsecond // 1000:03d}Z"
    return now.strftime("%Y-%m-%dT%H:%M:%SZ")


class RecordsService:
    """The service as a process on a fixed port once it has one, so a restart comes back where the board looks."""

    def __init__(self, program, folder):
        self.program = program
        self.folder = folder
        self.database = f"sqlite:{folder}/records.db"
        self.log_path = os.path.join(folder, "service.log")
        self.port = 0
        self.process = None

    def command(self, *args):
        done = subprocess.run([self.program, *args, "--database", self.database], capture_output=True, text=True,
                              timeout=30)
        expect(done.returncode == 0, f"{args}: exit {done.returncode}: {done.stdout}{done.stderr}")
        return done.stdout

    def new_token(self, command, name):
        return self.command(command, name).strip().splitlines()[-1]

    def start(self):
        offset = os.path.getsize(self.log_path) if os.path.exists(self.log_path) else 0
        with open(self.log_path, "ab") as log:
            self.process = subprocess.Popen(
                [self.program, "serve", "--listen", f"127.0.0.1:{self.port}", "--database", self.database],
                stdout=log, stderr=log)

        def listening():
            expect(self.process.poll() is None, f"the service ended: {self.log()}")
            with open(self.log_path, "rb") as log:
                log.seek(offset)
                found = re.search(rb"listening on http://127\.0\.0\.1:(\d+)", log.read())
            return found and int(found.group(1))

        self.port = wait_until("the service to listen", listening)

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        try:
            self.process.wait(timeout=15)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise AssertionError("the service did not stop on SIGTERM within 15 s")

    def log(self):
        with open(self.log_path, errors="replace") as log:
            return log.read()

    def url(self, path):
        return f"http://127.0.0.1:{self.port}{path}"

    def request(self, path, token=None, body=None):
        """(status, headers, body bytes); a refusal is an answer, not an exception."""
        headers = {"Content-Type": "application/json"} if body is not None else {}
        if token:
            headers["Authorization"] = f"Bearer {token}"
        data = json.dumps(body).encode() if body is not None else None
        req = urllib.request.Request(self.url(path), data=data, headers=headers)
        try:
            with urllib.request.urlopen(req, timeout=10) as res:
                return res.status, res.headers, res.read()
        except urllib.error.HTTPError as error:
            return error.code, error.headers, error.read()

    def post(self, path, token, body, status):
        got, _, answer = self.request(path, token, body)
        expect(got == status, f"POST {path}: HTTP {got} (wanted {status}): {answer[:300]!r}")
        return json.loads(answer)


class Line:
    """A station's line of ports: its events and records as the front ends send them."""

    def __init__(self, service, station, token):
        self.service = service
        self.station = station
        self.token = token
        self.record_ids = {port: str(uuid.uuid4()) for port in PORTS}
        self.started = iso_now(milliseconds=False)

    def event(self, kind, port, **fields):
        return {"event": kind, "port": port, "record_id": self.record_ids[port], "time": iso_now(), **fields}

    def send(self, events):
        answer = self.service.post("/api/v1/events", self.token, events, 202)
        expect(answer.get("accepted") == len(events), f"events not all accepted: {answer}")

    def record(self, port, code, outcome, reason, module_id):
        return {"schema": 1, "record_id": self.record_ids[port], "started": self.started,
                "time": iso_now(milliseconds=False), "port": port, "code": code, "outcome": outcome,
                "seconds": 41.7, "module_version": "1.24", "module_built": "2025-01-01", "package_version": "1.25",
                "package_built": "2025-12-16", "signer": None, "lines_written": 1830 if code == 0 else 12,
                "reason": reason, "front_end": "line", "station": self.station, "operator": "ann",
                "tool_version": "1.1.0", "package_sha256": "ab" * 32, "package_file": "vurn480-1.25.pkg",
                "package_missing": None, "module_id": module_id}


class Board:
    """The page in headless chromium, read through small scripts rather than guessed pixels."""

    def __init__(self, folder, downloads):
        options = webdriver.ChromeOptions()
        for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=1920,1080",
                         "--hide-scrollbars", "--force-device-scale-factor=1"):
            options.add_argument(argument)
        options.binary_location = "/usr/bin/chromium"
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        # Chromium's own scratch folders go with the test's.
        env = dict(os.environ, TMPDIR=folder)
        self.driver = webdriver.Chrome(service=DriverService("/usr/bin/chromedriver", env=env), options=options)
        self.driver.execute_cdp_cmd("Page.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})
        self.set_size(1920, 1080)

    def quit(self):
        self.driver.quit()

    def set_size(self, width, height):
        # The window's outer size differs from the page's by the (headless) frame: the page gets exactly this.
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                    {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def open(self, url):
        self.driver.get(url)

    def connection(self):
        return self.js("return document.getElementById('connection').dataset.state")

    def wait_live(self):
        wait_until("the board to be live", lambda: self.connection() == "live")

    def tile(self, station, port):
        return self.js("""
            const section = [...document.querySelectorAll('section.station')]
              .find((s) => s.dataset.station === arguments[0]);
            const tile = section && [...section.querySelectorAll('article.tile')]
              .find((t) => t.dataset.port === arguments[1]);
            if (!tile || tile.offsetParent === null) return null;
            const text = (selector) => {
              const el = tile.querySelector(selector);
              return el && el.offsetParent !== null ? el.textContent : null;
            };
            return {colour: tile.dataset.colour, step: tile.dataset.step, caption: text('.caption'),
                    words: tile.querySelector('.colour-words').textContent,
                    percent: text('.percent'), rate: text('.rate'), left: text('.left'), isp: text('.isp'),
                    question: text('.question'), version: text('.version'), module_id: text('.module-id'),
                    outcome: text('.outcome'), reason: text('.reason')};""", station, port)

    def wait_tile(self, station, port, what, **wanted):
        def matches():
            tile = self.tile(station, port)
            return tile if tile and all(tile.get(k) == v for k, v in wanted.items()) else None
        try:
            return wait_until(f"{station} {port}: {what} {wanted}", matches)
        except AssertionError as error:
            raise AssertionError(f"{error}; the tile shows {self.tile(station, port)}") from None

    def text(self, selector):
        return self.js("const el = document.querySelector(arguments[0]); return el ? el.textContent : null;",
                       selector)

    def shown(self, selector):
        return self.js("const el = document.querySelector(arguments[0]); return !!el && el.offsetParent !== null;",
                       selector)

    def yield_of(self, station):
        return self.js("""
            const s = [...document.querySelectorAll('section.station')].find((s) => s.dataset.station === arguments[0]);
            return s ? s.querySelector('.yield').textContent : null;""", station)

    def check_console(self):
        """No script error and nothing the page's policy blocked. (Refused tokens and a stopped service
        are logged as failed loads: those are the tests' doing.)"""
        faults = [entry["message"] for entry in self.driver.get_log("browser")
                  if "Uncaught" in entry["message"] or "Content Security Policy" in entry["message"]]
        expect(not faults, f"the browser's console: {faults}")

    def screenshot(self, path):
        expect(self.driver.save_screenshot(path), f"no screenshot {path}")
        print(f"screenshot {path}")


def check_page_files(service):
    """The page and its files come from the service itself, with a policy that runs only them."""
    cases = [("/", "text/html"), ("/board/board.js", "text/javascript"), ("/board/stream.js", "text/javascript"),
             ("/board/board.css", "text/css")]
    for path, content_type in cases:
        status, headers, body = service.request(path)
        expect(status == 200, f"GET {path}: HTTP {status}")
        expect(headers["Content-Type"].startswith(content_type), f"GET {path}: {headers['Content-Type']}")
        policy = headers.get("Content-Security-Policy", "")
        expect("script-src 'self'" in policy and "unsafe-inline" not in policy and "default-src 'none'" in policy,
               f"GET {path}: policy {policy!r}")
        expect(headers.get("X-Content-Type-Options") == "nosniff", f"GET {path}: no nosniff")
    _, _, page = service.request("/")
    expect(not re.search(rb"<script(?![^>]*\bsrc=)[^>]*>", page), "the page has an inline script")
    expect(not re.search(rb"\bon[a-z]+=", page), "the page has an inline event handler")
    for path in ("/board/", "/board/nothing.js", "/board/board.jsx", "/board/../records.db"):
        status, _, _ = service.request(path)
        expect(status == 404, f"GET {path}: HTTP {status}, wanted 404")
    print("ok page files: content types, policy, nothing else served")


def check_wrong_tokens(board, service, tokens):
    cases = [("unknown", "f" * 64, "This viewer token is not accepted"),
             ("revoked", tokens["revoked"], "This viewer token is not accepted"),
             ("station's", tokens["line-1"], "This is a station's token")]
    for who, token, message in cases:
        board.open(service.url(f"/#token={token}"))
        wait_until(f"the {who} token's message",
                   lambda: message in (board.text("#token-problem") or "") and board.shown("#token-problem"))
        expect(not board.shown("#board"), f"{who} token: the board is shown")
        expect(board.js("return document.querySelectorAll('article.tile, li.failure, #results-body tr').length") == 0,
               f"{who} token: records are on the page")
        expect(board.connection() == "refused", f"{who} token: connection {board.connection()}")
        expect(board.js("return location.hash") == "", f"{who} token: still in the address: {board.js('return location.href')}")
    print("ok wrong tokens: unknown, revoked and a station's say so and show nothing")


def enter_token_by_keyboard(board, token):
    """The way to change the token, by keyboard: the form is focused after a refusal."""
    active = board.js("return document.activeElement.id")
    expect(active == "token-input", f"after a refusal the focus is on {active!r}, not the token field")
    board.driver.switch_to.active_element.send_keys(token, Keys.ENTER)
    board.wait_live()
    expect(board.js("return localStorage.getItem('flashvurn480.board.token')") == token, "the token is not kept")
    expect(not board.shown("#token-panel"), "the token form stays open")
    print("ok token entered by keyboard, kept, board live")


def run_line(board, service, line):
    station = line.station
    # Each step for all four ports at once; the board shows each in turn.
    steps = [(7, "Flash programming starting", None, "aqua"),
             (9, "Device identification", None, "aqua"),
             (21, "Memory erasing", "aqua", "aqua"),
             (27, "Flash programming", "aqua", "aqua")]
    for number, text, colour, shown_colour in steps:
        extra = {"colour": colour} if colour else {}
        if number == 9:
            extra["module_version"] = "1.24"
        line.send([line.event("step", port, step=number, text=text, **extra) for port in PORTS])
        for port in PORTS:
            board.wait_tile(station, port, f"step {number}", caption=text, step=str(number), colour=shown_colour)
        if number == 9:
            question = "Firmware revision (v 1.25 2025-12-16) is a newer version for this device !\nContinue with programming ?"
            line.send([line.event("question", PORTS[0], caption="Warning", text=question)])
            board.wait_tile(station, PORTS[0], "the question", question=f"Waiting for an answer: {question}")
            line.send([line.event("answer", PORTS[0], answer="yes", by="--yes")])
            board.wait_tile(station, PORTS[0], "the answer", question=None)
    for port in PORTS:
        board.wait_tile(station, port, "the version before the run", version="1.24")
    print("ok steps 7, 9, 21, 27 in order on all 4 ports; question and answer; version before")

    line.send([line.event("progress", port, percent=0, bytes_per_second=None, seconds_left=None) for port in PORTS])
    board.wait_tile(station, PORTS[0], "0 % without a rate", percent="0 %", rate="", left="")
    line.send([line.event("progress", port, percent=40 + i, bytes_per_second=5620 + i, seconds_left=9 + 60 * i)
               for i, port in enumerate(PORTS)])
    for i, port in enumerate(PORTS):
        board.wait_tile(station, port, "40 %", percent=f"{40 + i} %", rate=f"{(5620 + i) / 1000:.1f} kB/s")
    board.wait_tile(station, PORTS[0], "time left", left="9 s left")
    board.wait_tile(station, PORTS[1], "time left", left="1 min 9 s left")
    print("ok percentage, bytes per second and time left while programming")


def restart_mid_run(board, service, line):
    station = line.station
    service.stop()
    wait_until("the board to notice the service is gone", lambda: board.connection() in ("reconnecting", "connecting"))
    service.start()
    # Back by itself, with the state it had, and the next events on top.
    wait_until("the board to reconnect by itself", lambda: board.connection() == "live", timeout=45)
    board.wait_tile(station, PORTS[0], "the state kept over the restart", percent="40 %", caption="Flash programming")
    line.send([line.event("progress", port, percent=70, bytes_per_second=5700, seconds_left=4) for port in PORTS])
    for port in PORTS:
        board.wait_tile(station, port, "70 % after the restart", percent="70 %")
    print("ok service restarted mid-run: reconnected by itself, state kept, next events shown")


ENDINGS = [
    # port, the steps it ends with, code, outcome, reason, colour
    (PORTS[0], [(28, None), (30, None), (36, "lime"), (39, None)], 0, "programmed", None, "lime"),
    (PORTS[1], [(2, None)], 5, "bootloader refused",
     "The bootloader refused the package: wrong module type. Use the package for this module.", "red"),
    (PORTS[2], [(1, None)], 8, "aborted", "Programming was aborted; the module must be programmed again.", "yellow"),
    (PORTS[3], [(2, None)], 9, "events removed, no ISP",
     "The events were removed but the ISP stage did not run; run it with --isp-only.", "red"),
]


def end_line(board, service, line):
    station = line.station
    captions = {28: "Flash programming", 30: "Resetting the module into its application", 36: "ISP programing",
                39: "Disconnect RS 232 wire", 2: "Error !  Flash programming", 1: "Interrupted ! Flash programming"}
    expected_step_colour = {28: "aqua", 30: "aqua", 36: "lime", 39: "lime", 2: "red", 1: "yellow"}
    # What a screen reader hears of the colour: the wizard's words.
    colour_words = {"aqua": "(current step, in progress)", "lime": "(current step)", "red": "(current step, failed)",
                    "yellow": "(current step, interrupted)"}
    line.send([line.event("progress", PORTS[0], percent=100, bytes_per_second=5702, seconds_left=0)])
    board.wait_tile(station, PORTS[0], "100 %", percent="100 %")
    for port, steps, _, _, _, _ in ENDINGS:
        for number, colour in steps:
            extra = {"colour": colour} if colour else {}
            line.send([line.event("step", port, step=number, text=captions[number], **extra)])
            board.wait_tile(station, port, f"step {number}", caption=captions[number],
                            colour=expected_step_colour[number], words=colour_words[expected_step_colour[number]])
            if number == 36:
                line.send([line.event("isp", port, text="ISP programing .ISP programming completed", colour="lime")])
                board.wait_tile(station, port, "the ISP panel", isp="ISP: ISP programing .ISP programming completed")
        expect(board.tile(station, port)["percent"] is None, f"{port}: the percentage stays after programming")
    print("ok closing steps: 28, 30, 36 with ISP, 39; failure 2 red; abort 1 yellow")

    records = []
    for i, (port, _, code, outcome, reason, colour) in enumerate(ENDINGS):
        record = line.record(port, code, outcome, reason, f"SN-000{i + 1}")
        records.append(record)
        line.send([dict(record, event="result", time=iso_now())])
        board.wait_tile(station, port, "the outcome", outcome=outcome, reason=reason, colour=colour,
                        module_id=f"SN-000{i + 1}")
    # The yield counts the results at once, before the records are stored...
    wait_until("today's yield from the live results", lambda: (board.yield_of(station) or "").startswith(
        "Today: 1 of 4 programmed"))
    answer = service.post("/api/v1/records", line.token, records, 200)
    expect(answer["stored"] == 4, f"records not stored: {answer}")
    # ...and still once each when the summary has them.
    wait_until("the yield once the records are stored", lambda: board.js(
        "return document.querySelectorAll('#results-body tr').length") == 4 and
        (board.yield_of(station) or "").startswith("Today: 1 of 4 programmed"), timeout=30)
    yield_text = board.yield_of(station)
    for outcome in ("bootloader refused 1", "aborted 1", "events removed, no ISP 1"):
        expect(outcome in yield_text, f"yield {yield_text!r} lacks {outcome!r}")
    check_failures(board, records)
    announced = board.text("#announcer")
    for port, _, _, outcome, _, _ in ENDINGS:
        expect(f"{station} {port}: {outcome}" in announced, f"not announced: {port} {outcome} in {announced!r}")
    print(f"ok outcomes, reasons, colours; yield {yield_text!r}; failures listed; outcomes announced")
    return records


def check_failures(board, records):
    failures = wait_until("3 failures listed", lambda: (lambda items: len(items) == 3 and items)(board.js(
        "return [...document.querySelectorAll('#failures li')].map((li) => li.textContent)")))
    for record in records:
        if record["outcome"] == "programmed":
            expect(not any(record["module_id"] in f for f in failures), "a programmed module among the failures")
        else:
            expect(any(record["outcome"] in f and record["reason"] in f for f in failures),
                   f"{record['outcome']} not among the failures: {failures}")


def check_reload(board, line, records):
    """A reload (or a wall screen switched on) shows the state from the records."""
    board.driver.refresh()
    board.wait_live()
    for port, _, _, outcome, reason, colour in ENDINGS:
        board.wait_tile(line.station, port, "the outcome from the records", outcome=outcome, reason=reason,
                        colour=colour, version="1.24")
    wait_until("the yield after a reload", lambda: (board.yield_of(line.station) or "").startswith(
        "Today: 1 of 4 programmed"))
    check_failures(board, records)
    print("ok reload: token kept, outcomes, yield and failures from the records")


def read_download(folder, name):
    path = os.path.join(folder, name)
    wait_until(f"the download {name}", lambda: os.path.exists(path) and os.path.getsize(path) > 0)
    with open(path, newline="", encoding="utf-8") as f:
        text = f.read()
    os.remove(path)
    return [row for row in text.split("\r\n") if row]


def check_search_and_export(board, records, downloads):
    search = board.driver.find_element(By.ID, "search-input")
    rows = lambda: board.js("return [...document.querySelectorAll('#results-body tr')].map((r) => r.dataset.recordId)")
    cases = [("module id", records[1]["module_id"], records[1]),
             ("record id", records[3]["record_id"], records[3])]
    for what, text, record in cases:
        search.clear()
        search.send_keys(text, Keys.ENTER)
        wait_until(f"the search by {what}", lambda: rows() == [record["record_id"]])
        board.driver.find_element(By.ID, "export-csv").click()
        label = f"Module_{text}" if what == "module id" else f"Record_{text}"
        table = read_download(downloads, f"records-{label}.csv")
        expect(len(table) == 2 and record["record_id"] in table[1], f"the CSV of the {what} search: {table}")
        expect({"record_id", "outcome", "module_id"} <= set(table[0].split(",")), f"the CSV's header: {table[0]}")
    board.driver.find_element(By.ID, "search-clear").click()
    wait_until("today's records again", lambda: len(rows()) == 4)
    board.driver.find_element(By.ID, "export-csv").click()
    table = read_download(downloads, f"records-{datetime.datetime.now(datetime.timezone.utc):%Y-%m-%d}.csv")
    expect(len(table) == 5 and all(any(r["record_id"] in row for row in table) for r in records),
           f"today's CSV: {table}")
    print("ok search by module id and by record id; CSV of what is shown (search, then today)")


def check_keyboard_and_names(board):
    # From the top of a freshly loaded page, as someone at the keyboard meets it.
    board.driver.refresh()
    board.wait_live()
    wait_until("the tiles after the reload", lambda: board.tile("line-1", PORTS[0]))
    wanted = ["large-type", "change-token", "failures-scroll", "search-input", "search-submit", "search-clear",
              "export-csv", "results-scroll"]
    order = []
    for _ in wanted:
        board.driver.switch_to.active_element.send_keys(Keys.TAB)
        order.append(board.js("return document.activeElement.id"))
        outline = board.js("return getComputedStyle(document.activeElement).outlineStyle")
        expect(outline not in ("none", ""), f"focus on {order[-1]!r} is not visible (outline {outline})")
    expect(order == wanted, f"tab order {order}, wanted {wanted}")
    names = board.js("""
        const labelled = [...document.querySelectorAll('input')].every((i) => i.labels.length > 0) &&
          [...document.querySelectorAll('[role=region]')].every((r) =>
            r.getAttribute('aria-label') || document.getElementById(r.getAttribute('aria-labelledby')));
        return {banner: !!document.querySelector('header'), main: !!document.querySelector('main'),
                aside: !!document.querySelector('aside[aria-label]'),
                live: document.getElementById('announcer').getAttribute('aria-live'),
                status: document.getElementById('connection').getAttribute('role'),
                labelled,
                tiles: [...document.querySelectorAll('article.tile')].every((t) =>
                  document.getElementById(t.getAttribute('aria-labelledby'))),
                progress: [...document.querySelectorAll('progress')].every((p) => p.getAttribute('aria-label'))};""")
    expect(names == {"banner": True, "main": True, "aside": True, "live": "polite", "status": "status",
                     "labelled": True, "tiles": True, "progress": True}, f"names for screen readers: {names}")
    print(f"ok keyboard: tab order {order}, focus visible; landmarks, live region, labels")


def check_fits(board, width, height):
    board.set_size(width, height)
    overflow = wait_until(f"the layout at {width}x{height}", lambda: board.js(
        "return [document.documentElement.scrollWidth, window.innerWidth]"))
    expect(overflow[0] <= overflow[1], f"{width}x{height}: the page is {overflow[0]} px wide in {overflow[1]}")


def check_large_type(board):
    before = board.js("return parseFloat(getComputedStyle(document.querySelector('.caption')).fontSize)")
    button = board.driver.find_element(By.ID, "large-type")
    button.send_keys(Keys.ENTER)
    wait_until("large type", lambda: button.get_attribute("aria-pressed") == "true")
    after = board.js("return parseFloat(getComputedStyle(document.querySelector('.caption')).fontSize)")
    expect(after >= before * 1.4, f"large type: caption {before} px -> {after} px")
    print(f"ok large type: caption {before} px -> {after} px")


def check_quiet(board, station):
    text = wait_until(f"{station} shown as quiet", lambda: board.js("""
        const s = [...document.querySelectorAll('section.station')].find((s) => s.dataset.station === arguments[0]);
        const q = s && s.querySelector('.quiet');
        return q && q.offsetParent !== null ? q.textContent : null;""", station), timeout=QUIET_WAIT_SECONDS)
    expect(re.fullmatch(r"Quiet for (\d+ s|\d+ min \d+ s)", text), f"quiet text {text!r}")
    print(f"ok {station}: {text!r}")


def check_text_stays_text(board, line):
    """What a station sends is shown as text, never run or parsed as markup."""
    port = '<img src=x onerror="window.injected=1">'
    line.record_ids[port] = str(uuid.uuid4())
    text = '<b>bold?</b> & <script>window.injected=2</script>'
    line.send([line.event("step", port, step=21, text=text, colour="aqua")])
    board.wait_tile(line.station, port, "markup shown as text", caption=text)
    found = board.js("return [document.querySelectorAll('#stations img, #stations b, #stations script').length, "
                     "window.injected === undefined]")
    expect(found == [0, True], f"a station's text became markup: {found}")
    print("ok a port name and caption with markup are shown as text")


def check_revoked_while_shown(board, service):
    """A viewer token revoked while the board shows: at the next connection the board says so and shows nothing."""
    service.command("revoke", "wall")
    service.stop()
    service.start()
    wait_until("the revoked token's message", lambda: board.shown("#token-problem") and
               "This viewer token is not accepted" in board.text("#token-problem"), timeout=45)
    expect(not board.shown("#board") and board.js("return document.querySelectorAll('article.tile').length") == 0,
           "the board stays shown with a revoked token")
    print("ok viewer token revoked while shown: the board says so and shows nothing")


def main():
    program, screenshots = sys.argv[1], sys.argv[2]
    os.makedirs(screenshots, exist_ok=True)
    folder = tempfile.mkdtemp(prefix="flashvurn480-board.")
    downloads = os.path.join(folder, "downloads")
    os.makedirs(downloads)
    service = RecordsService(program, folder)
    board = None
    try:
        tokens = {name: service.new_token("add-station", name) for name in ("line-1", "line-2")}
        tokens["viewer"] = service.new_token("add-viewer", "wall")
        tokens["revoked"] = service.new_token("add-viewer", "gone")
        service.command("revoke", "gone")
        service.start()
        check_page_files(service)

        board = Board(folder, downloads)
        check_wrong_tokens(board, service, tokens)
        enter_token_by_keyboard(board, tokens["viewer"])
        # The fragment way, as a kiosk starts it: taken, kept, and out of the address.
        board.js("localStorage.clear()")
        board.open(service.url(f"/#token={tokens['viewer']}"))
        board.wait_live()
        expect(board.js("return location.hash") == "", "the token stays in the address bar")
        expect(board.js("return localStorage.getItem('flashvurn480.board.token')") == tokens["viewer"],
               "the fragment's token is not kept")
        print("ok token from the fragment: kept, removed from the address")

        quiet = Line(service, "line-2", tokens["line-2"])
        quiet.send([quiet.event("step", PORTS[0], step=4, text="Connect RS 232 wire to PC port and VURN-480 module")])
        line = Line(service, "line-1", tokens["line-1"])
        run_line(board, service, line)
        board.screenshot(os.path.join(screenshots, "board-programming-1920x1080.png"))
        restart_mid_run(board, service, line)
        records = end_line(board, service, line)
        check_fits(board, 1366, 768)
        board.screenshot(os.path.join(screenshots, "board-ended-1366x768.png"))
        check_reload(board, line, records)
        check_search_and_export(board, records, downloads)
        check_keyboard_and_names(board)
        check_fits(board, 1920, 1080)
        check_large_type(board)
        check_quiet(board, "line-2")
        board.screenshot(os.path.join(screenshots, "board-large-type-1920x1080.png"))
        check_text_stays_text(board, quiet)
        check_fits(board, 1366, 768)
        print("ok fits 1920x1080 and 1366x768 (large type too) without sideways scrolling")
        board.check_console()
        print("ok no script error, nothing blocked by the page's policy")
        check_revoked_while_shown(board, service)
        expect(not re.search(re.escape(tokens["viewer"]) + "|" + re.escape(tokens["line-1"]), service.log()),
               "a token is in the service's log")
    finally:
        if board:
            board.quit()
        if service.process and service.process.poll() is None:
            service.stop()
        shutil.rmtree(folder, ignore_errors=True)
    print("board: all checks passed")


if __name__ == "__main__":
    main()
