"""The portable Windows zip: the built mivo.exe, a README that says what Mivo is, what it needs and
where its data lives, and the licence, in Windows' line ends.

Environment (set by CTest): MIVO_PORTABLE_ZIP, MIVO_EXE, MIVO_LICENSE. scripts/package.sh makes the zip.
"""

import os
import unittest
import zipfile
from pathlib import Path

from made_packages import require

ZIP = Path(os.environ["MIVO_PORTABLE_ZIP"])
require(ZIP)


class TestPortableZip(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with zipfile.ZipFile(ZIP) as archive:
            cls.names = archive.namelist()
            cls.files = {name: archive.read(name) for name in cls.names}

    def test_holds_the_program_its_readme_and_its_licence(self):
        self.assertEqual(self.names, ["mivo.exe", "README.txt", "LICENSE.txt"])
        self.assertEqual(self.files["mivo.exe"], Path(os.environ["MIVO_EXE"]).read_bytes())

    def test_texts_have_windows_line_ends(self):
        license_text = Path(os.environ["MIVO_LICENSE"]).read_text()
        self.assertEqual(self.files["LICENSE.txt"].decode(), license_text.replace("\n", "\r\n"))
        readme = self.files["README.txt"].decode()
        self.assertNotRegex(readme, r"[^\r]\n")

    def test_readme_says_what_it_is_what_it_needs_and_where_its_data_lives(self):
        readme = " ".join(self.files["README.txt"].decode().split())
        for text in ("turns one voice or one instrument into MIDI", "WebView2 runtime",
                     "https://developer.microsoft.com/microsoft-edge/webview2/", r"%LOCALAPPDATA%\com.example.mivo"):
            self.assertIn(text, readme)


if __name__ == "__main__":
    unittest.main()
