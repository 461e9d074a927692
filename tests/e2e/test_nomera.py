"""Service numbers on the command line, for every command that takes one: a
text of digits too long for any service is refused before anything happens
(it must not fall back to the selected service), while a text that is no
number still means the selected service."""
import os
import subprocess

from zelk_e2e import WINE_RUN, Сценарий, управление

# Every command that takes a service number, under both of its names.
КОМАНДЫ = ('подключить', 'up', 'сменить-ключ', 'rotate')
СЛИШКОМ_ДЛИННЫЕ = ('99999999999999999999', '+99999999999999999999', '-99999999999999999999',
                   '9223372036854775808', '0' + '9' * 30)


def ошибки(err):
    return [с for с in err.replace('\r\n', '\n').split('\n') if с.startswith('Ошибка: ')]


def туннель_работает():
    r = subprocess.run([WINE_RUN, 'C:\\windows\\system32\\sc.exe', 'query', 'WireGuardTunnel$zelk'],
                       stdin=subprocess.DEVNULL, capture_output=True)
    return r.returncode == 0 and b'RUNNING' in r.stdout


class Номера(Сценарий):
    def setUp(self):
        super().setUp()
        управление('POST', '/reset')
        self.addCleanup(lambda: self.zelk('отключить'))

    def прочесть(self, *путь):
        p = self.п.путь(*путь)
        if not os.path.exists(p):
            return None
        with open(p, 'rb') as f:
            return f.read()

    def test_длинные_отказ_не_число_выбранная(self):
        счёт = управление('POST', '/account', {'services': 2})
        usi = счёт['services'][0]
        self.assertEqual(self.zelk('вход', счёт['code'])[0], 0)
        код, _, err = self.zelk('подключить', str(usi))
        self.assertEqual(код, 0, err)
        self.assertEqual(self.zelk('отключить')[0], 0)

        for команда in КОМАНДЫ:
            for число in СЛИШКОМ_ДЛИННЫЕ:
                with self.subTest(команда=команда, число=число):
                    было = управление('GET', '/requests?since=0')['next']
                    состояние = self.прочесть('Roaming', 'ZELK', 'state.json')
                    wireguard = self.прочесть('zapisi', 'wireguard.jsonl')
                    код, out, err = self.zelk(команда, число)
                    self.assertEqual((код, out), (1, ''))
                    показ = число if len(число) <= 24 else число[:24] + '…'
                    self.assertEqual(ошибки(err), ['Ошибка: такого номера услуги не бывает: ' + показ])
                    # Nothing was done: no call but the journal's upload on the way out,
                    # the state as it was, WireGuard not run, no tunnel.
                    пути = [з['path'] for з in управление('GET', '/requests?since=%d' % было)['requests']]
                    self.assertEqual([п for п in пути if not п.endswith('/v1/log')], [])
                    self.assertEqual(self.прочесть('Roaming', 'ZELK', 'state.json'), состояние)
                    self.assertEqual(self.прочесть('zapisi', 'wireguard.jsonl'), wireguard)
                    self.assertFalse(туннель_работает())

        # A word is no number: the selected service, as with no argument.
        код, out, err = self.zelk('сменить-ключ', 'два')
        self.assertEqual((код, out), (0, 'Ключ сменён, поколение 2. Переподключитесь: zelk подключить %d\n' % usi),
                         err)
        код, out, err = self.zelk('up', 'два')
        self.assertEqual((код, ошибки(err)), (0, []), err)
        self.assertTrue(туннель_работает())
