"""The real mivo.exe under wine, its webview played by the runtime double.

Environment (set by CTest): MIVO_EXE, MIVO_RUNTIME_DOUBLE (the double's runtime folder),
MIVO_PAGE_DIST (the bundled page the executable must serve), MIVO_ICON_DIR (the icon's images as
drawn at build time), MIVO_WINE_PREFIX.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).parent))
from wine_session import WineSession, read_record, to_windows_path  # noqa: E402

EXE = Path(os.environ["MIVO_EXE"])
RUNTIME = Path(os.environ["MIVO_RUNTIME_DOUBLE"])
DIST = Path(os.environ["MIVO_PAGE_DIST"])
ICON_DIR = Path(os.environ["MIVO_ICON_DIR"])
ORIGIN = "http://mivo.localhost"
STARTUP_FAILURE = 101

PAGE = (DIST / "index.html").read_bytes()
MANIFEST = (DIST / "manifest.json").read_bytes()

# Each address the webview may ask for: what it is answered with, and as what type.
PATH_TABLE = [
    (ORIGIN, PAGE, "text/html"),
    (ORIGIN + "/", PAGE, "text/html"),
    (ORIGIN + "/index.html", PAGE, "text/html"),
    (ORIGIN + "/index.html/", PAGE, "text/html"),
    (ORIGIN + "/./index.html", PAGE, "text/html"),
    (ORIGIN + "/index", PAGE, "text/html"),
    (ORIGIN + "/index.html?x=1#top", PAGE, "text/html"),
    (ORIGIN + "/manifest.json", MANIFEST, "application/json"),
    (ORIGIN + "/%6Danifest.json", MANIFEST, "application/json"),
    (ORIGIN + "/MANIFEST.JSON", PAGE, "text/html"),
    (ORIGIN + "/app.html", PAGE, "text/html"),
    (ORIGIN + "/service-worker.js", PAGE, "text/javascript"),
    (ORIGIN + "/favicon.ico", PAGE, "image/vnd.microsoft.icon"),
]

BROWSER_ARGUMENTS = ("--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
                     "--autoplay-policy=no-user-gesture-required")
# What the double records only when the host breaks the contract.
FAULTS = ("unexpected", "wrong_thread", "host_interface_missing", "completed_twice", "late_response",
          "navigate_before_filter", "new_window_webview")

session = None


def setUpModule():
    global session
    session = WineSession(os.environ["MIVO_WINE_PREFIX"])


def tearDownModule():
    if session:
        session.close()


def finish(process, timeout=90):
    try:
        stdout, stderr = process.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        stdout, stderr = process.communicate()
        raise AssertionError(f"mivo.exe did not end within {timeout} s; stderr: {stderr}")
    return process.returncode, stderr


class Run:
    """One start of mivo.exe with the double, and what the double recorded of it."""

    def __init__(self, folder, runtime_folder=RUNTIME, requests=(), failing=None):
        folder.mkdir(parents=True, exist_ok=True)
        self.record_path = folder / "record.txt"
        request_list = folder / "requests.txt"
        request_list.write_text("".join(url + "\n" for url in requests))
        self.opened_log = folder / "opened.txt"
        self.process = session.start(EXE, runtime_folder=runtime_folder, record=self.record_path,
                                     requests=request_list, opened_log=self.opened_log, failing=failing)

    def finish(self):
        self.status, self.stderr = finish(self.process)
        self.record = read_record(self.record_path) if self.record_path.exists() else []
        return self

    def values(self, key):
        return [value for name, value in self.record if name == key]

    def value(self, key):
        found = self.values(key)
        return found[-1] if found else None

    def index(self, key):
        return [name for name, _ in self.record].index(key)

    def opened_in_browser(self):
        return self.opened_log.read_text().split() if self.opened_log.exists() else []

    def body(self, number):
        return Path(f"{self.record_path}.body{number}").read_bytes()


class TestHostWithRuntime(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = Path(tempfile.mkdtemp(prefix="mivo-host-"))
        shutil.rmtree(session.local_app_data() / "com.example.mivo", ignore_errors=True)
        cls.started = Run(cls.folder / "run", requests=[url for url, _, _ in PATH_TABLE]).finish()
        print(f"\nstart-up to first request answered under wine: {cls.started.value('first_answer_ms')} ms",
              file=sys.stderr)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def test_closes_with_status_0_and_keeps_to_the_contract(self):
        self.assertEqual(self.started.status, 0, self.started.stderr)
        for fault in FAULTS:
            self.assertEqual(self.started.values(fault), [], fault)
        self.assertEqual(self.started.value("closing"), "1")
        self.assertEqual(self.started.value("controller_closed"), "1")

    def test_asks_for_the_environment_it_needs(self):
        self.assertEqual(self.started.value("runtime_type"), "1")  # a folder named by the override
        self.assertTrue(self.started.value("engine").endswith(r"\EBWebView\x64\EmbeddedBrowserWebView.dll"))
        data_folder = self.started.value("data_folder")
        self.assertRegex(data_folder, r"^C:\\users\\[^\\]+\\AppData\\Local\\com\.example\.mivo$")
        self.assertTrue((session.local_app_data() / "com.example.mivo").is_dir(), "the data folder is created")
        self.assertEqual(self.started.value("browser_arguments"), BROWSER_ARGUMENTS)
        self.assertRegex(self.started.value("target_version"), r"^\d+\.\d+\.\d+\.\d+$")

    def test_sets_up_the_webview_before_the_first_navigation(self):
        self.assertEqual(self.started.value("zoom_control"), "0")
        self.assertEqual(self.started.values("filter"), [f"0 {ORIGIN}/*"])  # every resource context
        self.assertEqual(self.started.values("navigate"), [f"{ORIGIN}/index.html"])
        navigate = self.started.index("navigate")
        self.assertLess(self.started.index("filter"), navigate)
        self.assertEqual(sorted(self.started.values("handler")),
                         ["NavigationStarting", "NewWindowRequested", "PermissionRequested", "WebResourceRequested"])
        self.assertLess(max(i for i, (k, _) in enumerate(self.started.record) if k == "handler"), navigate)

    def test_answers_every_path_from_the_store(self):
        # Request 0 is the first navigation's own; the table follows.
        expected = [(f"{ORIGIN}/index.html", PAGE, "text/html")] + PATH_TABLE
        self.assertEqual(self.started.value("requests"), str(len(expected)))
        answers = {int(v.split()[0]): v.split(maxsplit=1)[1] for v in self.started.values("answer")}
        headers = {}
        for value in self.started.values("header"):
            number, line = value.split(" ", 1)
            headers.setdefault(int(number), []).append(line)
        for number, (url, body, content_type) in enumerate(expected):
            with self.subTest(url=url):
                self.assertEqual(answers.get(number), "200 OK")
                self.assertEqual(headers.get(number),
                                 [f"Access-Control-Allow-Origin: {ORIGIN}", f"Content-Type: {content_type}"])
                self.assertEqual(self.started.body(number), body)

    def test_window_has_its_size_its_minimum_and_no_maximum(self):
        self.assertEqual(self.started.value("window_title"), "Mivo")
        self.assertEqual(self.started.value("client_at_creation"), "480x820")
        self.assertEqual(self.started.value("client"), "480x820")
        self.assertEqual(self.started.value("client_after_shrink"), "380x600")
        width, height = map(int, self.started.value("client_after_grow").split("x"))
        self.assertGreater(width, 900)
        self.assertGreater(height, 900)
        # The webview follows the window: its first bounds, then one per resize.
        self.assertEqual(self.started.values("bounds"), ["480x820", "380x600", self.started.value("client_after_grow")])

    def test_hands_the_keyboard_focus_to_the_page(self):
        # At start, and again when the window takes the focus back (the double moves it away and back).
        moves = [i for i, (key, _) in enumerate(self.started.record) if key == "move_focus"]
        self.assertEqual([self.started.record[i][1] for i in moves], ["0", "0"])  # programmatic
        self.assertLess(moves[0], self.started.index("navigate"))
        self.assertGreater(moves[1], self.started.index("refocus"))

    def test_window_icon_has_the_pixels_of_the_32_pixel_image(self):
        self.assertEqual(self.started.value("window_icon"), "32x32")
        bgra = Path(f"{self.started.record_path}.icon").read_bytes()
        rgba = bytearray(bgra)
        rgba[0::4], rgba[2::4] = bgra[2::4], bgra[0::4]
        drawn = subprocess.run(["convert", str(ICON_DIR / "mivo-32.png"), "rgba:-"],
                               capture_output=True, check=True).stdout
        self.assertEqual(len(rgba), 32 * 32 * 4)
        self.assertEqual(bytes(rgba), drawn)

    def test_grants_microphone_and_midi_to_the_page_only(self):
        self.assertEqual(sorted(self.started.values("permission")), sorted([
            f"1 1 {ORIGIN}/index.html",   # microphone: allowed
            f"11 1 {ORIGIN}/index.html",  # MIDI: allowed
            f"2 0 {ORIGIN}/index.html",   # camera: left to the webview
            "1 0 http://mivo.localhost.example.org/",  # another host that merely starts alike
        ]))

    def test_sends_links_out_to_the_default_browser(self):
        self.assertEqual(self.started.values("navigation"),
                         [f"0 {ORIGIN}/index.html", "1 https://example.org/mivo/repository"])
        self.assertEqual(self.started.values("new_window"),
                         ["1 https://example.org/mivo/new-window", "1 file:///C:/windows/system32/notepad.exe"])
        # The browser is started by another process: give it a moment.
        wanted = ["https://example.org/mivo/new-window", "https://example.org/mivo/repository"]
        for _ in range(100):
            if sorted(self.started.opened_in_browser()) == wanted:
                break
            time.sleep(0.1)
        self.assertEqual(sorted(self.started.opened_in_browser()), wanted, "a file address never reaches the shell")


class TestHostStarts(unittest.TestCase):
    def setUp(self):
        self.folder = Path(tempfile.mkdtemp(prefix="mivo-host-"))

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def test_two_instances_run_side_by_side(self):
        runs = [Run(self.folder / f"run{i}", requests=[f"{ORIGIN}/manifest.json"]) for i in range(2)]
        for run in runs:
            run.finish()
            self.assertEqual(run.status, 0, run.stderr)
            self.assertEqual(run.value("closing"), "1")
            self.assertEqual(run.body(1), MANIFEST)

    def test_finds_the_newest_installed_runtime(self):
        # EdgeUpdate files the runtime's version folder per machine (its 32-bit view) and per user.
        key = r"Software\Microsoft\EdgeUpdate\ClientState\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
        cases = [("99.0.1.0", "120.0.5.0", "120.0.5.0"), ("121.0.2.0", "120.0.5.0", "121.0.2.0")]
        for machine_version, user_version, chosen in cases:
            with self.subTest(machine=machine_version, user=user_version):
                for version in (machine_version, user_version):
                    shutil.copytree(RUNTIME, self.folder / version, dirs_exist_ok=True)
                session.reg("add", "HKLM\\" + key, "/v", "EBWebView", "/d",
                            to_windows_path(self.folder / machine_version), "/reg:32", "/f")
                session.reg("add", "HKCU\\" + key, "/v", "EBWebView", "/d",
                            to_windows_path(self.folder / user_version), "/f")
                try:
                    run = Run(self.folder / f"run-{chosen}", runtime_folder=None).finish()
                finally:
                    session.reg("delete", "HKLM\\" + key, "/reg:32", "/f")
                    session.reg("delete", "HKCU\\" + key, "/f")
                self.assertEqual(run.status, 0, run.stderr)
                self.assertEqual(run.value("runtime_type"), "0")  # installed
                self.assertIn(f"\\{chosen}\\EBWebView\\", run.value("engine"))

    def test_missing_runtime_shows_the_dialog_then_ends_with_101(self):
        process = session.start(EXE, runtime_folder=None)
        try:
            dialog = []
            for _ in range(150):
                dialog = session.windows_named("^Error$")
                if dialog or process.poll() is not None:
                    break
                time.sleep(0.1)
            self.assertTrue(dialog, "the task dialog titled Error")
            self.assertIsNone(process.poll(), "the process waits for the dialog")
            session.press(dialog[0], "Return")
            status, stderr = finish(process)
        finally:
            if process.poll() is None:
                process.kill()
                process.communicate()
        self.assertEqual(status, STARTUP_FAILURE)
        self.assertEqual(stderr.strip().splitlines(),
                         ["mivo: failed to set up the application: the WebView2 Runtime was not found"])

    def test_a_failed_creation_in_the_runtime_fails_the_start_with_101(self):
        cases = [("environment", "cannot create the WebView2 environment: 0x80004005"),
                 ("controller", "cannot create the webview: 0x80004005")]
        for failing, message in cases:
            with self.subTest(failing=failing):
                run = Run(self.folder / failing, failing=failing).finish()
                self.assertEqual(run.status, STARTUP_FAILURE)
                self.assertEqual(run.stderr.strip().splitlines(),
                                 [f"mivo: failed to set up the application: {message}"])
                self.assertEqual(run.values("navigate"), [])

    def test_an_uncreatable_data_folder_fails_the_start_with_101(self):
        data_folder = session.local_app_data() / "com.example.mivo"
        shutil.rmtree(data_folder, ignore_errors=True)
        data_folder.write_text("a file where the folder belongs")
        try:
            run = Run(self.folder / "run").finish()
        finally:
            data_folder.unlink()
        self.assertEqual(run.status, STARTUP_FAILURE)
        lines = run.stderr.strip().splitlines()
        self.assertEqual(len(lines), 1, run.stderr)
        self.assertRegex(lines[0], r"^mivo: failed to set up the application: cannot create the data folder .*com\.example\.mivo")
        self.assertEqual(run.record, [], "no environment is asked for without its data folder")


if __name__ == "__main__":
    unittest.main(verbosity=2)
