"""The real mivo.exe under wine, its webview played by the runtime double.

Environment (set by CTest): MIVO_EXE, MIVO_DIALOG_TEXT (reads a dialog's texts), MIVO_RUNTIME_DOUBLE
(the double's runtime folder),
MIVO_RUNTIME_DOUBLE_TOO_OLD (the same double with a version older than the host accepts),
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
DIALOG_TEXT = Path(os.environ["MIVO_DIALOG_TEXT"])
RUNTIME = Path(os.environ["MIVO_RUNTIME_DOUBLE"])
RUNTIME_TOO_OLD = Path(os.environ["MIVO_RUNTIME_DOUBLE_TOO_OLD"])
DIST = Path(os.environ["MIVO_PAGE_DIST"])
ICON_DIR = Path(os.environ["MIVO_ICON_DIR"])
ORIGIN = "http://mivo.localhost"
STARTUP_FAILURE = 101
BROWSER_LOST = 1
# The oldest runtime that has everything the host calls without a fallback.
OLDEST_RUNTIME = "111.0.1661.34"
SERVICE_WORKER = ORIGIN + "/service-worker.js"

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
          "navigate_before_filter", "new_window_webview", "late_use", "script_after_navigate")

session = None


def setUpModule():
    global session
    session = WineSession(os.environ["MIVO_WINE_PREFIX"])


def tearDownModule():
    if session:
        session.close()


def offers_service_workers(document_script):
    """Whether a page still sees navigator.serviceWorker after the script, which runs before any of
    the page's: run in node against a navigator shaped as Chromium's, where the property is an
    accessor of Navigator.prototype."""
    program = ("class Navigator {}\n"
               "Object.defineProperty(Navigator.prototype, 'serviceWorker',"
               " {get() { return {}; }, configurable: true, enumerable: true});\n"
               "globalThis.Navigator = Navigator;\n"
               "globalThis.navigator = new Navigator();\n"
               f"{document_script}\n"
               "process.stdout.write(String('serviceWorker' in navigator));\n")
    return subprocess.run(["node", "-e", program], capture_output=True, text=True, check=True).stdout == "true"


def dismiss_failure_dialog(process):
    """Waits for the dialog of a fatal failure, reads its texts (its message, then its button) and
    closes it; None when the process ended without one."""
    dialog = session.wait_for_window("^Error$", process)
    if not dialog:
        return None
    texts = subprocess.run(["wine", str(DIALOG_TEXT), "Error"], env=session.env, capture_output=True, text=True,
                           timeout=120).stdout.splitlines()
    session.press(dialog, "Return")
    return texts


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

    def __init__(self, folder, runtime_folder=RUNTIME, requests=(), failing=None, environment=None):
        folder.mkdir(parents=True, exist_ok=True)
        self.record_path = folder / "record.txt"
        request_list = folder / "requests.txt"
        request_list.write_text("".join(url + "\n" for url in requests))
        self.opened_log = folder / "opened.txt"
        self.process = session.start(EXE, runtime_folder=runtime_folder, record=self.record_path,
                                     requests=request_list, opened_log=self.opened_log, failing=failing,
                                     environment=environment)

    def finish(self, failing=False):
        """failing: the run ends with a failure, whose dialog is read into self.dialog and closed."""
        if failing:
            self.dialog = dismiss_failure_dialog(self.process)
        self.status, self.stderr = finish(self.process)
        self.record = read_record(self.record_path) if self.record_path.exists() else []
        return self

    def values(self, key):
        return [value for name, value in self.record if name == key]

    def value(self, key):
        found = self.values(key)
        return found[-1] if found else None

    def index(self, key, value=None):
        """Where the first record of that key stands; with a value, the first with that value."""
        return next(i for i, (name, v) in enumerate(self.record) if name == key and value in (None, v))

    def assert_kept_to_the_contract(self, case):
        for fault in FAULTS:
            case.assertEqual(self.values(fault), [], fault)

    def opened_in_browser(self):
        return self.opened_log.read_text().split() if self.opened_log.exists() else []

    def body(self, number):
        return Path(f"{self.record_path}.body{number}").read_bytes()


class TestHostWithRuntime(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = Path(tempfile.mkdtemp(prefix="mivo-host-"))
        shutil.rmtree(session.local_app_data() / "com.example.mivo", ignore_errors=True)
        # The worker's request is the service worker's script, which a runtime with the filter by
        # request source hands to the host.
        cls.started = Run(cls.folder / "run", requests=[url for url, _, _ in PATH_TABLE] + ["worker " + SERVICE_WORKER],
                          environment={"MIVO_LOG": "1"}).finish()
        print(f"\nstart-up to first request answered under wine: {cls.started.value('first_answer_ms')} ms",
              file=sys.stderr)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def test_closes_with_status_0_and_keeps_to_the_contract(self):
        self.assertEqual(self.started.status, 0, self.started.stderr)
        self.started.assert_kept_to_the_contract(self)
        self.assertEqual(self.started.value("closing"), "1")

    def test_closes_the_webview_then_the_bridge_then_the_window(self):
        # The controller is closed while the window still stands; when the window goes, the
        # request bridge has gone already.
        self.assertEqual(self.started.values("controller_closed"), ["window 1"])
        self.assertEqual(self.started.values("webview_window_destroyed"), ["controller_closed 1 request_mailbox 0"])
        self.assertLess(self.started.index("closing"), self.started.index("controller_closed"))

    def test_asks_for_the_environment_it_needs(self):
        self.assertEqual(self.started.value("runtime_type"), "1")  # a folder named by the override
        self.assertTrue(self.started.value("engine").endswith(r"\EBWebView\x64\EmbeddedBrowserWebView.dll"))
        data_folder = self.started.value("data_folder")
        self.assertRegex(data_folder, r"^C:\\users\\[^\\]+\\AppData\\Local\\com\.example\.mivo$")
        self.assertTrue((session.local_app_data() / "com.example.mivo").is_dir(), "the data folder is created")
        self.assertEqual(self.started.value("browser_arguments"), BROWSER_ARGUMENTS)
        self.assertEqual(self.started.value("target_version"), OLDEST_RUNTIME)

    def test_sets_up_the_webview_before_the_first_navigation(self):
        self.assertEqual(self.started.value("zoom_control"), "0")
        # Every resource context, every request source, the service worker's included.
        self.assertEqual(self.started.values("source_filter"), [f"0 0xffffffff {ORIGIN}/*"])
        self.assertEqual(self.started.values("filter"), [])
        self.assertEqual(self.started.values("document_script"), [])
        self.assertEqual(self.started.values("not_routed"), [])
        self.assertEqual(self.started.values("navigate"), [f"{ORIGIN}/index.html"])
        navigate = self.started.index("navigate")
        self.assertLess(self.started.index("source_filter"), navigate)
        self.assertEqual(sorted(self.started.values("handler")),
                         ["NavigationStarting", "NewWindowRequested", "PermissionRequested", "ProcessFailed",
                          "WebResourceRequested"])
        self.assertLess(max(i for i, (k, _) in enumerate(self.started.record) if k == "handler"), navigate)

    def test_answers_every_path_from_the_store(self):
        # Request 0 is the first navigation's own; the table follows, then the service worker's.
        expected = ([(f"{ORIGIN}/index.html", PAGE, "text/html")] + PATH_TABLE
                    + [(SERVICE_WORKER, PAGE, "text/javascript")])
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
            f"11 1 {ORIGIN}/index.html",  # MIDI with system-exclusive messages: allowed
            f"0 1 {ORIGIN}/index.html",   # plain MIDI, a kind the SDK does not name: allowed
            f"2 0 {ORIGIN}/index.html",   # camera: left to the webview
            "1 0 http://mivo.localhost.example.org/",  # another host that merely starts alike
            "0 0 http://mivo.localhost.example.org/",
        ]))
        log = self.started.stderr.splitlines()
        self.assertIn(f"mivo: permission of kind 0 granted to {ORIGIN}/index.html", log)
        self.assertIn("mivo: permission of kind 0 left to the webview for http://mivo.localhost.example.org/", log)

    def test_reloads_the_page_when_its_renderer_exits(self):
        self.assertEqual(self.started.values("process_failed"), ["1", "2"])  # exited, then unresponsive
        self.assertEqual(self.started.values("reload"), ["1"])
        self.assertLess(self.started.index("process_failed", "1"), self.started.index("reload"))
        self.assertLess(self.started.index("reload"), self.started.index("process_failed", "2"))

    def test_the_log_goes_to_a_file_in_the_data_folder_too(self):
        # Where a Windows user can read it: stderr reaches no one there.
        log = session.local_app_data() / "com.example.mivo" / "mivo.log"
        logged = log.read_text(encoding="utf-8").splitlines()
        self.assertIn(f"mivo: permission of kind 0 granted to {ORIGIN}/index.html", logged)
        self.assertEqual(logged, [line for line in self.started.stderr.splitlines() if line.startswith("mivo: ")])

    def test_tells_the_webview_when_the_window_moves(self):
        notified = self.started.values("position_notified")
        self.assertIn("move", notified)
        self.assertIn("moving", notified)  # each step of a drag

    def test_sends_links_out_to_the_default_browser(self):
        self.assertEqual(self.started.values("navigation"),
                         [f"0 {ORIGIN}/index.html", "1 https://example.org/mivo/repository"])
        self.assertEqual(self.started.values("new_window"),
                         ["1 https://example.org/mivo/new-window", "1 file:///C:/windows/system32/notepad.exe"])
        # The browser is started by another process, which a loaded machine may take long to run.
        wanted = ["https://example.org/mivo/new-window", "https://example.org/mivo/repository"]
        for _ in range(600):
            if sorted(self.started.opened_in_browser()) == wanted:
                break
            time.sleep(0.1)
        self.assertEqual(sorted(self.started.opened_in_browser()), wanted, "a file address never reaches the shell")
        # Opened once the runtime's event has returned, never inside it.
        self.assertEqual(self.started.values("shell_execute"), ["message loop", "message loop"])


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

    def test_a_missing_or_too_old_runtime_shows_the_dialog_then_ends_with_101(self):
        # A runtime older than the host needs is as good as none: the user is told what to install.
        for runtime_folder in (None, RUNTIME_TOO_OLD):
            with self.subTest(runtime_folder=runtime_folder):
                process = session.start(EXE, runtime_folder=runtime_folder, environment={"MIVO_LOG": "1"})
                try:
                    dialog = session.wait_for_window("^Error$", process)
                    if not dialog:
                        status, stderr = finish(process)
                        self.fail(f"no task dialog titled Error; ended with {status}: {stderr}")
                    self.assertIsNone(process.poll(), "the process waits for the dialog")
                    session.press(dialog, "Return")
                    # Its own dialog is the one: no second follows, and the process ends.
                    status, stderr = finish(process)
                finally:
                    if process.poll() is None:
                        process.kill()
                        process.communicate()
                self.assertEqual(status, STARTUP_FAILURE)
                lines = stderr.strip().splitlines()
                self.assertEqual(lines[-1:],
                                 ["mivo: failed to set up the application: the WebView2 Runtime was not found"])
                if runtime_folder:
                    self.assertRegex(lines[0], r"^mivo: runtime .*EmbeddedBrowserWebView\.dll of version "
                                               rf"110\.0\.1587\.69 passed over: the oldest usable is {OLDEST_RUNTIME}$")

    def test_without_the_filter_by_source_the_page_is_kept_from_asking_for_a_service_worker(self):
        # A runtime without ICoreWebView2_22: its filter never sees the worker's script, which
        # would go to the network, so the page must not ask.
        run = Run(self.folder / "run", requests=["worker " + SERVICE_WORKER],
                  environment={"MIVO_DOUBLE_WEBVIEW": "classic"}).finish()
        self.assertEqual(run.status, 0, run.stderr)
        run.assert_kept_to_the_contract(self)
        self.assertEqual(run.values("filter"), [f"0 {ORIGIN}/*"])
        self.assertEqual(run.values("source_filter"), [])
        self.assertEqual(run.values("not_routed"), [SERVICE_WORKER])
        scripts = run.values("document_script")
        self.assertEqual(len(scripts), 1)
        self.assertLess(run.index("document_script"), run.index("navigate"))
        self.assertTrue(offers_service_workers(""), "the navigator as the page would see it")
        self.assertFalse(offers_service_workers(scripts[0]))

    def test_a_window_closed_while_the_webview_is_created_ends_as_a_plain_quit(self):
        # Closed before the environment is ready, whose answer then comes for a window that is gone;
        # or before the controller is ready, which the runtime then aborts, and answers once more.
        for scenario in ("close_before_environment", "close_before_controller"):
            with self.subTest(scenario=scenario):
                run = Run(self.folder / scenario, environment={"MIVO_DOUBLE_SCENARIO": scenario}).finish()
                self.assertEqual((run.status, run.stderr), (0, ""))
                run.assert_kept_to_the_contract(self)
                self.assertEqual(run.values("navigate"), [])
                if scenario == "close_before_environment":
                    self.assertIsNone(run.value("client_at_creation"), "no webview is asked for")
                else:
                    self.assertEqual(run.values("creation_aborted"), ["1"])

    def test_a_browser_process_that_ends_ends_the_run_with_status_1_and_says_so(self):
        # Also a renderer that ends again within 10 s of the reload that followed its first end:
        # one reload, and no loop of them.
        cases = [("browser_exits", ["0"], [],
                  "the WebView2 browser process ended unexpectedly"),
                 ("renderer_exits_twice", ["1", "1"], ["1"],
                  "the page's renderer process ended again within 10 s of reloading the page")]
        for scenario, failures, reloads, message in cases:
            with self.subTest(scenario=scenario):
                run = Run(self.folder / scenario, environment={"MIVO_DOUBLE_SCENARIO": scenario}).finish(failing=True)
                self.assertEqual(run.status, BROWSER_LOST)
                self.assertEqual(run.stderr.strip().splitlines(), [f"mivo: failed to run the application: {message}"])
                self.assertEqual(run.dialog, [f"Failed to run the application: {message}", "OK"])
                run.assert_kept_to_the_contract(self)
                self.assertEqual(run.values("process_failed"), failures)
                self.assertEqual(run.values("reload"), reloads)
                self.assertEqual(run.values("controller_closed"), ["window 1"])
                self.assertIsNone(run.value("closing"), "the host ended the run itself")

    def test_names_itself_to_the_taskbar_before_its_window_exists(self):
        # Wine only notes the call, in its own log, beside each window it creates.
        run = Run(self.folder / "run", environment={"WINEDEBUG": "-all,fixme+shcore,trace+win"}).finish()
        self.assertEqual(run.status, 0, run.stderr)
        lines = run.stderr.splitlines()
        named = [i for i, line in enumerate(lines)
                 if 'SetCurrentProcessExplicitAppUserModelID L"com.example.mivo"' in line]
        created = [i for i, line in enumerate(lines) if 'WIN_CreateWindowEx L"Mivo" L"Mivo.MainWindow"' in line]
        self.assertEqual(len(named), 1, "named once")
        self.assertEqual(len(created), 1)
        self.assertLess(named[0], created[0])

    def test_a_relative_runtime_folder_is_read_from_the_executables_folder(self):
        # Not from the folder the program was started in, which the test runner sets elsewhere.
        relative = os.path.relpath(RUNTIME, EXE.parent).replace("/", "\\")
        self.assertFalse(Path(relative).is_absolute())
        run = Run(self.folder / "run", runtime_folder=None,
                  environment={"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER": relative}).finish()
        self.assertEqual(run.status, 0, run.stderr)
        self.assertEqual(run.value("runtime_type"), "1")  # a folder named by the override
        self.assertEqual(run.value("engine"), to_windows_path(RUNTIME / "EBWebView/x64/EmbeddedBrowserWebView.dll"))

    def test_a_failed_creation_in_the_runtime_fails_the_start_with_101(self):
        cases = [("environment", "cannot create the WebView2 environment: 0x80004005"),
                 ("controller", "cannot create the webview: 0x80004005")]
        for failing, message in cases:
            with self.subTest(failing=failing):
                run = Run(self.folder / failing, failing=failing).finish(failing=True)
                self.assertEqual(run.status, STARTUP_FAILURE)
                self.assertEqual(run.stderr.strip().splitlines(),
                                 [f"mivo: failed to set up the application: {message}"])
                self.assertEqual(run.dialog, [f"Failed to set up the application: {message}", "OK"])
                self.assertEqual(run.values("navigate"), [])

    def test_an_uncreatable_data_folder_fails_the_start_with_101(self):
        data_folder = session.local_app_data() / "com.example.mivo"
        shutil.rmtree(data_folder, ignore_errors=True)
        data_folder.write_text("a file where the folder belongs")
        try:
            run = Run(self.folder / "run").finish(failing=True)
        finally:
            data_folder.unlink()
        self.assertEqual(run.status, STARTUP_FAILURE)
        lines = run.stderr.strip().splitlines()
        self.assertEqual(len(lines), 1, run.stderr)
        self.assertRegex(lines[0], r"^mivo: failed to set up the application: cannot create the data folder .*com\.example\.mivo")
        self.assertEqual(run.dialog, ["F" + lines[0].removeprefix("mivo: f"), "OK"])
        self.assertEqual(run.record, [], "no environment is asked for without its data folder")


if __name__ == "__main__":
    unittest.main(verbosity=2)
