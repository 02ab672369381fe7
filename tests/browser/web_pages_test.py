#!/usr/bin/python3
"""The web pages in a real browser (headless Chromium), through a line in miniature on the
simulated bench. The station's operator page: tiles that follow each board live, a failure with
its reason, a board already done, the start button with and without the control token, a board
whose serial number is markup shown as text, and the page reconnecting after the station is
restarted. The line's dashboard from veldmark-cli serve: the history search by serial number and
by MAC, a job's page with its files' SHA-256, and the CSV download holding the same rows. The API:
every route as its OpenAPI document says, and a bad parameter named in a 400.

    web_pages_test.py --cli VELDMARK-CLI --bench-tool TQ5BENCH --artifacts DIR [--wine] [CLASS...]

With --wine, the programs are the Windows build's .exe files, run under Wine (WINEPREFIX), and
the browser on Linux drives their pages through 127.0.0.1.

Exit 77 (skipped) when the browser or its driver is not installed."""

import argparse
import csv
import hashlib
import io
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.parse
import urllib.request

DRIVER = "/usr/bin/chromedriver"

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import WebDriverWait
except ImportError:
    webdriver = None

ARGS = None
TOKEN = "line-1-operator-token"


def native(path):
    """A path as the programs under test take it: a Windows path under Wine."""
    if not ARGS.wine:
        return path
    return subprocess.run(["winepath", "-w", path], capture_output=True, text=True,
                          check=True).stdout.strip()


def program(name):
    """The command that starts the program named (veldmark-cli or tq5bench): under Wine, its
    .exe."""
    path = ARGS.cli if name == "cli" else ARGS.bench_tool
    return ["wine", path] if ARGS.wine else [path]


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Line:
    """A bench, its SDK, a store with a pool and a recipe, and a station on it."""

    def __init__(self, start="auto"):
        self.dir = tempfile.mkdtemp(prefix="veldmark-browser-")
        self.bench = os.path.join(self.dir, "bench")
        self.registry = os.path.join(self.dir, "registry.reg")
        self.env = dict(os.environ, TQ5LINK_BENCH=native(self.bench),
                        VELDMARK_REGISTRY=native(self.registry),
                        XDG_STATE_HOME=os.path.join(self.dir, "state"), VELDMARK_TOKEN=TOKEN)
        if ARGS.wine:
            self.env["VELDMARK_SIMULATOR_DIR"] = native(
                os.path.join(os.path.dirname(os.path.dirname(ARGS.cli)), "simulator"))
        self.store = "sqlite:" + native(os.path.join(self.dir, "store.db"))
        self.start_mode = start
        self.station = None
        self.port = free_port()
        self.tool("sdk", "--sdk", native(os.path.join(self.dir, "sdk")), "--registry",
                  native(self.registry))
        os.makedirs(os.path.join(self.dir, "images"))
        self.image(1)
        self.cli("pool", "add", "line", "--serial-format", "VB{:06}", "--first", "1", "--last",
                 "999", "--mac-first", "02:56:42:00:00:00", "--mac-last", "02:56:42:00:03:e6")
        with open(os.path.join(self.dir, "krv.toml"), "w") as recipe:
            recipe.write('name = "krv"\nuimage = "images/uImage"\nsystem-data = true\n'
                         'provision = "line"\n')
        self.cli("recipe", "add", native(os.path.join(self.dir, "krv.toml")))
        # A job slow enough to be seen running: 8 pieces of 64 KiB, 0.25 s each.
        os.makedirs(self.bench, exist_ok=True)
        with open(os.path.join(self.bench, "config"), "w") as config:
            config.write("delays = datasheet\nnor_program_64k_us = 250000\n"
                         "nor_sector_erase_us = 0\nnor_read_64k_us = 0\n")

    def image(self, seed):
        with open(os.path.join(self.dir, "images", "uImage"), "wb") as image:
            image.write(bytes((i * 7 + seed) % 251 for i in range(0x80000)))

    def run(self, *command):
        done = subprocess.run(command, env=self.env, capture_output=True, text=True)
        if done.returncode != 0:
            raise AssertionError(f"{command} failed: {done.stderr}")
        return done.stdout

    def tool(self, *arguments):
        return self.run(*program("tool"), *arguments)  # the bench: TQ5LINK_BENCH

    def cli(self, *arguments):
        return self.run(*program("cli"), "--store", self.store, *arguments)

    def start(self):
        self.out = open(os.path.join(self.dir, "station.out"), "w+")
        self.station = subprocess.Popen(
            [*program("cli"), "--json", "--store", self.store, "--station", "browser", "station",
             "--recipe", "krv", "--heads", "1-3", "--probe-every", "0.2", "--start",
             self.start_mode, "--http", f"127.0.0.1:{self.port}"],
            env=self.env, stdin=subprocess.DEVNULL, stdout=self.out, stderr=subprocess.STDOUT)
        deadline = time.time() + 30
        while time.time() < deadline:
            self.out.seek(0)
            for line in self.out:
                if '"type":"web"' in line:
                    return json.loads(line)["url"]
            if self.station.poll() is not None:
                break
            time.sleep(0.05)
        self.out.seek(0)
        raise AssertionError("the station served no page:\n" + self.out.read())

    def stop(self):
        if self.station and self.station.poll() is None:
            # Under Wine a console program hears Ctrl-C as SIGINT; SIGTERM would end it at once.
            self.station.send_signal(signal.SIGINT if ARGS.wine else signal.SIGTERM)
            try:
                self.station.wait(30)
            except subprocess.TimeoutExpired:
                # What it said, for whoever reads why it did not stop; then it is ended.
                self.out.seek(0)
                said = self.out.read()[-4000:]
                self.station.kill()
                self.station.wait(30)
                raise AssertionError("the station did not stop within 30 s of its stop "
                                     "request; it said:\n" + said)
        if self.station:
            self.out.close()

    def serve(self):
        """veldmark-cli serve on the line's store: the dashboard's address."""
        self.server = subprocess.Popen(
            [*program("cli"), "--json", "--store", self.store, "serve", "--http", "127.0.0.1:0"],
            env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL, text=True)
        for line in self.server.stdout:
            if '"type":"web"' in line:
                return json.loads(line)["url"]
        raise AssertionError("serve served nothing")

    def wait_for_head(self, url, board, state, timeout=30):
        deadline = time.time() + timeout
        while time.time() < deadline:
            with urllib.request.urlopen(url + "api/v1/heads", timeout=10) as answer:
                heads = json.loads(answer.read())
            if any(head["board"] == board and head["state"] == state for head in heads):
                return
            time.sleep(0.1)
        raise AssertionError(f"head {board} never showed {state}")

    def close(self):
        self.stop()
        if getattr(self, "server", None) and self.server.poll() is None:
            self.server.terminate()
            self.server.wait(30)
            self.server.stdout.close()
        shutil.rmtree(self.dir, ignore_errors=True)


