"""The link checks against real packets: with scripts/real-tunnel on, the
WireGuard stand-in raises a real `zelk` (wireguard-go) in the Wine session's
namespace, and the far side, in a namespace of its own, accepts exactly the
keys the stand-in service registered; the service's first base answers beyond
the tunnel."""
import http.client
import json
import os
import re
import ssl
import subprocess
import time

from zelk_e2e import WINE_RUN, ZAPUSK, Сценарий, управление

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..')
REAL = os.path.join(ROOT, 'scripts', 'real-tunnel')
ADAPTER = os.environ.get('ZELK_ADAPTER', '')
WIN_TESTS = os.path.join(os.environ.get('ZELK_BUILD', ''), 'win-tests.exe')
# What AllowedIPs the far side's subnet and the program's split route list make.
ПОДСЕТЬ = '10.66.0.0/24'
РАЗДЕЛЬНЫЙ = ('0.0.0.0/5, 8.0.0.0/7, 11.0.0.0/8, 12.0.0.0/6, 16.0.0.0/4, 32.0.0.0/3, 64.0.0.0/2, '
              '128.0.0.0/3, 160.0.0.0/5, 168.0.0.0/6, 172.0.0.0/12, 172.32.0.0/11, 172.64.0.0/10, '
              '172.128.0.0/9, 173.0.0.0/8, 174.0.0.0/7, 176.0.0.0/4, 192.0.0.0/9, 192.128.0.0/11, '
              '192.160.0.0/13, 192.169.0.0/16, 192.170.0.0/15, 192.172.0.0/14, 192.176.0.0/12, '
              '192.192.0.0/10, 193.0.0.0/8, 194.0.0.0/7, 196.0.0.0/6, 200.0.0.0/5, 208.0.0.0/4').split(', ')


def туннель(*args):
    r = subprocess.run([REAL, *args], stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)
    if r.returncode != 0:
        raise AssertionError('real-tunnel %s: %s%s' % (' '.join(args), r.stdout, r.stderr))
    return r.stdout


def рукопожатия(сторона):
    """Public key → seconds since the epoch of its last handshake (0: none)."""
    out = туннель('wg', 'show', сторона, 'latest-handshakes')
    return {k: int(t) for k, t in (line.split() for line in out.splitlines() if line.strip())}


