"""The main window of the running program on the display: brought up by the
tray's "Открыть ZELK" and by a second start (also from minimised), the program
list edited through the system's open-file dialog driven by the keyboard, and
the window at 96, 144 and 192 DPI (screenshots in the build tree, control
places read back at 144 and 192; at 192 the 1080 lines of the display take it
only laid out smaller)."""
import json
import os
import subprocess
import time

from ekran import СКРИНШОТЫ, Экран, xdotool
from zelk_e2e import WINE_RUN, управление

СБОРКА = os.environ.get('ZELK_BUILD', '.')


class Окно(Экран):
    def войти(self, **счёт):
        управление('POST', '/reset')
        с = управление('POST', '/account', счёт or {'services': 1})
        код, _, err = self.zelk('вход', с['code'])
        self.assertEqual(код, 0, err)
        return с

    def видимые(self):
        """The shown windows titled "ZELK" (the tray's own window is never shown)."""
        return xdotool('search', '--onlyvisible', '--name', '^ZELK$').stdout.split()

    def ждать_окно(self, видно=True, секунд=60):
        self.ждать(lambda: bool(self.видимые()) == видно, секунд,
                   'окно %s' % ('показано' if видно else 'спрятано'))

    def клавиши(self, *keys):
        """Keys to the window with the keyboard focus, one at a time."""
        for k in keys:
            xdotool('key', k)
            time.sleep(0.3)

    def к_окну(self):
        окно = self.видимые()[0]
        xdotool('windowfocus', '--sync', окно)
        time.sleep(0.5)
        return окно

    def снимок_окна(self, имя):
        """The window alone, cut from a screenshot of the display."""
        гео = dict(с.split('=') for с in xdotool('getwindowgeometry', '--shell',
                                                 self.видимые()[0]).stdout.split())
        os.makedirs(СКРИНШОТЫ, exist_ok=True)
        путь = os.path.join(СКРИНШОТЫ, имя)
        subprocess.run(['import', '-window', 'root', '-crop',
                        '%sx%s+%s+%s' % (гео['WIDTH'], гео['HEIGHT'], гео['X'], гео['Y']), путь],
                       check=True, timeout=30)
        print('снимок окна: ' + путь)
        return путь

    def состояние(self):
        with open(self.п.путь('Roaming', 'ZELK', 'state.json'), encoding='utf-8') as f:
            return json.load(f)

    def скрипты_powershell(self):
        путь = self.п.путь('zapisi', 'powershell.jsonl')
        if not os.path.exists(путь):
            return []
        with open(путь, encoding='utf-8') as f:
            return [json.dumps(json.loads(с), ensure_ascii=False) for с in f if с.strip()]

    def свернуть(self):
        """Minimised as by the minimise box: "Minimize" clicked in the window's
        system menu (at 96 DPI its fourth line, 66 pixels below the window's top;
        the display has no window manager, so no caption of its own)."""
        было = self.журнал().count('окно: свёрнуто')
        окно = self.к_окну()
        гео = dict(с.split('=') for с in xdotool('getwindowgeometry', '--shell', окно).stdout.split())
        self.клавиши('alt+space')
        time.sleep(0.7)
        xdotool('mousemove', str(int(гео['X']) + 40), str(int(гео['Y']) + 66))
        time.sleep(0.3)
        xdotool('click', '1')
        # Without a window manager Wine may keep a minimised window mapped: its journal tells.
        self.ждать_строки('окно: свёрнуто', было + 1, 20)
        # The keyboard off the minimised window, for the tray menu's keys to reach the menu.
        корень = subprocess.run(['xwininfo', '-root'], capture_output=True, text=True).stdout.split()[3]
        xdotool('windowfocus', корень)

    def test_открыть_из_меню_и_вторым_запуском(self):
        self.войти()
        self.запустить('tray')
        self.ждать_строки('трей: старт окна')
        time.sleep(2)
        self.assertFalse(self.видимые())
        self.выбрать('Открыть ZELK')
        self.ждать_строки('окно: показано')
        self.ждать_окно()
        time.sleep(2)
        self.снимок_окна('okno-96.png')
        # Esc hides it; a second start of the program shows it again.
        self.к_окну()
        self.клавиши('Escape')
        self.ждать_окно(False, 20)
        код, _, err = self.zelk('окно', timeout=60)
        self.assertEqual(код, 0, err)
        self.ждать_окно(True, 30)
        # Minimised, it comes back the same two ways, whole and in front.
        self.свернуть()
        self.выбрать('Открыть ZELK')
        self.ждать_строки('окно: развёрнуто', 1, 30)
        self.ждать_окно(True, 30)
        time.sleep(2)
        self.снимок_окна('okno-iz-svyornutogo.png')
        self.свернуть()
        код, _, err = self.zelk('окно', timeout=60)
        self.assertEqual(код, 0, err)
        self.ждать_строки('окно: развёрнуто', 2, 30)
        self.ждать_окно(True, 30)
        self.assertEqual(self.журнал().count('окно: показано'), 1)

    def test_программы_через_диалог(self):
        self.войти()
        программа = 'C:\\users\\e2e\\%s\\prog\\Brauzer.exe' % self.п.имя
        os.makedirs(os.path.dirname(self.п.путь('prog', 'Brauzer.exe')), exist_ok=True)
        with open(self.п.путь('prog', 'Brauzer.exe'), 'wb') as f:
            f.write(b'MZ')
        self.запустить('окно')
        self.ждать_строки('окно: показано')
        self.ждать_окно()
        time.sleep(2)
        # Signed in, the keyboard starts on the pay button: four Tabs reach
        # "Добавить программу" (services, connect, programs list, add).
        self.к_окну()
        self.клавиши('Tab', 'Tab', 'Tab', 'Tab', 'space')
        self.ждать(lambda: xdotool('search', '--onlyvisible', '--name', 'Выберите программу').stdout.strip(),
                   30, 'диалог выбора программы')
        диалог = xdotool('search', '--onlyvisible', '--name', 'Выберите программу').stdout.split()[0]
        self.снимок('dialog-programmy.png')
        xdotool('windowfocus', '--sync', диалог)
        time.sleep(0.5)
        xdotool('type', '--delay', '40', программа)
        self.клавиши('Return')
        self.ждать(lambda: self.состояние().get('only_via_vpn') == [программа], 30, 'программа в списке')
        # The rules made anew: all of ours removed, then this program's added.
        self.ждать(lambda: any('New-NetFirewallRule' in с and 'Brauzer.exe' in с
                               for с in self.скрипты_powershell()), 30, 'правило программы')
        self.assertTrue(any('Remove-NetFirewallRule' in с for с in self.скрипты_powershell()))
        self.ждать_строки('ходит только через VPN')
        time.sleep(1)
        self.снимок_окна('okno-programma.png')

        # Removed again: the focus is back on the add button; the list is
        # before it, the remove button after it.
        правил = len(self.скрипты_powershell())
        self.к_окну()
        self.клавиши('shift+Tab', 'Home', 'Tab', 'Tab', 'space')
        self.ждать(lambda: not self.состояние().get('only_via_vpn'), 30, 'программа убрана')
        self.ждать(lambda: len(self.скрипты_powershell()) > правил, 30, 'запреты сняты')
        self.assertIn('Remove-NetFirewallRule', self.скрипты_powershell()[правил])

    def test_при_144_dpi(self):
        self.addCleanup(self.задать_dpi, 96)
        self.задать_dpi(144)
        self.войти(services=2, balance=20.0)
        self.запустить('окно')
        self.ждать_строки('окно: показано')
        self.ждать_окно()
        time.sleep(2)
        self.снимок_окна('okno-144.png')
        self.убить_все()
        self.запущенные.clear()
        # The controls read back at this DPI: the window's own test, run here.
        r = subprocess.run([WINE_RUN, os.path.join(СБОРКА, 'win-tests.exe'), '--gtest_filter=Okno.VhodIUslugi'],
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=300,
                           env=dict(os.environ, ZELK_DPI='144'))
        self.assertEqual(r.returncode, 0, r.stdout.decode('utf-8', 'replace')[-4000:])

    def test_при_200_dpi_на_1080_строках(self):
        self.addCleanup(self.задать_dpi, 96)
        self.задать_dpi(192)
        self.войти(services=2, balance=20.0)
        self.запустить('окно')
        self.ждать_строки('окно: показано')
        self.ждать_окно()
        time.sleep(2)
        # 595 lines of the tallest window at 200 % are 1190 pixels: laid out
        # smaller, it fits the screen whole, and is still larger than at 150 %.
        гео = dict(с.split('=') for с in xdotool('getwindowgeometry', '--shell',
                                                 self.видимые()[0]).stdout.split())
        экран = xdotool('getdisplaygeometry').stdout.split()
        self.assertEqual(экран, ['1920', '1080'])
        self.assertGreaterEqual(int(гео['Y']), 0)
        self.assertLessEqual(int(гео['Y']) + int(гео['HEIGHT']), 1080, гео)
        self.assertGreater(int(гео['WIDTH']), 460 * 3 // 2, гео)
        self.снимок_окна('okno-192.png')
        self.снимок('ekran-192.png')
        self.убить_все()
        self.запущенные.clear()
        # The controls read back at the scale it took: the window's own test, run here.
        r = subprocess.run([WINE_RUN, os.path.join(СБОРКА, 'win-tests.exe'), '--gtest_filter=Okno.VhodIUslugi'],
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=300,
                           env=dict(os.environ, ZELK_DPI='192'))
        self.assertEqual(r.returncode, 0, r.stdout.decode('utf-8', 'replace')[-4000:])
