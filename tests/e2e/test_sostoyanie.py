"""`состояние` and `выход` end to end against the stand-in service."""
import os

from test_podklyuchenie import sc_query
from zelk_e2e import Сценарий, управление


def ошибки(err):
    return [с for с in err.replace('\r\n', '\n').split('\n') if с.startswith('Ошибка: ')]


class СостояниеИВыход(Сценарий):
    def setUp(self):
        super().setUp()
        управление('POST', '/reset')
        self.addCleanup(lambda: self.zelk('отключить'))
        self.addCleanup(управление, 'POST', '/fault', {'base': 'all', 'mode': 'up'})

    def войти(self, **что):
        счёт = управление('POST', '/account', dict({'services': 1}, **что))
        код, _, err = self.zelk('вход', счёт['code'])
        self.assertEqual(код, 0, err)
        return счёт

    def test_без_входа(self):
        self.assertEqual(self.zelk('состояние')[:2],
                         (0, 'Вход не выполнен. Возьмите код в боте: zelk вход <код>\n'))

    def test_на_связи_подключено_и_без_связи(self):
        счёт = self.войти(name='Иван', balance=-150.4)
        usi = счёт['services'][0]
        код, out, _ = self.zelk('состояние')
        self.assertEqual(код, 0)
        строки = out.split('\n')
        self.assertEqual(строки[0], 'Иван · №%d' % счёт['uid'])
        self.assertEqual(строки[1], 'Баланс: -150 руб. · работает по счёту, к оплате 150 руб.')
        self.assertTrue(строки[3].startswith('Услуга №%d · ' % usi), out)
        self.assertIn('Свой ключ: ещё не создан — появится при первом подключении\n\nТуннель: не поднят\n', out)
        self.assertNotIn('Проверка маршрута', out)
        self.assertRegex(out, 'Автозапуск с Windows: (включён|выключен)\n$')

        self.assertEqual(self.zelk('подключить')[0], 0)
        код, out, _ = self.zelk('состояние')
        self.assertRegex(out, r'Свой ключ: .{12}…, поколение 1\n')
        self.assertIn('\nТуннель: работает\nПроверка маршрута: защищено (сервер видит ', out)

        управление('POST', '/settings', {'exit': '203.0.113.9'})
        код, out, _ = self.zelk('состояние')
        self.assertRegex(out, r'Проверка маршрута: ТРАФИК ИДЁТ МИМО туннеля \(видят \S+, ожидался 203\.0\.113\.9\)')
        управление('POST', '/settings', {'exit': '*'})

        управление('POST', '/fault', {'base': 'all', 'mode': 'down'})
        код, out, _ = self.zelk('состояние')
        self.assertEqual(код, 0)
        self.assertTrue(out.startswith('Нет связи с сервером — показываю, что знаю сам.\n'), out)
        self.assertIn('\nТуннель: работает\nПроверка маршрута: не удалось спросить сервер\n', out)

    def test_выход(self):
        счёт = self.войти()
        self.assertEqual(self.zelk('подключить')[0], 0)
        код, out, err = self.zelk('выход')
        self.assertEqual((код, out, ошибки(err)), (0, 'Этот компьютер забыт: токен и ключи удалены.\n', []))
        self.assertFalse(os.path.exists(self.п.путь('Roaming', 'ZELK')))
        self.assertNotEqual(sc_query()[0], 0, 'the tunnel is lowered')
        отвязки = [з for з in управление('GET', '/requests?since=0')['requests'] if '/v1/unlink' in з['path']]
        self.assertEqual(len(отвязки), 1)
        self.assertEqual(отвязки[0]['body'], {})

        # Signed out, it still removes what is left.
        os.makedirs(self.п.путь('Roaming', 'ZELK'))
        код, out, _ = self.zelk('выход')
        self.assertEqual(код, 0)
        self.assertFalse(os.path.exists(self.п.путь('Roaming', 'ZELK')))

    def test_подключить_без_выбранной_услуги(self):
        self.войти(link_usi=0)
        до = управление('GET', '/requests?since=%d' % 10**15)['next']
        код, _, err = self.zelk('подключить')
        self.assertEqual((код, ошибки(err)), (1, ['Ошибка: укажите услугу: zelk подключить <№>']))
        # Only the journal went out (fatal's flush); nothing about keys or configurations.
        пути = {з['path'] for з in управление('GET', '/requests?since=%d' % до)['requests']}
        self.assertEqual({п for п in пути if '/v1/log' not in п}, set())
