"""mivo.exe as Windows will load it: machine, subsystem, imports and resources, read back with pefile.

Environment (set by CTest): MIVO_EXE, MIVO_ICON_DIR (the PNG images the icon is drawn into).
"""

import os
import struct
import unittest
import xml.etree.ElementTree as ElementTree
from pathlib import Path

import pefile

EXE = Path(os.environ["MIVO_EXE"])
ICON_DIR = Path(os.environ["MIVO_ICON_DIR"])
ENGLISH_US = 1033
ICON_GROUP = 32512
ICON_ORDER = [32, 16, 24, 48, 64, 256]
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
# Windows' own libraries; nothing of the compiler's may need a DLL beside the exe.
SYSTEM_DLLS = {"advapi32.dll", "comctl32.dll", "gdi32.dll", "kernel32.dll", "msvcrt.dll", "ole32.dll",
               "oleaut32.dll", "shell32.dll", "shlwapi.dll", "user32.dll", "version.dll"}


def resource_entries(pe, type_id):
    """{resource id: (language, bytes)} for one resource type."""
    found = {}
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if kind.id != type_id:
            continue
        for entry in kind.directory.entries:
            for language in entry.directory.entries:
                data = language.data.struct
                found[entry.id] = (language.id, pe.get_data(data.OffsetToData, data.Size))
    return found


class TestResources(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.pe = pefile.PE(str(EXE))

    def test_is_a_64_bit_graphical_program_that_needs_only_system_dlls(self):
        self.assertEqual(self.pe.FILE_HEADER.Machine, pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"])
        self.assertEqual(self.pe.OPTIONAL_HEADER.Subsystem, pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_GUI"])
        imported = {entry.dll.decode().lower() for entry in self.pe.DIRECTORY_ENTRY_IMPORT}
        self.assertLessEqual(imported, SYSTEM_DLLS)

    def test_every_resource_is_in_english_united_states(self):
        for kind in self.pe.DIRECTORY_ENTRY_RESOURCE.entries:
            for entry in kind.directory.entries:
                for language in entry.directory.entries:
                    self.assertEqual(language.id, ENGLISH_US, f"resource type {kind.id}, id {entry.id}")

    def test_version_resource(self):
        fixed = self.pe.VS_FIXEDFILEINFO[0]
        self.assertEqual((fixed.FileVersionMS, fixed.FileVersionLS), (0x00000001, 0x00000000))  # 0.1.0.0
        self.assertEqual((fixed.ProductVersionMS, fixed.ProductVersionLS), (0x00000001, 0x00000000))
        self.assertEqual(fixed.FileFlagsMask, 0x3F)
        self.assertEqual(fixed.FileFlags, 0)
        self.assertEqual(fixed.FileOS, 0x00040004)  # VOS_NT_WINDOWS32
        self.assertEqual(fixed.FileType, 1)  # VFT_APP
        self.assertEqual(fixed.FileSubtype, 0)

        tables, translations = [], []
        for info in self.pe.FileInfo[0]:
            if info.Key == b"StringFileInfo":
                tables += info.StringTable
            elif info.Key == b"VarFileInfo":
                translations += [var.entry for var in info.Var]
        self.assertEqual([table.LangID for table in tables], [b"000004b0"])
        strings = {key.decode(): value.decode() for key, value in tables[0].entries.items()}
        self.assertEqual(sorted(strings), ["CompanyName", "FileDescription", "FileVersion", "ProductName",
                                           "ProductVersion"])
        self.assertTrue(strings["CompanyName"])
        self.assertEqual({k: v for k, v in strings.items() if k != "CompanyName"},
                         {"FileDescription": "Mivo", "FileVersion": "0.1.0", "ProductName": "Mivo",
                          "ProductVersion": "0.1.0"})
        self.assertEqual(translations, [{b"Translation": "0x0000 0x04b0"}])

    def test_icon_group_holds_six_whole_pngs_in_order(self):
        groups = resource_entries(self.pe, pefile.RESOURCE_TYPE["RT_GROUP_ICON"])
        icons = resource_entries(self.pe, pefile.RESOURCE_TYPE["RT_ICON"])
        self.assertEqual(list(groups), [ICON_GROUP])
        directory = groups[ICON_GROUP][1]
        reserved, kind, count = struct.unpack_from("<HHH", directory)
        self.assertEqual((reserved, kind, count), (0, 1, len(ICON_ORDER)))
        ids = []
        for number, size in enumerate(ICON_ORDER):
            width, height, _, _, _, bits, _, icon_id = struct.unpack_from("<BBBBHHIH", directory, 6 + 14 * number)
            with self.subTest(size=size):
                self.assertEqual((width or 256, height or 256, bits), (size, size, 32))
                image = icons[icon_id][1]
                self.assertTrue(image.startswith(PNG_SIGNATURE))
                # Stored whole: the very image drawn at build time, 8-bit RGBA.
                self.assertEqual(image, (ICON_DIR / f"mivo-{size}.png").read_bytes())
                png_width, png_height, depth, colour = struct.unpack_from(">IIBB", image, 16)
                self.assertEqual((png_width, png_height, depth, colour), (size, size, 8, 6))
            ids.append(icon_id)
        self.assertEqual(ids, list(range(1, len(ICON_ORDER) + 1)))

    def test_manifest_asks_only_for_common_controls_6(self):
        manifests = resource_entries(self.pe, pefile.RESOURCE_TYPE["RT_MANIFEST"])
        self.assertEqual(list(manifests), [1])
        assembly = ElementTree.fromstring(manifests[1][1])
        namespace = "{urn:schemas-microsoft-com:asm.v1}"
        self.assertEqual([child.tag for child in assembly], [f"{namespace}dependency"])
        identities = assembly.findall(f"{namespace}dependency/{namespace}dependentAssembly/{namespace}assemblyIdentity")
        self.assertEqual([identity.attrib for identity in identities], [{
            "type": "win32", "name": "Microsoft.Windows.Common-Controls", "version": "6.0.0.0",
            "processorArchitecture": "*", "publicKeyToken": "6595b64144ccf1df", "language": "*"}])


if __name__ == "__main__":
    unittest.main(verbosity=2)
