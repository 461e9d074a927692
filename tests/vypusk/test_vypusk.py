"""The release folder: zelk.exe and zelk-tray.exe, each a stripped 64-bit
graphical program with its resources, whose debug link names the debug file
beside it (the one that symbolises its stacks); the console front zelk.com
and the installation script beside them; all three programs carrying an
Authenticode signature of the publisher's certificate."""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'e2e'))
from obraz import dlls, проверить_заголовок, проверить_ресурсы, sections  # noqa: E402

DIR = os.environ.get('ZELK_VYPUSK_DIR', '')
NAMES = ('zelk.exe', 'zelk-tray.exe')
SIGNED = NAMES + ('zelk.com',)
# The files before signing, the root the signatures chain to, and the
# publisher (the certificate's common name) the helper's installer requires.
UNSIGNED = os.environ.get('ZELK_NEPODPISANNYE', '')
CA = os.environ.get('ZELK_PODPIS_CA', '')
PUBLISHER = os.environ.get('ZELK_IZDATEL', '')


# Windows 10's KnownDLLs (HKLM\SYSTEM\CurrentControlSet\Control\Session
# Manager\KnownDLLs) and ntdll, which the loader maps itself: the only DLLs
# the loader never looks for beside the program. An elevated run starts from
# the user's own folder, and the loader reads the import table before main
# restricts the search to System32: every other DLL must be delay-loaded.
KNOWN_DLLS = {'ntdll.dll', 'advapi32.dll', 'clbcatq.dll', 'combase.dll', 'comdlg32.dll', 'coml2.dll',
              'difxapi.dll', 'gdi32.dll', 'gdiplus.dll', 'imagehlp.dll', 'imm32.dll', 'kernel32.dll',
              'msctf.dll', 'msvcrt.dll', 'normaliz.dll', 'nsi.dll', 'ole32.dll', 'oleaut32.dll',
              'psapi.dll', 'rpcrt4.dll', 'sechost.dll', 'setupapi.dll', 'shcore.dll', 'shell32.dll',
              'shlwapi.dll', 'user32.dll', 'wldap32.dll', 'ws2_32.dll'}


def verify(path, ca=None):
    """osslsigncode's verdict on the file against the root: (passed, output)."""
    r = subprocess.run(['osslsigncode', 'verify', '-CAfile', ca or CA, '-in', path],
                       capture_output=True, text=True, timeout=60)
    return r.returncode == 0, r.stdout + r.stderr


def sign_with_another_ca(src, dst, work):
    """src signed by a certificate of the same name issued by another CA."""
    cnf = os.path.join(work, 'r.cnf')
    with open(cnf, 'w') as f:
        f.write('[req]\ndistinguished_name=dn\n[dn]\n[ca]\nbasicConstraints=critical,CA:true\n'
                'keyUsage=critical,keyCertSign\n[kod]\nbasicConstraints=critical,CA:false\n'
                'keyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n')
    for args in (['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', 'ca.key', '-out', 'ca.pem',
                  '-subj', '/CN=Other CA', '-config', cnf, '-extensions', 'ca'],
                 ['req', '-newkey', 'rsa:2048', '-nodes', '-keyout', 'k.key', '-out', 'k.csr',
                  '-subj', '/CN=%s/O=ZELK/C=RU' % PUBLISHER, '-config', cnf],
                 ['x509', '-req', '-in', 'k.csr', '-CA', 'ca.pem', '-CAkey', 'ca.key', '-CAcreateserial',
                  '-out', 'k.pem', '-extfile', cnf, '-extensions', 'kod']):
        subprocess.run(['openssl', *args], cwd=work, check=True, capture_output=True, timeout=60)
    subprocess.run(['osslsigncode', 'sign', '-certs', os.path.join(work, 'k.pem'), '-key',
                    os.path.join(work, 'k.key'), '-h', 'sha256', '-in', src, '-out', dst],
                   check=True, capture_output=True, timeout=60)
    return os.path.join(work, 'ca.pem')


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

    def test_при_запуске_только_known_dlls(self):
        for name in NAMES + ('zelk.com',):
            with self.subTest(name=name):
                imported = sorted(dlls(os.path.join(DIR, name)))
                # The listing goes to the log of the run, known or not.
                print('%s imports at start: %s' % (name, ', '.join(
                    d + ('' if d in KNOWN_DLLS else ' (NOT KNOWN)') for d in imported)), file=sys.stderr)
                self.assertTrue(imported)
                self.assertEqual([d for d in imported if d not in KNOWN_DLLS], [],
                                 'loaded at start from beside the program, before the search is restricted')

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

    def test_без_настроек_разработки(self):
        # The dev build's faster clock and its crash on request are compiled
        # out: not even their names are there.
        for name in NAMES:
            with self.subTest(name=name):
                data = read(name)
                for текст in ('ZELK_CHASY', 'часы: идут в', 'test-crash', 'ZELK-ispytanie-sboya',
                              'испытание: падаю'):
                    self.assertNotIn(текст.encode('utf-8'), data)
                    self.assertNotIn(текст.encode('utf-16-le'), data)


class Подписи(unittest.TestCase):
    def setUp(self):
        if not CA or not PUBLISHER:
            self.skipTest('no root given to verify against (ZELK_PODPIS_CA)')
        self.work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.work)

    def test_каждый_файл_подписан_издателем(self):
        for name in SIGNED:
            with self.subTest(name=name):
                ok, out = verify(os.path.join(DIR, name))
                self.assertTrue(ok, out)
                self.assertIn('Message digest algorithm  : SHA256', out)
                # The signer is the publisher the helper's installer asks for.
                self.assertIn('Subject: /CN=%s/' % PUBLISHER, out)
                # Signed from the very file that was built: the same sections.
                with open(os.path.join(UNSIGNED, name), 'rb') as f:
                    self.assertEqual(sections(read(name)), sections(f.read()))

    def test_изменённый_чужой_и_неподписанный_не_проходят(self):
        for name in SIGNED:
            with self.subTest(name=name):
                data = bytearray(read(name))
                # One byte of the code changed after signing.
                pe = struct.unpack_from('<I', data, 0x3C)[0]
                table = pe + 24 + struct.unpack_from('<H', data, pe + 20)[0]
                data[struct.unpack_from('<I', data, table + 20)[0] + 4096] ^= 0xFF
                changed = os.path.join(self.work, 'changed-' + name)
                with open(changed, 'wb') as f:
                    f.write(data)
                ok, out = verify(changed)
                self.assertFalse(ok, out)
                # The same program signed by a certificate of the same name from another CA.
                other = os.path.join(self.work, 'other-' + name)
                other_ca = sign_with_another_ca(os.path.join(UNSIGNED, name), other, self.work)
                self.assertTrue(verify(other, other_ca)[0], 'signed at all')
                ok, out = verify(other)
                self.assertFalse(ok, out)
                # And the program as it was built, before signing.
                ok, out = verify(os.path.join(UNSIGNED, name))
                self.assertFalse(ok, out)


if __name__ == '__main__':
    unittest.main()