class BrowserCase(unittest.TestCase):
    """One headless browser for a class's cases; each case's line closed after it."""

    @classmethod
    def setUpClass(cls):
        # The browser's profile, crash reports included, in a folder of its own: nothing of it
        # lands in the home folder of whoever runs the tests.
        cls.profile = tempfile.mkdtemp(prefix="veldmark-chromium-")
        options = webdriver.ChromeOptions()
        for option in ("--headless=new", "--no-sandbox", "--disable-gpu",
                       "--disable-dev-shm-usage", "--window-size=1280,900", "--disable-breakpad",
                       "--disable-crash-reporter", f"--user-data-dir={cls.profile}"):
            options.add_argument(option)
        service = Service(DRIVER, env=dict(os.environ, HOME=cls.profile,
                                           XDG_CONFIG_HOME=cls.profile))
        cls.browser = webdriver.Chrome(service=service, options=options)

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        shutil.rmtree(cls.profile, ignore_errors=True)

    def setUp(self):
        self.line = None

    def tearDown(self):
        if self.line:
            self.line.close()

    def screenshot(self, name):
        os.makedirs(ARGS.artifacts, exist_ok=True)
        self.browser.save_screenshot(os.path.join(ARGS.artifacts, name))


class OperatorPage(BrowserCase):
    def tile(self, board):
        return self.browser.find_element(By.CSS_SELECTOR, f'.tile[data-board="{board}"]')

    def wait_for(self, board, state, timeout=30):
        """Waits until the head's tile shows the state: the tile then."""
        def shown(_):
            tiles = self.browser.find_elements(By.CSS_SELECTOR, f'.tile[data-board="{board}"]')
            return tiles and state in tiles[0].get_attribute("class").split()
        WebDriverWait(self.browser, timeout, poll_frequency=0.05).until(
            shown, f"head {board} never showed {state}")
        return self.tile(board)

    def text(self, tile, name):
        return tile.find_element(By.CSS_SELECTOR, "." + name).text

    def test_tiles_follow_each_board_live_and_keep_the_last_result(self):
        self.line = Line()
        self.browser.get(self.line.start())
        self.wait_for(1, "empty")
        self.assertEqual(self.browser.find_element(By.ID, "recipe-name").text, "krv@1")
        # Every state the tile shows, as the page shows it, however briefly.
        self.browser.execute_script("""
            window.shown = [];
            new MutationObserver(() => {
              const state = document.querySelector('.tile[data-board="1"]').classList[1];
              if (window.shown[window.shown.length - 1] !== state) window.shown.push(state);
            }).observe(document.getElementById("heads"), {subtree: true, attributes: true});""")
        self.line.tool("attach", "1", "--new", "--blank")
        tile = self.wait_for(1, "passed")
        self.assertEqual(self.browser.execute_script("return window.shown"),
                         ["attached", "running", "passed"])
        self.assertEqual(self.text(tile, "serial"), "VB000001")
        self.assertEqual(self.text(tile, "mac"), "02:56:42:00:00:00")
        self.assertEqual(self.browser.find_element(By.ID, "passed").text, "1")

        # The image changed under the recipe: the next board fails, and says why.
        self.line.image(2)
        self.line.tool("attach", "2", "--new", "--blank")
        tile = self.wait_for(2, "failed")
        self.assertIn("image file changed since the recipe was added", self.text(tile, "reason"))
        self.assertEqual(self.browser.find_element(By.ID, "failed").text, "1")
        self.screenshot("operator-page.png")

        # Board 1 out and back: done, with a re-run that needs the token.
        self.line.image(1)
        self.line.tool("detach", "1")
        self.wait_for(1, "empty")
        self.line.tool("attach", "1")
        tile = self.wait_for(1, "done")
        self.assertTrue(tile.find_element(By.CSS_SELECTOR, ".rerun").is_displayed())

    def test_the_start_button_needs_the_token(self):
        self.line = Line(start="button")
        self.browser.get(self.line.start())
        self.line.tool("attach", "3", "--new", "--blank")
        self.wait_for(3, "attached")
        start = self.browser.find_element(By.ID, "start")
        self.assertTrue(start.is_displayed())
        start.click()
        # Typed into a masked field of the page's own.
        field = WebDriverWait(self.browser, 10).until(
            lambda b: b.find_element(By.ID, "token-input") if
            b.find_element(By.ID, "token-dialog").get_attribute("open") is not None else None)
        self.assertEqual(field.get_attribute("type"), "password")
        field.send_keys("not-the-token")
        self.browser.find_element(By.ID, "token-ok").click()
        WebDriverWait(self.browser, 10).until(
            lambda b: "the control token is wrong" in b.find_element(By.ID, "said").text)
        time.sleep(1)
        self.assertIn("attached", self.tile(3).get_attribute("class").split(),
                      "a refused start starts nothing")
        start.click()  # the refused token was forgotten: asked again
        field = WebDriverWait(self.browser, 10).until(
            lambda b: b.find_element(By.ID, "token-input") if
            b.find_element(By.ID, "token-dialog").get_attribute("open") is not None else None)
        field.send_keys(TOKEN)
        self.browser.find_element(By.ID, "token-ok").click()
        self.wait_for(3, "passed")

    def test_a_serial_number_that_is_markup_is_shown_as_text(self):
        self.line = Line()
        self.browser.get(self.line.start())
        self.browser.execute_script("window.ran = false")
        hostile = "<b>x</b>"
        self.line.tool("attach", "2", "--new", "--serial", hostile, "--mac", "02:56:42:00:09:01")
        tile = self.wait_for(2, "passed")
        self.assertEqual(self.text(tile, "serial"), hostile)
        self.assertEqual(tile.find_elements(By.CSS_SELECTOR, ".serial b"), [])

    def test_the_page_reconnects_when_the_station_is_started_again(self):
        self.line = Line()
        self.browser.get(self.line.start())
        WebDriverWait(self.browser, 10).until(
            lambda b: b.find_element(By.ID, "connection").text == "live")
        self.line.stop()
        WebDriverWait(self.browser, 10).until(
            lambda b: b.find_element(By.ID, "connection").text != "live")
        # Stopped: said so, the tiles greyed, the buttons off.
        self.assertIn("station not running", self.browser.find_element(By.ID, "connection").text)
        self.assertIn("stopped", self.browser.find_element(By.TAG_NAME, "body")
                      .get_attribute("class").split())
        self.assertFalse(self.browser.find_element(By.ID, "start").is_enabled())
        self.line.start()
        WebDriverWait(self.browser, 20).until(
            lambda b: b.find_element(By.ID, "connection").text == "live")
        self.assertNotIn("stopped", self.browser.find_element(By.TAG_NAME, "body")
                         .get_attribute("class").split())
        self.line.tool("attach", "1", "--new", "--blank")
        self.wait_for(1, "passed")


