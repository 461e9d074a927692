"""The installation script under Wine's cmd, in a fresh user profile: the files
in place, the desktop shortcut, autostart, the search path, the entry in the
list of installed programs, the tray started from its new place; a second run
over a running tray updates in place. The removal of all of it again, the
program's folder after the program has ended. And the console front zelk.com:
its output before the next command, its exit status."""
import getpass
import os
import shutil
import subprocess
import tempfile
import time

from ekran import Экран
from test_pomoshchnik import каталог_помощника, sc_query
from zelk_e2e import PREFIX, WINE_RUN, ZAPUSK, EXE, unix_path, управление

BUILD = os.environ.get('ZELK_BUILD', '')
SOURCE = os.environ.get('ZELK_SOURCE', '')
CMD = 'C:\\windows\\system32\\cmd.exe'
WG = os.path.join(PREFIX, 'drive_c', 'Program Files', 'WireGuard', 'wireguard.exe')
# The prefix's own desktop (scripts/prefix keeps it apart from the host's home).
ЯРЛЫК = os.path.join(PREFIX, 'drive_c', 'users', getpass.getuser(), 'Desktop', 'ZELK.lnk')
# Wine's menu builder would turn the shortcut into a launcher in the host's own
# menus; off for these runs only (switched off for the whole prefix, it upsets
# Wine's desktop and with it the tunnel service of other tests).
БЕЗ_ЯРЛЫКОВ_ХОЗЯИНА = dict(os.environ, WINEDLLOVERRIDES=os.environ.get('WINEDLLOVERRIDES', '') + ';winemenubuilder.exe=d')
RUN = 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run'
ПРИЛОЖЕНИЯ = 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ZELK'
КОРЕНЬ_ПОМОЩНИКА = os.path.join(PREFIX, 'drive_c', 'ProgramData', 'ZELK')


