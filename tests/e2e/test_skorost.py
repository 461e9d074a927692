"""The speed test from the command line: through the tunnel (the WireGuard
stand-in's service) against the stand-in service's measuring endpoints."""
import re

from zelk_e2e import Сценарий, управление

МЕРЯЮ = 'Меряю скорость через туннель, это займёт около десяти секунд…\n'
ИТОГ = re.compile(r'^Приём (\d+) Мбит/с · отдача (\d+) Мбит/с · отклик (\d+) мс$')
МИБ = 1048576


def размер_отдачи(приём):
    """The upload's MiB for a download in Mbit/s."""
    return 24 if приём <= 0 else min(24, max(1, int(приём * 0.15625)))


class Скорость(Сценарий):
    def setUp(self):
        super().setUp()
        управление('POST', '/reset')
        self.addCleanup(lambda: self.zelk('отключить'))
        self.addCleanup(управление, 'POST', '/fault', {'base': 'all', 'mode': 'up'})

    def подключиться(self):
        счёт = управление('POST', '/account', {'services': 1})
        код, _, err = self.zelk('вход', счёт['code'])
        self.assertEqual(код, 0, err)
        код, _, err = self.zelk('подключить')
        self.assertEqual(код, 0, err)
        управление('POST', '/requests/clear')

    def замеры(self):
        return [з for з in управление('GET', '/requests?since=0')['requests']
                if '/v1/speed/' in з['path'] or з['path'].endswith('/v1/health')]

    def test_замер_через_туннель(self):
        self.подключиться()
        код, out, err = self.zelk('скорость', timeout=120)
        self.assertEqual(код, 0, err)
        self.assertTrue(out.startswith(МЕРЯЮ), out)
        строка = out[len(МЕРЯЮ):].rstrip('\n')
        итог = ИТОГ.match(строка)
        self.assertIsNotNone(итог, out)
        приём = int(итог.group(1))
        self.assertGreater(приём, 0)
        запросы = self.замеры()
        self.assertEqual([(з['method'], з['path'].split('/app/api')[1]) for з in запросы],
                         [('GET', '/v1/health'), ('GET', '/v1/speed/down?mb=64'), ('POST', '/v1/speed/up')])
        health, down, up = запросы
        self.assertNotIn('Authorization', health['headers'])
        токен = down['headers']['Authorization']
        self.assertTrue(токен.startswith('Bearer '), токен)
        self.assertEqual(up['headers']['Authorization'], токен)
        # A quarter of what the download moves in 5 s, 1 to 24 MiB, sent whole
        # with its exact length.
        мб = up['size'] // МИБ
        self.assertEqual(up['size'], мб * МИБ)
        self.assertEqual(up['headers']['Content-Length'], str(up['size']))
        self.assertEqual(up['headers']['Content-Type'], 'application/octet-stream')
        # The download as printed is rounded: the size may follow either neighbour.
        self.assertIn(мб, {размер_отдачи(приём - 0.5), размер_отдачи(приём + 0.5)})

    def test_без_туннеля(self):
        счёт = управление('POST', '/account', {'services': 1})
        код, _, err = self.zelk('вход', счёт['code'])
        self.assertEqual(код, 0, err)
        управление('POST', '/requests/clear')
        for команда in ('скорость', 'speed'):
            код, out, err = self.zelk(команда)
            self.assertEqual((код, out), (1, 'Туннель не поднят — замер показал бы скорость без VPN.\n'
                                             'Сначала подключитесь.\n'), err)
        self.assertEqual(self.замеры(), [])

    def test_слишком_много_замеров(self):
        self.подключиться()
        управление('POST', '/fault', {'base': 1, 'mode': 'json', 'status': 429, 'path': '/v1/speed/down',
                                      'body': {'error': 'too many'}})
        код, out, err = self.zelk('скорость', timeout=120)
        self.assertEqual((код, out), (1, МЕРЯЮ + 'Не вышло: замеров было слишком много, попробуйте через час\n'),
                         err)

    def test_перенаправление_не_уносит_токен(self):
        self.подключиться()
        # Elsewhere: the other server gets no token and refuses.
        управление('POST', '/fault', {'base': 1, 'mode': 'redirect', 'path': '/v1/speed/down', 'times': 1,
                                      'location': 'https://bill.zelk.test/app/api/v1/speed/down?mb=64'})
        код, out, err = self.zelk('скорость', timeout=120)
        self.assertEqual((код, out), (1, МЕРЯЮ + 'Не вышло: вход не принят — возьмите код в боте @veradoravuvi '
                                                 'и войдите заново\n'), err)
        вниз = [з for з in self.замеры() if '/v1/speed/down' in з['path']]
        self.assertEqual([(з['base'], 'Authorization' in з['headers'], з['status']) for з in вниз],
                         [(1, True, 302), (2, False, 401)])
        # The same server: the token goes along and the test goes on.
        управление('POST', '/requests/clear')
        управление('POST', '/fault', {'base': 1, 'mode': 'redirect', 'path': '/v1/speed/down', 'times': 1,
                                      'location': 'https://zelk.test/app/api/v1/speed/down?mb=64'})
        код, out, err = self.zelk('скорость', timeout=120)
        self.assertEqual(код, 0, err)
        self.assertIsNotNone(ИТОГ.match(out[len(МЕРЯЮ):].rstrip('\n')), out)
        вниз = [з for з in self.замеры() if '/v1/speed/down' in з['path']]
        self.assertEqual([(з['base'], 'Authorization' in з['headers'], з['status']) for з in вниз],
                         [(1, True, 302), (1, True, 200)])