class Dashboard(BrowserCase):
    """The line's dashboard and a job's page, served by veldmark-cli serve from a station's store."""

    def rows(self):
        """The history table's rows, each its cells' texts, read at one moment (the page
        replaces the rows as a search's answer comes)."""
        return self.browser.execute_script(
            "return [...document.querySelectorAll('#jobs tbody tr')]"
            ".map(row => [...row.cells].map(cell => cell.textContent))")

    def search(self, **fields):
        form = self.browser.find_element(By.ID, "search")
        for name in ("serial", "mac", "station"):
            field = form.find_element(By.NAME, name)
            field.clear()
            field.send_keys(fields.get(name, ""))
        form.find_element(By.CSS_SELECTOR, "button[type=submit]").click()
        # The whole history is shown at first: the search's rows are those that all match.
        WebDriverWait(self.browser, 10).until(lambda b: self.rows_match(fields))
        return self.rows()

    def rows_match(self, fields):
        rows = self.rows()
        return rows and len(rows[0]) > 6 and all(
            ("serial" not in fields or row[5] == fields["serial"])
            and ("mac" not in fields or row[6] == fields["mac"]) for row in rows)

    def test_the_search_finds_jobs_by_serial_and_mac_with_their_files_and_csv(self):
        self.line = Line()
        station = self.line.start()
        self.line.tool("attach", "1", "--new", "--blank")
        self.line.wait_for_head(station, 1, "passed")
        hostile = "<b>x</b>"
        self.line.tool("attach", "2", "--new", "--serial", hostile, "--mac", "02:56:42:00:09:01")
        self.line.wait_for_head(station, 2, "passed")
        self.line.stop()

        url = self.line.serve()
        self.browser.get(url)  # / leads to the dashboard where no station serves
        WebDriverWait(self.browser, 10).until(lambda b: b.current_url.endswith("/line"))
        WebDriverWait(self.browser, 10).until(
            lambda b: "browser" in b.find_element(By.ID, "stations").text)
        self.assertIn("stopped", self.browser.find_element(By.ID, "stations").text)
        self.assertIn("2 passed", self.browser.find_element(By.ID, "totals").text)
        # The audit trail, which this store's user may read (SQLite has no roles): the pool and
        # the recipe the line's engineer added.
        WebDriverWait(self.browser, 10).until(
            lambda b: b.find_element(By.ID, "audit-section").is_displayed())
        audit = self.browser.find_element(By.ID, "audit").text
        self.assertIn("recipe added krv@1", audit)
        self.assertIn("pool added line", audit)
        self.browser.find_element(By.ID, "range").find_element(
            By.CSS_SELECTOR, "button[type=submit]").click()

        # By serial number: the board's provisioning and its image job, newest first.
        rows = self.search(serial="VB000001")
        self.assertEqual([row[3] for row in rows], ["image", "provision"])
        self.assertTrue(all(row[4] == "ok" for row in rows))
        self.screenshot("line-dashboard.png")
        # The CSV download of the same search holds the same rows.
        link = self.browser.find_element(By.ID, "jobs-csv").get_attribute("href")
        with urllib.request.urlopen(link, timeout=10) as answer:
            self.assertTrue(answer.headers["Content-Type"].startswith("text/csv"))
            body = answer.read()
        # UTF-8's byte-order mark first: a spreadsheet on Japanese Windows reads it as UTF-8.
        self.assertTrue(body.startswith(b"\xef\xbb\xbf"), body[:20])
        table = list(csv.DictReader(io.StringIO(body.decode("utf-8-sig"))))
        self.assertEqual([row["job_id"] for row in table], [row[8] for row in rows])
        self.assertEqual([row["serial_text_at_end"] for row in table], ["VB000001"] * 2)

        # The image job's page: the kernel's SHA-256, the identity before (blank) and after.
        self.browser.find_element(By.LINK_TEXT, rows[0][8]).click()
        WebDriverWait(self.browser, 10).until(
            lambda b: len(b.find_elements(By.CSS_SELECTOR, "#files tbody tr td")) > 1)
        with open(os.path.join(self.line.dir, "images", "uImage"), "rb") as image:
            digest = hashlib.sha256(image.read()).hexdigest()
        files = self.browser.find_element(By.ID, "files").text
        self.assertIn(digest, files)
        identity = self.browser.find_element(By.ID, "identity").text
        self.assertIn("VB000001", identity)
        self.assertIn("02:56:42:00:00:00", identity)
        self.screenshot("job-page.png")

        # By MAC: the board whose serial number is markup shows its characters, and no element.
        self.browser.back()
        WebDriverWait(self.browser, 10).until(lambda b: b.find_elements(By.ID, "search"))
        rows = self.search(mac="02:56:42:00:09:01")
        self.assertEqual({row[5] for row in rows}, {hostile})
        self.assertEqual(self.browser.find_elements(By.CSS_SELECTOR, "#jobs tbody b"), [])


