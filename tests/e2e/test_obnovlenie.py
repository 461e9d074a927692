"""Self-update on a copy of the program installed in the prefix: the signed
offer of the stand-in (scripts/stand-in release), the replacement of both
files while the old zelk.exe runs, and every spoiled offer refused with the
installed files untouched."""
import os
import shutil
import subprocess

from zelk_e2e import EXE, WINE_RUN, ZAPUSK, Сценарий, unix_path, управление, отпечаток, предложить

ФАЙЛЫ = ('zelk.exe', 'zelk-tray.exe')


def события(с):
    """The events that reached the service since record с: (name, detail)."""
    записи = управление('GET', '/requests?since=%d' % с)['requests']
    return [(з['body']['event'], з['body'].get('detail', '')) for з in записи
            if з['path'].endswith('/v1/log') and isinstance(з.get('body'), dict) and 'event' in з['body']]


def последняя_запись():
    return управление('GET', '/requests?since=%d' % 10**15)['next']


class Обновление(Сценарий):
    def setUp(self):
        super().setUp()
        # The program as the installation script leaves it: two copies side by side.
        self.папка = self.п.дом + '\\Programma'
        self.каталог = unix_path(self.папка)
        os.makedirs(self.каталог)
        for имя in ФАЙЛЫ:
            shutil.copyfile(EXE, os.path.join(self.каталог, имя))
        self.было = {имя: отпечаток(os.path.join(self.каталог, имя)) for имя in ФАЙЛЫ}
        self.addCleanup(предложить, 'off')

    def установленный(self, *args, timeout=120):
        пары = ['%s=%s' % kv for kv in self.п.переменные().items()]
        r = subprocess.run([WINE_RUN, ZAPUSK, *пары, '--', os.path.join(self.каталог, 'zelk.exe'), *args],
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout)
        return r.returncode, r.stdout.decode('utf-8'), r.stderr.decode('utf-8', 'replace')

    def содержимое(self):
        return sorted(os.listdir(self.каталог))

    def отметка(self):
        return self.п.путь('Roaming', 'ZELK', 'obnovlenie.json')

    def test_обновление_до_75(self):
        предложить('7.5')
        с = последняя_запись()
        код, out, err = self.установленный('обновить')
        self.assertEqual(код, 0, err)
        self.assertIn('Доступна версия 7.5 (у вас 7.4). Скачиваю…\n', out)
        self.assertIn('Готово: версия 7.5. Закройте значок и запустите заново.\n', out)
        # Both replaced by the offered bytes while the old zelk.exe ran; the old ones kept aside.
        self.assertEqual(self.содержимое(), sorted(['zelk.exe', 'zelk-tray.exe', 'zelk.exe.старый',
                                                     'zelk-tray.exe.старый']))
        for имя in ФАЙЛЫ:
            with open(os.path.join(self.каталог, имя), 'rb') as f:
                self.assertTrue(f.read().endswith(('\0ZELK-VYPUSK 7.5 %s\0' % имя).encode()), имя)
            self.assertEqual(отпечаток(os.path.join(self.каталог, имя + '.старый')), self.было[имя])
        # The new files are the release's own version, and know it.
        код, out, _ = self.установленный('версия')
        self.assertEqual((код, out), (0, 'ZELK для компьютера 7.5\n'))
        self.assertIn(('update_ok', 'обновлено до 7.5'), события(с))
        журнал = self.п.журнал()
        self.assertIn('обновление: отметка поставлена, жду доклада от версии 7.5', журнал)

    def test_испорченные_предложения(self):
        # (tamper, event, what the program prints)
        случаи = [
            ('digest', 'update_bad_hash', 'zelk.exe: отпечаток не совпал — файл не тот — установка отменена.'),
            ('sig', 'update_bad_sig',
             'zelk.exe: подпись выпуска не сошлась: подпись выпуска не сходится — файл не наш'),
            ('sig2', 'update_bad_sig2',
             'zelk.exe: подпись версии не сошлась: выпуск без подписи версии — ставить не будем'),
            ('sig2-other-file', 'update_bad_sig2',
             'zelk.exe: подпись версии не сошлась: подпись версии не сходится — это не тот выпуск'),
            ('host', 'update_chuzhoy_adres',
             'Не удалось скачать zelk.exe: обновление предлагают скачать с чужого адреса: 127.0.0.2'),
            ('scheme', 'update_chuzhoy_adres',
             'Не удалось скачать zelk.exe: обновление отдаётся не по https'),
            ('redirect-foreign', 'update_download_failed',
             'Не удалось скачать zelk.exe: перенаправление отклонено: обновление предлагают скачать с '
             'чужого адреса: 127.0.0.3'),
            ('redirects-5', 'update_download_failed',
             'Не удалось скачать zelk.exe: слишком много перенаправлений'),
            ('missing-file', 'update_incomplete',
             'Обновление неполное: сервер не назвал zelk-tray.exe. Ставить не буду.'),
            ('path-in-name', 'update_incomplete',
             'Сервер назвал файл «..\\zelk-sluzhba.exe» не в папке программы. Ставить не буду.'),
            ('older', 'update_incomplete',
             'Сервер предлагает более старую версию (7.3.9 < 7.4). Ставить не буду.'),
            ('endless', 'update_download_failed',
             'Не удалось скачать zelk.exe: файл больше 256 МБ — скачивание прервано'),
        ]
        for порча, событие, текст in случаи:
            with self.subTest(порча=порча):
                предложить('7.5', порча)
                с = последняя_запись()
                код, out, err = self.установленный('обновить', timeout=300)
                # A refused update is no success for a script either.
                self.assertEqual(код, 1, err)
                self.assertIn(текст, out)
                self.assertNotIn('Готово', out)
                self.assertIn(событие, [и for и, _ in события(с)])
                # Nothing installed was touched, nothing downloaded stays.
                self.assertEqual(self.содержимое(), sorted(ФАЙЛЫ))
                for имя in ФАЙЛЫ:
                    self.assertEqual(отпечаток(os.path.join(self.каталог, имя)), self.было[имя], имя)
                self.assertFalse(os.path.exists(self.отметка()))

    def test_нечего_ставить(self):
        предложить('off')
        с = последняя_запись()
        код, out, _ = self.установленный('обновить')
        self.assertEqual(код, 0)
        self.assertEqual(out, 'Установлена последняя версия (7.4).\n')
        self.assertEqual([и for и, _ in события(с) if и.startswith('update_')], [])
        self.assertEqual(self.содержимое(), sorted(ФАЙЛЫ))

    def test_выпуск_не_запускается(self):
        # A release whose programs end at start: put in place, tried, rolled back by the command itself.
        предложить('7.5', 'crash')
        с = последняя_запись()
        код, out, err = self.установленный('обновить')
        self.assertEqual(код, 1, err)
        self.assertIn('Новая версия 7.5 не запускается (zelk.exe завершилась с кодом 3) — вернул прежнюю.\n', out)
        self.assertNotIn('Готово', out)
        self.assertEqual(self.содержимое(), sorted(ФАЙЛЫ))
        for имя in ФАЙЛЫ:
            self.assertEqual(отпечаток(os.path.join(self.каталог, имя)), self.было[имя], имя)
        self.assertIn(('update_rollback', 'версия 7.5 не ожила, вернул 7.4'), события(с))
        self.assertFalse(os.path.exists(self.отметка()))
        # A person may ask for it again; the program alone would not.
        код, out, _ = self.установленный('обновить')
        self.assertEqual(код, 1)
        self.assertIn('Версия 7.5 уже откатывалась на этом компьютере — ставлю, раз вы просите.\n', out)
