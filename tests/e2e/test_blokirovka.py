"""The service blocked as a censor blocks it: bases that drop every packet
silently, bases that accept and then stall. A command reaches the base that
still answers in seconds, not after a time limit for every dead one."""
import re
import time

from zelk_e2e import Сценарий, управление


def запросы(с):
    """(base, path below /app/api) of the requests since record с."""
    return [(з['base'], з['path'][len('/app/api'):]) for з in управление('GET', '/requests?since=%d' % с)['requests']]


class Блокировка(Сценарий):
    def setUp(self):
        super().setUp()
        управление('POST', '/connections/close')
        self.с = управление('GET', '/requests?since=%d' % 10**15)['next']
        self.addCleanup(управление, 'POST', '/drop', {'bases': []})
        self.addCleanup(управление, 'POST', '/fault', {'base': 'all', 'mode': 'up'})

    def test_вход_когда_молчат_десять_баз(self):
        счёт = управление('POST', '/account', {'services': 1})
        управление('POST', '/drop', {'bases': list(range(1, 11))})
        начало = time.monotonic()
        код, out, err = self.zelk('вход', счёт['code'])
        прошло = time.monotonic() - начало
        self.assertEqual(код, 0, out + err[-3000:])
        # The old road took ten 30-second time limits.
        self.assertLess(прошло, 20, out)
        журнал = self.п.журнал()
        # The sign-in went to the one base that answers, and the journal says which.
        self.assertRegex(журнал, r'сеть: POST /v1/link -> 200 \(127\.0\.0\.12:8447\)')
        self.assertEqual({б for б, _ in запросы(self.с)}, {11})
        self.assertEqual({с['base'] for с in управление('GET', '/connections?since=0')['connections']}, {11})

    def test_обновить_когда_все_базы_тянут(self):
        управление('POST', '/fault', {'base': 'all', 'mode': 'slow', 'delay': 40, 'path': '/v1/pc-version'})
        начало = time.monotonic()
        код, out, err = self.zelk('обновить')
        прошло = time.monotonic() - начало
        # A clear failure in seconds instead of eleven stalled answers; what
        # the command waits for is said while it waits.
        self.assertLess(прошло, 25, out)
        self.assertIn('Сервер долго не отвечает — жду ответа на запрос GET /v1/pc-version…\n', out)
        self.assertIn('Не удалось узнать про обновление: нет связи с сервером', out)
        self.assertNotEqual(код, 0)
        self.assertRegex(self.п.журнал(), r'сеть: GET /v1/pc-version -> ошибка: ответа нет 10 с')

    def test_обновить_когда_тянет_первая_база(self):
        управление('POST', '/fault', {'base': 1, 'mode': 'slow', 'delay': 40, 'path': '/v1/pc-version'})
        код, out, err = self.zelk('обновить')
        # The second base answers the same GET; the first one's answer is not waited for.
        self.assertEqual((код, out.splitlines()[-1]), (0, 'Установлена последняя версия (7.4).'), out + err[-3000:])
        self.assertEqual([б for б, п in запросы(self.с) if п.startswith('/v1/pc-version')], [1, 2])
