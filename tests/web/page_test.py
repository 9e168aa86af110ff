#!/usr/bin/python3
"""The page in headless Chromium, driven by Selenium, opened from file://.

    page_test.py PAGE_DIR SOURCE_DIR ARTIFACT_DIR [BIG_MEGABYTES]

The example folder chosen and converted: the console's bytes and text, each
downloaded output file and the zip of them compared with examples/expected;
a failing case shows its report and explanation, in Japanese on the
Japanese page and in English on the English one; a UTF-8 data file shows
its warning; a large data file (BIG_MEGABYTES, 50 by default) converts with the
progress bar seen moving, and a second run of it is canceled; the page's
words in both languages; no request but to file: and blob: URLs. Each step
leaves a screenshot in ARTIFACT_DIR.
"""
import base64
import os
import shutil
import sys
import tempfile
import time
import zipfile
from pathlib import Path

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

page_dir, source_dir, artifacts = Path(sys.argv[1]), Path(sys.argv[2]), Path(sys.argv[3])
big_megabytes = int(sys.argv[4]) if len(sys.argv) > 4 else 50
artifacts.mkdir(parents=True, exist_ok=True)
for old in artifacts.glob("*.png"):
    old.unlink()
scratch = Path(tempfile.mkdtemp(prefix="tormex-page-"))
downloads = scratch / "downloads"
downloads.mkdir()
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what, flush=True)


def browser(lang):
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    for flag in ["--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--disable-default-apps", "--window-size=1200,1400",
                 "--user-data-dir=" + str(scratch / ("profile-" + lang)),
                 "--lang=" + lang, "--enable-precise-memory-info"]:
        options.add_argument(flag)
    # Chromium starts as root only without its sandbox; users are not root.
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.add_experimental_option("prefs", {
        "download.default_directory": str(downloads),
        "download.prompt_for_download": False,
        "intl.accept_languages": lang,
    })
    service = Service(shutil.which("chromedriver") or "/usr/bin/chromedriver")
    driver = webdriver.Chrome(service=service, options=options)
    driver.execute_cdp_cmd("Page.setDownloadBehavior",
                           {"behavior": "allow", "downloadPath": str(downloads)})
    driver.get((page_dir / "index.html").resolve().as_uri())
    return driver


def shot(driver, name):
    driver.save_screenshot(str(artifacts / (name + ".png")))


def state(driver):
    return driver.find_element(By.ID, "status").get_attribute("data-state")


def wait_for_end(driver, timeout):
    WebDriverWait(driver, timeout, poll_frequency=0.2).until(
        lambda d: state(d) in ("statusFinished", "statusStopped", "statusFailed", "statusCanceled"))


def choose_folder(driver, folder):
    driver.find_element(By.ID, "folder").send_keys(str(folder))
    WebDriverWait(driver, 20).until(lambda d: state(d) == "statusReady")


def console_bytes(driver):
    encoded = driver.execute_script("""
        const all = [];
        for (const chunk of window.tormexPageState().console) all.push(...chunk);
        let s = ''; for (const b of all) s += String.fromCharCode(b);
        return btoa(s);""")
    return base64.b64decode(encoded)


def text(driver, element_id):
    return driver.find_element(By.ID, element_id).get_attribute("textContent")


def folder_with(name, files):
    folder = scratch / name
    folder.mkdir()
    for file_name, data in files.items():
        (folder / file_name).write_bytes(data)
    return folder


def wait_for_download(name, timeout=30):
    target = downloads / name
    end = time.time() + timeout
    while time.time() < end:
        if target.exists() and not list(downloads.glob("*.crdownload")):
            return target.read_bytes()
        time.sleep(0.2)
    return None


# The explanation of the failing case (the data file missing), in each
# language of the page.
missing_data = {
    "ja": "tormex: TORMEX.MEM:2:1: エラー: テキストデータファイル \"SOKUTEI.TXT\" に当たるファイルが"
          "ありません: SOKUTEI.TXT は存在しません\n",
    "en": "tormex: TORMEX.MEM:2:1: error: the text data file \"SOKUTEI.TXT\" names no file: "
          "SOKUTEI.TXT does not exist\n",
}

examples = source_dir / "examples"
expected = examples / "expected"
inputs = {p.name: p.read_bytes() for p in examples.iterdir() if p.is_file()}

