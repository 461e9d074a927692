"""An installed copy's tray through its updates, with the program's clock run
30 times faster (ZELK_CHASY): the hand-over to the new files, a release that
ends at start rolled back once and never installed again by itself, an update
by command taken up by the running tray, a new version that cannot reach the
service for 20 minutes kept, and one that reaches it but gets no answer rolled
back with every file, its running one included."""
import os
import shutil
import subprocess
import time

from ekran import Экран
from zelk_e2e import EXE, PREFIX, WINE_RUN, ZAPUSK, unix_path, управление, отпечаток, предложить

ЗДЕСЬ = os.path.dirname(os.path.abspath(__file__))
ФАЙЛЫ = ('zelk.exe', 'zelk-tray.exe')
# The clock's pace: 15 minutes of the rollback window in 30 s, a watchdog pass every 6 s.
УСКОРЕНИЕ = 30


def сбой_всех(режим):
    """Every base of the service: up, down (refused), html502 (a proxy's page) …"""
    управление('POST', '/fault', {'base': 'all', 'mode': режим})


class Переход(Экран):
    def setUp(self):
        super().setUp()
        управление('POST', '/reset')
        self.addCleanup(управление, 'POST', '/reset')
        self.addCleanup(предложить, 'off')
        self.папка = self.п.дом + '\\Programma'
        self.каталог = unix_path(self.папка)
        os.makedirs(self.каталог)
        for имя in ФАЙЛЫ:
            shutil.copyfile(EXE, os.path.join(self.каталог, имя))
        self.было = {имя: отпечаток(os.path.join(self.каталог, имя)) for имя in ФАЙЛЫ}
        self.начало = управление('GET', '/requests?since=%d' % 10**15)['next']
        # One epoch for every process of the scenario: they agree on the time.
        self.часы = '%d@%d' % (УСКОРЕНИЕ, int(time.time()))

    def убить_все(self):
        # A tray that rolls back starts the old one anew: a sweep may meet it
        # only after its start, and a tray left running would hold the
        # session's lock for the next scenario.
        for _ in range(3):
            super().убить_все()
            time.sleep(2)

    def переменные(self):
        return self.п.переменные(ZELK_CHASY=self.часы)

    def значок(self):
        пары = ['%s=%s' % kv for kv in self.переменные().items()]
        p = subprocess.Popen([WINE_RUN, ZAPUSK, *пары, '--', os.path.join(self.каталог, 'zelk-tray.exe'), 'tray'],
                             stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.запущенные.append(p)
        return p

    def установленный(self, *args, timeout=180):
        пары = ['%s=%s' % kv for kv in self.переменные().items()]
        r = subprocess.run([WINE_RUN, ZAPUSK, *пары, '--', os.path.join(self.каталог, 'zelk.exe'), *args],
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout)
        return r.returncode, r.stdout.decode('utf-8'), r.stderr.decode('utf-8', 'replace')

    def версии_файлов(self):
        """The version each program file names in its last bytes (7.4: the build's own)."""
        версии = {}
        for имя in ФАЙЛЫ:
            if not os.path.exists(os.path.join(self.каталог, имя)):
                версии[имя] = None  # between two renames of a rollback
                continue
            with open(os.path.join(self.каталог, имя), 'rb') as f:
                данные = f.read()
            if отпечаток(os.path.join(self.каталог, имя)) == self.было[имя]:
                версии[имя] = '7.4'
            else:
                хвост = данные[-64:].split(b'ZELK-VYPUSK ')
                версии[имя] = хвост[-1].split(b' ')[0].decode() if len(хвост) > 1 else '?'
        return версии

    def события(self, имя):
        записи = управление('GET', '/requests?since=%d' % self.начало)['requests']
        return [з['body'].get('detail', '') for з in записи
                if з['path'].endswith('/v1/log') and isinstance(з.get('body'), dict)
                and з['body'].get('event') == имя]

    def запуски_значка(self, версия):
        return self.журнал().count('версия=%s-windows' % версия)

    def итоги_поручений(self):
        записи = управление('GET', '/requests?since=%d' % self.начало)['requests']
        return {з['body']['id']: з['body']['itog'] for з in записи
                if з['path'].endswith('/v1/komanda-itog') and isinstance(з.get('body'), dict)}

    def заново(self):
        """The tray ended as a logoff would end it, and started again as autostart does."""
        self.убить_все()
        self.запущенные.clear()
        self.значок()

    def test_падающий_выпуск_откатывается_один_раз(self):
        счёт = управление('POST', '/account', {'services': 1})
        код, _, err = self.установленный('вход', счёт['code'])
        self.assertEqual(код, 0, err)
        предложить('7.5', 'crash')
        self.значок()
        # Installed by the start-up pass, handed over to, dead at start: rolled back by the old tray.
        self.ждать_строки('обновление: успешно заменены файлы -> 7.5', секунд=120)
        self.ждать_строки('обновление: версия 7.5 завершилась при запуске с кодом 3 — возвращаю прежнюю',
                          секунд=120)
        self.ждать(lambda: self.события('update_rollback') == ['версия 7.5 не ожила, вернул 7.4'], 30,
                   'update_rollback')
        self.assertEqual(self.версии_файлов(), {'zelk.exe': '7.4', 'zelk-tray.exe': '7.4'})
        self.assertEqual(sorted(os.listdir(self.каталог)), sorted(ФАЙЛЫ))
        self.assertNotIn('обновление: версия 7.5 работает — ухожу', self.журнал())

        # Not again by a task the service sends (which hears why) ...
        задача = управление('POST', '/task', {'account': счёт['account'], 'chto': 'obnovit', 'parametr': ''})['id']
        self.ждать(lambda: задача in self.итоги_поручений(), 90, 'итог поручения')
        self.assertTrue(self.итоги_поручений()[задача].startswith(
            'обновление отклонено: Версия 7.5 уже откатывалась на этом компьютере'), self.итоги_поручений())
        # ... nor by the start-up pass of the next start.
        self.заново()
        self.ждать_строки('обновление: версия 7.5 откатывалась — сама не ставлю', секунд=120)
        time.sleep(5)
        self.assertEqual(self.журнал().count('обновление: успешно заменены файлы -> 7.5'), 1)
        self.assertEqual(self.события('update_rollback'), ['версия 7.5 не ожила, вернул 7.4'])
        self.assertEqual(self.версии_файлов(), {'zelk.exe': '7.4', 'zelk-tray.exe': '7.4'})

        # A newer release is another matter: installed, handed over to, confirmed.
        предложить('7.6')
        self.заново()
        self.ждать_строки('обновление: версия 7.6 работает — ухожу', секунд=180)
        self.ждать(lambda: self.события('update_confirmed') == ['версия 7.6 поднялась'], 90, 'update_confirmed')
        self.assertEqual(self.версии_файлов(), {'zelk.exe': '7.6', 'zelk-tray.exe': '7.6'})

    def test_обновление_командой_при_работающем_значке(self):
        self.значок()
        # Up, and its start-up pass done (nothing offered yet).
        self.ждать_строки('трей: старт окна')
        self.ждать(lambda: 'сеть: GET /v1/pc-version ->' in self.журнал(), 60, 'проверка при запуске')
        предложить('7.5')
        код, out, err = self.установленный('обновить')
        self.assertEqual(код, 0, err)
        self.assertIn('Готово: версия 7.5. Значок перейдёт на неё сам.\n', out)
        # The tray of this folder takes up the new files within a minute.
        self.ждать_строки('обновление: версия 7.5 работает — ухожу', секунд=60)
        self.ждать(lambda: self.запуски_значка('7.5') >= 1, 60, 'значок 7.5')
        self.ждать(lambda: self.события('update_confirmed') == ['версия 7.5 поднялась'], 90, 'update_confirmed')
        # Twenty minutes of the clock later nothing was rolled back.
        time.sleep(20 * 60 / УСКОРЕНИЕ)
        self.assertEqual(self.события('update_rollback'), [])
        self.assertNotIn('возврат:', self.журнал())
        self.assertEqual(self.версии_файлов(), {'zelk.exe': '7.5', 'zelk-tray.exe': '7.5'})

    def test_без_связи_двадцать_минут_не_откат(self):
        # Installed by command with no tray running; signed out.
        предложить('7.5')
        код, out, err = self.установленный('обновить')
        self.assertEqual(код, 0, err)
        self.assertIn('Готово: версия 7.5. Закройте значок и запустите заново.\n', out)
        предложить('off')
        # No base answers at all for the first 20 minutes of the new version's life.
        сбой_всех('down')
        self.значок()
        self.ждать(lambda: self.запуски_значка('7.5') >= 1, 60, 'значок 7.5')
        time.sleep(20 * 60 / УСКОРЕНИЕ)
        self.assertNotIn('возврат:', self.журнал())
        self.assertEqual(self.версии_файлов(), {'zelk.exe': '7.5', 'zelk-tray.exe': '7.5'})
        # The network back: the first accepted answer confirms, though nobody is signed in.
        сбой_всех('up')
        self.ждать_строки('обновление: версия 7.5 подтвердила, что поднялась', секунд=120)
        self.ждать(lambda: sorted(os.listdir(self.каталог)) == sorted(ФАЙЛЫ), 30, 'прежние файлы убраны')
        self.assertEqual(self.события('update_rollback'), [])

    def test_ответа_нет_при_связи_откат_всех_файлов(self):
        предложить('7.5')
        код, _, err = self.установленный('обновить')
        self.assertEqual(код, 0, err)
        # The bases take connections but nothing the service says comes back.
        сбой_всех('html502')
        self.значок()
        self.ждать(lambda: self.запуски_значка('7.5') >= 1, 60, 'значок 7.5')
        # The new version rolls itself back: its own running file moved aside, all files 7.4.
        self.ждать_строки('возврат: zelk-tray.exe занят — отодвинул', секунд=120)
        сбой_всех('up')
        self.ждать(lambda: self.версии_файлов() == {'zelk.exe': '7.4', 'zelk-tray.exe': '7.4'}, 30,
                   'все файлы 7.4')
        self.ждать_строки('перезапуск значка', секунд=30)
        # The restarted tray is 7.4, and its start-up pass leaves 7.5 alone. (The rollback's
        # event went out while no base answered: lost with the rest of that outage.)
        self.ждать(lambda: self.журнал().count('версия=7.4-windows') >= 2, 60, 'значок 7.4 снова')
        self.ждать_строки('обновление: версия 7.5 откатывалась — сама не ставлю', секунд=120)

    def test_помощник_следует_за_обновлением(self):
        """The helper's copy is the program it was installed from: after an
        update the next tray start finds it outdated and installs it again
        (one elevated run), and the service then runs the new version."""
        помощник = os.path.join(ЗДЕСЬ, '..', '..', 'scripts', 'helper-dir')
        subprocess.run([помощник, PREFIX, 'on'], check=True)
        self.addCleanup(subprocess.run, [помощник, PREFIX, 'off'], check=True)
        self.addCleanup(self.установленный, 'service-remove')
        код, out, err = self.установленный('service-install')
        self.assertEqual(код, 0, err)
        корень = os.path.join(PREFIX, 'drive_c', 'ProgramData', 'ZELK')
        копия = os.path.join(корень, 'zelk-sluzhba.exe')
        self.assertEqual(отпечаток(копия), self.было['zelk.exe'])
        предложить('7.5')
        код, out, err = self.установленный('обновить')
        self.assertEqual(код, 0, err)
        предложить('off')
        self.значок()
        self.ждать_строки('помощник: служебная копия другой версии — переставляю', секунд=120)
        # The tray copies its own program, zelk-tray.exe.
        self.ждать(lambda: os.path.exists(копия)
                   and отпечаток(копия) == отпечаток(os.path.join(self.каталог, 'zelk-tray.exe')), 120,
                   'служебная копия 7.5')
        # One installation, and the service runs the new program.
        def спутник():
            # The new root's journal appears once the reinstalled service starts.
            путь = os.path.join(корень, 'sputnik.log')
            if not os.path.exists(путь):
                return ''
            with open(путь, encoding='utf-8') as f:
                return f.read()
        self.ждать(lambda: 'служба запущена: версия 7.5' in спутник(), 60, 'служба 7.5')
        self.assertEqual(self.журнал().count('помощник: служебная копия другой версии — переставляю'), 1)
        # One elevated run: the tray's (ours above ran directly).
        повышенные = [с for с in self.журнал().splitlines() if 'UAC:' in с and '[service-install]' in с]
        self.assertEqual(len(повышенные), 1, повышенные)