def reg_query(ключ, имя):
    r = subprocess.run([WINE_RUN, 'C:\\windows\\system32\\reg.exe', 'query', ключ, '/v', имя],
                       stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
    return r.returncode, r.stdout.decode('utf-8', 'replace')


class Установка(Экран):
    def setUp(self):
        super().setUp()
        управление('POST', '/reset')
        self.пакет = self.п.дом + '\\paket'
        self.цель = self.п.localappdata + '\\Programs\\ZELK'
        # The user's Path as it was: restored whatever the test leaves.
        _, было = reg_query('HKCU\\Environment', 'Path')
        self.addCleanup(self.вернуть_path, было)
        self.addCleanup(lambda: os.path.exists(ЯРЛЫК) and os.remove(ЯРЛЫК))
        self.addCleanup(subprocess.run, [WINE_RUN, 'C:\\windows\\system32\\reg.exe', 'delete', RUN, '/v', 'ZELK', '/f'],
                        stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        self.addCleanup(subprocess.run, [WINE_RUN, 'C:\\windows\\system32\\reg.exe', 'delete', ПРИЛОЖЕНИЯ, '/f'],
                        stdin=subprocess.DEVNULL, capture_output=True, timeout=60)

    def вернуть_path(self, было):
        строки = [с.split(None, 2) for с in было.splitlines() if с.strip().startswith('Path')]
        аргументы = ['delete', 'HKCU\\Environment', '/v', 'Path', '/f']
        if строки and len(строки[0]) == 3:
            аргументы = ['add', 'HKCU\\Environment', '/v', 'Path', '/t', строки[0][1], '/d', строки[0][2], '/f']
        subprocess.run([WINE_RUN, 'C:\\windows\\system32\\reg.exe', *аргументы], stdin=subprocess.DEVNULL,
                       capture_output=True, timeout=60)

    def положить_пакет(self, хвост=b''):
        """The release folder as a user unpacks it; хвост makes this build's files differ."""
        папка = unix_path(self.пакет)
        os.makedirs(папка, exist_ok=True)
        for имя, откуда in (('zelk.exe', EXE), ('zelk-tray.exe', EXE), ('zelk.com', os.path.join(BUILD, 'zelk.com')),
                            ('ustanovka.bat', os.path.join(SOURCE, 'src', 'res', 'ustanovka.bat'))):
            with open(откуда, 'rb') as f:
                данные = f.read()
            with open(os.path.join(папка, имя), 'wb') as f:
                f.write(данные + (хвост if имя.endswith('.exe') else b''))

    def cmd(self, *args, timeout=300):
        пары = ['%s=%s' % kv for kv in self.п.переменные().items()]
        # Into files, not pipes: the tray the script starts may keep its streams
        # open for as long as it runs.
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            r = subprocess.run([WINE_RUN, ZAPUSK, *пары, '--', CMD, *args], stdin=subprocess.DEVNULL,
                               stdout=out, stderr=err, timeout=timeout, env=БЕЗ_ЯРЛЫКОВ_ХОЗЯИНА)
            out.seek(0)
            err.seek(0)
            return r.returncode, out.read().decode('utf-8', 'replace').replace('\r\n', '\n'), \
                err.read().decode('utf-8', 'replace')

    def установить(self):
        return self.cmd('/c', self.пакет + '\\ustanovka.bat')

    def поставленный(self, имя):
        with open(unix_path(self.цель + '\\' + имя), 'rb') as f:
            return f.read()

    def test_установка_и_обновление_на_месте(self):
        # A machine without WireGuard: the installation puts it in (the msiexec
        # stand-in installs the WireGuard stand-in); the helper's prompt is declined
        # (this prefix refuses it), which the installation survives.
        os.remove(WG)
        self.addCleanup(shutil.copy2, os.path.join(BUILD, 'stand-ins', 'wireguard.exe'), WG)
        open(self.п.путь('zapisi', 'msiexec.stavit'), 'w').close()
        self.положить_пакет()
        код, out, err = self.установить()
        self.assertEqual(код, 0, out + err)
        _, начало, _ = self.cmd('/c', self.пакет + '\\zelk.exe', 'install-msg', 'start')
        _, путь, _ = self.cmd('/c', self.пакет + '\\zelk.exe', 'install-msg', 'path')
        _, помощник, _ = self.cmd('/c', self.пакет + '\\zelk.exe', 'install-msg', 'helper')
        _, готово, _ = self.cmd('/c', self.пакет + '\\zelk.exe', 'install-msg', 'done')
        self.assertEqual(out, начало + путь + помощник + готово)
        self.assertIn('Устанавливаю ZELK', out)
        for имя in ('zelk.exe', 'zelk-tray.exe', 'zelk.com'):
            with open(unix_path(self.пакет + '\\' + имя), 'rb') as f:
                self.assertEqual(self.поставленный(имя), f.read(), имя)
        # The shortcut on the desktop leads to the tray program.
        with open(ЯРЛЫК, 'rb') as f:
            ярлык = f.read()
        self.assertIn('zelk-tray.exe'.encode('utf-16-le'), ярлык)
        # Autostart names the installed tray program.
        код, run = reg_query(RUN, 'ZELK')
        self.assertEqual(код, 0)
        self.assertIn('"%s\\zelk-tray.exe" tray' % self.цель, run)
        # The program's folder is in the user's search path once.
        _, path = reg_query('HKCU\\Environment', 'Path')
        self.assertEqual(path.lower().count(self.цель.lower()), 1, path)
        журнал = self.журнал()
        for строка in ('доустановка: помощник не поставлен', 'wireguard: msiexec -> код=0',
                       'доустановка: готово'):
            self.assertIn(строка, журнал)
        self.assertTrue(os.path.exists(WG))
        # The tray runs from its new place.
        self.ждать_строки('трей: старт окна')
        # A new console finds "zelk" through the search path: the console front.
        код, out, err = self.cmd('/c', 'zelk состояние')
        self.assertEqual(код, 0, out + err)
        self.assertIn('Вход не выполнен. Возьмите код в боте: zelk вход <код>', out)

        # Run again with a newer build over the running tray: it is asked to close,
        # the files are replaced, the tray comes back; the search path is not doubled.
        self.положить_пакет(хвост=b'\0' * 64)
        код, out, err = self.установить()
        self.assertEqual(код, 0, out + err)
        self.assertIn('трей: закрываюсь для установки — туннель остаётся как есть', self.журнал())
        for имя in ('zelk.exe', 'zelk-tray.exe'):
            self.assertTrue(self.поставленный(имя).endswith(b'\0' * 64), имя)
        self.ждать_строки('трей: старт окна', раз=2)
        _, path = reg_query('HKCU\\Environment', 'Path')
        self.assertEqual(path.lower().count(self.цель.lower()), 1, path)

    def поставленный_zelk(self, *args):
        """The installed zelk.exe itself, waited for."""
        пары = ['%s=%s' % kv for kv in self.п.переменные().items()]
        r = subprocess.run([WINE_RUN, ZAPUSK, *пары, '--', self.цель + '\\zelk.exe', *args], stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=300, env=БЕЗ_ЯРЛЫКОВ_ХОЗЯИНА)
        return r.returncode, r.stdout.decode('utf-8', 'replace').replace('\r\n', '\n'), \
            r.stderr.decode('utf-8', 'replace')

    def test_удаление(self):
        # A machine where the helper can be installed: the installation puts it
        # in, the connect goes through it.
        каталог_помощника('on')
        self.addCleanup(каталог_помощника, 'off')
        self.addCleanup(self.zelk, 'service-remove')
        self.addCleanup(self.zelk, 'отключить')
        self.положить_пакет()
        код, out, err = self.установить()
        self.assertEqual(код, 0, out + err)
        self.assertIn('RUNNING', sc_query('ZELKPomoshchnik')[1])
        # The entry in the list of installed programs.
        запись = {}
        for имя in ('DisplayName', 'DisplayVersion', 'Publisher', 'DisplayIcon', 'UninstallString',
                    'InstallLocation', 'EstimatedSize', 'NoModify', 'NoRepair'):
            код, вывод = reg_query(ПРИЛОЖЕНИЯ, имя)
            self.assertEqual(код, 0, имя)
            строки = [с.split(None, 2) for с in вывод.splitlines() if с.strip().startswith(имя)]
            запись[имя] = строки[0][2].strip()
        программа = self.цель + '\\zelk.exe'
        self.assertEqual({к: запись[к] for к in ('DisplayName', 'DisplayVersion', 'Publisher', 'UninstallString',
                                                 'InstallLocation', 'DisplayIcon', 'NoModify', 'NoRepair')},
                         {'DisplayName': 'ZELK', 'DisplayVersion': '7.4', 'Publisher': 'ZELK',
                          'UninstallString': '"%s" uninstall' % программа, 'InstallLocation': self.цель,
                          'DisplayIcon': программа + ',0', 'NoModify': '0x1', 'NoRepair': '0x1'})
        # The three programs, in KB.
        размер = sum(os.path.getsize(unix_path(self.цель + '\\' + и)) for и in ('zelk.exe', 'zelk-tray.exe', 'zelk.com'))
        self.assertEqual(int(запись['EstimatedSize'], 16), (размер + 1023) // 1024)
        self.ждать_строки('трей: старт окна')

        счёт = управление('POST', '/account', {'services': 1})
        self.assertEqual(self.zelk('вход', счёт['code'])[0], 0)
        код, out, err = self.zelk('подключить')
        self.assertEqual(код, 0, out + err)
        self.assertIn('помощник (канал): podnyat выполнено', self.журнал())
        self.assertIn('RUNNING', sc_query('WireGuardTunnel$zelk')[1])
        состояние = self.п.путь('Roaming', 'ZELK', 'state.json')
        self.assertTrue(os.path.exists(состояние))

        # The installed program removes everything, the sign-in kept.
        код, out, err = self.поставленный_zelk('удалить', '--оставить-вход')
        self.assertEqual(код, 0, out + err)
        self.assertEqual(out, 'Сервису ничего не отправлено: этот компьютер остаётся среди устройств учётной '
                              'записи (отвязывает его «zelk выход»).\n'
                              'ZELK удалён. Вход и ключи сохранены в %s\\Roaming\\ZELK.\n' % self.п.дом)
        журнал = self.журнал()
        self.assertIn('трей: закрываюсь', журнал)
        self.assertIn('помощник (канал): opustit выполнено', журнал)
        for что in ('значок у часов', 'туннель', 'служба помощника', 'автозапуск', 'ярлык на рабочем столе',
                    'папка программы в PATH', 'запись в списке программ'):
            self.assertIn('удаление: %s — убрано' % что, журнал)
        self.assertIn('удаление: папка %s уйдёт после выхода программы' % self.цель, журнал)
        self.assertNotEqual(sc_query('WireGuardTunnel$zelk')[0], 0, 'the tunnel service is gone')
        self.assertNotEqual(sc_query('ZELKPomoshchnik')[0], 0, 'the helper service is gone')
        self.assertFalse(os.path.exists(КОРЕНЬ_ПОМОЩНИКА), 'the helper root is gone')
        self.assertNotEqual(reg_query(RUN, 'ZELK')[0], 0)
        self.assertNotEqual(reg_query(ПРИЛОЖЕНИЯ, 'DisplayName')[0], 0)
        self.assertFalse(os.path.exists(ЯРЛЫК))
        _, path = reg_query('HKCU\\Environment', 'Path')
        self.assertNotIn(self.цель.lower(), path.lower())
        # The folder goes once the program has ended (the command above has).
        папка = unix_path(self.цель)
        self.ждать(lambda: not os.path.exists(папка), 30, 'папка программы удалена')
        self.assertTrue(os.path.exists(состояние))
        # The wish to be connected does not outlive the program.
        with open(состояние, encoding='utf-8') as f:
            self.assertIn('"want_connected":false', f.read().replace(' ', ''))

        # Nothing left to remove; the sign-in still kept.
        код, out, err = self.zelk('удалить', '--keep-account')
        self.assertEqual((код, out), (0, 'Сервису ничего не отправлено: этот компьютер остаётся среди устройств '
                                         'учётной записи (отвязывает его «zelk выход»).\n'
                                         'Удалять нечего: ZELK на этом компьютере не установлен. Вход и ключи '
                                         'сохранены в %s\\Roaming\\ZELK.\n' % self.п.дом), err)
        # Without the key the account's data goes, and with it the journal
        # (after the program's end); then nothing at all is left.
        код, out, err = self.zelk('удалить')
        self.assertEqual(код, 0, err)
        self.assertTrue(out.endswith('\nZELK удалён.\n'), out)
        self.assertFalse(os.path.exists(self.п.путь('Roaming', 'ZELK')))
        self.ждать(lambda: not os.path.exists(self.п.путь('Local', 'ZELK')), 30, 'журнал удалён')
        код, out, err = self.zelk('удалить')
        self.assertEqual((код, out), (0, 'Удалять нечего: ZELK на этом компьютере не установлен.\n'), err)
        код, _, err = self.zelk('удалить', '--всё')
        self.assertEqual(код, 1)
        self.assertIn('Ошибка: не знаю ключа "--всё": zelk удалить [--оставить-вход]', err)

    def test_консольный_вход(self):
        self.положить_пакет()
        zelk_com = self.пакет + '\\zelk.com'
        # The output comes before the next command of the same line.
        код, out, err = self.cmd('/c', '%s version & echo AFTER' % zelk_com)
        self.assertEqual(код, 0, err)
        self.assertEqual(out, 'ZELK для компьютера 7.4\nAFTER\n')
        # A failing command leaves its status in ERRORLEVEL; output redirected
        # to a file arrives there.
        файл = self.п.дом + '\\vyvod.txt'
        код, out, err = self.cmd('/v:on', '/c', '%s up abc 2>%s & echo CODE=!ERRORLEVEL!' % (zelk_com, файл))
        self.assertEqual(out, 'CODE=1\n', err)
        with open(unix_path(файл), encoding='utf-8') as f:
            self.assertIn('Ошибка:', f.read())
        код, out, err = self.cmd('/v:on', '/c', '%s version >%s & echo CODE=!ERRORLEVEL!' % (zelk_com, файл))
        self.assertEqual(out, 'CODE=0\n', err)
        with open(unix_path(файл), encoding='utf-8') as f:
            self.assertEqual(f.read().replace('\r\n', '\n'), 'ZELK для компьютера 7.4\n')
        # The front ends with the program's own status, whatever it is.
        код, _, _ = self.cmd('/c', '%s up abc' % zelk_com)
        self.assertEqual(код, 1)
