"""Connect and disconnect end to end: the stand-in service issues the
configuration, the WireGuard stand-in runs a real service in Wine's service
manager."""
import json
import os
import re
import shutil
import subprocess

from zelk_e2e import PREFIX, WINE_RUN, Сценарий, управление

ПОДНЯТ = 'Туннель поднят. Проверить: zelk состояние\n'


def sc_query():
    r = subprocess.run([WINE_RUN, 'C:\\windows\\system32\\sc.exe', 'query', 'WireGuardTunnel$zelk'],
                       stdin=subprocess.DEVNULL, capture_output=True)
    return r.returncode, r.stdout.decode('utf-8', 'replace')


def установленная():
    """The configuration the WireGuard stand-in was last given."""
    путь = os.path.join(PREFIX, 'drive_c', 'zelk-zapisi', 'wireguard', 'zelk.conf')
    with open(путь, encoding='utf-8') as f:
        return f.read()


def ошибки(err):
    return [с for с in err.replace('\r\n', '\n').split('\n') if с.startswith('Ошибка: ')]


class Подключение(Сценарий):
    def setUp(self):
        super().setUp()
        управление('POST', '/reset')
        self.addCleanup(lambda: self.zelk('отключить'))
        self.addCleanup(управление, 'POST', '/fault', {'base': 'all', 'mode': 'up'})

    def войти(self, услуг=1):
        счёт = управление('POST', '/account', {'services': услуг})
        код, out, err = self.zelk('вход', счёт['code'])
        self.assertEqual(код, 0, err)
        return счёт

    def test_подключить_и_отключить(self):
        счёт = self.войти()
        usi = счёт['services'][0]
        код, out, err = self.zelk('подключить')
        self.assertEqual((код, ошибки(err)), (0, []), err)
        self.assertTrue(out.endswith(ПОДНЯТ), out)
        код_sc, вывод = sc_query()
        self.assertEqual(код_sc, 0)
        self.assertIn('RUNNING', вывод)
        # WireGuard got the completed text: our private key in place of the placeholder.
        текст = установленная()
        self.assertRegex(текст, r'(?m)^PrivateKey = [A-Za-z0-9+/]{43}=$')
        self.assertNotIn('%CLIENT_PRIVATE_KEY%', текст)
        # The completed file lives only for the raise; the issued one stays.
        каталог = self.п.путь('Roaming', 'ZELK')
        self.assertFalse(os.path.exists(os.path.join(каталог, 'zelk.conf')))
        self.assertTrue(os.path.exists(os.path.join(каталог, 'zelk-%d.conf' % usi)))
        ключ = re.search(r'PrivateKey = (\S+)', текст).group(1)
        for з in управление('GET', '/requests?since=0')['requests']:
            self.assertNotIn(ключ, str(з), 'the private key never leaves the computer')

        код, out, err = self.zelk('отключить')
        self.assertEqual((код, out), (0, ''))
        код_sc, _ = sc_query()
        self.assertNotEqual(код_sc, 0, 'the tunnel service is gone')

    def test_без_сервера_сохранённой_конфигурацией(self):
        self.войти()
        код, _, err = self.zelk('подключить')
        self.assertEqual(код, 0, err)
        управление('POST', '/fault', {'base': 'all', 'mode': 'down'})
        код, out, err = self.zelk('подключить')
        self.assertEqual(код, 0, err)
        self.assertTrue(out.startswith('Сервер недоступен — поднимаю сохранённой конфигурацией.\n'), out)
        self.assertTrue(out.endswith(ПОДНЯТ), out)

    def test_первое_подключение_без_сервера_не_хранит_ключ(self):
        self.войти()
        управление('POST', '/fault', {'base': 'all', 'mode': 'down'})
        код, out, err = self.zelk('подключить')
        self.assertEqual(код, 1)
        self.assertEqual(ошибки(err), ['Ошибка: нет связи с сервером'])
        with open(self.п.путь('Roaming', 'ZELK', 'state.json'), encoding='utf-8') as f:
            self.assertNotIn('"pairs": {\n    "', f.read())

    def test_без_wireguard_ставит_его_и_поднимает(self):
        wg = os.path.join(PREFIX, 'drive_c', 'Program Files', 'WireGuard', 'wireguard.exe')
        os.remove(wg)
        self.addCleanup(shutil.copy2, os.path.join(os.environ['ZELK_BUILD'], 'stand-ins', 'wireguard.exe'), wg)
        # The msiexec stand-in installs the WireGuard stand-in where WireGuard goes.
        open(self.п.путь('zapisi', 'msiexec.stavit'), 'w').close()
        счёт = self.войти()
        код, out, err = self.zelk('подключить')
        self.assertEqual((код, ошибки(err)), (0, []), err)
        self.assertTrue(out.endswith(ПОДНЯТ), out)
        self.assertTrue(os.path.exists(wg))
        with open(self.п.путь('zapisi', 'msiexec.jsonl'), encoding='utf-8') as f:
            запуски = [json.loads(с) for с in f]
        пакет = 'C:\\users\\e2e\\%s\\Roaming\\ZELK\\wireguard.msi' % self.п.имя
        self.assertEqual([з['args'] for з in запуски], [['/i', пакет, '/qn', '/norestart']])
        self.assertEqual(запуски[0]['paket']['izmenyaemyy'], False)
        self.assertFalse(os.path.exists(self.п.путь('Roaming', 'ZELK', 'wireguard.msi')))
        self.assertIn('RUNNING', sc_query()[1])
        журнал = self.п.журнал()
        for строка in ('wireguard: не найден — ставлю автоматически',
                       'wireguard: MSI скачан и проверен, запускаю тихую установку',
                       'wireguard: msiexec -> код=0'):
            self.assertIn(строка, журнал)
        self.assertTrue(os.path.exists(self.п.путь('Roaming', 'ZELK', 'zelk-%d.conf' % счёт['services'][0])))

    def test_без_wireguard_и_без_пакета(self):
        wg = os.path.join(PREFIX, 'drive_c', 'Program Files', 'WireGuard', 'wireguard.exe')
        os.remove(wg)
        self.addCleanup(shutil.copy2, os.path.join(os.environ['ZELK_BUILD'], 'stand-ins', 'wireguard.exe'), wg)
        управление('POST', '/wireguard', {'site': {'status': 404}, 'official': {'status': 503}})
        self.войти()
        код, _, err = self.zelk('подключить')
        self.assertEqual((код, ошибки(err)), (1, [
            'Ошибка: WireGuard не установлен, и поставить автоматически не вышло: '
            'не удалось скачать установщик: сервер ответил 404']))
        self.assertFalse(os.path.exists(self.п.путь('zapisi', 'msiexec.jsonl')))
        self.assertFalse(os.path.exists(wg))

    def test_без_услуги_и_без_входа(self):
        код, _, err = self.zelk('подключить')
        self.assertEqual((код, ошибки(err)), (1, ['Ошибка: сначала выполните вход: zelk вход <код>']))

    def test_подкоманды_туннеля(self):
        self.assertEqual(self.zelk('tunnel-install')[0], 1)
        self.assertEqual(self.zelk('tunnel-remove')[0], 0)

    def test_снятие_без_прав_идёт_через_права(self):
        self.войти()
        self.assertEqual(self.zelk('подключить')[0], 0)
        # The next direct removal fails for lack of rights (once).
        for имя, текст in (('wireguard-uninstall.exit', '1'), ('wireguard-uninstall.out', 'Access is denied.')):
            with open(self.п.путь('zapisi', имя), 'w') as f:
                f.write(текст)
        код, out, err = self.zelk('отключить')
        self.assertEqual((код, out), (0, ''))
        self.assertNotEqual(sc_query()[0], 0, 'the elevated tunnel-remove took the service away')
        журнал = self.п.журнал()
        self.assertIn('туннель: снимаю службу через UAC', журнал)
        self.assertIn('команда: tunnel-remove', журнал)
        self.assertIn('команда с правами завершена: код=0', журнал)

    def test_установка_с_правами_берёт_подготовленную(self):
        self.войти()
        # The direct installation fails for lack of rights (once): the elevated
        # sub-command checks the prepared file and installs it.
        for имя, текст in (('wireguard-install.exit', '1'), ('wireguard-install.out', 'Access is denied.')):
            with open(self.п.путь('zapisi', имя), 'w') as f:
                f.write(текст)
        код, out, err = self.zelk('подключить')
        self.assertEqual((код, out), (0, ПОДНЯТ), err)
        журнал = self.п.журнал()
        self.assertIn('туннель: пробую через UAC', журнал)
        self.assertIn('команда: tunnel-install', журнал)
        self.assertNotIn('настройка отвергнута', журнал)
        self.assertIn('команда с правами завершена: код=0', журнал)
        self.assertIn('PrivateKey = ', установленная())
        self.assertFalse(os.path.exists(self.п.путь('Roaming', 'ZELK', 'zelk.conf')))

    def test_смена_ключа_и_подключение_новым(self):
        счёт = self.войти()
        usi = счёт['services'][0]
        код, _, err = self.zelk('сменить-ключ')
        self.assertEqual((код, ошибки(err)),
                         (1, ['Ошибка: для этой услуги ещё нет своего ключа — сперва подключитесь']))
        self.assertEqual(self.zelk('подключить')[0], 0)
        старый = re.search(r'PrivateKey = (\S+)', установленная()).group(1)
        код, out, _ = self.zelk('сменить-ключ')
        self.assertEqual((код, out), (0, 'Ключ сменён, поколение 2. Переподключитесь: zelk подключить %d\n' % usi))
        код, out, err = self.zelk('подключить')
        self.assertEqual(код, 0, err)
        новый = re.search(r'PrivateKey = (\S+)', установленная()).group(1)
        self.assertNotEqual(новый, старый)
