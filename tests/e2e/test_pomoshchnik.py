"""The helper service end to end in Wine's service manager: installed from
zelk-sluzhba.exe, the tunnel raised and lowered through its pipe without any
elevated run, removed again, after which connect takes the direct road."""
import os
import subprocess
import time

from zelk_e2e import PREFIX, WINE_RUN, Сценарий, управление

ПОДНЯТ = 'Туннель поднят. Проверить: zelk состояние\n'
КОРЕНЬ = os.path.join(PREFIX, 'drive_c', 'ProgramData', 'ZELK')
КАТАЛОГ = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts', 'helper-dir')


def каталог_помощника(как):
    """Gives the helper a directory in the prefix ("on") or takes it away ("off")."""
    subprocess.run([КАТАЛОГ, PREFIX, как], check=True)


def sc_query(служба):
    r = subprocess.run([WINE_RUN, 'C:\\windows\\system32\\sc.exe', 'query', служба],
                       stdin=subprocess.DEVNULL, capture_output=True)
    return r.returncode, r.stdout.decode('utf-8', 'replace')


def спутник():
    with open(os.path.join(КОРЕНЬ, 'sputnik.log'), encoding='utf-8') as f:
        return f.read()


def ждать_канал(было):
    """Until the service has opened its pipe more than было times (RUNNING comes before)."""
    for _ in range(100):
        if спутник().count('канал открыт: экземпляров 2') > было:
            return True
        time.sleep(0.1)
    return False


def ошибки(err):
    return [с for с in err.replace('\r\n', '\n').split('\n') if с.startswith('Ошибка: ')]


