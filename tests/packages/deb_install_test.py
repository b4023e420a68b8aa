"""The Debian package installed on this machine with apt-get, used, and purged: the installed
programs run, the launcher validates, the man page is found, and the purge leaves nothing the
package listed.

It never touches a Mivo it did not install: with mivo installed already, it skips, saying so. While
its own installation is in, a marker file says so, and a run cut short leaves the marker, so the
next run knows that installation for its own and purges it.

Environment (set by CTest): MIVO_DEB, MIVO_VERSION, MIVO_INSTALL_MARKER. Needs root, or sudo that
asks no password; scripts/package.sh makes the package.
"""

import io
import math
import os
import shutil
import struct
import subprocess
import tarfile
import tempfile
import unittest
import wave
from pathlib import Path

from made_packages import require, skip

DEB = Path(os.environ["MIVO_DEB"])
VERSION = os.environ["MIVO_VERSION"]
MARKER = Path(os.environ["MIVO_INSTALL_MARKER"])
# -n: a password prompt would wait for ever; sudo fails at once instead.
SUDO = [] if os.geteuid() == 0 else ["sudo", "-n"]
# apt waits for a lock that another installation holds instead of failing at once.
APT = [*SUDO, "env", "DEBIAN_FRONTEND=noninteractive", "apt-get", "-y", "-qq", "-o", "DPkg::Lock::Timeout=600"]
A4 = 69


def package_status():
    """dpkg's status of mivo, "" when dpkg has never known it."""
    return subprocess.run(["dpkg-query", "-W", "-f=${Status}", "mivo"], capture_output=True, text=True).stdout


def installed():
    return package_status() == "install ok installed"


def present():
    """Installed, or anything of it left: half-installed, or removed with its configuration kept."""
    status = package_status()
    return status != "" and not status.endswith(" not-installed")


def write_tone(path, frequency=440.0, seconds=1.0, rate=44100):
    samples = [round(16000 * math.sin(2 * math.pi * frequency * i / rate)) for i in range(int(seconds * rate))]
    with wave.open(str(path), "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(rate)
        out.writeframes(struct.pack(f"<{len(samples)}h", *samples))


def midi_notes(data):
    """The note-on numbers of a format-0 Standard MIDI File, after checking its chunks."""
    assert data[:8] == b"MThd\x00\x00\x00\x06", data[:8]
    file_format, tracks, _division = struct.unpack(">HHH", data[8:14])
    assert (file_format, tracks) == (0, 1)
    assert data[14:18] == b"MTrk"
    (length,) = struct.unpack(">I", data[18:22])
    track = data[22:]
    assert len(track) == length, (len(track), length)
    assert track.endswith(b"\xff\x2f\x00")
    return [track[i + 1] for i in range(len(track) - 2) if track[i] & 0xF0 == 0x90 and track[i + 2] > 0]


def purge_own_installation():
    """Purges mivo only while the marker says this test installed it."""
    if MARKER.exists() and present():
        subprocess.run([*APT, "purge", "mivo"], check=True)
    MARKER.unlink(missing_ok=True)


def check_machine():
    """Skips, saying why, where the test may not install: it needs root or a sudo that asks nothing,
    and leaves a Mivo it did not install alone."""
    if SUDO and subprocess.run([*SUDO, "true"], capture_output=True).returncode != 0:
        skip("installing needs root, or sudo without a password (sudo -n)")
    purge_own_installation()
    if present():
        skip("mivo is installed on this machine, not by this test: it is left as it is")


class TestInstallAndPurge(unittest.TestCase):
    def setUp(self):
        self.folder = Path(tempfile.mkdtemp(prefix="mivo-deb-install-"))

    def tearDown(self):
        purge_own_installation()
        shutil.rmtree(self.folder, ignore_errors=True)

    def test_installs_runs_and_purges_cleanly(self):
        tree = subprocess.run(["dpkg-deb", "--fsys-tarfile", str(DEB)], capture_output=True, check=True).stdout
        members = tarfile.open(fileobj=io.BytesIO(tree)).getmembers()
        files = [Path("/", member.name) for member in members if not member.isdir()]
        folders = [Path("/", member.name) for member in members if member.isdir()]
        folders_before = {folder for folder in folders if folder.is_dir()}

        MARKER.write_text(f"{DEB.resolve()}\n")  # before apt, which may be cut short half way
        subprocess.run([*APT, "install", str(DEB.resolve())], check=True)
        self.assertTrue(installed())

        version = subprocess.run(["/usr/bin/mivo", "--version"], capture_output=True, text=True, check=True)
        self.assertEqual(version.stdout, f"mivo {VERSION}\n")

        write_tone(self.folder / "a4.wav")
        subprocess.run(["/usr/bin/mivo-convert", "-q", str(self.folder / "a4.wav")], check=True)
        self.assertIn(A4, midi_notes((self.folder / "a4.mid").read_bytes()))

        subprocess.run(["desktop-file-validate", "/usr/share/applications/com.example.mivo.desktop"], check=True)
        man = subprocess.run(["man", "-w", "mivo-convert"], capture_output=True, text=True, check=True)
        self.assertEqual(man.stdout.strip(), "/usr/share/man/man1/mivo-convert.1.gz")

        subprocess.run([*APT, "purge", "mivo"], check=True)
        self.assertFalse(present())
        self.assertEqual([path for path in files if path.exists() or path.is_symlink()], [])
        self.assertEqual({folder for folder in folders if folder.is_dir()} - folders_before, set())


if __name__ == "__main__":
    require(DEB)
    check_machine()
    unittest.main()
