#!/usr/bin/env python3
"""Writes the start-up benchmark's floor from zelk.exe's own import table: a
program that prints one line and imports the same system DLLs, each through
one name zelk.exe takes from it (the calls never run; they only make the
loader bring the DLLs in), and the linker's list of their import libraries.

    pol-importy.py OBJDUMP ZELK.EXE OUT.cpp OUT.rsp
"""
import re
import subprocess
import sys

# Every program of this toolchain imports these for its own start and output.
САМИ = {'kernel32', 'msvcrt'}


def импорты(objdump, exe):
    """{dll base name in lower case: the first name imported from it}."""
    вывод = subprocess.run([objdump, '-p', exe], capture_output=True, text=True, check=True).stdout
    dll, итог = None, {}
    for строка in вывод.splitlines():
        if м := re.match(r'\s*DLL Name: (\S+)\.dll$', строка, re.I):
            dll = м.group(1).lower()
            итог.setdefault(dll, None)
        elif not строка.strip():
            dll = None
        elif dll and итог[dll] is None:
            if м := re.match(r'\s+[0-9a-f]+\s+\d+\s+([A-Za-z_][A-Za-z0-9_]*)$', строка):
                итог[dll] = м.group(1)
    return итог


def main():
    objdump, exe, cpp, rsp = sys.argv[1:]
    dlls = импорты(objdump, exe)
    без_имени = [d for d, имя in dlls.items() if имя is None and d not in САМИ]
    if без_имени:
        sys.exit('pol-importy: no name imported by name from %s' % ', '.join(без_имени))
    свои = sorted((d, имя) for d, имя in dlls.items() if d not in САМИ)
    with open(cpp, 'w', encoding='utf-8') as f:
        f.write('// Made by bench/pol-importy.py from zelk.exe\'s import table.\n')
        f.write('#include <cstdio>\n\nextern "C" {\n')
        for d, имя in свои:
            f.write('__declspec(dllimport) void %s(); // %s.dll\n' % (имя, d))
        f.write('}\n\nint main(int argc, char **) {\n  std::puts("ZELK для компьютера 7.4");\n'
                '  if (argc > 1000) {\n')
        for _, имя in свои:
            f.write('    %s();\n' % имя)
        f.write('  }\n  return 0;\n}\n')
    with open(rsp, 'w') as f:
        f.write(' '.join('-l' + d for d, _ in свои) + '\n')


if __name__ == '__main__':
    main()