class Помощник(Сценарий):
    def setUp(self):
        super().setUp()
        управление('POST', '/reset')
        каталог_помощника('on')
        self.addCleanup(self.убрать)
        self.addCleanup(lambda: self.zelk('отключить'))

    def убрать(self):
        self.zelk('service-remove')
        каталог_помощника('off')

    def журнал_с(self, начало):
        return (self.п.журнал() or '')[начало:]

    def test_поставить_подключить_отключить_снять(self):
        # A directory a user made first in the helper's place (Wine names the
        # user as every file's owner): moved aside whole, the root made anew.
        os.makedirs(os.path.join(КОРЕНЬ, 'sluzhba'))
        with open(os.path.join(КОРЕНЬ, 'vladelec.sid'), 'w') as f:
            f.write('S-1-5-21-1-2-3-1001')
        # The user's own program runs before it starts the elevated step, and
        # the elevated run only appends to the journal that run made.
        self.zelk('версия')
        код, out, err = self.zelk('service-install')
        self.assertEqual((код, out), (0, 'Помощник установлен: больше окно прав спрашиваться не будет.\n'), err)
        отодвинуты = [и for и in os.listdir(os.path.dirname(КОРЕНЬ)) if и.startswith('ZELK-chuzhoy-')]
        self.assertEqual(len(отодвинуты), 1, отодвинуты)
        with open(os.path.join(os.path.dirname(КОРЕНЬ), отодвинуты[0], 'vladelec.sid')) as f:
            self.assertEqual(f.read(), 'S-1-5-21-1-2-3-1001')
        self.assertIn('помощник: чужой каталог C:\\ProgramData\\ZELK отодвинут в C:\\ProgramData\\ZELK-chuzhoy-',
                      self.п.журнал() or '')
        self.assertIn('помощник: подпись программы не проверяется: издатель в этой сборке не задан',
                      self.п.журнал() or '')
        код, вывод = sc_query('ZELKPomoshchnik')
        self.assertEqual(код, 0)
        self.assertIn('RUNNING', вывод)
        self.assertTrue(os.path.isfile(os.path.join(КОРЕНЬ, 'zelk-sluzhba.exe')))
        with open(os.path.join(КОРЕНЬ, 'vladelec.sid')) as f:
            self.assertRegex(f.read(), r'^S-1-5-[0-9-]+$')

        счёт = управление('POST', '/account', {'services': 1})
        self.assertEqual(self.zelk('вход', счёт['code'])[0], 0)
        было = len(self.п.журнал() or '')
        код, out, err = self.zelk('подключить')
        self.assertEqual((код, ошибки(err)), (0, []), err)
        self.assertTrue(out.endswith(ПОДНЯТ), out)
        self.assertIn('RUNNING', sc_query('WireGuardTunnel$zelk')[1])
        журнал = self.журнал_с(было)
        self.assertIn('помощник (канал): podnyat выполнено', журнал)
        self.assertNotIn('UAC', журнал, 'no elevated run on the helper road')
        self.assertNotIn('установка службы напрямую', журнал)
        # The service kept the configuration in its own directory, not the user's.
        self.assertFalse(os.path.exists(self.п.путь('Roaming', 'ZELK', 'zelk.conf')))
        with open(os.path.join(КОРЕНЬ, 'sputnik.log'), encoding='utf-8') as f:
            спутник = f.read()
        self.assertIn('канал: podnyat -> ошибка=""', спутник)

        было = len(self.п.журнал())
        код, out, err = self.zelk('отключить')
        self.assertEqual((код, out), (0, ''), err)
        self.assertNotEqual(sc_query('WireGuardTunnel$zelk')[0], 0, 'the tunnel service is gone')
        self.assertIn('помощник (канал): opustit выполнено', self.журнал_с(было))

        код, out, err = self.zelk('service-remove')
        self.assertEqual((код, out), (0, 'Помощник снят.\n'), err)
        self.assertNotEqual(sc_query('ZELKPomoshchnik')[0], 0)
        self.assertFalse(os.path.exists(os.path.join(КОРЕНЬ, 'vladelec.sid')))

        # The offer of the helper fails now (its directory cannot be made):
        # the connect takes the direct road.
        каталог_помощника('off')
        было = len(self.п.журнал())
        код, out, err = self.zelk('подключить')
        self.assertEqual((код, ошибки(err)), (0, []), err)
        журнал = self.журнал_с(было)
        self.assertIn('помощник не поставлен: установка помощника вернула код 1 — работаю прежним путём', журнал)
        self.assertIn('туннель: установка службы напрямую', журнал)

    def test_клиент_не_владелец_отвергнут(self):
        код, _, err = self.zelk('service-install')
        self.assertEqual(код, 0, err)
        счёт = управление('POST', '/account', {'services': 1})
        self.assertEqual(self.zelk('вход', счёт['code'])[0], 0)
        self.assertTrue(ждать_канал(0))
        # An owner file naming another user, read by the service as it starts.
        subprocess.run([WINE_RUN, 'C:\\windows\\system32\\sc.exe', 'stop', 'ZELKPomoshchnik'],
                       stdin=subprocess.DEVNULL, capture_output=True, check=True)
        for _ in range(100):
            if 'RUNNING' not in sc_query('ZELKPomoshchnik')[1]:
                break
            time.sleep(0.1)
        with open(os.path.join(КОРЕНЬ, 'vladelec.sid'), 'w') as f:
            f.write('S-1-5-21-1-2-3-1001')
        subprocess.run([WINE_RUN, 'C:\\windows\\system32\\sc.exe', 'start', 'ZELKPomoshchnik'],
                       stdin=subprocess.DEVNULL, capture_output=True, check=True)
        self.assertTrue(ждать_канал(1), спутник())
        было = len(спутник())
        # Wine names every process's user alike, and reads every pipe
        # client's own token as the service's: the opening process's token,
        # its Administrators group for deny only, is what differs here.
        # The refusal reaches the client, which takes the road a user without
        # the helper takes (the elevation prompt on Windows).
        было_ж = len(self.п.журнал() or '')
        код, out, err = self.zelk('подключить', без_администраторов=True)
        self.assertEqual((код, ошибки(err)), (0, []), err)
        self.assertIn('помощник не поднял туннель: помощник служит только пользователю, который его '
                      'установил, и администраторам — поднимаю прежним путём', self.журнал_с(было_ж))
        self.assertNotIn('помощник (канал): podnyat выполнено', self.журнал_с(было_ж))
        отказы = [с for с in спутник()[было:].splitlines() if 'собеседник отвергнут' in с]
        self.assertEqual(len(отказы), 1, спутник()[было:])
        self.assertIn('канал: собеседник отвергнут (S-1-5-21-', отказы[0])
        self.assertNotIn('канал: задание podnyat', спутник()[было:])
        self.assertEqual(self.zelk('отключить')[0], 0)

        # An administrator is served whoever the owner is.
        код, out, err = self.zelk('подключить')
        self.assertEqual((код, ошибки(err)), (0, []), err)
        self.assertIn('канал: podnyat -> ошибка=""', спутник()[было:])

    def test_снять_без_службы(self):
        код, _, err = self.zelk('service-remove')
        self.assertEqual(код, 1)
        self.assertEqual(len(ошибки(err)), 1)
        self.assertTrue(ошибки(err)[0].startswith('Ошибка: не удалось снять службу: '), err)

    def test_молчащий_клиент_канала_не_уводит_мимо_помощника(self):
        код, _, err = self.zelk('service-install')
        self.assertEqual(код, 0, err)
        счёт = управление('POST', '/account', {'services': 1})
        self.assertEqual(self.zelk('вход', счёт['code'])[0], 0)
        self.assertTrue(ждать_канал(0), спутник())
        было_подключений = спутник().count('канал: собеседник подключился')
        # Clients of the pipe that say nothing hold both its instances until
        # the helper gives up on them.
        for _ in range(2):
            молчун = subprocess.Popen([WINE_RUN, 'C:\\windows\\system32\\cmd.exe', '/c',
                                       'set /p x=<\\\\.\\pipe\\zelk-pomoshchnik'],
                                      stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL)
            self.addCleanup(молчун.wait, 60)
        for _ in range(200):
            if спутник().count('канал: собеседник подключился') >= было_подключений + 2:
                break
            time.sleep(0.1)
        else:
            self.fail('the silent clients never reached the pipe')

        было = len(self.п.журнал() or '')
        код, out, err = self.zelk('подключить')
        self.assertEqual((код, ошибки(err)), (0, []), err)
        self.assertTrue(out.endswith(ПОДНЯТ), out)
        журнал = self.журнал_с(было)
        self.assertIn('помощник: канал занят — жду его', журнал)
        self.assertIn('помощник (канал): podnyat выполнено', журнал)
        self.assertNotIn('UAC', журнал, 'no elevated run: the helper was waited for')
        self.assertNotIn('установка службы напрямую', журнал)
        self.assertIn('RUNNING', sc_query('WireGuardTunnel$zelk')[1])
        self.assertIn('канал: задание не прочитано', спутник())
