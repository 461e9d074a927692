"""The tray under Wine and Xvfb: one tray per user session, a second start that
asks the first to show its window, the menu as the user sees it."""
import os
import re
import subprocess
import time

from zelk_e2e import EXE, WINE_RUN, ZAPUSK, Сценарий

СКРИНШОТЫ = os.path.join(os.environ.get('ZELK_BUILD', '.'), 'skrinshoty')


def xdotool(*args):
    return subprocess.run(['xdotool', *args], capture_output=True, text=True, timeout=20)


class Значок(Сценарий):
    def setUp(self):
        super().setUp()
        if not os.environ.get('DISPLAY'):
            self.fail('DISPLAY must be set (ctest runs this under scripts/xvfb run)')
        self.запущенные = []
        self.addCleanup(self.убить_все)

    def запустить(self, *args):
        пары = ['%s=%s' % kv for kv in self.п.переменные().items()]
        p = subprocess.Popen([WINE_RUN, ZAPUSK, *пары, '--', EXE, *args], stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.запущенные.append(p)
        return p

    def журнал(self):
        return self.п.журнал() or ''

    def ждать(self, условие, секунд=60, что=''):
        предел = time.monotonic() + секунд
        while time.monotonic() < предел:
            if условие():
                return
            time.sleep(0.2)
        self.fail('не дождался: %s\n%s' % (что, self.журнал()[-3000:]))

    def ждать_строки(self, строка, раз=1, секунд=60):
        self.ждать(lambda: self.журнал().count(строка) >= раз, секунд, строка)

    def pid_значка(self, номер=0):
        """The Windows pid of the номер-th tray start, from its journal start lines."""
        запуски = re.findall(r'pid=(\d+)\n.*аргументы=\[\]\n', self.журнал())
        return int(запуски[номер])

    def убить(self, pid):
        subprocess.run([WINE_RUN, 'C:\\windows\\system32\\taskkill.exe', '/f', '/pid', str(pid)],
                       stdin=subprocess.DEVNULL, capture_output=True, timeout=30)

    def убить_все(self):
        for pid in set(int(p) for p in re.findall(r'pid=(\d+)', self.журнал())):
            self.убить(pid)
        for p in self.запущенные:
            try:
                p.wait(timeout=20)
            except subprocess.TimeoutExpired:
                p.kill()

    def test_одна_копия_на_сеанс(self):
        первый = self.запустить()
        self.ждать_строки('трей: старт окна')
        # A command-line command while the tray runs never touches the lock.
        код, out, err = self.zelk('состояние')
        self.assertEqual(код, 0, err)
        self.assertNotIn('программа уже работает', self.журнал())
        # A second start asks the first for its window and ends at once, with status 0.
        начало = time.monotonic()
        код, _, err = self.zelk('окно', timeout=60)
        self.assertEqual(код, 0, err)
        self.assertLess(time.monotonic() - начало, 30)
        журнал = self.журнал()
        self.assertIn('программа уже работает — попросил её показать окно', журнал)
        self.ждать_строки('одна копия: повторный запуск — показываю окно')
        self.assertEqual(self.журнал().count('трей: старт окна'), 1)
        self.assertIsNone(первый.poll())
        # The first is killed (no way out of its own): the next start takes the lock.
        self.убить(self.pid_значка(0))
        первый.wait(timeout=30)
        self.запустить('tray')
        self.ждать_строки('трей: старт окна', раз=2)
