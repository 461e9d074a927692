"""The tray under Wine and Xvfb: one tray per user session, a second start that
asks the first to show its window, the menu as the user sees it."""
import json
import os
import re
import shutil
import subprocess
import time

from ekran import Экран, xdotool
from zelk_e2e import EXE, WINE_RUN, unix_path, управление


class Значок(Экран):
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

    def test_после_сбоя_значок_возвращается_трижды_за_час(self):
        """A tray that dies of a fault starts a fresh one, the icon back; the
        fourth fault within the hour leaves it down; a tray ended by hand
        (the task killed) brings nothing back."""
        def область_видна():
            return bool(xdotool('search', '--onlyvisible', '--name', 'Wine System Tray').stdout.split())

        self.запустить('tray')
        self.ждать_строки('трей: меню готово')
        for номер, вид in enumerate(('av', 'exception', 'terminate'), start=1):
            with self.subTest(вид=вид):
                начало = time.monotonic()
                код, out, err = self.zelk('test-crash', вид)
                self.assertEqual(код, 0, err)
                self.ждать_строки('значок: упал', раз=номер)
                self.ждать_строки('трей: меню готово', раз=номер + 1, секунд=30)
                print('%s: новый значок через %.1f с' % (вид, time.monotonic() - начало))
                self.assertIn('значок: поднят снова после сбоя (%d-й раз за час)' % номер, self.журнал())
                self.ждать(область_видна, 20, 'значок снова у часов')
        self.assertRegex(self.журнал(), r'СБОЙ процесса: код=0xc0000005')
        self.assertIn('ПАНИКА вне задачи', self.журнал())
        # The fourth within the hour: the tray stays down and says why.
        код, _, err = self.zelk('test-crash', 'fatal')
        self.assertEqual(код, 0, err)
        self.ждать_строки('уже 3 раза за час, больше не поднимаю')
        time.sleep(5)
        self.assertEqual(self.журнал().count('трей: старт окна'), 4)
        код, _, err = self.zelk('test-crash', 'av')
        self.assertEqual(код, 1)
        self.assertIn('значок не запущен', err)
        # Ended by hand: no fault, no way back.
        with open(self.п.путь('Local', 'ZELK', 'zelk-log.txt'), 'w'):
            pass
        self.запустить('tray')
        self.ждать_строки('трей: меню готово')
        self.убить(self.pid_значка(0))
        time.sleep(5)
        журнал = self.журнал()
        self.assertNotIn('значок: упал', журнал)
        self.assertEqual(журнал.count('трей: старт окна'), 1)

    def записи_wireguard(self):
        путь = self.п.путь('zapisi', 'wireguard.jsonl')
        if not os.path.exists(путь):
            return []
        with open(путь, encoding='utf-8') as f:
            return [json.loads(с)['args'] for с in f if с.strip()]

    def test_меню_подключить_дважды_и_закрыть(self):
        управление('POST', '/reset')
        счёт = управление('POST', '/account', {'services': 1})
        код, _, err = self.zelk('вход', счёт['code'])
        self.assertEqual(код, 0, err)
        self.addCleanup(lambda: self.zelk('автозапуск', 'выкл'))
        self.addCleanup(lambda: self.zelk('отключить'))
        значок = self.запустить('tray')
        self.ждать_строки('трей: старт окна')
        self.открыть_меню()
        print('снимок меню: ' + self.снимок('menyu.png'))
        xdotool('key', 'Escape')
        # Two clicks in a row: the second finds the first action running and is
        # dropped. The service answers the key registration slowly, so that the
        # first connect still runs when the menu is opened again.
        self.addCleanup(управление, 'POST', '/fault', {'base': 'all', 'mode': 'up'})
        управление('POST', '/fault', {'base': 'all', 'mode': 'slow', 'delay': 4, 'path': '/v1/device-key'})
        self.выбрать('Подключить')
        self.выбрать('Подключить')
        self.ждать_строки('туннель поднят')
        time.sleep(3)
        поднятия = [а for а in self.записи_wireguard() if а[:1] == ['/installtunnelservice']]
        self.assertEqual(len(поднятия), 1, self.записи_wireguard())
        self.assertEqual(self.журнал().count('подключение: услуга=0'), 1)
        # "Закрыть" ends the tray and leaves the tunnel as it is.
        self.выбрать('Закрыть')
        self.assertEqual(значок.wait(timeout=30), 0)
        self.assertIn('трей: закрыть — туннель остаётся как есть', self.журнал())
        код, out, _ = self.zelk('состояние')
        self.assertIn('Туннель: работает', out)

    def test_образ_значка_по_dpi(self):
        self.addCleanup(self.задать_dpi, 96)
        for dpi, сторона in ((96, 16), (144, 24)):
            with self.subTest(dpi=dpi):
                self.задать_dpi(dpi)
                self.запустить('tray')
                self.ждать_строки('трей: значок %d пкс' % сторона)
                # Each start shows its own image: no other side is ever chosen.
                self.assertNotIn('трей: значок %d пкс' % (40 - сторона), self.журнал())
                self.снимок('znachok-%d.png' % dpi)
                self.убить_все()
                self.запущенные.clear()
                with open(self.п.путь('Local', 'ZELK', 'zelk-log.txt'), 'w'):
                    pass

    def test_запуск_закрывает_менеджер_wireguard(self):
        # WireGuard's manager would put a second icon by the clock: every start
        # of the program closes it in the background (a command-line run may end
        # first; the tray lives on to finish it).
        менеджер = subprocess.Popen([WINE_RUN, 'C:\\Program Files\\WireGuard\\wireguard.exe', '/managerwait'],
                                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
        self.addCleanup(менеджер.kill)
        time.sleep(3)
        self.assertIsNone(менеджер.poll())
        self.запустить('tray')
        self.assertEqual(менеджер.wait(timeout=60), 0)
        self.ждать(lambda: re.search(r'менеджер WireGuard \d+ спрятан: err=<nil>', self.журнал()),
                   что='менеджер спрятан')

    def test_обновление_при_запуске_перезапуск_и_подтверждение(self):
        """A tray of an installed copy finds 7.5 at start, installs it whatever
        the setting, hands over to the new files without waiting on any box
        (the new tray takes the lock the old one let go, the old one ends once
        the new menu is up) and the new tray's first answer confirms the update."""
        управление('POST', '/reset')
        self.addCleanup(управление, 'POST', '/release', {'off': True})
        каталог = unix_path(self.п.дом + '\\Programma')
        os.makedirs(каталог)
        for имя in ('zelk.exe', 'zelk-tray.exe'):
            shutil.copyfile(EXE, os.path.join(каталог, имя))
        счёт = управление('POST', '/account', {'services': 1})
        код, _, err = self.zelk('вход', счёт['code'])
        self.assertEqual(код, 0, err)
        # Self-updating switched off: the start-up pass installs all the same.
        путь = self.п.путь('Roaming', 'ZELK', 'state.json')
        with open(путь, encoding='utf-8') as f:
            состояние = json.load(f)
        состояние['auto_update'] = False
        with open(путь, 'w', encoding='utf-8') as f:
            json.dump(состояние, f)
        управление('POST', '/release', {'version': '7.5', 'exe': EXE})
        self.запустить('tray', программа=os.path.join(каталог, 'zelk-tray.exe'))
        self.ждать_строки('обновление: успешно заменены файлы -> 7.5', секунд=120)
        с = управление('GET', '/requests?since=%d' % 10**15)['next']
        self.ждать_строки('обновление: передаю работу версии 7.5')
        self.ждать_строки('трей: старт окна', раз=2)
        self.ждать_строки('обновление: версия 7.5 работает — ухожу')
        # No box holds the hand-over.
        self.assertEqual(xdotool('search', '--onlyvisible', '--name', '^ZELK$').stdout.split(), [])
        self.ждать_строки('обновление: версия 7.5 подтвердила, что поднялась', секунд=90)
        журнал = self.журнал()
        self.assertNotIn('программа уже работает', журнал)
        # The old files and the mark go right after the line.
        отметка = self.п.путь('Roaming', 'ZELK', 'obnovlenie.json')
        self.ждать(lambda: sorted(os.listdir(каталог)) == ['zelk-tray.exe', 'zelk.exe']
                   and not os.path.exists(отметка), 30, 'прежние файлы и отметка убраны')
        for имя in ('zelk.exe', 'zelk-tray.exe'):
            with open(os.path.join(каталог, имя), 'rb') as f:
                self.assertTrue(f.read().endswith(('\0ZELK-VYPUSK 7.5 %s\0' % имя).encode()), имя)
        def подтверждено():
            записи = управление('GET', '/requests?since=%d' % с)['requests']
            return [з['body']['detail'] for з in записи if з['path'].endswith('/v1/log')
                    and isinstance(з.get('body'), dict) and з['body'].get('event') == 'update_confirmed']
        self.ждать(lambda: подтверждено() == ['версия 7.5 поднялась'], 30, 'update_confirmed')
