"""The Windows installer under wine: a silent per-user installation, the installed mivo.exe serving
its page to the runtime double, and a silent uninstallation that leaves only the user's data. Also
the installer's own icon.

Environment (set by CTest): MIVO_INSTALLER, MIVO_EXE, MIVO_RUNTIME_DOUBLE, MIVO_PAGE_DIST,
MIVO_ICO, MIVO_VERSION, MIVO_WINE_PREFIX. scripts/package.sh makes the installer.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

import pefile

sys.path.insert(0, str(Path(__file__).parent))
sys.path.insert(0, str(Path(__file__).parent.parent / "packages"))
from made_packages import require  # noqa: E402
from wine_session import WineSession, read_record  # noqa: E402

INSTALLER = Path(os.environ["MIVO_INSTALLER"])
require(INSTALLER)
EXE = Path(os.environ["MIVO_EXE"])
RUNTIME = Path(os.environ["MIVO_RUNTIME_DOUBLE"])
PAGE = (Path(os.environ["MIVO_PAGE_DIST"]) / "index.html").read_bytes()
ICO = Path(os.environ["MIVO_ICO"])
VERSION = os.environ["MIVO_VERSION"]
UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\com.example.mivo"
INSTALLED_FILES = {"mivo.exe", "LICENSE.txt", "uninstall.exe"}
RT_ICON, RT_MANIFEST = 3, 24

session = None


def setUpModule():
    global session
    session = WineSession(os.environ["MIVO_WINE_PREFIX"])
    # Wine would mirror the Start-menu shortcut into this machine's own menu.
    session.env["WINEDLLOVERRIDES"] += ";winemenubuilder.exe=d"


def tearDownModule():
    if session:
        session.close()


def wine(*arguments, timeout=120):
    return subprocess.run(["wine", *arguments], env=session.env, capture_output=True, text=True, timeout=timeout)


def registry_values(key):
    """{name: (type, data)} of a key, or None when reg says there is no such key. Any other failure
    of reg is tried again and then raised with what reg printed: read as "no key" it would stand
    for an uninstallation that never happened."""
    for _ in range(3):
        found = wine("reg", "query", key)
        if found.returncode == 0:
            return {match[1]: (match[2], match[3].rstrip("\r"))
                    for match in re.finditer(r"(?m)^ {4}(\S+) {4}(REG_\w+) {4}(.*)$", found.stdout)}
        if "Unable to find the specified registry key" in found.stdout + found.stderr:
            return None
        time.sleep(1)
    raise AssertionError(f"reg query {key} failed with {found.returncode}: {found.stdout!r} {found.stderr!r}")


def user_files():
    """Every path in the wine user's profile but its temporary folder, where installers unpack and
    the uninstaller leaves the copy of itself that did the work."""
    profile = session.local_app_data().parents[1]
    temporary = to_unix_path(wine("cmd", "/c", "echo %TEMP%").stdout.strip())
    return {path for path in profile.rglob("*") if temporary not in path.parents and path != temporary}


def to_unix_path(windows_path):
    user = session.local_app_data().parents[1].name
    assert windows_path.lower().startswith(f"c:\\users\\{user.lower()}\\"), windows_path
    return session.prefix / "drive_c" / Path(*windows_path.split("\\")[1:])


def wait_for(condition, what, timeout=120):
    # The uninstaller hands its work to a copy of itself in the temporary folder and ends at once:
    # what it does is seen only in its results.
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError(f"{what} did not happen within {timeout} s")
        time.sleep(0.5)


def forget_earlier_installation():
    program_folder = session.local_app_data() / "Programs" / "Mivo"
    shutil.rmtree(program_folder, ignore_errors=True)
    if (session.local_app_data() / "Programs").is_dir() and not any((session.local_app_data() / "Programs").iterdir()):
        (session.local_app_data() / "Programs").rmdir()
    shortcut = start_menu() / "Mivo.lnk"
    shortcut.unlink(missing_ok=True)
    if registry_values(UNINSTALL_KEY) is not None:
        wine("reg", "delete", UNINSTALL_KEY, "/f")


def start_menu():
    return session.local_app_data().parent / "Roaming/Microsoft/Windows/Start Menu/Programs"


class TestInstallUseUninstall(unittest.TestCase):
    def setUp(self):
        self.folder = Path(tempfile.mkdtemp(prefix="mivo-installer-"))
        forget_earlier_installation()
        shutil.rmtree(session.local_app_data() / "com.example.mivo", ignore_errors=True)

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def test_installs_for_the_user_runs_and_uninstalls_all_but_the_data(self):
        before = user_files()

        installation = wine(str(INSTALLER), "/S", timeout=300)
        self.assertEqual(installation.returncode, 0, installation.stderr)

        program_folder = session.local_app_data() / "Programs" / "Mivo"
        self.assertEqual({path.name for path in program_folder.iterdir()}, INSTALLED_FILES)
        self.assertEqual((program_folder / "mivo.exe").read_bytes(), EXE.read_bytes())

        shortcut = start_menu() / "Mivo.lnk"
        self.assertTrue(shortcut.is_file(), shortcut)
        self.assertIn("mivo.exe", shortcut.read_bytes().decode("utf-16-le", errors="ignore")
                      + shortcut.read_bytes().decode("latin-1"))

        values = registry_values(UNINSTALL_KEY)
        location = values["InstallLocation"][1]
        self.assertEqual(to_unix_path(location), program_folder)
        uninstaller = f"{location}\\uninstall.exe"
        self.assertEqual({name: value for name, value in values.items() if name not in ("EstimatedSize",)}, {
            "DisplayName": ("REG_SZ", "Mivo"),
            "DisplayVersion": ("REG_SZ", VERSION),
            "Publisher": ("REG_SZ", "The Mivo developers"),
            "DisplayIcon": ("REG_SZ", f"{location}\\mivo.exe,0"),
            "InstallLocation": ("REG_SZ", location),
            "UninstallString": ("REG_SZ", f'"{uninstaller}"'),
            "QuietUninstallString": ("REG_SZ", f'"{uninstaller}" /S'),
            "NoModify": ("REG_DWORD", "0x1"),
            "NoRepair": ("REG_DWORD", "0x1"),
        })
        self.assertGreater(int(values["EstimatedSize"][1], 16), EXE.stat().st_size // 1024 - 1)

        # The installed program, with the double for its runtime, serves its page and keeps the
        # user's data in its data folder.
        record = self.folder / "record.txt"
        requests = self.folder / "requests.txt"
        requests.write_text("")
        run = session.start(program_folder / "mivo.exe", runtime_folder=RUNTIME, record=record, requests=requests)
        _, stderr = run.communicate(timeout=90)
        self.assertEqual(run.returncode, 0, stderr)
        answers = [value for key, value in read_record(record) if key == "answer"]
        self.assertEqual(answers, ["0 200 OK"])
        self.assertEqual(Path(f"{record}.body0").read_bytes(), PAGE)
        data_folder = session.local_app_data() / "com.example.mivo"
        (data_folder / "kept.txt").write_text("the user's own")
        data = {path for path in user_files() if path == data_folder or data_folder in path.parents}

        # Run as Apps and Features runs it.
        program, arguments = re.fullmatch(r'"([^"]+)" (.*)', values["QuietUninstallString"][1]).groups()
        self.assertEqual(wine(program, *arguments.split()).returncode, 0)
        wait_for(lambda: registry_values(UNINSTALL_KEY) is None, "removing the uninstall entry")
        wait_for(lambda: not program_folder.exists(), "removing the program's folder")

        self.assertEqual(user_files(), before | data)
        self.assertEqual((data_folder / "kept.txt").read_text(), "the user's own")

    def test_uninstalling_keeps_what_the_user_put_in_the_program_folder(self):
        self.assertEqual(wine(str(INSTALLER), "/S", timeout=300).returncode, 0)
        program_folder = session.local_app_data() / "Programs" / "Mivo"
        (program_folder / "notes.txt").write_text("the user's own")

        self.assertEqual(wine(str(program_folder / "uninstall.exe"), "/S").returncode, 0)
        wait_for(lambda: registry_values(UNINSTALL_KEY) is None, "removing the uninstall entry")
        wait_for(lambda: not (program_folder / "uninstall.exe").exists(), "removing the uninstaller")
        self.assertEqual([path.name for path in program_folder.iterdir()], ["notes.txt"])
        self.assertFalse((start_menu() / "Mivo.lnk").exists())

    def test_a_running_mivo_is_left_alone_and_a_silent_run_fails(self):
        self.assertEqual(wine(str(INSTALLER), "/S", timeout=300).returncode, 0)
        program_folder = session.local_app_data() / "Programs" / "Mivo"
        installed = {path.name: path.read_bytes() for path in program_folder.iterdir()}
        entry = registry_values(UNINSTALL_KEY)
        requests = self.folder / "requests.txt"
        requests.write_text("")
        mivo = session.start(program_folder / "mivo.exe", runtime_folder=RUNTIME, requests=requests,
                             environment={"MIVO_DOUBLE_SCENARIO": "stays_open"})
        try:
            window = session.wait_for_window("^Mivo$", mivo)
            self.assertTrue(window, "mivo.exe shows its window")

            # Installing over it, and uninstalling it as its entry in Apps names the uninstaller but
            # in place (_?=), since the uninstaller's usual copy of itself ends before its work does.
            location = entry["InstallLocation"][1]
            self.assertEqual(wine(str(INSTALLER), "/S", timeout=300).returncode, 2)
            self.assertEqual(wine(str(program_folder / "uninstall.exe"), "/S", f"_?={location}").returncode, 2)
            self.assertEqual({path.name: path.read_bytes() for path in program_folder.iterdir()}, installed)
            self.assertEqual(registry_values(UNINSTALL_KEY), entry)
            self.assertIsNone(mivo.poll(), "mivo.exe runs on")
            session.press(window, "alt+F4")
            _, stderr = mivo.communicate(timeout=90)
            self.assertEqual(mivo.returncode, 0, stderr)
        finally:
            if mivo.poll() is None:
                mivo.kill()
                mivo.communicate()

        self.assertEqual(wine(str(program_folder / "uninstall.exe"), "/S").returncode, 0)
        wait_for(lambda: registry_values(UNINSTALL_KEY) is None, "removing the uninstall entry")
        wait_for(lambda: not program_folder.exists(), "removing the program's folder")


class TestInstallerResources(unittest.TestCase):
    def test_asks_for_no_elevation(self):
        pe = pefile.PE(str(INSTALLER))
        manifests = [pe.get_data(language.data.struct.OffsetToData, language.data.struct.Size)
                     for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries if kind.id == RT_MANIFEST
                     for entry in kind.directory.entries for language in entry.directory.entries]
        self.assertEqual(len(manifests), 1)
        self.assertRegex(manifests[0].decode(), r'<requestedExecutionLevel level="asInvoker"')

    def test_carries_mivos_icon(self):
        """Every image of the exe's icon group, each whole, as the installer's own icon."""
        ico = ICO.read_bytes()
        count = int.from_bytes(ico[4:6], "little")
        images = set()
        for number in range(count):
            entry = ico[6 + 16 * number: 6 + 16 * (number + 1)]
            size = int.from_bytes(entry[8:12], "little")
            offset = int.from_bytes(entry[12:16], "little")
            images.add(ico[offset: offset + size])

        pe = pefile.PE(str(INSTALLER))
        icons = set()
        for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
            if kind.id == RT_ICON:
                for entry in kind.directory.entries:
                    for language in entry.directory.entries:
                        data = language.data.struct
                        icons.add(pe.get_data(data.OffsetToData, data.Size))
        self.assertLessEqual(images, icons)


if __name__ == "__main__":
    unittest.main()