class НастоящийТуннель(Сценарий):
    @classmethod
    def setUpClass(cls):
        туннель('on')

    @classmethod
    def tearDownClass(cls):
        туннель('off')

    def setUp(self):
        super().setUp()
        управление('POST', '/reset')
        self.addCleanup(lambda: self.zelk('отключить'))
        self.addCleanup(туннель, 'mend')
        счёт = управление('POST', '/account', {'services': 1})
        код, _, err = self.zelk('вход', счёт['code'])
        self.assertEqual(код, 0, err)

    def подключить(self):
        код, out, err = self.zelk('подключить')
        self.assertEqual(код, 0, out + err)
        self.assertTrue(out.endswith('Туннель поднят. Проверить: zelk состояние\n'), out)

    def вердикт(self):
        """The route lines of `проверить`."""
        код, out, err = self.zelk('проверить')
        self.assertEqual(код, 0, err)
        return [с for с in out.splitlines() if с.startswith(('Сервер видит нас', 'Защищено', 'Трафик идёт'))]

    def случай(self, имя, **переменные):
        """A win-tests case of ПрисмотрНаяву, run with the user's profile; its output."""
        пары = ['%s=%s' % kv for kv in self.п.переменные(**переменные).items()]
        r = subprocess.run([WINE_RUN, ZAPUSK, *пары, '--', WIN_TESTS, '--gtest_filter=ПрисмотрНаяву.' + имя],
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
        out = r.stdout.decode('utf-8', 'replace')
        self.assertEqual(r.returncode, 0, out)
        self.assertIn('[  PASSED  ] 1 test', out, 'the case ran rather than skipped')
        return out

    def счётчики(self):
        """The tunnel adapter's octets as the program reads them (счётчикиТуннеля)."""
        m = re.search(r'принято=(\d+) отправлено=(\d+)', self.случай('Счётчики', ZELK_NAYAVU='1'))
        return {'in_octets': int(m.group(1)), 'out_octets': int(m.group(2))}

    def проход_по_шлюзу(self, вердикт):
        """One watchdog pass with the program's own probes (the gateway from the
        adapter, the system's ping through пингует) while the server names no
        exit, so the gateway decides: the win-tests case ПрисмотрНаяву, which
        checks that the verdict and the pass's route count are вердикт."""
        прежний = управление('GET', '/settings')['exit']
        управление('POST', '/settings', {'exit': ''})
        try:
            out = self.случай('ПроходПоШлюзу', ZELK_NAYAVU=str(вердикт))
        finally:
            управление('POST', '/settings', {'exit': прежний})
        return re.search(r'шлюз=\S* пингует=\d', out).group(0)

    def адаптер(self):
        r = subprocess.run([WINE_RUN, ADAPTER, 'zelk'], stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
        self.assertEqual(r.returncode, 0, 'Windows lists no adapter zelk')
        return json.loads(r.stdout)

    def test_маршрут_и_шлюз(self):
        self.подключить()
        self.assertEqual(self.адаптер()['ipv4'], ['10.66.0.2'])
        self.assertEqual(self.вердикт(), ['Сервер видит нас как 10.66.0.2, ожидаемый выход 10.66.0.2',
                                          'Защищено: трафик идёт через туннель.'])
        self.assertEqual(self.проход_по_шлюзу(0), 'шлюз=10.66.0.1 пингует=1')

        # The far end's network cut behind a tunnel that stays up: the first
        # base refuses, the next (outside the tunnel) sees loopback.
        туннель('cut')
        self.assertEqual(self.вердикт(), ['Сервер видит нас как 127.0.0.1, ожидаемый выход 10.66.0.2',
                                          'Трафик идёт МИМО туннеля. Проверьте, что туннель поднят: zelk состояние'])
        self.assertEqual(self.проход_по_шлюзу(1), 'шлюз=10.66.0.1 пингует=0')
        туннель('mend')
        self.assertEqual(self.вердикт()[-1], 'Защищено: трафик идёт через туннель.')
        self.assertEqual(self.проход_по_шлюзу(0), 'шлюз=10.66.0.1 пингует=1')

        # Disconnected: the same base seen over the veth, past the tunnel.
        код, _, err = self.zelk('отключить')
        self.assertEqual(код, 0, err)
        self.assertEqual(self.вердикт()[0], 'Сервер видит нас как 198.51.100.2, ожидаемый выход 10.66.0.2')
        self.assertNotIn('interface: zelk\n', туннель('show'), 'the interface went with the service')

    def test_строгий_режим_и_allowedips(self):
        путь = self.п.путь('Roaming', 'ZELK', 'state.json')
        for строгий, ожидаемые in ((False, [ПОДСЕТЬ] + РАЗДЕЛЬНЫЙ + ['::/0']),
                                   (True, [ПОДСЕТЬ, '0.0.0.0/0', '::/0'])):
            with self.subTest(строгий=строгий):
                if os.path.exists(путь):
                    with open(путь, encoding='utf-8') as f:
                        состояние = json.load(f)
                    состояние['strict_route'] = строгий
                    with open(путь, 'w', encoding='utf-8') as f:
                        json.dump(состояние, f, ensure_ascii=False)
                self.подключить()
                out = туннель('wg', 'show', 'zelk', 'allowed-ips')
                применённые = out.split('\t', 1)[1].split()
                self.assertEqual(sorted(применённые), sorted(ожидаемые))
                код, _, err = self.zelk('отключить')
                self.assertEqual(код, 0, err)

    def дождаться_рукопожатия(self, ключ):
        for _ in range(50):
            if рукопожатия('zelk-far').get(ключ, 0) > 0:
                return True
            time.sleep(0.1)
        return False

    def test_смена_ключа(self):
        self.подключить()
        прежний = туннель('wg', 'show', 'zelk', 'public-key').strip()
        self.assertTrue(self.дождаться_рукопожатия(прежний))
        self.assertEqual(self.zelk('отключить')[0], 0)
        код, out, err = self.zelk('сменить-ключ')
        self.assertEqual(код, 0, err)
        self.assertRegex(out, r'Ключ сменён, поколение 2\.')
        self.подключить()
        новый = туннель('wg', 'show', 'zelk', 'public-key').strip()
        self.assertNotEqual(новый, прежний)
        self.assertTrue(self.дождаться_рукопожатия(новый))
        # The old key is no longer one the far side accepts: no handshake for it.
        self.assertEqual(рукопожатия('zelk-far').get(прежний, 0), 0)

    def трафик(self, адрес, раз=20):
        """HTTPS requests of about 4 KB each way to the stand-in's base at
        адрес; returns the bytes of plain text sent and received."""
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
        ctx.check_hostname, ctx.verify_mode = False, ssl.CERT_NONE
        путь = '/app/api/' + 'x' * 4000
        послано = принято = 0
        for _ in range(раз):
            c = http.client.HTTPSConnection(адрес, 443, context=ctx, timeout=10)
            c.request('GET', путь)
            принято += len(c.getresponse().read())
            послано += len(путь)
            c.close()
        return послано, принято

    def test_счётчики_адаптера(self):
        self.подключить()
        for адрес, через_туннель in (('127.0.0.3', False), ('203.0.113.2', True)):
            with self.subTest(адрес=адрес):
                до = self.счётчики()
                послано, принято = self.трафик(адрес)
                после = self.счётчики()
                ушло = после['out_octets'] - до['out_octets']
                пришло = после['in_octets'] - до['in_octets']
                if через_туннель:
                    self.assertGreaterEqual(ушло, послано)
                    self.assertGreaterEqual(пришло, принято)
                else:
                    self.assertLess(ушло, послано // 4, 'loopback traffic is not the tunnel\'s')
                    self.assertLess(пришло, принято // 4)
