"""The day's invariants can fail: each check, given a day where its fault is
put back, names it, and a sound day breaks none. Runs without Wine: the
day's observations are made up here (journal lines, the service's events,
the processes, samples of the tray, files in a profile)."""
import os
import shutil
import sys
import tempfile
import unittest
from unittest import mock

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import den  # noqa: E402
import zelk_e2e  # noqa: E402

ЧАС = 3600
ТРЕЙ = 'C:\\users\\e2e\\u1\\Programma\\zelk-tray.exe tray'
КЛЮЧ = b'PrivateKey = ' + b'A' * 42 + b'E=\n'


class ЧасыДня:
    """time.time and time.sleep of the den module: sleeping moves the clock."""

    def __init__(self):
        self.сейчас = 1_000_000.0

    def time(self):
        return self.сейчас

    def sleep(self, секунд):
        self.сейчас += секунд


def замеры_значка(pid, часов, память=20 * 2**20, потоков=11, дескрипторов=90, рост=(0, 0, 0)):
    """Samples of one tray every minute; the growth comes after its second hour began."""
    ряд = []
    for i in range(часов * 60 + 1):
        поздно = i * 60 >= (часов - 1) * ЧАС + 600
        доля = [р if поздно else 0 for р in рост]
        ряд.append((i * 60.0, True, pid, i * 0.1, память + доля[0], потоков + доля[1], дескрипторов + доля[2],
                    10_000))
    return ряд


class ДеньБезСбоев(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix='den-test-')
        for модуль in (den, zelk_e2e):
            patcher = mock.patch.object(модуль, 'PREFIX', self.tmp)
            patcher.start()
            self.addCleanup(patcher.stop)
        self.addCleanup(shutil.rmtree, self.tmp)
        self.день = den.День(полный=False, ускорение=60)
        self.день.эпоха = 0
        # A sound day: two tray starts, 7.5 put in and confirmed, 7.6 rolled back once.
        self.день.строки = ['трей: меню готово', 'обновление: успешно заменены файлы -> 7.5',
                            'версия 7.6 завершилась при запуске', 'трей: меню готово']
        self.события = {'update_rollback': ['7.6 -> 7.5'], 'update_confirmed': ['7.5'],
                        'tray_start': ['7.4', '7.5']}
        self.день.события_службы = lambda имя: list(self.события.get(имя, []))
        self.день.замеры = замеры_значка(4242, 2)
        self.процессы = [(4242, ТРЕЙ), (17, 'C:\\Program Files\\ZELK\\zelk-sluzhba.exe'),
                         (18, 'C:\\Program Files\\WireGuard\\wireguard.exe /tunnelservice C:\\x\\zelk.conf'),
                         (19, 'C:\\windows\\system32\\services.exe')]
        patcher = mock.patch.object(den.Процессы, 'все', lambda: list(self.процессы))
        patcher.start()
        self.addCleanup(patcher.stop)
        # The sealed configuration the helper keeps is the one file allowed a key.
        своя = os.path.join(self.tmp, 'drive_c', 'ProgramData', 'ZELK', 'svoy')
        os.makedirs(своя)
        with open(os.path.join(своя, 'zelk.conf'), 'wb') as f:
            f.write(b'[Interface]\n' + КЛЮЧ)
        self.профиль = zelk_e2e.unix_path(self.день.п.дом)
        with open(os.path.join(self.профиль, 'Local', 'zelk.conf'), 'wb') as f:
            f.write(b'[Interface]\nPublicKey = ' + b'B' * 43 + b'=\n')

    def проверить(self):
        self.день.проверить()
        return self.день.нарушения

    def test_день_без_сбоев_ничего_не_нарушает(self):
        self.assertEqual(self.проверить(), [])
        self.assertEqual(self.день.худшее['файлы с закрытым ключом'], 'нет')

    def test_каждый_сбой_назван(self):
        def ключ_в_профиле():
            with open(os.path.join(self.профиль, 'Roaming', 'zelk.conf'), 'wb') as f:
                f.write(b'[Interface]\n' + КЛЮЧ)

        случаи = [
            ('согласие в фоне', lambda: self.день.строки.append('повысить: UAC: запрос согласия'),
             'запрос согласия в фоне'),
            ('выпуск поставлен дважды',
             lambda: self.день.строки.append('обновление: успешно заменены файлы -> 7.5'), 'выпуск 7.5 поставлен 2 раз'),
            ('плохой выпуск не откачен', lambda: self.события['update_rollback'].clear(), 'выпуск 7.6 откачен 0 раз'),
            ('плохой выпуск откачен дважды', lambda: self.события['update_rollback'].append('7.6 -> 7.5'),
             'выпуск 7.6 откачен 2 раз'),
            ('подтверждение дважды', lambda: self.события['update_confirmed'].append('7.5'),
             'подтверждение 7.5 дошло до службы 2 раз'),
            ('событие старта потеряно', lambda: self.события['tray_start'].pop(), 'событий tray_start у службы 1'),
            ('ключ в профиле', ключ_в_профиле, 'закрытый ключ в файле: drive_c'),
            ('память растёт', lambda: setattr(self.день, 'замеры', замеры_значка(4242, 2, рост=(40 * 2**20, 0, 0))),
             'память значка выросла на 40.0 МБ'),
            ('потоки растут', lambda: setattr(self.день, 'замеры', замеры_значка(4242, 2, рост=(0, 7, 0))),
             'потоков значка стало больше на 7'),
            ('дескрипторы растут', lambda: setattr(self.день, 'замеры', замеры_значка(4242, 2, рост=(0, 0, 41))),
             'дескрипторов значка стало больше на 41'),
            ('значок не успел осесть', lambda: setattr(self.день, 'замеры', замеры_значка(4242, 1)[:31]),
             'ни один значок не прожил 35 мин'),
            ('осиротевший процесс',
             lambda: self.процессы.append((77, 'C:\\users\\e2e\\u1\\Programma\\zelk.exe obnovit-vnutri')),
             'осиротевшие процессы: C:'),
            ('два значка в конце', lambda: self.процессы.append((78, ТРЕЙ)), 'в конце дня значков: 2'),
            ('ни одного значка в конце', lambda: self.процессы.pop(0), 'в конце дня значков: 0'),
        ]
        for имя, сбой, нарушение in случаи:
            with self.subTest(имя):
                self.setUp()
                сбой()
                нарушения = self.проверить()
                self.assertTrue(any(н.startswith(нарушение) for н in нарушения), нарушения)

    def test_рост_пока_значок_оседает_не_в_счёт(self):
        # What a tray takes while it settles is not growth.
        ряд = замеры_значка(4242, 3)
        осадка = self.день.осадка()
        self.день.замеры = [з if з[0] >= осадка else з[:4] + (з[4] - 60 * 2**20, з[5] - 8) + з[6:] for з in ряд]
        self.assertEqual(self.проверить(), [])


