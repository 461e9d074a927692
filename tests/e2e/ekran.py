"""The program on the build tree's virtual display: starting it in the
background, its journal, the tray icon's menu, the system DPI and screenshots."""
import os
import re
import subprocess
import time

from zelk_e2e import WINE_RUN, ZAPUSK, EXE, Сценарий

СКРИНШОТЫ = os.path.join(os.environ.get('ZELK_BUILD', '.'), 'skrinshoty')


def xdotool(*args):
    return subprocess.run(['xdotool', *args], capture_output=True, text=True, timeout=20)


class Экран(Сценарий):
    """A scenario on the display; no tests of its own."""

    def setUp(self):
        super().setUp()
        if not os.environ.get('DISPLAY'):
            self.fail('DISPLAY must be set (ctest runs this under scripts/xvfb run)')
        self.запущенные = []
        self.addCleanup(self.убить_все)

    def запустить(self, *args, программа=EXE):
        """программа: an installed copy instead of the build's zelk.exe."""
        пары = ['%s=%s' % kv for kv in self.п.переменные().items()]
        p = subprocess.Popen([WINE_RUN, ZAPUSK, *пары, '--', программа, *args], stdin=subprocess.DEVNULL,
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
        """The Windows pid of the номер-th tray start ("окно", "tray" or none),
        from its journal start lines."""
        запуски = re.findall(r'pid=(\d+)\n.*аргументы=\[(?:(?:окно|tray)(?: [^\]\n]*)?)?\]\n', self.журнал())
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

    # The menu, top to bottom, as the arrow keys walk it (separators are skipped).
    ПУНКТЫ = ['Открыть ZELK', 'статус', 'Подключить', 'Отключить', 'Проверить связь', 'Замер скорости',
              'Подобрать точку входа', 'Сменить точку входа', 'баланс', 'Мои услуги',
              'Отчёт для поддержки', 'Проверить обновление', 'Закрыть', 'Запускать с Windows',
              'Обновляться самостоятельно', 'Не пускать трафик мимо VPN', 'Войти по коду']

    def открыть_меню(self, кнопка='3'):
        """Clicks the icon: the first one in Wine's notification area."""
        # Wine shows its notification area once the first icon is in it, a
        # moment after the tray's start is journaled.
        срок = time.monotonic() + 20
        while not (окна := xdotool('search', '--onlyvisible', '--name', 'Wine System Tray').stdout.split()):
            self.assertLess(time.monotonic(), срок, 'нет области уведомлений')
            time.sleep(0.2)
        гео = dict(с.split('=') for с in xdotool('getwindowgeometry', '--shell', окна[0]).stdout.split())
        xdotool('mousemove', str(int(гео['X']) + 8), str(int(гео['Y']) + 8))
        xdotool('click', кнопка)
        time.sleep(0.7)

    def выбрать(self, название):
        self.открыть_меню()
        xdotool('key', *(['Down'] * (self.ПУНКТЫ.index(название) + 1)), 'Return')

    def снимок(self, имя):
        os.makedirs(СКРИНШОТЫ, exist_ok=True)
        путь = os.path.join(СКРИНШОТЫ, имя)
        subprocess.run(['import', '-window', 'root', путь], check=True, timeout=30)
        return путь

    def задать_dpi(self, dpi):
        """The system DPI of the prefix; the Wine server restarts to take it."""
        subprocess.run([WINE_RUN, 'C:\\windows\\system32\\reg.exe', 'add', 'HKCU\\Control Panel\\Desktop',
                        '/v', 'LogPixels', '/t', 'REG_DWORD', '/d', str(dpi), '/f'],
                       stdin=subprocess.DEVNULL, capture_output=True, timeout=60, check=True)
        subprocess.run(['wineserver', '-k'], capture_output=True, timeout=60)
        subprocess.run(['wineserver', '-w'], capture_output=True, timeout=60)
