"""One version everywhere: project(VERSION) as both programs answer --version, as the man pages,
the metainfo, the changelog and the Debian package carry it, as mivo.exe's and the installer's
version resources give it, and in every package's name.

Environment (set by CTest): MIVO_VERSION (project(VERSION)), MIVO_PACKAGE_DIR, MIVO_EXE,
MIVO_INSTALLER. scripts/package.sh makes the packages.
"""

import gzip
import os
import re
import shutil
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree
from pathlib import Path

import pefile

from made_packages import require

VERSION = os.environ["MIVO_VERSION"]
PACKAGE_DIR = Path(os.environ["MIVO_PACKAGE_DIR"])
ARCHITECTURE = subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True,
                              check=True).stdout.strip()
PACKAGE_NAMES = [f"mivo-{VERSION}-setup.exe", f"mivo-{VERSION}-windows-x64.zip", f"mivo_{VERSION}_{ARCHITECTURE}.deb"]
DEB = PACKAGE_DIR / PACKAGE_NAMES[2]
require(*(PACKAGE_DIR / name for name in PACKAGE_NAMES))


def version_strings(path):
    """The version resource: its fixed part's file and product versions, and its strings."""
    pe = pefile.PE(str(path))
    fixed = pe.VS_FIXEDFILEINFO[0]

    def quad(most, least):
        return f"{most >> 16}.{most & 0xFFFF}.{least >> 16}.{least & 0xFFFF}"

    strings = {}
    for info in pe.FileInfo[0]:
        if info.Key == b"StringFileInfo":
            for table in info.StringTable:
                strings.update({key.decode(): value.decode() for key, value in table.entries.items()})
    return (quad(fixed.FileVersionMS, fixed.FileVersionLS), quad(fixed.ProductVersionMS, fixed.ProductVersionLS),
            strings["FileVersion"], strings["ProductVersion"])


class TestOneVersion(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = Path(tempfile.mkdtemp(prefix="mivo-versions-"))
        subprocess.run(["dpkg-deb", "--extract", str(DEB), str(cls.root)], check=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def test_is_a_version_number(self):
        self.assertRegex(VERSION, r"^\d+\.\d+\.\d+$")

    def test_every_package_is_named_with_it(self):
        self.assertEqual(sorted(path.name for path in PACKAGE_DIR.iterdir()), sorted(PACKAGE_NAMES))

    def test_the_linux_programs_and_their_documents_carry_it(self):
        for program in ("mivo", "mivo-convert"):
            with self.subTest(program=program):
                answer = subprocess.run([self.root / "usr/bin" / program, "--version"], capture_output=True,
                                        text=True, check=True).stdout
                self.assertEqual(answer, f"{program} {VERSION}\n")
                page = gzip.decompress((self.root / f"usr/share/man/man1/{program}.1.gz").read_bytes()).decode()
                self.assertRegex(page, rf'(?m)^\.TH {program.upper()} "1" "[^"]+" "{program} {re.escape(VERSION)}"')
        metainfo = ElementTree.parse(self.root / "usr/share/metainfo/com.example.mivo.metainfo.xml")
        self.assertEqual([release.get("version") for release in metainfo.iter("release")], [VERSION])
        changelog = gzip.decompress((self.root / "usr/share/doc/mivo/changelog.gz").read_bytes()).decode()
        self.assertTrue(changelog.startswith(f"mivo ({VERSION}) "), changelog.splitlines()[0])
        control = subprocess.run(["dpkg-deb", "--field", str(DEB), "Version"], capture_output=True, text=True,
                                 check=True).stdout.strip()
        self.assertEqual(control, VERSION)

    def test_the_exe_and_the_installer_carry_it(self):
        for path in (Path(os.environ["MIVO_EXE"]), Path(os.environ["MIVO_INSTALLER"])):
            with self.subTest(path=path.name):
                self.assertEqual(version_strings(path), (f"{VERSION}.0", f"{VERSION}.0", VERSION, VERSION))


if __name__ == "__main__":
    unittest.main()
