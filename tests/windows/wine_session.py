"""mivo.exe under wine on a private X display, with the WebView2 runtime double.

One session per test run: an Xvfb display, a wine prefix made once (wineboot takes about 25 s)
and kept in the build folder, and one persistent wineserver for the whole run, so that a program
started while the previous one's server winds down still gets its window.
"""

import atexit
import os
import pwd
import shutil
import subprocess
import tempfile
import time
from pathlib import Path

# Wine's own prompts to install Mono and Gecko would wait for a click that never comes.
WINE_DLL_OVERRIDES = "mscoree,mshtml="


def to_windows_path(path):
    """Wine shows the Unix root as drive Z:."""
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


class WineSession:
    def __init__(self, prefix):
        for tool in ("wine", "wineboot", "wineserver", "Xvfb", "xdotool"):
            if not shutil.which(tool):
                raise RuntimeError(f"{tool} is missing: run scripts/setup.sh")
        self.prefix = Path(prefix).resolve()  # wine takes only an absolute prefix
        self.scratch = Path(tempfile.mkdtemp(prefix="mivo-wine-"))
        self.display = self._start_display()
        self.env = dict(os.environ, WINEPREFIX=str(self.prefix), WINEDEBUG="-all",
                        WINEDLLOVERRIDES=WINE_DLL_OVERRIDES, DISPLAY=self.display)
        for name in ("WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", "WAYLAND_DISPLAY"):
            self.env.pop(name, None)
        if not (self.prefix / "system.reg").exists():
            subprocess.run(["wineboot", "-i"], env=self.env, check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
            subprocess.run(["wineserver", "-w"], env=self.env, check=True, timeout=120)
        # Its output is not the test's: a server left behind must not hold the runner's pipes open.
        self.server = subprocess.Popen(["wineserver", "-p", "-f"], env=self.env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        atexit.register(self.close)
        # No window manager on Xvfb: without this every close waits for one.
        self.reg("add", r"HKCU\Software\Wine\X11 Driver", "/v", "Managed", "/d", "N", "/f")
        # What the default browser is asked to open is written down instead, in the file that the
        # program which asked names in its environment.
        browser = self.scratch / "browser.sh"
        browser.write_text('#!/bin/sh\nprintf "%s\\n" "$1" >> "${MIVO_OPENED_LOG:-/dev/null}"\n')
        browser.chmod(0o755)
        self.reg("add", r"HKCU\Software\Wine\WineBrowser", "/v", "Browsers", "/d", str(browser), "/f")

    def _start_display(self):
        for number in range(140, 240):
            if Path(f"/tmp/.X11-unix/X{number}").exists() or Path(f"/tmp/.X{number}-lock").exists():
                continue
            display = f":{number}"
            self.xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1600x1200x24", "-nolisten", "tcp"],
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            for _ in range(50):
                if Path(f"/tmp/.X11-unix/X{number}").exists():
                    return display
                if self.xvfb.poll() is not None:
                    break
                time.sleep(0.1)
            self.xvfb.kill()
        raise RuntimeError("no free X display for Xvfb")

    def reg(self, *arguments):
        subprocess.run(["wine", "reg", *arguments], env=self.env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)

    def local_app_data(self):
        user = pwd.getpwuid(os.getuid()).pw_name  # wine names the profile after the Unix user
        return self.prefix / "drive_c" / "users" / user / "AppData" / "Local"

    def start(self, exe, runtime_folder=None, record=None, requests=None, opened_log=None, failing=None,
              environment=None):
        """Starts mivo.exe; runtime_folder None leaves the runtime to the registry; failing names
        a creation the double reports as failed; environment adds variables as they stand."""
        env = dict(self.env)
        if failing:
            env["MIVO_DOUBLE_FAIL"] = failing
        if opened_log:
            env["MIVO_OPENED_LOG"] = str(opened_log)
        if runtime_folder:
            env["WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"] = to_windows_path(runtime_folder)
        if record:
            env["MIVO_DOUBLE_RECORD"] = to_windows_path(record)
        if requests:
            env["MIVO_DOUBLE_REQUESTS"] = to_windows_path(requests)
        env.update(environment or {})
        return subprocess.Popen(["wine", str(exe)], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                text=True)

    def windows_named(self, name):
        """Mapped windows only: one that exists but is not yet shown cannot take the focus."""
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name], env=self.env,
                               capture_output=True, text=True)
        return found.stdout.split()

    def wait_for_window(self, name, process):
        """The first shown window of that title, or None once the process has ended without one."""
        for _ in range(600):  # until it shows, however loaded the machine
            found = self.windows_named(name)
            if found or process.poll() is not None:
                return found[0] if found else None
            time.sleep(0.1)
        return None

    def press(self, window, key):
        # Keys go to the focused window; there is no window manager to activate one, and a window
        # just shown may refuse the focus for a moment.
        for _ in range(50):
            focus = subprocess.run(["xdotool", "windowfocus", "--sync", window], env=self.env,
                                   capture_output=True, timeout=10)
            if focus.returncode == 0:
                break
            time.sleep(0.1)
        else:
            raise RuntimeError(f"window {window} does not take the focus")
        subprocess.run(["xdotool", "key", key], env=self.env, check=True, timeout=10)

    def close(self):
        if self.xvfb.poll() is not None:
            return  # closed already
        subprocess.run(["wineserver", "-k"], env=self.env, timeout=60)
        self.server.wait(timeout=60)
        self.xvfb.kill()
        self.xvfb.wait()
        shutil.rmtree(self.scratch, ignore_errors=True)


def read_record(path):
    """The double's record: (key, value) pairs in the order they happened."""
    pairs = []
    for line in Path(path).read_text(encoding="utf-8").splitlines():
        key, _, value = line.partition("\t")
        pairs.append((key, value))
    return pairs
