"""Makes a delay-import library for one system DLL from the toolchain's own
import library: every function it exports, loaded on the first call instead
of at start. GNU ld for PE has no --delayload; dlltool makes the library.
Usage: zaderzhka.py NAME OUTDIR (e.g. bcrypt build/zaderzhka)."""
import os
import subprocess
import sys

name, outdir = sys.argv[1], sys.argv[2]
lib = subprocess.run(['x86_64-w64-mingw32-gcc-posix', '-print-file-name=lib%s.a' % name],
                     capture_output=True, text=True, check=True).stdout.strip()
symbols = subprocess.run(['x86_64-w64-mingw32-nm', lib], capture_output=True, text=True,
                         check=True).stdout.split()
# A function has its thunk (T NAME) beside its pointer (I __imp_NAME); data
# has the pointer alone and cannot be delay-loaded.
functions = sorted({s for s in symbols} & {s[len('__imp_'):] for s in symbols if s.startswith('__imp_')})
if not functions:
    sys.exit('no functions in %s' % lib)
os.makedirs(outdir, exist_ok=True)
definition = os.path.join(outdir, '%s.def' % name)
with open(definition, 'w') as f:
    f.write('LIBRARY %s.dll\nEXPORTS\n' % name)
    f.writelines('  %s\n' % fn for fn in functions)
subprocess.run(['x86_64-w64-mingw32-dlltool', '--input-def', definition, '--dllname', '%s.dll' % name,
                '--output-delaylib', os.path.join(outdir, 'lib%s.a' % name)], check=True)
