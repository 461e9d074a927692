"""The support report end to end: what `диагностика` prints in each state of
the computer, and what `диагностика отправить` sends."""
import os
import re

from test_podklyuchenie import sc_query
from zelk_e2e import Сценарий, управление

ПОДСКАЗКА = 'Отправить этот отчёт в поддержку: zelk диагностика отправить'
ОТПРАВЛЕН = 'Отчёт отправлен. Скажите в поддержке, что отправляли диагностику.'
СЕКРЕТ = 'sekret-e2e-42'


class Диагностика(Сценарий):
    def setUp(self):
        super().setUp()
        управление('POST', '/reset')
        self.addCleanup(lambda: self.zelk('отключить'))
        self.addCleanup(управление, 'POST', '/fault', {'base': 'all', 'mode': 'up'})
        self.addCleanup(управление, 'POST', '/settings', {'exit': '*'})

    def войти(self):
        счёт = управление('POST', '/account', {'services': 1})
        код, _, err = self.zelk('вход', счёт['code'])
        self.assertEqual(код, 0, err)
        return счёт['services'][0]

    def отчёт(self, *арги):
        код, out, err = self.zelk('диагностика', *арги)
        self.assertEqual(код, 0, err)
        return out.split('\n')

    def строка(self, строки, начало):
        найдено = [с for с in строки if с.startswith(начало)]
        self.assertLessEqual(len(найдено), 1, строки)
        return найдено[0] if найдено else None

    def test_отчёт_по_состояниям(self):
        usi = self.войти()
        с = self.отчёт()
        self.assertRegex(с[0], r'^Отчёт ZELK для поддержки · \d\d\.\d\d\.\d{4} \d\d:\d\d$')
        self.assertEqual(с[1:3], ['Программа: версия 7.4 (windows/amd64)',
                                  'Режим: обычный — домашняя сеть мимо VPN'])
        self.assertRegex(с[3], r'^Компьютер: \S+$')
        self.assertRegex(с[4], r'^Автозапуск: (включён|выключен)$')
        self.assertEqual(с[5:9], [
            'WireGuard для Windows: установлен (C:\\Program Files\\WireGuard\\wireguard.exe)',
            'Служба туннеля: не запущена',
            'Выбранная услуга: №%d' % usi,
            'Ключ этого компьютера: ещё не создан'])
        self.assertRegex(с[9], r'^Проверка маршрута: защищено \(сервер видит 127\.0\.0\.\d+\)$')
        self.assertEqual(с[10:12], ['', 'Последние события программы:'])
        self.assertIsNone(self.строка(с, 'Конфигурация:'))
        self.assertIsNone(self.строка(с, 'Отклик через туннель'))
        сеть = с.index('Сеть компьютера:')
        self.assertEqual(с[сеть - 1], '')
        self.assertTrue(any('команда: диагностика' in x for x in с[12:сеть]), с)
        self.assertGreater(len(с[сеть + 1]), 0, 'ipconfig printed something')
        self.assertEqual(с[-2:], [ПОДСКАЗКА, ''])

        код, _, err = self.zelk('подключить')
        self.assertEqual(код, 0, err)
        с = self.отчёт()
        self.assertEqual(self.строка(с, 'Служба туннеля:'), 'Служба туннеля: работает')
        self.assertRegex(self.строка(с, 'Ключ этого компьютера:'),
                         r'^Ключ этого компьютера: [A-Za-z0-9+/]{12}…, поколение 1$')
        self.assertEqual(self.строка(с, 'Конфигурация:'), 'Конфигурация: на месте (поколение 1)')
        self.assertRegex(self.строка(с, 'Отклик через туннель:'), r'^Отклик через туннель: \d+ мс$')
        # The latency line follows the route line.
        маршрут = с.index(self.строка(с, 'Проверка маршрута:'))
        self.assertTrue(с[маршрут + 1].startswith('Отклик через туннель:'), с)

        # The recorded file deleted behind the program's back.
        os.remove(self.п.путь('Roaming', 'ZELK', 'zelk-%d.conf' % usi))
        с = self.отчёт()
        self.assertEqual(self.строка(с, 'Конфигурация:'),
                         'Конфигурация: указана, но файла нет (поколение 1)')

        # Every base down: the route check says why, the latency could not be measured.
        управление('POST', '/fault', {'base': 'all', 'mode': 'down'})
        с = self.отчёт()
        self.assertRegex(self.строка(с, 'Проверка маршрута:'),
                         r'^Проверка маршрута: сервер не ответил \(.+\)$')
        self.assertEqual(self.строка(с, 'Отклик через туннель:'),
                         'Отклик через туннель: замерить не удалось')
        управление('POST', '/fault', {'base': 'all', 'mode': 'up'})

        # Down: no latency line; the service names no exit and the tunnel has no gateway.
        self.assertEqual(self.zelk('отключить')[0], 0)
        self.assertNotEqual(sc_query()[0], 0)
        управление('POST', '/settings', {'exit': ''})
        с = self.отчёт()
        self.assertEqual(self.строка(с, 'Служба туннеля:'), 'Служба туннеля: не запущена')
        self.assertIsNone(self.строка(с, 'Отклик через туннель'))
        self.assertEqual(self.строка(с, 'Проверка маршрута:'),
                         'Проверка маршрута: адрес шлюза не определён (туннель не поднят?)')

    def test_отправить(self):
        usi = self.войти()
        журнал = self.п.путь('Local', 'ZELK', 'zelk-log.txt')

        def отчёты():
            return [л['body'] for л in управление('GET', '/logs')['logs'] if л['body']['event'] == 'diag']

        # Only the exact words send; the report is printed either way.
        случаи = [('Send', False), ('Отправить', False), ('send', True), ('отправить', True)]
        for слово, шлёт in случаи:
            for команда in ('диагностика', 'diag'):
                было = len(отчёты())
                # Planted anew each time, so that it is among the report's last lines.
                with open(журнал, 'a', encoding='utf-8', newline='') as f:
                    f.write('2026-01-01 00:00:00  сеть: Authorization: Bearer %s\n' % СЕКРЕТ)
                код, out, err = self.zelk(команда, слово)
                self.assertEqual(код, 0, err)
                self.assertTrue(out.startswith('Отчёт ZELK для поддержки · '), out)
                self.assertTrue(out.endswith((ОТПРАВЛЕН if шлёт else ПОДСКАЗКА) + '\n'), out)
                self.assertEqual(len(отчёты()), было + (1 if шлёт else 0), (команда, слово))

        отправленные = отчёты()
        self.assertEqual(len(отправленные), 4)
        for тело in отправленные:
            self.assertEqual((тело['level'], тело['usi'], тело['platform']), ('info', usi, 'windows'))
            self.assertTrue(тело['detail'].startswith('Отчёт ZELK для поддержки · '), тело['detail'])
            self.assertIn('\nСеть компьютера:\n', тело['detail'])
            # The journal's secret arrives as the scrubber's mark.
            self.assertIn('Authorization: Bearer ***', тело['detail'])
        self.assertNotIn(СЕКРЕТ, str(управление('GET', '/requests?since=0')))
