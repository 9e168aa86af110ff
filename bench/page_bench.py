#!/usr/bin/python3
"""One conversion in the page in headless Chromium: the folder RUN_DIR
chosen, Convert clicked, the end waited for. Prints, tab-separated: the
seconds from the click to the page's "finished", the seconds the worker's
program ran, the peak resident memory of the browser's page process (KiB,
its VmHWM, where the worker runs), the page's peak JavaScript heap
(performance.memory, sampled) and the worker's WebAssembly memory (bytes).

    page_bench.py PAGE_DIR RUN_DIR
"""
import os
import shutil
import sys
import tempfile
import time
from pathlib import Path

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

page_dir, run_dir = Path(sys.argv[1]), Path(sys.argv[2])
profile = tempfile.mkdtemp(prefix="tormex-bench-")
options = webdriver.ChromeOptions()
options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
for flag in ["--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             "--user-data-dir=" + profile, "--enable-precise-memory-info"]:
    options.add_argument(flag)
if hasattr(os, "geteuid") and os.geteuid() == 0:
    options.add_argument("--no-sandbox")
driver = webdriver.Chrome(service=Service(shutil.which("chromedriver") or "/usr/bin/chromedriver"),
                          options=options)


def descendants(pid):
    out = []
    for task in Path(f"/proc/{pid}/task").glob("*"):
        try:
            children = (task / "children").read_text().split()
        except OSError:
            continue
        for child in children:
            out.append(int(child))
            out.extend(descendants(int(child)))
    return out


def renderer_peak_kib():
    peak = 0
    for pid in descendants(driver.service.process.pid):
        try:
            if b"--type=renderer" not in Path(f"/proc/{pid}/cmdline").read_bytes():
                continue
            for line in Path(f"/proc/{pid}/status").read_text().splitlines():
                if line.startswith("VmHWM:"):
                    peak = max(peak, int(line.split()[1]))
        except OSError:
            pass
    return peak


try:
    driver.get((page_dir / "index.html").resolve().as_uri())
    state = lambda d: d.find_element(By.ID, "status").get_attribute("data-state")
    driver.find_element(By.ID, "folder").send_keys(str(run_dir))
    WebDriverWait(driver, 60).until(lambda d: state(d) == "statusReady")
    driver.execute_script("""
        window.benchHeap = 0;
        window.benchTimer = setInterval(() => {
          if (performance.memory) window.benchHeap = Math.max(window.benchHeap, performance.memory.usedJSHeapSize);
        }, 50);""")
    start = time.monotonic()
    driver.find_element(By.ID, "convert").click()
    WebDriverWait(driver, 1800, poll_frequency=0.05).until(
        lambda d: state(d) in ("statusFinished", "statusStopped", "statusFailed"))
    wall = time.monotonic() - start
    if state(driver) != "statusFinished":
        sys.exit(f"the page's run ended: {state(driver)}")
    run = driver.execute_script("clearInterval(window.benchTimer); return window.tormexLastRun")
    heap = driver.execute_script("return window.benchHeap")
    print(f"{wall:.3f}\t{run['elapsed'] / 1000:.3f}\t{renderer_peak_kib()}\t{heap}\t{run['heapBytes']}")
finally:
    driver.quit()
    shutil.rmtree(profile, ignore_errors=True)