driver = browser("ja")
try:
    # The page from file://, in Japanese for a Japanese browser.
    WebDriverWait(driver, 20).until(lambda d: state(d) == "statusChoose")
    shot(driver, "01-opened-ja")
    check(driver.find_element(By.ID, "convert").text == "変換する", "the Japanese page's words")

    # The example folder: roles as the settings name them.
    choose_folder(driver, folder_with("example", inputs))
    roles = {row.find_elements(By.TAG_NAME, "td")[0].text: row.find_elements(By.TAG_NAME, "td")[1].text
             for row in driver.find_elements(By.CSS_SELECTOR, "#inputs tbody tr")}
    check(roles.get("TORMEX.MEM") == "設定ファイル", f"TORMEX.MEM as the settings file: {roles}")
    check(roles.get("SOKUTEI.TXT") == "データファイル", f"SOKUTEI.TXT as the data file: {roles}")
    check(roles.get("MODEL.sr") == "ひな形", f"MODEL.sr as the template: {roles}")
    shot(driver, "02-example-chosen")

    # The run: console bytes and text, status, output files and the zip.
    driver.find_element(By.ID, "convert").click()
    wait_for_end(driver, 60)
    shot(driver, "03-example-converted")
    check(state(driver) == "statusFinished", f"the example finished: {state(driver)}")
    want_console = (expected / "console").read_bytes()
    check(console_bytes(driver) == want_console, "the console's bytes are examples/expected/console")
    check(text(driver, "console") == want_console.decode("cp932"), "the console's text")
    check(driver.find_element(By.ID, "errors").is_displayed() and text(driver, "errors-none") == "",
          "the example's warning in its box, without a word of 'none'")
    names = [e.get_attribute("data-name") for e in driver.find_elements(By.CSS_SELECTOR, "#outputs .output")]
    check(names == ["KEKKA.sr", "KEKKA1.sr"], f"the output files listed: {names}")
    for link in driver.find_elements(By.CSS_SELECTOR, "#outputs a.download"):
        link.click()
    for name in ["KEKKA.sr", "KEKKA1.sr"]:
        got = wait_for_download(name)
        check(got == (expected / name).read_bytes(), f"the downloaded {name} is examples/expected/{name}")
    driver.find_element(By.ID, "zip").click()
    archive = wait_for_download("tormex-output.zip")
    check(archive is not None, "the zip was downloaded")
    if archive is not None:
        (scratch / "got.zip").write_bytes(archive)
        with zipfile.ZipFile(scratch / "got.zip") as z:
            check(z.testzip() is None, "the zip's CRCs")
            check(sorted(z.namelist()) == ["KEKKA.sr", "KEKKA1.sr"], f"the zip's names: {z.namelist()}")
            for name in z.namelist():
                check(z.read(name) == (expected / name).read_bytes(), f"{name} in the zip")
    preview = driver.find_element(By.CSS_SELECTOR, '#outputs .output[data-name="KEKKA.sr"] pre').text
    check(preview.startswith("Sorem DATA"), f"the preview of KEKKA.sr: {preview[:40]!r}")
    check(all(e.startswith(("file:", "blob:", "data:")) for e in driver.execute_script(
        "return performance.getEntriesByType('resource').map(e => e.name)")),
        "no request but to file:, blob: and data: URLs")

    # A failing case: the data file that the settings name is missing.
    failing = dict(inputs)
    del failing["SOKUTEI.TXT"]
    failing_folder = folder_with("failing", failing)
    driver.refresh()
    choose_folder(driver, failing_folder)
    check("SOKUTEI.TXT" in text(driver, "missing"), "the missing data file is named")
    driver.find_element(By.ID, "convert").click()
    wait_for_end(driver, 60)
    shot(driver, "04-failing-case")
    check(state(driver) in ("statusFailed", "statusStopped"), f"the failing case's status: {state(driver)}")
    check(text(driver, "console").strip() != "", "the failing case's report on the console")
    check(text(driver, "errors") == missing_data["ja"],
          f"the failing case's explanation in Japanese: {text(driver, 'errors')!r}")
    check(text(driver, "errors-none") == "", "no word of 'none' beside an explanation")

    # A UTF-8 data file: its warning.
    utf8 = dict(inputs)
    utf8["SOKUTEI.TXT"] = inputs["SOKUTEI.TXT"].decode("cp932").encode("utf-8")
    driver.refresh()
    choose_folder(driver, folder_with("utf8", utf8))
    driver.find_element(By.ID, "convert").click()
    wait_for_end(driver, 60)
    shot(driver, "05-utf8-warning")
    check(text(driver, "errors").startswith("tormex: SOKUTEI.TXT: 警告: ファイルは Shift-JIS ではなく "
                                            "UTF-8 で書かれているようです"),
          f"the UTF-8 warning in Japanese: {text(driver, 'errors')!r}")

    # A large data file: the bar moves during the run; a second run canceled.
    lines = [line for line in inputs["SOKUTEI.TXT"].split(b"\r\n") if line.strip()][:2]
    record = b"\r\n".join(lines) + b"\r\n"
    big = dict(inputs)
    big["SOKUTEI.TXT"] = record * (big_megabytes * 1024 * 1024 // len(record))
    driver.refresh()
    choose_folder(driver, folder_with("big", big))
    driver.find_element(By.ID, "convert").click()
    seen = []
    end = time.time() + 600
    while time.time() < end and state(driver) == "statusRunning":
        seen.append(float(driver.find_element(By.ID, "progress").get_attribute("value")))
        if len(seen) == 3:
            shot(driver, "06-large-file-progress")
        time.sleep(0.25)
    wait_for_end(driver, 60)
    moving = sorted(set(v for v in seen if 0 < v < len(big["SOKUTEI.TXT"])))
    check(len(moving) >= 2, f"the progress bar moved: {len(moving)} values between 0 and the end")
    check(state(driver) == "statusFinished", f"the large file finished: {state(driver)}")
    check(text(driver, "errors") == "" and not driver.find_element(By.ID, "errors").is_displayed(),
          "no box of explanations after a run without any")
    check(text(driver, "errors-none") == "説明や警告はありません。",
          f"a run without explanations says so: {text(driver, 'errors-none')!r}")
    run = driver.execute_script("return window.tormexLastRun")
    print(f"{big_megabytes} MB in the page: {run['elapsed'] / 1000:.2f} s, "
          f"worker heap {run['heapBytes'] / 2**20:.0f} MiB", flush=True)
    shot(driver, "07-large-file-converted")
    driver.find_element(By.ID, "convert").click()
    WebDriverWait(driver, 30, poll_frequency=0.05).until(
        lambda d: float(d.find_element(By.ID, "progress").get_attribute("value")) > 0)
    driver.find_element(By.ID, "cancel").click()
    check(state(driver) == "statusCanceled", f"the run was canceled: {state(driver)}")
    check(driver.find_elements(By.CSS_SELECTOR, "#outputs .output") == [], "no outputs after Cancel")
    check(driver.find_element(By.ID, "convert").is_enabled(), "Convert works again after Cancel")
    shot(driver, "08-large-file-canceled")

    # The switch to English.
    driver.find_element(By.ID, "lang-en").click()
    check(driver.find_element(By.ID, "convert").text == "Convert", "the English page's words")
    check(text(driver, "errors-none") == "", "nothing said of explanations after a canceled run")
    shot(driver, "09-english")
finally:
    driver.quit()

# A browser in English opens the page in English.
driver = browser("en-US")
try:
    driver.execute_script("localStorage.clear()")
    driver.refresh()
    WebDriverWait(driver, 20).until(lambda d: state(d) == "statusChoose")
    check(driver.find_element(By.ID, "convert").text == "Convert", "English for an English browser")
    shot(driver, "10-opened-en")
    # The failing case explained in English.
    choose_folder(driver, failing_folder)
    driver.find_element(By.ID, "convert").click()
    wait_for_end(driver, 60)
    shot(driver, "11-failing-case-en")
    check(state(driver) in ("statusFailed", "statusStopped"), f"the failing case's status: {state(driver)}")
    check(text(driver, "errors") == missing_data["en"],
          f"the failing case's explanation in English: {text(driver, 'errors')!r}")
finally:
    driver.quit()

shutil.rmtree(scratch, ignore_errors=True)
if failures:
    print(f"{len(failures)} failures", flush=True)
    sys.exit(1)
print("page: every check passed; screenshots in", artifacts)
