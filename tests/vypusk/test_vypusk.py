"""The release folder: zelk.exe and zelk-tray.exe, each a stripped 64-bit
graphical program with its resources, whose debug link names the debug file
beside it (the one that symbolises its stacks); the console front zelk.com
and the installation script beside them."""
import os
import struct
import sys
import unittest
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'e2e'))
from obraz import проверить_заголовок, проверить_ресурсы, sections  # noqa: E402

DIR = os.environ.get('ZELK_VYPUSK_DIR', '')
NAMES = ('zelk.exe', 'zelk-tray.exe')


def read(name):
    with open(os.path.join(DIR, name), 'rb') as f:
        return f.read()


class Выпуск(unittest.TestCase):
    def test_каждый_файл(self):
        for name in NAMES:
            with self.subTest(name=name):
                path = os.path.join(DIR, name)
                проверить_заголовок(self, path)
                data = read(name)
                проверить_ресурсы(self, data)
                names = sections(data)
                self.assertFalse([s for s in names if s.startswith('.debug')], names)
                # No symbols left either (the string table stays for the long
                # section names).
                pe = struct.unpack_from('<I', data, 0x3C)[0]
                self.assertEqual(struct.unpack_from('<I', data, pe + 16)[0], 0)

    def test_консоль_и_установка(self):
        проверить_заголовок(self, os.path.join(DIR, 'zelk.com'), консоль=True)
        self.assertFalse([s for s in sections(read('zelk.com')) if s.startswith('.debug')])
        bat = read('ustanovka.bat')
        # cmd reads a script line by line in the console's code page: CR LF and ASCII only.
        self.assertTrue(bat.isascii())
        self.assertNotIn(b'\n', bat.replace(b'\r\n', b''))
        for шаг in (b'install-msg start', b'finish-install', b'install-msg done', b'zelk-tray.exe'):
            self.assertIn(шаг, bat)

    def test_ссылка_на_отладочный_файл(self):
        for name in NAMES:
            with self.subTest(name=name):
                link = sections(read(name)).get('.gnu_debuglink')
                self.assertIsNotNone(link)
                target = link[:link.index(b'\0')].decode()
                self.assertEqual(target, name + '.debug')
                crc_at = (len(target) + 4) // 4 * 4
                crc = struct.unpack_from('<I', link, crc_at)[0]
                debug = read(target)
                self.assertEqual(crc, zlib.crc32(debug))
                self.assertIn('.debug_info', sections(debug))
                self.assertIn('.debug_line', sections(debug))

    def test_различие_только_в_ссылке(self):
        a, b = (sections(read(n)) for n in NAMES)
        self.assertEqual(set(a), set(b))
        differ = sorted(s for s in a if a[s] != b[s])
        self.assertEqual(differ, ['.gnu_debuglink'])


if __name__ == '__main__':
    unittest.main()

    def test_без_настроек_разработки(self):
        # The dev build's faster clock is compiled out: not even its name is there.
        for name in NAMES:
            with self.subTest(name=name):
                data = read(name)
                for текст in ('ZELK_CHASY', 'часы: идут в'):
                    self.assertNotIn(текст.encode('utf-8'), data)
                    self.assertNotIn(текст.encode('utf-16-le'), data)
