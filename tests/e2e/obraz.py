"""Reading a PE image: its import list, sections and resource tree (for the
tests of the shipped executable, in the dev build and the release folder)."""
import struct
import subprocess

SYSTEM_DLLS = {'kernel32.dll', 'user32.dll', 'gdi32.dll', 'advapi32.dll', 'shell32.dll',
               'ole32.dll', 'crypt32.dll', 'bcrypt.dll', 'ws2_32.dll', 'iphlpapi.dll',
               'msvcrt.dll', 'comdlg32.dll', 'comctl32.dll', 'secur32.dll', 'ntdll.dll',
               'userenv.dll', 'wtsapi32.dll', 'psapi.dll', 'shlwapi.dll', 'normaliz.dll',
               'dbghelp.dll'}


def resources(data):
    """The resource tree of a PE image as {type: {name: [data bytes per language]}}."""
    pe = struct.unpack_from('<I', data, 0x3C)[0]
    sections = struct.unpack_from('<H', data, pe + 6)[0]
    opt_size = struct.unpack_from('<H', data, pe + 20)[0]
    opt = pe + 24
    rsrc_rva = struct.unpack_from('<I', data, opt + 112 + 2 * 8)[0]
    table = opt + opt_size
    for i in range(sections):
        s = table + 40 * i
        vsize, va, rawsize, raw = struct.unpack_from('<IIII', data, s + 8)
        if va <= rsrc_rva < va + max(vsize, rawsize):
            base = raw + (rsrc_rva - va)
            delta = va - raw
            break
    else:
        return {}

    def entries(off):
        named, ids = struct.unpack_from('<HH', data, base + off + 12)
        for k in range(named + ids):
            name, target = struct.unpack_from('<II', data, base + off + 16 + 8 * k)
            yield name, target

    tree = {}
    for typ, t in entries(0):
        for name, n in entries(t & 0x7FFFFFFF):
            for _, leaf in entries(n & 0x7FFFFFFF):
                rva, size = struct.unpack_from('<II', data, base + leaf)
                tree.setdefault(typ, {}).setdefault(name, []).append(data[rva - delta:rva - delta + size])
    return tree


def objdump(path):
    return subprocess.run(['x86_64-w64-mingw32-objdump', '-p', path], capture_output=True,
                          text=True, check=True).stdout


def dlls(path):
    """The DLLs the image imports, in lower case."""
    return {line.split(':', 1)[1].strip().lower() for line in objdump(path).splitlines()
            if line.strip().startswith('DLL Name:')}


def sections(data):
    """{name: raw bytes} of the image's sections (long names resolved through the
    string table where the linker kept one)."""
    pe = struct.unpack_from('<I', data, 0x3C)[0]
    count = struct.unpack_from('<H', data, pe + 6)[0]
    symtab, nsyms = struct.unpack_from('<II', data, pe + 12)
    opt_size = struct.unpack_from('<H', data, pe + 20)[0]
    table = pe + 24 + opt_size
    out = {}
    for i in range(count):
        s = table + 40 * i
        name = data[s:s + 8].rstrip(b'\0').decode('ascii', 'replace')
        if name.startswith('/') and symtab:
            strings = symtab + 18 * nsyms
            off = strings + int(name[1:])
            name = data[off:data.index(b'\0', off)].decode('ascii', 'replace')
        rawsize, raw = struct.unpack_from('<II', data, s + 16)
        out[name] = data[raw:raw + rawsize]
    return out


def проверить_заголовок(tc, path, консоль=False):
    """amd64, graphical subsystem (console for the console front), system DLLs only."""
    out = objdump(path)
    tc.assertIn('file format pei-x86-64', out)
    if консоль:
        tc.assertRegex(out, r'Subsystem\s+00000003\s+\(Windows CUI\)')
    else:
        tc.assertRegex(out, r'Subsystem\s+00000002\s+\(Windows GUI\)')
    imported = dlls(path)
    tc.assertTrue(imported, out)
    tc.assertLessEqual(imported, SYSTEM_DLLS)
    for runtime in ('libstdc++-6.dll', 'libgcc_s_seh-1.dll', 'libwinpthread-1.dll'):
        tc.assertNotIn(runtime, imported)


def проверить_ресурсы(tc, data):
    """The icon in eight sizes, the version block 7.4.0.0 and the manifest."""
    r = resources(data)
    icons = r.get(3, {})
    tc.assertEqual(len(icons), 8)
    group = r[14][1][0]
    count = struct.unpack_from('<H', group, 4)[0]
    sizes = sorted((group[6 + 14 * i] or 256) for i in range(count))
    tc.assertEqual(sizes, [16, 20, 24, 32, 40, 48, 64, 256])

    version = r[16][1][0]
    fixed = version.find(struct.pack('<I', 0xFEEF04BD))
    tc.assertGreater(fixed, 0)
    ms, ls = struct.unpack_from('<II', version, fixed + 8)
    tc.assertEqual((ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF), (7, 4, 0, 0))
    for text in ('ZELK — клиент VPN', '7.4.0.0', 'ZELK'):
        tc.assertIn(text.encode('utf-16-le'), version)

    manifest = r[24][1][0].decode('utf-8')
    for part in ('name="ZELK.Client"', 'level="asInvoker"', 'PerMonitorV2',
                 'Microsoft.Windows.Common-Controls', 'version="6.0.0.0"'):
        tc.assertIn(part, manifest)
