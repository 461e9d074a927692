"""The process entry: command table, usage text, version, the installer's
message query, the journal's start lines and the command-line failure."""
import os
import re

from zelk_e2e import Сценарий, управление

ПОМОЩЬ = (
    'ZELK для компьютера 7.4\n'
    '\n'
    '  zelk вход <код>      войти по коду из бота @veradoravuvi\n'
    '  zelk услуги          показать свои услуги\n'
    '  zelk подключить [№]  поднять туннель (без номера — выбранная услуга)\n'
    '  zelk отключить       опустить туннель\n'
    '  zelk состояние       что сейчас происходит\n'
    '  zelk проверить       идёт ли трафик через туннель на самом деле\n'
    '  zelk скорость        измерить приём и отдачу через туннель\n'
    '  zelk подобрать-вход  замерить связь, сменить вход и вернуть прежний, если хуже\n'
    '  zelk трафик          сколько прошло по дням за две недели\n'
    '  zelk автопродление   вкл / выкл: продлевать ли услугу самому\n'
    '  zelk сменить-ключ    выпустить новый ключ туннеля для этого компьютера\n'
    '  zelk выход           забыть этот компьютер\n'
    '  zelk окно            значок у часов (открывается и просто по двойному щелчку)\n'
    '  zelk автозапуск      запускать значок вместе с Windows (вкл / выкл)\n'
    '  zelk обновить        проверить и поставить новую версию\n'
    '  zelk диагностика     собрать отчёт для поддержки (добавьте «отправить»)\n'
    '  zelk удалить         убрать ZELK с компьютера (--оставить-вход: вход и ключи остаются)\n'
    '\n'
    'Туннель поднимается с правами администратора: запускайте из окна\n'
    '«Командная строка (администратор)».\n')

ВРЕМЯ = r'\d{4}-\d\d-\d\d \d\d:\d\d:\d\d  '


class Вход(Сценарий):
    def test_версия_и_неизвестные_команды(self):
        # An unknown word shows the usage and ends with 2; asking for it is no mistake.
        случаи = [
            (['версия'], 0, 'ZELK для компьютера 7.4\n'),
            (['version'], 0, 'ZELK для компьютера 7.4\n'),
            (['ВЕРСИЯ'], 2, ПОМОЩЬ),
            (['нет-такой'], 2, ПОМОЩЬ),
            (['install-msg'], 2, ПОМОЩЬ),
            (['справка'], 0, ПОМОЩЬ),
            (['--help'], 0, ПОМОЩЬ),
            (['/?'], 0, ПОМОЩЬ),
        ]
        for args, статус, вывод in случаи:
            with self.subTest(args=args):
                код, out, _ = self.zelk(*args)
                self.assertEqual((код, out), (статус, вывод))

    def test_сбой_внутри_команды(self):
        # Journalled with its stack, and never read as success by whoever ran it.
        код, out, err = self.zelk('test-crash', 'сама')
        self.assertEqual((код, out), (70, ''), err)
        журнал = self.п.журнал()
        self.assertIn('ПАНИКА в [main]: испытание: исключение в команде', журнал)

    def test_сообщения_установщика_без_журнала(self):
        случаи = {
            'start': 'Устанавливаю ZELK...\n',
            'helper': '\nСтавлю помощника (обновления, присмотр, журнал) — Windows один раз '
                      'спросит права, нажмите «Да».\n',
            'error': '\nНе удалось скопировать файлы. Проверьте, что zelk.exe и zelk-tray.exe\n'
                     'лежат рядом с ustanovka.bat, и запустите ещё раз.\n',
            'нет-такого': '',
        }
        for ключ, текст in случаи.items():
            with self.subTest(ключ=ключ):
                код, out, err = self.zelk('install-msg', ключ)
                self.assertEqual((код, out, err), (0, текст, ''))
        код, out, _ = self.zelk('install-msg', 'done')
        self.assertTrue(out.startswith('\nГотово. Значок ZELK появится у часов'), out)
        self.assertTrue(out.endswith('\n  https://www.wireguard.com/install/\n'), out)
        self.assertIsNone(self.п.журнал())

    def test_строки_запуска_журнала(self):
        код, _, err = self.zelk('версия', 'лишний аргумент')
        self.assertEqual(код, 0)
        журнал = self.п.журнал()
        строки = журнал.split('\n')
        self.assertEqual(строки[-1], '')
        путь = self.п.localappdata + '\\ZELK\\zelk-log.txt'
        ожидается = [
            '──────────── запуск ────────────',
            r'версия=7\.4-windows \S+ windows/amd64 pid=\d+',
            re.escape('аргументы=[версия лишний аргумент]'),
            re.escape('журнал=' + путь),
            'команда: версия',
        ]
        for строка, образец in zip(строки, ожидается):
            self.assertRegex(строка, '^' + ВРЕМЯ + образец + '$')
        # Every line is mirrored to the error stream.
        self.assertEqual(err.replace('\r\n', '\n'), журнал)

    def test_код_входа_не_попадает_в_журнал(self):
        управление('POST', '/reset')
        код = управление('POST', '/account', {'services': 1})['code']
        for команда in ('вход', 'login'):
            with self.subTest(команда=команда):
                self.zelk(команда, код.lower())
                журнал = self.п.журнал()
                self.assertIn('аргументы=[%s ***]' % команда, журнал)
                self.assertNotIn(код.lower(), журнал.lower())

    def test_предел_размера_журнала(self):
        каталог = self.п.путь('Local', 'ZELK')
        os.makedirs(каталог)
        путь = os.path.join(каталог, 'zelk-log.txt')
        for размер, остался in ((2_097_152, True), (2_097_153, False)):
            with self.subTest(размер=размер):
                with open(путь, 'wb') as f:
                    f.write(b'x' * (размер - 1) + b'\n')
                self.zelk('версия')
                with open(путь, 'rb') as f:
                    данные = f.read()
                self.assertEqual(данные.startswith(b'x' * 1000), остался)
                self.assertTrue('──── запуск ────'.encode() in данные[-2000:])

    def test_повреждённое_состояние_одна_строка_ошибки(self):
        # The flush after the command reads the state file; a damaged one ends
        # the command, and fatal's own flush must not fail a second time.
        каталог = self.п.путь('Roaming', 'ZELK')
        os.makedirs(каталог)
        with open(os.path.join(каталог, 'state.json'), 'w') as f:
            f.write('{"token_sealed": ')
        код, out, err = self.zelk('версия')
        self.assertEqual(код, 1)
        self.assertEqual(out, 'ZELK для компьютера 7.4\n')
        ошибки = [s for s in err.replace('\r\n', '\n').split('\n') if s.startswith('Ошибка: ')]
        путь = self.п.appdata + '\\ZELK\\state.json'
        self.assertEqual(ошибки, ['Ошибка: файл состояния повреждён: ' + путь])
        with open(os.path.join(каталог, 'state.json')) as f:
            self.assertEqual(f.read(), '{"token_sealed": ')

    def test_журнал_уходит_в_облако_после_команды(self):
        управление('POST', '/reset')
        код, _, _ = self.zelk('версия')
        self.assertEqual(код, 0)
        тела = [з['body'] for з in управление('GET', '/logs')['logs']]
        self.assertEqual(len(тела), 1)
        self.assertEqual(тела[0]['event'], 'clientlog')
        строки = тела[0]['detail'].split('\n')
        self.assertRegex(строки[0], '^' + ВРЕМЯ + '──────────── запуск ────────────$')
        self.assertRegex(строки[-1], '^' + ВРЕМЯ + 'команда: версия$')
