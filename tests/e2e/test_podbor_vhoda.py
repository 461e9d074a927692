"""Picking a faster entry from the command line: the stand-in's /v1/health
answers slowly on the entry named by its settings, so the decision to keep
the new entry or to return to the previous one is the test's to choose."""
import json
import os
import re

from zelk_e2e import Сценарий, управление

ПОДНЯТ = 'Туннель поднят. Проверить: zelk состояние'
ЗАДЕРЖКА = 0.4


class ПодборВхода(Сценарий):
    def setUp(self):
        super().setUp()
        управление('POST', '/reset')
        self.addCleanup(lambda: self.zelk('отключить'))
        self.addCleanup(управление, 'POST', '/fault', {'base': 'all', 'mode': 'up'})

    def войти(self, **счёт):
        счёт = управление('POST', '/account', dict({'services': 1}, **счёт))
        код, _, err = self.zelk('вход', счёт['code'])
        self.assertEqual(код, 0, err)
        return счёт

    def вход_услуги(self, счёт):
        usi = счёт['services'][0]
        return управление('GET', '/account/%d' % счёт['account'])['entries'][str(usi)]

    def подобрать(self, статус=0):
        код, out, err = self.zelk('подобрать-вход', timeout=180)
        self.assertEqual(код, статус, err)
        return out.rstrip('\n').split('\n')

    def смены(self):
        return [з['body'] for з in управление('GET', '/requests?since=0')['requests']
                if '/v1/switch/' in з['path']]

    def события(self, имя):
        return [л['body'] for л in управление('GET', '/logs')['logs'] if л['body'].get('event') == имя]

    def уведомления(self):
        путь = self.п.путь('zapisi', 'powershell.jsonl')
        if not os.path.exists(путь):
            return ''
        with open(путь, encoding='utf-8') as f:
            return ''.join(json.dumps(json.loads(с), ensure_ascii=False) for с in f if с.strip())

    def подключить_медленно(self, на_прежнем):
        """Signed in and connected; /v1/health slow on the entry it starts on
        (на_прежнем) or on the one a switch moves it to."""
        счёт = self.войти()
        self.assertEqual(self.zelk('подключить')[0], 0)
        прежний = self.вход_услуги(счёт)
        # The stand-in moves a switch without a target to the next of its entries.
        входы = [101, 102, 103]
        следующий = входы[(входы.index(прежний) + 1) % 3]
        медленный = прежний if на_прежнем else следующий
        управление('POST', '/settings', {'health_delay': {str(медленный): ЗАДЕРЖКА}})
        управление('POST', '/requests/clear')
        return счёт, прежний, следующий

    def test_новый_вход_быстрее_остаётся(self):
        счёт, прежний, следующий = self.подключить_медленно(на_прежнем=True)
        строки = self.подобрать()
        self.assertEqual(len(строки), 3, строки)
        до = re.fullmatch(r'Отклик сейчас (\d+) мс, пробую другой вход…', строки[0])
        self.assertIsNotNone(до, строки)
        self.assertGreaterEqual(int(до.group(1)), ЗАДЕРЖКА * 1000)
        self.assertEqual(строки[1], ПОДНЯТ)
        итог = re.fullmatch(r'Готово: было (\d+) мс, стало (\d+) мс\.', строки[2])
        self.assertIsNotNone(итог, строки)
        self.assertEqual(итог.group(1), до.group(1))
        self.assertLess(int(итог.group(2)), ЗАДЕРЖКА * 1000)
        self.assertEqual(self.вход_услуги(счёт), следующий)
        self.assertEqual(self.смены(), [{}])
        self.assertEqual([с['detail'] for с in self.события('podbor_ok')], [строки[2]])
        self.assertIn(строки[2], self.уведомления())
        self.assertIn('подбор: было=%s стало=%s вернуть=false' % итог.groups(), self.п.журнал())

    def test_новый_вход_хуже_возвращает_прежний(self):
        счёт, прежний, следующий = self.подключить_медленно(на_прежнем=False)
        строки = self.подобрать()
        self.assertEqual(len(строки), 5, строки)
        до = re.fullmatch(r'Отклик сейчас (\d+) мс, пробую другой вход…', строки[0])
        self.assertIsNotNone(до, строки)
        self.assertLess(int(до.group(1)), ЗАДЕРЖКА * 1000)
        self.assertEqual(строки[1:4], [ПОДНЯТ, 'Возвращаю прежний вход…', ПОДНЯТ])
        итог = re.fullmatch(r'Стало хуже: было (\d+) мс, стало (\d+) мс — вернул прежний вход\.', строки[4])
        self.assertIsNotNone(итог, строки)
        self.assertGreaterEqual(int(итог.group(2)), ЗАДЕРЖКА * 1000)
        # Back on the entry it started on, named by its number.
        self.assertEqual(self.смены(), [{}, {'target': прежний}])
        self.assertEqual(self.вход_услуги(счёт), прежний)
        self.assertEqual([с['detail'] for с in self.события('podbor_nazad')], [строки[4]])
        self.assertEqual(self.события('podbor_ok'), [])
        self.assertIn(строки[4], self.уведомления())
        self.assertIn('подбор: было=%s стало=%s вернуть=true' % итог.groups(), self.п.журнал())

    def test_не_отвечает_ни_прежний(self):
        self.войти()
        self.assertEqual(self.zelk('подключить')[0], 0)
        управление('POST', '/fault', {'base': 'all', 'mode': 'json', 'status': 503, 'path': '/v1/health'})
        self.assertEqual(self.подобрать(1), ['Не удалось замерить связь — попробуйте ещё раз'])
        self.assertEqual(self.смены(), [])

    def test_остановки(self):
        # No service chosen, no key pair yet, the tunnel down: stops, and the
        # entry is never switched. The English alias is the same command.
        без_услуги = self.войти(link_usi=0)
        for команда in ('подобрать-вход', 'pick'):
            код, out, err = self.zelk(команда)
            self.assertEqual((код, out), (1, 'Сначала выберите услугу: zelk услуги\n'), err)
        счёт = self.войти()
        код, out, _ = self.zelk('подобрать-вход')
        self.assertEqual((код, out), (1, 'Нет сохранённой пары для этой услуги — подключитесь заново\n'))
        self.assertEqual(self.zelk('подключить')[0], 0)
        self.assertEqual(self.zelk('отключить')[0], 0)
        код, out, _ = self.zelk('подобрать-вход')
        self.assertEqual((код, out), (1, 'Сначала подключитесь: мерить нечего\n'))
        self.assertEqual(self.смены(), [])
        self.assertNotEqual(без_услуги['account'], счёт['account'])
