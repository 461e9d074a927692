"""Runs zelk.exe under Wine for the end-to-end scenarios: each scenario gets a
user of its own (its own APPDATA and LOCALAPPDATA inside the prefix) and a
record directory for the stand-in programs."""
import hashlib
import json
import os
import shutil
import urllib.request
import subprocess
import sys
import tempfile
import unittest

PREFIX = os.environ.get('WINEPREFIX', '')
EXE = os.environ.get('ZELK_EXE', '')
ZAPUSK = os.environ.get('ZELK_ZAPUSK', '')
# Through the same runner as every Windows test: it maps the service's named
# hosts to the stand-in for the program alone.
WINE_RUN = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts', 'wine-run')


STAND_IN = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts', 'stand-in')


def отпечаток(путь):
    """SHA-256 of a file, in hex."""
    with open(путь, 'rb') as f:
        return hashlib.sha256(f.read()).hexdigest()


def предложить(*args):
    """scripts/stand-in release ARGS…: a signed release offer, or "off"."""
    r = subprocess.run([STAND_IN, 'release', *args], capture_output=True, text=True, timeout=60)
    if r.returncode != 0:
        raise AssertionError('stand-in release %s: %s' % (args, r.stderr))


def unix_path(win_path):
    """C:\\x\\y inside the prefix as a Linux path."""
    assert win_path[1:3] == ':\\'
    return os.path.join(PREFIX, 'drive_c', *win_path[3:].split('\\'))


def управление(метод, путь, тело=None):
    """One request to the stand-in service's control interface."""
    данные = None if тело is None else json.dumps(тело).encode()
    запрос = urllib.request.Request('http://127.0.0.1:%s%s' % (os.environ.get('ZELK_STAND_IN_PORT', '8099'), путь),
                                   data=данные, method=метод, headers={'Content-Type': 'application/json'})
    with urllib.request.urlopen(запрос, timeout=20) as ответ:
        return json.loads(ответ.read() or b'null')


class Пользователь:
    """A fresh user profile inside the prefix."""

    def __init__(self):
        self.имя = 'u' + next(tempfile._get_candidate_names())
        self.дом = 'C:\\users\\e2e\\' + self.имя
        self.appdata = self.дом + '\\Roaming'
        self.localappdata = self.дом + '\\Local'
        self.записи = self.дом + '\\zapisi'
        for p in (self.appdata, self.localappdata, self.записи):
            os.makedirs(unix_path(p), exist_ok=True)

    def переменные(self, **extra):
        """The profile variables: Wine sets them itself for a process started
        from Linux, so the launcher sets them inside."""
        v = dict(APPDATA=self.appdata, LOCALAPPDATA=self.localappdata, ZELK_ZAPISI=self.записи)
        v.update(extra)
        return v

    def путь(self, *части):
        return unix_path('\\'.join((self.дом,) + части))

    def журнал(self):
        p = self.путь('Local', 'ZELK', 'zelk-log.txt')
        if not os.path.exists(p):
            return None
        with open(p, encoding='utf-8') as f:
            return f.read()

    def убрать(self):
        shutil.rmtree(unix_path(self.дом), ignore_errors=True)


class Сценарий(unittest.TestCase):
    def setUp(self):
        if not PREFIX or not EXE or not ZAPUSK:
            self.fail('WINEPREFIX, ZELK_EXE and ZELK_ZAPUSK must be set (run through ctest)')
        self.п = Пользователь()
        self.addCleanup(self.п.убрать)
        # Runs before the profile goes (cleanups run last first).
        self.addCleanup(self.журнал_при_провале)

    def журнал_при_провале(self):
        """A failed scenario's journal, for the reader of the test's output."""
        итог = getattr(getattr(self, '_outcome', None), 'result', None)
        if итог is None or not any(т is self for т, _ in итог.failures + итог.errors):
            return
        журнал = self.п.журнал()
        if журнал:
            sys.stderr.write('--- журнал пользователя (конец) ---\n%s\n---\n' % журнал[-6000:])

    def zelk(self, *args, переменные=None, timeout=60, без_администраторов=False):
        пары = ['%s=%s' % kv for kv in (переменные or self.п.переменные()).items()]
        флаги = ['--bez-administratorov'] if без_администраторов else []
        r = subprocess.run([WINE_RUN, ZAPUSK, *флаги, *пары, '--', EXE, *args], stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=timeout)
        return r.returncode, r.stdout.decode('utf-8'), r.stderr.decode('utf-8', 'replace')
