#!/usr/bin/python3
"""first-paint benchmark: the operator page (a station of 4 heads on a bench of its own) and the
line's dashboard (veldmark-cli serve on the same store) loaded in headless Chromium from
127.0.0.1, each --runs times in a new browser (nothing cached): the browser's own first paint and
first contentful paint, medians, beside the floor, a one-line page served by Python's own HTTP
server on 127.0.0.1.

    first_paint.py --cli VELDMARK-CLI --bench-tool TQ5BENCH [--runs N]

Run by Debian's /usr/bin/python3 (apt-get install chromium chromium-driver python3-selenium)."""

import argparse
import http.server
import json
import os
import shutil
import statistics
import subprocess
import tempfile
import threading
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

DRIVER = "/usr/bin/chromedriver"


def paints(url):
    """The first paint and first contentful paint of url in a new headless browser, in ms."""
    profile = tempfile.mkdtemp(prefix="first-paint-chromium-")  # nothing in the home folder
    options = webdriver.ChromeOptions()
    for option in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                   "--window-size=1280,900", "--disable-breakpad", "--disable-crash-reporter",
                   f"--user-data-dir={profile}"):
        options.add_argument(option)
    service = Service(DRIVER, env=dict(os.environ, HOME=profile, XDG_CONFIG_HOME=profile))
    browser = webdriver.Chrome(service=service, options=options)
    try:
        browser.get(url)
        deadline = time.time() + 10
        while time.time() < deadline:
            entries = browser.execute_script(
                "return performance.getEntriesByType('paint').map(e => [e.name, e.startTime])")
            found = dict(entries)
            if "first-contentful-paint" in found:
                return found.get("first-paint", found["first-contentful-paint"]), \
                    found["first-contentful-paint"]
            time.sleep(0.05)
        raise RuntimeError(f"{url}: no paint")
    finally:
        browser.quit()
        shutil.rmtree(profile, ignore_errors=True)


def run(command, env):
    subprocess.run(command, env=env, check=True, capture_output=True)


def served(process):
    for line in process.stdout:
        if '"type":"web"' in line:
            return json.loads(line)["url"]
    raise RuntimeError("no page served")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--bench-tool", required=True)
    parser.add_argument("--runs", type=int, default=7)
    args = parser.parse_args()
    folder = tempfile.mkdtemp(prefix="first-paint-")
    env = dict(os.environ, TQ5LINK_BENCH=os.path.join(folder, "bench"),
               VELDMARK_REGISTRY=os.path.join(folder, "registry.reg"),
               XDG_STATE_HOME=os.path.join(folder, "state"))
    store = "sqlite:" + os.path.join(folder, "store.db")
    processes = []
    try:
        run([args.bench_tool, "sdk", "--sdk", os.path.join(folder, "sdk"), "--registry",
             env["VELDMARK_REGISTRY"]], env)
        run([args.bench_tool, "create", "--numbers", "1,2,3,4"], env)
        with open(os.path.join(folder, "image.bin"), "wb") as image:
            image.write(bytes(range(256)) * 256)
        with open(os.path.join(folder, "krv.toml"), "w") as recipe:
            recipe.write('name = "krv"\nuimage = "image.bin"\n')
        run([args.cli, "--store", store, "recipe", "add", os.path.join(folder, "krv.toml")], env)
        station = subprocess.Popen(
            [args.cli, "--json", "--store", store, "--station", "paint", "station", "--recipe",
             "krv", "--heads", "1-4", "--http", "127.0.0.1:0"],
            env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL, text=True)
        processes.append(station)
        operator = served(station)
        time.sleep(3)  # the boards passed: the page shows four tiles with their results
        dashboard = subprocess.Popen(
            [args.cli, "--json", "--store", store, "serve", "--http", "127.0.0.1:0"],
            env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL, text=True)
        processes.append(dashboard)
        line = served(dashboard) + "line"

        floor_folder = os.path.join(folder, "floor")
        os.makedirs(floor_folder)
        with open(os.path.join(floor_folder, "index.html"), "w") as page:
            page.write("<!DOCTYPE html><html><head><meta charset=utf-8><title>floor</title>"
                       "</head><body><p>one line</p></body></html>")
        handler = lambda *a: http.server.SimpleHTTPRequestHandler(  # noqa: E731
            *a, directory=floor_folder)
        http.server.SimpleHTTPRequestHandler.log_message = lambda *a: None
        floor_server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=floor_server.serve_forever, daemon=True).start()
        floor = f"http://127.0.0.1:{floor_server.server_address[1]}/index.html"

        print(f"\n## First paint in headless Chromium from 127.0.0.1, medians of {args.runs} "
              "(a new browser each time)\n")
        print("| page | first paint | first contentful paint | target |")
        print("|---|---|---|---|")
        for name, url in (("floor: a one-line page, Python's HTTP server", floor),
                          ("the operator page (/), 4 heads", operator),
                          ("the line's dashboard (/line)", line)):
            measured = [paints(url) for _ in range(args.runs)]
            first = statistics.median(m[0] for m in measured)
            contentful = statistics.median(m[1] for m in measured)
            target = "" if name.startswith("floor") else "≤ 500 ms"
            print(f"| {name} | {first:.0f} ms | {contentful:.0f} ms | {target} |")
        floor_server.shutdown()
    finally:
        for process in processes:
            process.terminate()
            process.wait(30)
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