class НаблюдениеЗаДнём(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix='den-test-')
        self.addCleanup(shutil.rmtree, self.tmp)
        for модуль in (den, zelk_e2e):
            patcher = mock.patch.object(модуль, 'PREFIX', self.tmp)
            patcher.start()
            self.addCleanup(patcher.stop)
        self.часы = ЧасыДня()
        for цель, чем in ((den, 'time'),):
            patcher = mock.patch.object(цель, чем, self.часы)
            patcher.start()
            self.addCleanup(patcher.stop)
        self.день = den.День(полный=False, ускорение=60)
        self.день.эпоха = self.часы.сейчас
        self.значки = [(4242, ТРЕЙ)]
        for имя, чем in (('значки', lambda: list(self.значки)), ('замер', lambda pid: (1.0, 2**20, 11, 90))):
            patcher = mock.patch.object(den.Процессы, имя, чем)
            patcher.start()
            self.addCleanup(patcher.stop)

    def test_связь_после_сбоя(self):
        # (minutes after the fault's end when the link is back, the violation or None)
        случаи = [(4, None), (15.5, 'связь вернулась через 15 мин после: обрыв'),
                  (None, 'связь не вернулась за 15 мин после: обрыв')]
        for через, нарушение in случаи:
            with self.subTest(через=через):
                self.setUp()
                начало = self.день.t()
                связь = (lambda: False) if через is None else (lambda: self.день.t() >= начало + через * 60)
                with mock.patch.object(den, 'связь_есть', связь):
                    прошло = self.день.ждать_связи('обрыв')
                if нарушение is None:
                    self.assertEqual(self.день.нарушения, [])
                    self.assertAlmostEqual(прошло, через * 60, delta=15)
                else:
                    self.assertEqual(self.день.нарушения, [нарушение])

    def test_два_значка(self):
        # A hand-over's two trays for a moment are allowed; for three samples, not.
        with mock.patch.object(den, 'связь_есть', lambda: True):
            for значков in (1, 2, 2, 1, 2, 2):
                self.значки = [(4242 + i, ТРЕЙ) for i in range(значков)]
                self.день.наблюсти_раз()
            self.assertEqual(self.день.нарушения, [])
            self.день.наблюсти_раз()
            self.assertEqual(len(self.день.нарушения), 1)
            self.assertTrue(self.день.нарушения[0].startswith('два значка сразу'))

    def test_журнал_больше_предела(self):
        with mock.patch.object(den, 'связь_есть', lambda: True):
            self.день.журнал_размер = den.ЖУРНАЛ_МАКС
            self.день.наблюсти_раз()
            self.assertEqual(self.день.нарушения, [])
            self.день.журнал_размер = den.ЖУРНАЛ_МАКС + 1
            self.день.наблюсти_раз()
            self.assertEqual(self.день.нарушения, ['журнал больше предела: %d байт' % (den.ЖУРНАЛ_МАКС + 1)])


if __name__ == '__main__':
    unittest.main()
