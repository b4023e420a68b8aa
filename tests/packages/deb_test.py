"""The Debian package as built: what it holds and depends on, what lintian and appstreamcli say of
it, and that its man pages and bash completion follow the packaged mivo-convert.

Environment (set by CTest): MIVO_DEB. scripts/package.sh makes the package.
"""

import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree
from pathlib import Path

from made_packages import require

DEB = Path(os.environ["MIVO_DEB"])
require(DEB)
ICON_SIZES = [16, 24, 32, 48, 64, 128, 256, 512]
PACKAGE_FILES = {
    "usr/bin/mivo",
    "usr/bin/mivo-convert",
    "usr/share/applications/com.example.mivo.desktop",
    "usr/share/metainfo/com.example.mivo.metainfo.xml",
    "usr/share/man/man1/mivo.1.gz",
    "usr/share/man/man1/mivo-convert.1.gz",
    "usr/share/bash-completion/completions/mivo-convert",
    "usr/share/doc/mivo/copyright",
    "usr/share/doc/mivo/changelog.gz",
} | {f"usr/share/icons/hicolor/{size}x{size}/apps/com.example.mivo.png" for size in ICON_SIZES}


def field(name):
    return subprocess.run(["dpkg-deb", "--field", str(DEB), name], capture_output=True, text=True,
                          check=True).stdout.strip()


def man_page(root, program):
    return gzip.decompress((root / f"usr/share/man/man1/{program}.1.gz").read_bytes()).decode()


class TestDebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = Path(tempfile.mkdtemp(prefix="mivo-deb-"))
        subprocess.run(["dpkg-deb", "--extract", str(DEB), str(cls.root)], check=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def test_holds_the_programs_the_desktop_files_and_the_documents(self):
        files = {str(path.relative_to(self.root)) for path in self.root.rglob("*") if not path.is_dir()}
        self.assertEqual(files, PACKAGE_FILES)
        for program in ("mivo", "mivo-convert"):
            self.assertTrue(os.access(self.root / "usr/bin" / program, os.X_OK))

    def test_depends_on_its_libraries_a_chromium_family_browser_and_xdg_utils(self):
        depends = [alternatives.strip() for alternatives in field("Depends").split(",")]
        self.assertIn("chromium | chromium-browser | google-chrome-stable | microsoft-edge-stable | brave-browser",
                      depends)
        self.assertIn("xdg-utils", depends)
        # dpkg-shlibdeps' share: each library with the least version that has what the programs use.
        names = {re.match(r"[^ (]+", alternatives).group() for alternatives in depends}
        self.assertLessEqual({"libc6", "libstdc++6", "libsndfile1", "libbrotli1"}, names)
        self.assertTrue(all("(>= " in d for d in depends if d.startswith(("libc6", "libsndfile1"))), depends)
        self.assertEqual(field("Package"), "mivo")
        self.assertEqual(field("Section"), "sound")

    def test_lintian_finds_neither_errors_nor_warnings(self):
        result = subprocess.run(["lintian", "--info", str(DEB)], capture_output=True, text=True)
        tags = [line for line in result.stdout.splitlines() if re.match(r"[EWIP]: ", line)]
        print("\nlintian:\n" + "\n".join(tags), file=sys.stderr)  # the remarks that stay, for the record
        self.assertEqual([line for line in tags if line.startswith(("E: ", "W: "))], [])
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_metainfo_validates_and_names_the_launcher_and_icon(self):
        metainfo = self.root / "usr/share/metainfo/com.example.mivo.metainfo.xml"
        result = subprocess.run(["appstreamcli", "validate", "--no-net", "--explain", str(metainfo)],
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        component = ElementTree.parse(metainfo).getroot()
        self.assertEqual(component.findtext("id"), "com.example.mivo")
        launcher = component.findtext("launchable")
        self.assertTrue((self.root / "usr/share/applications" / launcher).is_file(), launcher)
        icon = component.findtext("icon")
        self.assertTrue((self.root / f"usr/share/icons/hicolor/64x64/apps/{icon}.png").is_file(), icon)
        self.assertIsNone(component.find("screenshots"))  # none until there is one to point at

    def test_man_pages_hold_every_option_of_the_help(self):
        bin_folder = self.root / "usr/bin"
        for program in ("mivo", "mivo-convert"):
            with self.subTest(program=program):
                help_text = subprocess.run([bin_folder / program, "--help"], capture_output=True, text=True,
                                           check=True).stdout
                options = set(re.findall(r"(?<![\w-])(--?[a-zA-Z][\w-]*)", help_text))
                self.assertIn("--version", options)
                page = man_page(self.root, program).replace("\\-", "-")
                self.assertEqual({option for option in options if option not in page}, set())
                self.assertRegex(man_page(self.root, program), r'(?m)^\.TH [A-Z-]+ "1"')

    def test_copyright_carries_the_licence(self):
        copyright_text = (self.root / "usr/share/doc/mivo/copyright").read_text()
        license_text = (Path(__file__).parents[2] / "LICENSE").read_text()
        self.assertTrue(copyright_text.startswith("Format: https://www.debian.org/doc/packaging-manuals/"))
        self.assertIn("License: Expat", copyright_text)
        self.assertIn(re.search(r"Copyright \(c\) (.*)", license_text).group(1), copyright_text)
        terms = license_text.split("\n\n", 2)[2]
        self.assertEqual(" ".join(terms.split()),
                         " ".join(copyright_text.split("License: Expat", 1)[1].replace("\n .\n", "\n").split()))


class TestCompletion(unittest.TestCase):
    """The packaged completion in bash, with bash-completion's helpers, as a login shell has them."""

    @classmethod
    def setUpClass(cls):
        cls.root = Path(tempfile.mkdtemp(prefix="mivo-completion-"))
        subprocess.run(["dpkg-deb", "--extract", str(DEB), str(cls.root / "package")], check=True)
        cls.folder = cls.root / "takes"
        (cls.folder / "older").mkdir(parents=True)
        for name in ("take1.wav", "take2.FLAC", "voice.mp3", "notes.txt", "take1.mid"):
            (cls.folder / name).touch()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def complete(self, line):
        script = f"""
            source /usr/share/bash-completion/bash_completion
            source {self.root}/package/usr/share/bash-completion/completions/mivo-convert
            COMP_LINE='{line}'; COMP_POINT=${{#COMP_LINE}}
            read -ra COMP_WORDS <<<"$COMP_LINE"
            [[ $COMP_LINE == *' ' ]] && COMP_WORDS+=('')
            COMP_CWORD=$((${{#COMP_WORDS[@]}} - 1))
            _mivo_convert mivo-convert "${{COMP_WORDS[COMP_CWORD]}}" "${{COMP_WORDS[COMP_CWORD - 1]}}"
            printf '%s\\n' "${{COMPREPLY[@]}}"
        """
        env = dict(os.environ, PATH=f"{self.root}/package/usr/bin:{os.environ['PATH']}")
        result = subprocess.run(["bash", "-c", script], cwd=self.folder, env=env, capture_output=True, text=True,
                                check=True)
        return set(filter(None, result.stdout.split("\n")))

    def test_offers_options_audio_files_and_folders(self):
        cases = [
            ("mivo-convert --s", {"--sensitivity", "--scale", "--stdout", "--strength"}),
            ("mivo-convert --l", {"--lowest", "--live-clean"}),
            ("mivo-convert --lowest ", set()),
            ("mivo-convert --key B", {"B", "Bb"}),
            ("mivo-convert --quantize 1/1", {"1/16", "1/16T"}),
            ("mivo-convert --tempo ", {"auto"}),
            ("mivo-convert --fixed", {"--fixed-velocity"}),
            ("mivo-convert ", {"take1.wav", "take2.FLAC", "voice.mp3", "older"}),
            ("mivo-convert take", {"take1.wav", "take2.FLAC"}),
            ("mivo-convert -o ", {"older"}),
            ("mivo-convert --gate ", set()),
        ]
        for line, expected in cases:
            with self.subTest(line=line):
                self.assertEqual(self.complete(line), expected)


if __name__ == "__main__":
    unittest.main()
