"""The entry switch end to end: the stand-in service moves the service to its
next entry server, and the program raises the tunnel on the new configuration;
each stage's failure says which stage failed."""
import json
import os
import re
import shutil

from zelk_e2e import PREFIX, Сценарий, управление

НАЧАЛО = 'Меняю точку входа…\n'


def установленная():
    путь = os.path.join(PREFIX, 'drive_c', 'zelk-zapisi', 'wireguard', 'zelk.conf')
    with open(путь, encoding='utf-8') as f:
        return f.read()


def конечная_точка(текст):
    return re.search(r'(?m)^Endpoint = (\S+)', текст).group(1)


def события():
    return [(з['body']['event'], з['body'].get('detail', ''))
            for з in управление('GET', '/requests?since=0')['requests']
            if з['path'].endswith('/v1/log') and isinstance(з.get('body'), dict) and 'event' in з['body']]


def смены():
    return [з for з in управление('GET', '/requests?since=0')['requests'] if '/v1/switch/' in з['path']]


class СменаВхода(Сценарий):
    def setUp(self):
        super().setUp()
        управление('POST', '/reset')
        self.addCleanup(lambda: self.zelk('отключить'))
        self.addCleanup(управление, 'POST', '/fault', {'base': 'all', 'mode': 'up'})

    def войти(self):
        счёт = управление('POST', '/account', {'services': 1})
        код, _, err = self.zelk('вход', счёт['code'])
        self.assertEqual(код, 0, err)
        return счёт

    def подключиться(self):
        счёт = self.войти()
        код, _, err = self.zelk('подключить')
        self.assertEqual(код, 0, err)
        return счёт, счёт['services'][0]

    def состояние(self):
        with open(self.п.путь('Roaming', 'ZELK', 'state.json'), encoding='utf-8') as f:
            return json.load(f)

    def записать_состояние(self, с):
        with open(self.п.путь('Roaming', 'ZELK', 'state.json'), 'w', encoding='utf-8') as f:
            json.dump(с, f)

    def test_смена_поднимает_туннель_на_новом_входе(self):
        счёт, usi = self.подключиться()
        прежняя = конечная_точка(установленная())
        вход_до = управление('GET', '/account/%s' % счёт['account'])['entries'][str(usi)]
        код, out, err = self.zelk('сменить-вход')
        # The raise says its own line between.
        self.assertEqual((код, out), (0, НАЧАЛО + 'Туннель поднят. Проверить: zelk состояние\n'
                                      'Готово: услуга переехала на другой вход.\n'), err)
        self.assertNotEqual(конечная_точка(установленная()), прежняя)
        вход_после = управление('GET', '/account/%s' % счёт['account'])['entries'][str(usi)]
        self.assertNotEqual(вход_после, вход_до)
        # The issued configuration on disk is the new one.
        with open(self.п.путь('Roaming', 'ZELK', 'zelk-%d.conf' % usi), encoding='utf-8') as f:
            self.assertEqual(конечная_точка(f.read()), конечная_точка(установленная()))
        # No target: the server picks the next entry.
        self.assertEqual([з['body'] for з in смены()], [{}])
        self.assertIn(('switch_entry', 'клиент сменил точку входа'), события())
        self.assertIn('уведомление показано: ZELK — Точка входа сменена, связь восстановлена.',
                      self.п.журнал())

    def test_без_выбранной_услуги(self):
        код, out, _ = self.zelk('сменить-вход')
        self.assertEqual((код, out), (1, 'Сначала выберите услугу: zelk услуги\n'))
        self.assertEqual(смены(), [])

    def test_отказ_сервера(self):
        # Signed in, but no key registered yet: the server refuses the switch.
        self.войти()
        код, out, _ = self.zelk('сменить-вход')
        self.assertEqual(код, 1)
        # In plain words, through the rewording of known refusals.
        self.assertEqual(out, НАЧАЛО + 'Не удалось сменить вход: конфигурация для этого компьютера ещё не '
                         'выдана — подключитесь ещё раз\n')
        self.assertIn('смена входа: конфигурация для этого компьютера ещё не выдана', self.п.журнал())

    def test_нет_связи_с_сервером(self):
        self.подключиться()
        управление('POST', '/fault', {'base': 'all', 'mode': 'html502'})
        код, out, _ = self.zelk('сменить-вход', timeout=180)
        self.assertEqual(код, 1)
        self.assertTrue(out.startswith(НАЧАЛО + 'Не удалось сменить вход: '), out)
        self.assertNotIn('Готово', out)

    def test_нет_пары(self):
        _, usi = self.подключиться()
        с = self.состояние()
        del с['pairs'][str(usi)]
        self.записать_состояние(с)
        код, out, _ = self.zelk('сменить-вход')
        self.assertEqual((код, out), (1, НАЧАЛО + 'Нет сохранённой пары для этой услуги — подключитесь заново\n'))
        # The server moved the service all the same.
        self.assertEqual(len(смены()), 1)

    def test_сохранить_не_вышло(self):
        _, usi = self.подключиться()
        # A directory where the issued configuration is written.
        путь = self.п.путь('Roaming', 'ZELK', 'zelk-%d.conf' % usi)
        os.remove(путь)
        os.makedirs(os.path.join(путь, 'занято'))
        self.addCleanup(shutil.rmtree, путь, True)
        код, out, _ = self.zelk('сменить-вход')
        self.assertEqual(код, 1)
        self.assertTrue(out.startswith(НАЧАЛО + 'Новая конфигурация получена, но сохранить не вышло: '), out)
        self.assertIn('смена входа: этап=сохранить', self.п.журнал())

    def test_ключ_не_читается(self):
        _, usi = self.подключиться()
        с = self.состояние()
        с['pairs'][str(usi)]['priv_sealed'] = 'AAAA'
        self.записать_состояние(с)
        код, out, _ = self.zelk('сменить-вход')
        self.assertEqual(код, 1)
        self.assertTrue(out.startswith(НАЧАЛО + 'Не удалось прочитать ключ: '), out)
        self.assertIn('смена входа: этап=ключ', self.п.журнал())

    def test_туннель_не_поднялся(self):
        self.подключиться()
        # WireGuard gone and its installer not to be had: the raise on the new
        # entry fails after the server moved the service.
        wg = os.path.join(PREFIX, 'drive_c', 'Program Files', 'WireGuard', 'wireguard.exe')
        os.remove(wg)
        self.addCleanup(shutil.copy2, os.path.join(os.environ['ZELK_BUILD'], 'stand-ins', 'wireguard.exe'), wg)
        управление('POST', '/wireguard', {'site': {'status': 404}, 'official': {'status': 503}})
        код, out, _ = self.zelk('сменить-вход')
        self.assertEqual(код, 1)
        self.assertEqual(out, НАЧАЛО + 'Вход сменён, но туннель не поднялся: WireGuard не установлен, и '
                         'поставить автоматически не вышло: не удалось скачать установщик: сервер ответил 404\n')
        self.assertIn('смена входа: этап=поднять', self.п.журнал())
        self.assertEqual(len(смены()), 1)