class Api(unittest.TestCase):
    """Each route of the OpenAPI document answers as the document says."""

    def setUp(self):
        self.line = Line()
        self.base = self.line.start()
        self.document = self.get("api/v1/openapi.json")[1]

    def tearDown(self):
        self.line.close()

    def call(self, method, path, token=None):
        request = urllib.request.Request(self.base + path, method=method,
                                         data=b"" if method == "POST" else None)
        if token:
            request.add_header("Authorization", f"Bearer {token}")
        try:
            with urllib.request.urlopen(request, timeout=10) as answer:
                return answer.status, json.loads(answer.read())
        except urllib.error.HTTPError as refused:
            return refused.code, json.loads(refused.read())

    def get(self, path):
        return self.call("GET", path)

    def post_without_length(self, path, token):
        """A POST with no Content-Length, as a client of its own writes one: (status, JSON)."""
        address = urllib.parse.urlsplit(self.base)
        with socket.create_connection((address.hostname, address.port), timeout=10) as connection:
            connection.sendall(f"POST /{path} HTTP/1.1\r\nHost: {address.netloc}\r\n"
                               f"Authorization: Bearer {token}\r\n\r\n".encode())
            answer = b""
            while chunk := connection.recv(65536):
                answer += chunk
        head, _, body = answer.partition(b"\r\n\r\n")
        return int(head.split(b" ")[1]), json.loads(body)

    def resolve(self, schema):
        while "$ref" in schema:
            schema = self.document["components"]["schemas"][schema["$ref"].split("/")[-1]]
        return schema

    def conforms(self, value, schema, where):
        schema = self.resolve(schema)
        kind = schema.get("type")
        if value is None:
            self.assertTrue(schema.get("nullable"), f"{where}: null where the document says not")
            return
        python = {"object": dict, "array": list, "string": str, "boolean": bool,
                  "integer": int, "number": (int, float)}
        if kind:
            self.assertIsInstance(value, python[kind], where)
        if "enum" in schema:
            self.assertIn(value, schema["enum"], where)
        if kind == "object":
            for key in schema.get("required", []):
                self.assertIn(key, value, f"{where}: {key} is required")
            for key, inner in schema.get("properties", {}).items():
                if key in value:
                    self.conforms(value[key], inner, f"{where}.{key}")
            # Every field served is described, where the document lists an object's fields.
            if "properties" in schema and not schema.get("additionalProperties"):
                for key in value:
                    self.assertIn(key, schema["properties"], f"{where}: {key} is not described")
        if kind == "array":
            for i, item in enumerate(value):
                self.conforms(item, schema["items"], f"{where}[{i}]")

    def schema_of(self, path, method, status):
        content = self.document["paths"][path][method]["responses"][str(status)]["content"]
        return content["application/json"]["schema"]

    def test_every_route_answers_as_documented(self):
        self.line.tool("attach", "1", "--new", "--blank")
        deadline = time.time() + 30
        while time.time() < deadline:
            status, heads = self.get("api/v1/heads")
            if any(head["state"] == "passed" for head in heads):
                break
            time.sleep(0.1)
        job_id = self.get("api/v1/jobs")[1]["jobs"][0]["job_id"]
        for path, methods in self.document["paths"].items():
            if "get" in methods and path != "/events":
                status, answer = self.get("api/v1" + path.replace("{job_id}", job_id))
                self.assertEqual(status, 200, path)
                self.conforms(answer, self.schema_of(path, "get", 200), path)
        status, job = self.get("api/v1/jobs/" + job_id)
        self.assertTrue(job["files"], "a job's own route gives its files")
        status, answer = self.get("api/v1/jobs/00000000-0000-0000-0000-000000000000")
        self.assertEqual(status, 404)
        self.conforms(answer, self.schema_of("/jobs/{job_id}", "get", 404), "no such job")
        status, heads = self.get("api/v1/heads")
        self.assertEqual([head["state"] for head in heads], ["passed", "empty", "empty"])

        # Every POST: 401 without the token, and nothing happens.
        for path, documented in (("/start", "/start"), ("/heads/1/rerun", "/heads/{board}/rerun")):
            for token in (None, "wrong"):
                status, answer = self.call("POST", "api/v1" + path, token)
                self.assertEqual(status, 401, path)
                self.conforms(answer, self.schema_of(documented, "post", 401), path)
        # A POST that does not say its body's length is told so, not left to wait.
        status, answer = self.post_without_length("api/v1/start", TOKEN)
        self.assertEqual(status, 411)
        self.assertIn("Content-Length", answer["error"])
        status, answer = self.call("POST", "api/v1/start", TOKEN)
        self.assertEqual(status, 200)
        self.conforms(answer, self.schema_of("/start", "post", 200), "/start")
        status, answer = self.call("POST", "api/v1/heads/2/rerun", TOKEN)
        self.assertEqual(status, 409, "head 2 is empty, not done")
        self.conforms(answer, self.schema_of("/heads/{board}/rerun", "post", 409), "rerun")
        self.assertEqual(self.get("api/v1/heads")[1][0]["state"], "passed", "nothing ran again")

        # A query parameter that is not right: 400, naming it, and nothing else said.
        for query, parameter in (("jobs?limit=0", "limit"), ("jobs?limit=ten", "limit"),
                                 ("jobs?offset=-1", "offset"), ("jobs?mac=02:56", "mac"),
                                 ("jobs?since=yesterday", "since"), ("jobs?result=great", "result"),
                                 ("jobs?board=0", "board"), ("jobs?format=xml", "format"),
                                 ("jobs?colour=red", "colour"), ("jobs?serial=a&serial=b", "serial"),
                                 ("summary?until=2026-13-01", "until"),
                                 ("summary?format=csv", "list"), ("pools?station=x", "station"),
                                 ("jobs?serial=", "serial"), ("summary?list=hours", "list"),
                                 ("jobs?since=2027-01-02&until=2027-01-01", "until")):
            status, answer = self.get("api/v1/" + query)
            self.assertEqual(status, 400, query)
            self.assertEqual(answer["parameter"], parameter, query)
            self.assertIn(f"'{parameter}'", answer["error"], query)
            path = "/" + query.split("?")[0]
            self.conforms(answer, self.schema_of(path, "get", 400), query)
        # The lists as CSV: a header line, then a line for each.
        with urllib.request.urlopen(self.base + "api/v1/jobs?format=csv", timeout=10) as answer:
            self.assertTrue(answer.headers["Content-Type"].startswith("text/csv"))
            rows = list(csv.reader(io.StringIO(answer.read().decode("utf-8-sig"))))
        self.assertEqual(rows[0][0], "job_id")
        self.assertEqual(len(rows), 1 + len(self.get("api/v1/jobs")[1]["jobs"]))

        # What no route serves: a JSON 404, never a file of the machine's.
        for path in ("api/v1/nothing", "assets/../../../etc/passwd", "assets/%2e%2e/CMakeLists.txt"):
            status, answer = self.get(path)
            self.assertEqual(status, 404, path)
            self.assertIn("error", answer)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--bench-tool", required=True)
    parser.add_argument("--artifacts", required=True)
    parser.add_argument("--wine", action="store_true",
                        help="--cli and --bench-tool are Windows programs, run under Wine")
    ARGS, rest = parser.parse_known_args()
    if webdriver is None or not os.path.exists(DRIVER):
        print("skipped: chromium-driver and python3-selenium are not installed")
        return 77
    program = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
